/*
 * Enters a fresh folder on construction and goes back on destruction.
 */
#include "TemporaryWorkingDir.h"

#include <QDir>
#include <QFile>

TemporaryWorkingDir::TemporaryWorkingDir()
    : m_previous(QDir::currentPath())
{
    m_valid = m_dir.isValid() && QDir::setCurrent(m_dir.path());
}

TemporaryWorkingDir::~TemporaryWorkingDir()
{
    // Runs before m_dir is destroyed, so the process has left the folder when it is removed.
    QDir::setCurrent(m_previous);
}

bool TemporaryWorkingDir::WriteIni(const QByteArray& text) const
{
    QFile ini(m_dir.filePath(QStringLiteral("Mevra.ini")));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return ini.write(text) == text.size();
}
