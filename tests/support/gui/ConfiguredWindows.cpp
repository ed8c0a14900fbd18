/*
 * Builds alert windows from ini text: Make writes the lines under one section header to a new
 * file, creates a window, keeps it and configures it from that file.
 */
#include "ConfiguredWindows.h"

#include "AlertWindowUnit.h"
#include "IniFile.h"

#include <QFile>

#include <utility>

TConfiguredWindows::TConfiguredWindows(TMainConnection& connection, TAlertWindowServices services)
    : m_connection(connection)
    , m_services(std::move(services))
{ }

TConfiguredWindows::~TConfiguredWindows() = default;

TAlertForm& TConfiguredWindows::Make(const std::string& sectionLines)
{
    const QString path = m_dir.filePath(QStringLiteral("Mevra%1.ini").arg(m_windows.size()));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::fromStdString("[" + std::string(Section) + "]\r\n" + sectionLines));
    // Closing flushes the buffered text to disk before TIniFile is given the path.
    file.close();
    m_windows.push_back(std::make_unique<TAlertForm>(m_connection, m_services));
    ConfigureAlertWindow(*m_windows.back(), TIniFile(path), Section);
    // The reference stays valid when more windows are made, because a growing vector moves only
    // the pointers.
    return *m_windows.back();
}
