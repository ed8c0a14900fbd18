#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <string>

class QSettings;

// The per-user settings store for what the user changes: window placement, the
// alert font and the last user name, in the program's settings store
// (UserSettings: the registry key HKCU\Software\Corvane\Ravelle Alerts on
// Windows, ~/.config/Corvane/Ravelle Alerts.conf on Linux). Sections are
// groups: "Main" and one "Window:" + window id per alert window. The password
// never goes here.
class TPlacementStore {
public:
    TPlacementStore();
    // Saves what was written; a store that cannot be written is reported in
    // the debug log.
    ~TPlacementStore();
    TPlacementStore(const TPlacementStore&) = delete;
    TPlacementStore& operator=(const TPlacementStore&) = delete;

    // "Window:" + the window id. The settings store reads "/" and "\" in a
    // name as group separators, so those (and "%", the escape itself, and
    // control characters) are written as "%" + two hex digits; any id then
    // stays inside its own group.
    static QString WindowSection(const std::string& windowId);
    // A name as a section name, escaped as above.
    static QString EscapeSectionName(const QString& name);

    QString ReadString(const QString& section, const QString& name, const QString& defaultValue) const;
    // An integer stored as an integer or as decimal text; anything else, or a
    // value beyond 32 bits, gives the default.
    int ReadInteger(const QString& section, const QString& name, int defaultValue) const;
    // Read like an integer; any non-zero number means true.
    bool ReadBool(const QString& section, const QString& name, bool defaultValue) const;

    void WriteString(const QString& section, const QString& name, const QString& value);
    // Written as an integer, unless the value already exists as text: then it
    // is rewritten as decimal text, keeping the stored type.
    void WriteInteger(const QString& section, const QString& name, int value);
    // Written as the text "0" or "1".
    void WriteBool(const QString& section, const QString& name, bool value);

    // Whole sections, as named layouts copy them: the names of a section's own
    // values and of its subsections (an empty section is the top), a value as
    // stored (invalid when missing), and removing a section with everything in it.
    QStringList ValueNames(const QString& section) const;
    QStringList SectionNames(const QString& section) const;
    QVariant ReadValue(const QString& section, const QString& name) const;
    void WriteValue(const QString& section, const QString& name, const QVariant& value);
    void RemoveValue(const QString& section, const QString& name);
    void RemoveSection(const QString& section);

    // Where the store lives (a file path, or the registry path on Windows).
    QString Location() const;

private:
    std::optional<int> ReadStoredInteger(const QString& section, const QString& name) const;

    std::unique_ptr<QSettings> m_settings;
};
