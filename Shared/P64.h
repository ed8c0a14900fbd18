#pragma once

#include <QByteArray>

// P64: three bytes to four characters of "a"-"z", "A"-"Z", "0"-"9", "_" and "-",
// none of which needs escaping in a form body. No padding: a last group of one
// byte gives two characters, of two bytes three. There is no decoder here; the
// server decodes.
QByteArray P64Encode(const QByteArray& bytes);
