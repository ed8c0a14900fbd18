#pragma once

#include <QString>

// Who the program is and where its files are; every other module takes these
// from here.

// The per-user settings store: organisation and application of Qt's settings
// (the registry key HKCU\Software\Corvane\Ravelle Alerts on Windows).
inline constexpr const char* SettingsOrganization = "Corvane";
inline constexpr const char* SettingsApplication = "Ravelle Alerts";

// The deployment's read-only configuration, looked up in the current directory.
inline constexpr const char* ConfigFileName = "Mevra.ini";

// The version and the freedesktop id of the menu entry and its icon (which the
// packaging names its files after), as the build sets them. Functions, so that
// a new version rebuilds only this unit.
QString ProductVersion();
QString DesktopId();

// The caption of the main window before the configuration names the program.
inline constexpr const char* DesignedApplicationTitle = "Trading Alerts";

// The application's title: the caption of the program's message boxes, which
// the main window sets from the configuration's title and the version. It is
// not made the platform's application display name, which would be appended
// to every other window's caption.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);
