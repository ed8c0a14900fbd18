/*
 * Turns a path recorded by the build into one that the running test program can open.
 */
#include "BuildTreePath.h"

#include <QCoreApplication>

QString BuildTreePath(const char* recorded)
{
    QString path = QString::fromUtf8(recorded);
#ifdef Q_OS_WIN
    const QString programFolder = QCoreApplication::applicationDirPath();
    // A path starting with "//" names a network share and takes no drive.
    if (path.startsWith(u'/') && !path.startsWith(u"//") && programFolder.size() >= 2 && programFolder.at(1) == u':')
        path.prepend(programFolder.left(2));
#endif
    return path;
}
