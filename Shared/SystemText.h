#pragma once

#include <QString>
#include <QStringConverter>

#include <optional>
#include <string>
#include <string_view>

// The program keeps text as 8-bit strings in the system's code page (alert
// data, configuration, symbols); Qt's widgets and services take UTF-16. Every
// crossing between the two goes through here.

QString FromSystemText(std::string_view text);
std::string ToSystemText(const QString& text);

// The text converted, or nothing when it holds bytes that are not valid text in
// the system's code page (the plain conversion would turn them into U+FFFD, or
// on Windows leave them out).
std::optional<QString> TryFromSystemText(std::string_view text);

// The converted text, of at most the given number of UTF-16 characters (a
// surrogate pair is never split): only the bytes that can hold them are
// converted, so a huge text costs no more than one just that long.
QString FromSystemTextPrefix(std::string_view text, qsizetype characters);

// Where the system's code page is UTF-8 (Linux), the tests stand in a Windows
// code page (Latin-1 is close to 1252) to catch text that crosses the 8-bit
// boundary twice. QStringConverter::System is the system's own. Returns the
// encoding used before.
QStringConverter::Encoding SetSystemTextEncoding(QStringConverter::Encoding encoding);
