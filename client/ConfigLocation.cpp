/*
 * Lists the places where the configuration file may be, picks the first that holds it, and words
 * the message for when none does; the order of the list is the order of preference.
 */
#include "ConfigLocation.h"

#include "ProductIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QStringList ConfigFileCandidates()
{
    const QString name = QString::fromLatin1(ConfigFileName);
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return { name,
        userFolder + QLatin1Char('/') + QString::fromLatin1(SettingsOrganization) + QLatin1Char('/') + name };
}

QString FindConfigFile(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        // A folder of the same name does not count.
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QString MissingConfigMessage(const QStringList& candidates)
{
    QString places;
    // The bare file name is shown as a full path, so the user sees which working folder was
    // searched.
    for (const QString& candidate : candidates)
        places
            += QStringLiteral("\n    ") + QDir::toNativeSeparators(QFileInfo(candidate).absoluteFilePath());
    return QStringLiteral(
        "The configuration file %1 was not found. It is looked for here, in this order:%2\n\n"
        "The program starts with no alert windows.")
        .arg(QString::fromLatin1(ConfigFileName), places);
}
