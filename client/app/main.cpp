// The program's entry: creates the application's windows in their fixed order
// and runs the event loop until the main window closes.
#include "ExternalLinkingUnit.h"
#include "FakeDataUnit.h"
#include "MainConnectionUnit.h"
#include "MainWindow.h"
#include "MiscDebugWindow.h"
#include "PlacementStore.h"
#include "PlatformSignals.h"
#include "QuickstrikeExclude.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(TPlacementStore::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(TPlacementStore::ApplicationName));
    // Alert windows, the debug window and the fake-data forms may stay open:
    // only closing the main window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallDebugWindowLog();

    TMainConnection& connection = MainConnection();
    TMainForm mainForm(connection);
    // exit(), not quit(): quit() first asks every open window to close and gives
    // up when one declines, and open alert windows decline (closing them hides them).
    mainForm.OnClosed = [] { QCoreApplication::exit(0); };
    TExternalLinkingWindow linkingWindow;
    // Created as designed but never written to: the debug log keeps its own window.
    TMiscDebugWindow debugWindow;
    // Destroys itself when closed.
    new TFakeDataForm(connection);
    TQuickstrikeExcludeForm quickstrikeExcludeForm;
    mainForm.SetQuickstrikeExcludeForm(&quickstrikeExcludeForm);

    // SIGTERM and SIGINT close the main window the normal way, so that its placement is saved.
    TPlatformSignals terminationSignals([&mainForm] { mainForm.close(); });

    mainForm.show();
    return QApplication::exec();
}
