#pragma once

#include "StringStringHashtables.h"

#include <string>
#include <utility>
#include <vector>

// An alert's fields as a test writes them, in order.
using TAlertFields = std::vector<std::pair<std::string, std::string>>;

// The table a window would have parsed from an alert with these fields, as it
// hands it to its list maintenance.
struct TParsedAlert {
    explicit TParsedAlert(const TAlertFields& fields);
    tHashTable Table;
};
