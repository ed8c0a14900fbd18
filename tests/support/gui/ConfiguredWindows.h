#pragma once

#include "AlertWindowUnit.h"

#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class TMainConnection;

// A window's kind as the class the test expects; throws when the window is of
// another kind or not configured, so that the test fails there.
template <class TKind> TKind& KindOf(const TAlertForm& window)
{
    if (TKind* kind = window.KindAs<TKind>())
        return *kind;
    throw std::logic_error("the window is not of the expected kind");
}

// Alert windows for tests: each listens to the given session manager, is given
// the services, and is
// configured from a "Mevra.ini" of its own (MevraN.ini, N counting from 0)
// whose one section, Section, holds the given lines. The windows go with this
// object, which must be destroyed before the session manager.
class TConfiguredWindows {
public:
    static constexpr const char* Section = "Alert Window 0";

    explicit TConfiguredWindows(TMainConnection& connection, TAlertWindowServices services = {});
    ~TConfiguredWindows();
    TConfiguredWindows(const TConfiguredWindows&) = delete;
    TConfiguredWindows& operator=(const TConfiguredWindows&) = delete;

    bool IsValid() const { return m_dir.isValid(); }
    TAlertForm& Make(const std::string& sectionLines);
    TAlertForm& operator[](std::size_t index) const { return *m_windows[index]; }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

private:
    TMainConnection& m_connection;
    const TAlertWindowServices m_services;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<TAlertForm>> m_windows;
};
