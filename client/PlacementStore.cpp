/*
 * Keeps user settings as values addressed by a section and a name, all in one QSettings object
 * that the store holds from construction to destruction. Integer and boolean reads share one path
 * that accepts both typed values and decimal text, and fall back to the caller's default when
 * nothing usable is stored. Section names built from window ids are escaped first, because a slash
 * separates groups in a QSettings key.
 */
#include "PlacementStore.h"

#include "SystemText.h"
#include "UserSettings.h"

#include <QSettings>

#include <limits>

namespace {
QString Key(const QString& section, const QString& name)
{
    return section + QLatin1Char('/') + name;
}

std::optional<int> ToInt32(qlonglong value)
{
    // Checked before the cast, so 2147483648 gives no value instead of wrapping to a negative
    // number.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> ParseDecimal(const QString& text)
{
    bool ok = false;
    // Base 10 is fixed, so text such as "0x10" or "true" fails and counts as no value.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return ToInt32(value);
}
} // namespace

TPlacementStore::TPlacementStore()
    : m_settings(OpenUserSettings())
{ }

TPlacementStore::~TPlacementStore()
{
    // Runs while m_settings is still alive, since members are destroyed only after this body.
    SaveUserSettings(*m_settings);
}

QString TPlacementStore::WindowSection(const std::string& windowId)
{
    return QStringLiteral("Window:") + EscapeSectionName(FromSystemText(windowId));
}

QString TPlacementStore::EscapeSectionName(const QString& name)
{
    QString encoded;
    encoded.reserve(name.size());
    for (const QChar c : name) {
        // The percent sign is escaped too, so different names stay different: "a/b" becomes
        // "a%2Fb", while a literal "a%2Fb" becomes "a%252Fb".
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('%') || c.unicode() < 0x20
            || c.unicode() == 0x7F)
            encoded += QLatin1Char('%') + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            encoded += c;
    }
    return encoded;
}

QString TPlacementStore::ReadString(
    const QString& section, const QString& name, const QString& defaultValue) const
{
    const QVariant value = m_settings->value(Key(section, name));
    // Only a missing value yields the default; a stored empty string is returned as it is.
    if (!value.isValid())
        return defaultValue;
    return value.toString();
}

std::optional<int> TPlacementStore::ReadStoredInteger(const QString& section, const QString& name) const
{
    const QVariant value = m_settings->value(Key(section, name));
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return ToInt32(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Compared while still unsigned: as a signed number, 18446744073709551615 would turn into
        // -1 and pass the range check.
        const qulonglong unsignedValue = value.toULongLong();
        if (unsignedValue > static_cast<qulonglong>(std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<int>(unsignedValue);
    }
    case QMetaType::QString:
        return ParseDecimal(value.toString());
    // A missing value ends here too, as its QVariant is invalid.
    default:
        return std::nullopt;
    }
}

int TPlacementStore::ReadInteger(const QString& section, const QString& name, int defaultValue) const
{
    return ReadStoredInteger(section, name).value_or(defaultValue);
}

bool TPlacementStore::ReadBool(const QString& section, const QString& name, bool defaultValue) const
{
    const std::optional<int> value = ReadStoredInteger(section, name);
    // Any nonzero number is true; the stored text "true" is not a number, so it gives the default.
    return value ? *value != 0 : defaultValue;
}

void TPlacementStore::WriteString(const QString& section, const QString& name, const QString& value)
{
    m_settings->setValue(Key(section, name), value);
}

void TPlacementStore::WriteInteger(const QString& section, const QString& name, int value)
{
    const QString key = Key(section, name);
    // Keeps an existing text value as text, at the cost of a read before each write.
    if (m_settings->value(key).typeId() == QMetaType::QString)
        m_settings->setValue(key, QString::number(value));
    else
        m_settings->setValue(key, value);
}

void TPlacementStore::WriteBool(const QString& section, const QString& name, bool value)
{
    // Stored as text, which ReadBool parses back through ReadStoredInteger.
    WriteString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TPlacementStore::ValueNames(const QString& section) const
{
    m_settings->beginGroup(section);
    const QStringList names = m_settings->childKeys();
    // The group must be closed again, or later keys on the shared object would resolve beneath
    // this section.
    m_settings->endGroup();
    return names;
}

QStringList TPlacementStore::SectionNames(const QString& section) const
{
    m_settings->beginGroup(section);
    const QStringList names = m_settings->childGroups();
    m_settings->endGroup();
    return names;
}

QVariant TPlacementStore::ReadValue(const QString& section, const QString& name) const
{
    return m_settings->value(Key(section, name));
}

void TPlacementStore::WriteValue(const QString& section, const QString& name, const QVariant& value)
{
    m_settings->setValue(Key(section, name), value);
}

void TPlacementStore::RemoveValue(const QString& section, const QString& name)
{
    m_settings->remove(Key(section, name));
}

void TPlacementStore::RemoveSection(const QString& section)
{
    // QSettings treats an empty key as everything in the current group, so an empty section would
    // erase all the settings.
    if (!section.isEmpty())
        m_settings->remove(section);
}

QString TPlacementStore::Location() const
{
    return m_settings->fileName();
}
