#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

// The program keeps text as 8-bit strings in the system's code page (alert
// data, configuration, symbols); Qt's widgets and services take UTF-16. Every
// crossing between the two goes through here.

QString FromSystemText(std::string_view text);
std::string ToSystemText(const QString& text);

// The text converted, or nothing when it holds bytes that are not valid text in
// the system's code page (the plain conversion would turn them into U+FFFD).
std::optional<QString> TryFromSystemText(std::string_view text);
