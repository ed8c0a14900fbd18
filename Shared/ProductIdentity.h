#pragma once

// Who the program is and where its files are; every other module takes these
// from here. The version and the desktop id come from the build, in
// BuildIdentity.h.

// The per-user settings store: organisation and application of Qt's settings
// (the registry key HKCU\Software\Corvane\Ravelle Alerts on Windows).
inline constexpr const char* SettingsOrganization = "Corvane";
inline constexpr const char* SettingsApplication = "Ravelle Alerts";

// The deployment's read-only configuration, looked up in the current directory.
inline constexpr const char* ConfigFileName = "Mevra.ini";
