/*
 * Puts the fields into the table in the order given.
 */
#include "ParsedAlert.h"

TParsedAlert::TParsedAlert(const TAlertFields& fields)
    : Table(0)
{
    for (const auto& [key, value] : fields)
        Table.Put(key, value);
}
