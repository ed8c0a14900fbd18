#include "ProductIdentity.h"

namespace {
QString& StoredApplicationTitle()
{
    static QString title = QString::fromLatin1(DesignedApplicationTitle);
    return title;
}
} // namespace

QString ApplicationTitle()
{
    return StoredApplicationTitle();
}

void SetApplicationTitle(const QString& title)
{
    StoredApplicationTitle() = title;
}
