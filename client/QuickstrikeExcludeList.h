#pragma once

#include "SortedStringSet.h"

// The symbols whose alerts quick-strike windows ignore: one set for the whole
// process, empty at start, kept in memory only. The exclude-list dialog is the
// only thing that changes it; the alert windows only look symbols up in it.
TSortedStringSet& QuickstrikeExcludeList();
