// ravelle-place: writes a first-run window placement into the client's
// per-user settings through the client's own placement store, so that scripts
// never repeat its key names or escaping. Placement the user already has is
// left alone.
//
//   ravelle-place window <window-id> <left> <top> <width> <height>
//   ravelle-place main <left> <top>
#include "PlacementStore.h"
#include "WindowPlacement.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <vector>

namespace {
const QString MainSection = QStringLiteral("Main");

std::optional<std::vector<int>> Integers(const QStringList& texts)
{
    std::vector<int> values;
    for (const QString& text : texts) {
        bool ok = false;
        values.push_back(text.toInt(&ok));
        if (!ok)
            return std::nullopt;
    }
    return values;
}

int Usage()
{
    std::fputs("usage: ravelle-place window <window-id> <left> <top> <width> <height>\n"
               "       ravelle-place main <left> <top>\n",
        stderr);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    TPlacementStore store;
    if (arguments.size() == 6 && arguments[0] == QStringLiteral("window")) {
        const auto numbers = Integers(arguments.mid(2));
        if (!numbers)
            return Usage();
        const std::string windowId = arguments[1].toLocal8Bit().toStdString();
        if (store.ReadString(TPlacementStore::WindowSection(windowId), QStringLiteral("Width"), {}).isEmpty()) {
            const std::vector<int>& n = *numbers;
            WriteWindowPlacement(store, windowId, TWindowPlacement { QRect(n[0], n[1], n[2], n[3]), 0, true });
        }
        return 0;
    }
    if (arguments.size() == 3 && arguments[0] == QStringLiteral("main")) {
        const auto numbers = Integers(arguments.mid(1));
        if (!numbers)
            return Usage();
        if (store.ReadString(MainSection, QStringLiteral("Left"), {}).isEmpty()) {
            store.WriteInteger(MainSection, QStringLiteral("Left"), (*numbers)[0]);
            store.WriteInteger(MainSection, QStringLiteral("Top"), (*numbers)[1]);
        }
        return 0;
    }
    return Usage();
}
