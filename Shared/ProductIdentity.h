#pragma once

// Who the program is, where its files are and which version it is; every other
// module takes these from here.

#ifndef RAVELLE_VERSION
#error "RAVELLE_VERSION comes from the project version of the build"
#endif

// The per-user settings store: organisation and application of Qt's settings
// (the registry key HKCU\Software\Corvane\Ravelle Alerts on Windows).
inline constexpr const char* SettingsOrganization = "Corvane";
inline constexpr const char* SettingsApplication = "Ravelle Alerts";

// The deployment's read-only configuration, looked up in the current directory.
inline constexpr const char* ConfigFileName = "Mevra.ini";

inline constexpr const char* ProductVersion = RAVELLE_VERSION;
