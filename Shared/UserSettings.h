#pragma once

#include <memory>

class QSettings;

// The per-user settings store of the program (Qt's native store for the
// identity in ProductIdentity.h).
std::unique_ptr<QSettings> OpenUserSettings();

// Writes the store's pending changes out now. A failure is not the user's
// business at that moment, but it must be visible: it goes to the debug log.
// Never throws.
void SaveUserSettings(QSettings& settings);
