#pragma once

#include <QString>

// Points the per-user settings store (QSettings) of the whole test process at a
// fresh temporary folder, removed at exit (on Windows, where the store is the
// registry, at a fresh key standing in for HKEY_CURRENT_USER), so that no test
// reads or writes the real user's settings. Must run before the first QSettings is made: the store
// remembers its folder from then on. Later calls return the same folder.
class TemporaryConfigHome {
public:
    static QString Use();
};
