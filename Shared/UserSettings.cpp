/*
 * Opens the per-user settings store and flushes it, turning a failed flush into a log line.
 */
#include "UserSettings.h"

#include "DebugLog.h"
#include "ProductIdentity.h"
#include "SystemText.h"

#include <QSettings>

std::unique_ptr<QSettings> OpenUserSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
        QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
}

void SaveUserSettings(QSettings& settings)
{
    // sync() returns nothing, so the outcome comes from status(), which keeps the first error
    // QSettings met; one from before this call is logged here too.
    settings.sync();
    const QSettings::Status status = settings.status();
    if (status == QSettings::NoError)
        return;
    try {
        DebugLog("The settings could not be saved to " + ToSystemText(settings.fileName())
            + (status == QSettings::AccessError ? ": the store cannot be written"
                                                : ": the stored settings are malformed"));
    } catch (...) {
        // Saving runs on the way out, from destructors too; reporting must not end the program.
    }
}
