/*
 * Adds the hold-still switch to a window's menu and keeps three things in step: the grid's
 * behaviour, the check mark and the stored choice.
 */
#include "HoldStillChoice.h"

#include "AlertGrid.h"
#include "AlertWindowUnit.h"
#include "ConnectionMarks.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

void OfferHoldStill(TAlertForm& window)
{
    // The kind and its grid must exist before this is called, since without them no entry is
    // added.
    if (!window.Kind() || !window.KindRow() || !ScrollsWithAlerts(*window.KindRow()))
        return;
    THoldStill& hold = window.Kind()->Grid().HoldStill();
    hold.SetClock([&window] { return window.MonotonicNow(); });

    QMenu& menu = window.WindowMenu();
    if (!menu.isEmpty())
        menu.addSeparator();
    QAction* action = menu.addAction(QStringLiteral("Hold Still Under Pointer"));
    action->setObjectName(QStringLiteral("HoldStillMenuItem"));
    action->setCheckable(true);
    // Read now and whenever a layout is loaded: the grid and the menu follow.
    const auto read = [&window, action] {
        const TAlertWindowServices& services = window.Services();
        // Without a reader, or with nothing stored, the choice is on.
        const bool on = services.ReadWindowChoice
            ? services.ReadWindowChoice(window.WindowId(), HoldStillKey, true)
            : true;
        window.Kind()->Grid().HoldStill().SetEnabled(on);
        // Without the blocker, setChecked would fire toggled and write the value just read
        // straight back to the settings.
        const QSignalBlocker quiet(action);
        action->setChecked(on);
    };
    read();
    window.AddChoicesReader(read);
    QObject::connect(action, &QAction::toggled, &window, [&window](bool checked) {
        window.Kind()->Grid().HoldStill().SetEnabled(checked);
        if (window.Services().WriteWindowChoice)
            window.Services().WriteWindowChoice(window.WindowId(), HoldStillKey, checked);
    });
}
