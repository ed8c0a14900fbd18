/*
 * Hands out the build's version and desktop id, and keeps the one application title that can
 * change.
 */
#include "ProductIdentity.h"

#include "BuildIdentity.h"

namespace {
QString& StoredApplicationTitle()
{
    // Made on first use, so it is ready whenever a caller asks.
    static QString title = QString::fromLatin1(DesignedApplicationTitle);
    return title;
}
} // namespace

QString ProductVersion()
{
    return QString::fromLatin1(BuildVersion);
}

QString DesktopId()
{
    return QString::fromLatin1(BuildDesktopId);
}

QString ApplicationTitle()
{
    return StoredApplicationTitle();
}

void SetApplicationTitle(const QString& title)
{
    StoredApplicationTitle() = title;
}
