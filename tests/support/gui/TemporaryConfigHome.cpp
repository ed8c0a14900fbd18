#include "TemporaryConfigHome.h"

#include <QTemporaryDir>

QString TemporaryConfigHome::Use()
{
    static QTemporaryDir home;
    static const bool applied = [] {
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        return true;
    }();
    (void)applied;
    return home.path();
}
