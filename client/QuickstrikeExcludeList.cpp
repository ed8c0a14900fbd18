#include "QuickstrikeExcludeList.h"

TSortedStringSet& QuickstrikeExcludeList()
{
    // Made on first use, so that its collation follows the locale the
    // application has set up by then.
    static TSortedStringSet list;
    return list;
}
