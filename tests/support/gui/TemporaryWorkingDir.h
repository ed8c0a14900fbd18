#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Makes a fresh temporary folder the process's working folder for as long as
// this object lives, so that a test's Mevra.ini is the one the client reads;
// the previous working folder comes back when it goes.
class TemporaryWorkingDir {
public:
    TemporaryWorkingDir();
    ~TemporaryWorkingDir();
    TemporaryWorkingDir(const TemporaryWorkingDir&) = delete;
    TemporaryWorkingDir& operator=(const TemporaryWorkingDir&) = delete;

    bool IsValid() const { return m_valid; }
    QString Path() const { return m_dir.path(); }
    // Writes (or replaces) Mevra.ini in the folder; false when it could not.
    bool WriteIni(const QByteArray& text) const;
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
    bool m_valid = false;
};
