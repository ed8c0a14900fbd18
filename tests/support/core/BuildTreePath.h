#pragma once

#include <QString>

// A path into the source or build tree as the build recorded it. A Windows
// build made on another system records such paths without a drive, which
// Windows would take from the working folder, and some tests move that
// elsewhere; the trees are on the test program's drive, so that is added.
QString BuildTreePath(const char* recorded);
