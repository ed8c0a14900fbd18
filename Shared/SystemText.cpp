/*
 * Converts between 8-bit strings and QString in both directions, with one process-wide encoding
 * choice deciding the route. While that choice is System, the plain conversions use Qt's local
 * 8-bit functions; otherwise they build a converter for the chosen encoding on each call. The
 * strict conversion reports bad bytes instead of replacing them, and the prefix conversion cuts
 * the bytes first and then trims the result.
 */
#include "SystemText.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <climits>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// No character of a code page the system can have takes more than four bytes.
constexpr qsizetype MaxBytesPerCharacter = 4;

// Returned by reference so that SetSystemTextEncoding can replace the value every conversion
// reads.
QStringConverter::Encoding& Encoding()
{
    static QStringConverter::Encoding encoding = QStringConverter::System;
    return encoding;
}
} // namespace

QString FromSystemText(std::string_view text)
{
    const auto size = static_cast<qsizetype>(text.size());
    if (Encoding() == QStringConverter::System)
        return QString::fromLocal8Bit(text.data(), size);
    QStringDecoder decoder(Encoding());
    return decoder.decode(QByteArrayView(text.data(), size));
}

std::string ToSystemText(const QString& text)
{
    if (Encoding() == QStringConverter::System)
        return text.toLocal8Bit().toStdString();
    QStringEncoder encoder(Encoding());
    const QByteArray bytes = encoder.encode(text);
    return bytes.toStdString();
}

std::optional<QString> TryFromSystemText(std::string_view text)
{
#ifdef Q_OS_WIN
    // Qt's conversion from the Windows code page leaves out bytes that are not
    // text there without a word; Windows itself says so.
    if (Encoding() == QStringConverter::System && text.size() <= INT_MAX) {
        // MultiByteToWideChar fails on a zero length, so empty text would otherwise count as
        // invalid.
        if (text.empty())
            return QString();
        const int size = static_cast<int>(text.size());
        // The first call only measures; the second fills a string of exactly that length. With an
        // explicit size, no terminator is needed or counted.
        const int length = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
        if (length == 0)
            return std::nullopt;
        QString converted(length, Qt::Uninitialized);
        ::MultiByteToWideChar(
            CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, reinterpret_cast<wchar_t*>(converted.data()), length);
        return converted;
    }
#endif
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call.
    QStringDecoder decoder(Encoding(), QStringDecoder::Flag::Stateless);
    // Decoding runs when the result becomes a QString, so hasError() means something only after
    // this line.
    QString converted = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (decoder.hasError())
        return std::nullopt;
    return converted;
}

QString FromSystemTextPrefix(std::string_view text, qsizetype characters)
{
    // For 10 characters, 40 bytes are taken: a sequence split by the cut comes after at least 10
    // whole characters, so the trim below removes its remains. A negative count becomes 0.
    const auto bytes = static_cast<std::size_t>(std::max<qsizetype>(characters, 0) * MaxBytesPerCharacter);
    QString converted = FromSystemText(text.substr(0, std::min(text.size(), bytes)));
    if (converted.size() > characters) {
        // With a limit of 1, text starting with a surrogate pair gives an empty string.
        qsizetype length = std::max<qsizetype>(characters, 0);
        // A surrogate pair is one character and is never split.
        if (length > 0 && converted.at(length - 1).isHighSurrogate())
            --length;
        converted.truncate(length);
    }
    return converted;
}

QStringConverter::Encoding SetSystemTextEncoding(QStringConverter::Encoding encoding)
{
    // Passing the returned value back in restores the earlier encoding.
    return std::exchange(Encoding(), encoding);
}
