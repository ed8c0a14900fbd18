#pragma once

#include "SystemText.h"

// Makes the program's 8-bit text use the given encoding while it lives, as
// on a Windows desktop whose code page is not UTF-8 (Latin-1 stands in for
// 1252); restores the one before after.
class ScopedSystemTextEncoding {
public:
    explicit ScopedSystemTextEncoding(QStringConverter::Encoding encoding)
        : m_previous(SetSystemTextEncoding(encoding))
    { }
    ~ScopedSystemTextEncoding() { SetSystemTextEncoding(m_previous); }
    ScopedSystemTextEncoding(const ScopedSystemTextEncoding&) = delete;
    ScopedSystemTextEncoding& operator=(const ScopedSystemTextEncoding&) = delete;

private:
    QStringConverter::Encoding m_previous;
};
