#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class TAlertForm;
class TMainConnection;

// Alert windows for tests: each listens to the given session manager and is
// configured from a "Mevra.ini" of its own (MevraN.ini, N counting from 0)
// whose one section, Section, holds the given lines. The windows go with this
// object, which must be destroyed before the session manager.
class TConfiguredWindows {
public:
    static constexpr const char* Section = "Alert Window 0";

    explicit TConfiguredWindows(TMainConnection& connection);
    ~TConfiguredWindows();
    TConfiguredWindows(const TConfiguredWindows&) = delete;
    TConfiguredWindows& operator=(const TConfiguredWindows&) = delete;

    bool IsValid() const { return m_dir.isValid(); }
    TAlertForm& Make(const std::string& sectionLines);
    TAlertForm& operator[](std::size_t index) const { return *m_windows[index]; }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

private:
    TMainConnection& m_connection;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<TAlertForm>> m_windows;
};
