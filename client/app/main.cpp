// The program's entry: creates the application's windows in their fixed order
// and runs the event loop until the main window closes.
#include "AlertFields.h"
#include "AudioCheck.h"
#include "ConfigLocation.h"
#include "DesktopNotifier.h"
#include "ExternalLinkingUnit.h"
#include "FakeDataUnit.h"
#include "Journal.h"
#include "MainConnectionUnit.h"
#include "MainWindow.h"
#include "MiscDebugWindow.h"
#include "PlacementStore.h"
#include "PlatformSignals.h"
#include "ProductIdentity.h"
#include "QuickstrikeExclude.h"
#include "SoundChoice.h"
#include "SoundPlayer.h"
#include "WindowLayouts.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <string_view>

// "--export-journal FILE …": writes the journal to a CSV file and ends,
// without a display, for scripts.
int ExportJournal(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(SettingsOrganization));
    QCoreApplication::setApplicationName(QString::fromLatin1(SettingsApplication));
    QTextStream message(stderr);
    return ExportJournalCommand(QCoreApplication::arguments(), JournalDefaultPath(), message);
}

// "--check-audio": plays the built-in chime and says a symbol as the alert
// windows would, and tells what happened, for checking an installation.
int CheckAudioCommand(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::unique_ptr<TSoundPlayer> player = MakeSoundPlayer();
    const std::unique_ptr<TSymbolSpeaker> speaker = MakeSymbolSpeaker();
    QTextStream out(stdout);
    return CheckAudio(*player, *speaker,
        QDir(InstalledSoundFolder()).filePath(BuiltInSoundFileName(TSoundKind::Chime)), out);
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--export-journal")
            return ExportJournal(argc, argv);
        if (std::string_view(argv[i]) == "--check-audio")
            return CheckAudioCommand(argc, argv);
    }
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(SettingsOrganization));
    QCoreApplication::setApplicationName(QString::fromLatin1(SettingsApplication));
    // Ties the windows to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(DesktopId());
    QApplication::setWindowIcon(QIcon::fromTheme(DesktopId()));
    WatchLocaleChanges(application);
    // Alert windows, the debug window and the fake-data forms may stay open:
    // only closing the main window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallDebugWindowLog();

    // Resolved once; every reader of the configuration gets this path. Without
    // any file the working folder's name stays, which reads as empty.
    const QStringList configCandidates = ConfigFileCandidates();
    QString configFile = FindConfigFile(configCandidates);
    if (configFile.isEmpty()) {
        QMessageBox::warning(nullptr, ApplicationTitle(), MissingConfigMessage(configCandidates));
        configFile = configCandidates.front();
    }

    TMainConnection& connection = MainConnection(configFile);
    // The alert journal, with the retention the user set; it lives until the process ends.
    TJournalSettings journalSettings;
    {
        const TPlacementStore store;
        const QString main = QStringLiteral("Main");
        // A day and a mebibyte at least: zero or less would empty the journal.
        journalSettings.MaxAgeDays
            = std::max(1, store.ReadInteger(main, QStringLiteral("JournalDays"), journalSettings.MaxAgeDays));
        journalSettings.MaxBytes = 1024LL * 1024
            * std::max(1, store.ReadInteger(main, QStringLiteral("JournalMaxMiB"),
                static_cast<int>(journalSettings.MaxBytes >> 20)));
    }
    const std::unique_ptr<TJournal> journal = TJournal::Open(journalSettings);
    // The one place that reaches for the linking window: every other unit is handed these.
    TMainFormServices services;
    services.AlertWindows.HandOverSymbol = SendSymbol;
    services.AlertWindows.SendSelectedSymbol = SendSelectedSymbol;
    services.ShowLinkingWindow = ShowLinkingWindow;
    services.Journal = journal.get();
    // The sounds, the spoken symbols and the notifications of the alert windows.
    const std::unique_ptr<TSoundPlayer> soundPlayer = MakeSoundPlayer();
    const std::unique_ptr<TSymbolSpeaker> symbolSpeaker = MakeSymbolSpeaker();
    std::unique_ptr<QSystemTrayIcon> tray;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
        tray->setToolTip(QString::fromLatin1(SettingsApplication));
        tray->show();
    }
    const std::unique_ptr<TDesktopNotifier> notifier = MakeDesktopNotifier(tray.get());
    services.Awareness = { soundPlayer.get(), symbolSpeaker.get(), notifier.get(), tray.get(),
        InstalledSoundFolder(), {} };
    TMainForm mainForm(connection, configFile, services);
    // exit(), not quit(): quit() first asks every open window to close and gives
    // up when one declines, and open alert windows decline (closing them hides them).
    mainForm.OnClosed = [] { QCoreApplication::exit(0); };
    TExternalLinkingWindow linkingWindow;
    // Named layouts and link colours, once the main window has placed every window.
    TWindowLayouts windowLayouts(mainForm, std::make_unique<TSystemScreens>());
    windowLayouts.LinkGroups().HandOverGroupSymbol = SendGroupSymbol;
    // The window the debug log writes to; it lives until the process ends.
    CreateProcessDebugWindow();
    // Destroys itself when closed.
    new TFakeDataForm(connection, configFile);
    TQuickstrikeExcludeForm quickstrikeExcludeForm;
    mainForm.SetQuickstrikeExcludeForm(&quickstrikeExcludeForm);

    // Termination signals close the main window the normal way, so that its placement is saved.
    TPlatformSignals terminationSignals([&mainForm] { mainForm.close(); });

    mainForm.show();
    return QApplication::exec();
}
