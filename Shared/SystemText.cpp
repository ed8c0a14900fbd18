#include "SystemText.h"

#include <QStringDecoder>

QString FromSystemText(std::string_view text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToSystemText(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

std::optional<QString> TryFromSystemText(std::string_view text)
{
    QStringDecoder decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    QString converted = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (decoder.hasError())
        return std::nullopt;
    return converted;
}
