/*
 * Connects menu choices, volume and mute to two members, m_sounds and m_notifications, and passes
 * them each delivered alert. A choice made in a menu goes to the member first and then to the
 * placement store; ReadChoices brings it back when a window is added or its choices are reloaded,
 * with the ini value as fallback for the sound. The store is asked for at each use because it may
 * be gone, and choices then last in memory alone. One single-shot timer serves the notifications
 * of all windows and is set again after each delivery and each showing.
 */
#include "AlertAwareness.h"

#include "AlertWindowUnit.h"
#include "DesktopNotifier.h"
#include "IniFile.h"
#include "PlacementStore.h"
#include "SoundPlayer.h"
#include "SystemText.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

const QString MainSection = QStringLiteral("Main");
const QString SoundKey = QStringLiteral("Sound");
const QString NotifyKey = QStringLiteral("Notify");
// Used both without a store and when the store holds no volume; the slider runs from 0 to 100.
constexpr int DefaultVolume = 80;

// Name becomes the action's object name, by which the menu finds the item again when it opens, so
// it must be unique within the table.
struct TSoundItem {
    TSoundKind Kind;
    const char* Text;
    const char* Name;
};

constexpr TSoundItem SoundItems[] = {
    { TSoundKind::None, "None", "SoundNone" },
    { TSoundKind::Chime, "Chime", "SoundChime" },
    { TSoundKind::Ping, "Ping", "SoundPing" },
    { TSoundKind::Knock, "Knock", "SoundKnock" },
    { TSoundKind::File, "Choose file\u2026", "SoundFile" },
    { TSoundKind::Speak, "Speak symbol", "SoundSpeak" },
};

// Starts in the folder of the current file and returns an empty string on cancel, which
// ChooseSound relies on.
QString AskForSoundFile(QWidget* parent, const QString& current)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Choose a sound"), QFileInfo(current).absolutePath(),
        QStringLiteral("WAV sounds (*.wav *.WAV)"));
}

// A disabled item says why in its tooltip and in the status tip.
void ExplainDisabled(QAction& action, const QString& why)
{
    // The reason doubles as the switch: an empty one enables the action and puts its plain text
    // back as the tooltip.
    action.setEnabled(why.isEmpty());
    action.setToolTip(why.isEmpty() ? action.text() : why);
    action.setStatusTip(why);
}

} // namespace

// m_sounds and m_notifications are built from m_services, so that member must stay declared before
// them. The clock is wrapped in a lambda that reads MonotonicNow at each call, so a clock replaced
// later takes effect here too.
TAlertAwareness::TAlertAwareness(
    TAwarenessServices services, std::function<TPlacementStore*()> store, QWidget* mainWindow)
    : QObject(mainWindow)
    , m_services(std::move(services))
    , m_store(std::move(store))
    , m_sounds(
          m_services.Player, m_services.Speaker, m_services.SoundFolder, [this] { return MonotonicNow(); })
    , m_notifications(m_services.Notifier)
    , m_noticeTimer(new QTimer(this))
{
    if (!m_services.ChooseSoundFile)
        m_services.ChooseSoundFile = AskForSoundFile;
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] { ShowDueNotices(); });
    if (m_services.Notifier)
        m_services.Notifier->OnActivated = [this](const std::string& windowId) { RaiseWindow(windowId); };
    // Must run before BuildTrayMenu, which puts the mute action created here into its menu.
    BuildVolumeControls(mainWindow);
    BuildTrayMenu(mainWindow);
}

TAlertAwareness::~TAlertAwareness()
{
    // The players and the notifier outlive this object: nothing of it may be
    // called back any more.
    if (m_services.Notifier)
        m_services.Notifier->OnActivated = nullptr;
    if (m_services.Player) {
        m_services.Player->OnUnplayable = nullptr;
        m_services.Player->OnPlaying = nullptr;
    }
    if (m_services.Speaker) {
        m_services.Speaker->OnFailed = nullptr;
        m_services.Speaker->OnFinished = nullptr;
    }
}

void TAlertAwareness::BuildVolumeControls(QWidget* mainWindow)
{
    // With no store, the volume is the default and mute is off.
    const TPlacementStore* saved = m_store();
    m_sounds.SetVolume(saved ? saved->ReadInteger(MainSection, QStringLiteral("Volume"), DefaultVolume) : DefaultVolume);
    m_sounds.SetMuted(saved && saved->ReadBool(MainSection, QStringLiteral("Mute"), false));

    m_muteAction = new QAction(QStringLiteral("Mute"), mainWindow);
    m_muteAction->setObjectName(QStringLiteral("MuteAction"));
    m_muteAction->setCheckable(true);
    // Set before toggled is connected, so restoring the saved state does not write it back to the
    // store. The slider's value below follows the same order.
    m_muteAction->setChecked(m_sounds.Muted());
    m_muteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // Anywhere in the program: an alert window is usually the active one.
    m_muteAction->setShortcutContext(Qt::ApplicationShortcut);
    // A shortcut works only once its action belongs to a widget.
    mainWindow->addAction(m_muteAction);
    connect(m_muteAction, &QAction::toggled, this, [this](bool muted) {
        m_sounds.SetMuted(muted);
        if (TPlacementStore* store = m_store())
            store->WriteBool(MainSection, QStringLiteral("Mute"), muted);
    });

    m_volumeControls = new QWidget(mainWindow);
    m_volumeControls->setObjectName(QStringLiteral("VolumeControls"));
    auto* label = new QLabel(QStringLiteral("&Volume:"), m_volumeControls);
    m_volumeSlider = new QSlider(Qt::Horizontal, m_volumeControls);
    m_volumeSlider->setObjectName(QStringLiteral("VolumeSlider"));
    m_volumeSlider->setAccessibleName(QStringLiteral("Volume"));
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setPageStep(10);
    m_volumeSlider->setValue(m_sounds.Volume());
    label->setBuddy(m_volumeSlider);
    connect(m_volumeSlider, &QSlider::valueChanged, this, [this](int volume) {
        m_sounds.SetVolume(volume);
        if (TPlacementStore* store = m_store())
            store->WriteInteger(MainSection, QStringLiteral("Volume"), volume);
    });
    auto* mute = new QToolButton(m_volumeControls);
    mute->setObjectName(QStringLiteral("MuteButton"));
    // Button, shortcut and tray entry share this one action, so their check marks cannot disagree.
    mute->setDefaultAction(m_muteAction);
    mute->setToolTip(QStringLiteral("Mute every alert sound (Ctrl+M)"));
    auto* layout = new QHBoxLayout(m_volumeControls);
    layout->setContentsMargins(8, 0, 8, 4);
    layout->addWidget(label);
    layout->addWidget(m_volumeSlider, 1);
    layout->addWidget(mute);
}

void TAlertAwareness::BuildTrayMenu(QWidget* mainWindow)
{
    if (!m_services.Tray)
        return;
    // The tray icon does not take ownership of its context menu, so the main window is made the
    // parent.
    auto* menu = new QMenu(mainWindow);
    menu->setObjectName(QStringLiteral("TrayMenu"));
    QAction* show = menu->addAction(QStringLiteral("Show Main Window"));
    connect(show, &QAction::triggered, mainWindow, [mainWindow] {
        mainWindow->showNormal();
        mainWindow->raise();
        mainWindow->activateWindow();
    });
    menu->addAction(m_muteAction);
    m_services.Tray->setContextMenu(menu);
}

void TAlertAwareness::AddWindow(TAlertForm& window, const TIniFile& ini, const std::string& section)
{
    const std::string windowId = window.WindowId();
    // Several windows may share an ID, hence a list. The QPointers turn null when a window is
    // destroyed, and RaiseWindow skips those.
    m_windows[windowId].emplace_back(&window);
    const QString iniSound = FromSystemText(ini.ReadString(section, "sound", "none"));
    ReadChoices(windowId, iniSound);
    // Loading a layout reads them again; the window may outlive this object.
    window.AddChoicesReader([self = QPointer<TAlertAwareness>(this), windowId, iniSound] {
        if (self)
            self->ReadChoices(windowId, iniSound);
    });

    QMenu& menu = window.WindowMenu();
    // Qt menus hide tooltips by default, and the reasons set by ExplainDisabled would not show
    // there.
    menu.setToolTipsVisible(true);
    if (!menu.isEmpty())
        menu.addSeparator();
    AddSoundMenu(window, menu);
    AddNotifyItem(window, menu);
}

// A stored sound wins over the ini sound. Without a store the ini sound applies and notifications
// are off.
void TAlertAwareness::ReadChoices(const std::string& windowId, const QString& iniSound)
{
    const QString windowSection = TPlacementStore::WindowSection(windowId);
    const TPlacementStore* store = m_store();
    m_sounds.SetChoice(
        windowId, ParseSoundChoice(store ? store->ReadString(windowSection, SoundKey, iniSound) : iniSound));
    m_notifications.SetEnabled(windowId, store && store->ReadBool(windowSection, NotifyKey, false));
}

void TAlertAwareness::AddSoundMenu(TAlertForm& window, QMenu& menu)
{
    QMenu* sound = menu.addMenu(QStringLiteral("Sound"));
    sound->setObjectName(QStringLiteral("SoundMenu"));
    sound->setToolTipsVisible(true);
    auto* group = new QActionGroup(sound);
    for (const TSoundItem& item : SoundItems) {
        QAction* action = sound->addAction(QString::fromUtf8(item.Text));
        action->setObjectName(QLatin1String(item.Name));
        action->setCheckable(true);
        group->addAction(action);
        const TSoundKind kind = item.Kind;
        // Connected to triggered, not toggled, so the setChecked calls made when the menu opens do
        // not count as a choice. The window is held by plain reference and must be alive whenever
        // the menu is used.
        connect(action, &QAction::triggered, this, [this, &window, kind] { ChooseSound(window, { kind, {} }); });
    }
    // The menu shows the window's choice as it is when it opens.
    connect(sound, &QMenu::aboutToShow, this, [this, &window, sound] {
        // A click checks its item at once, even if the file dialog is then cancelled; this refresh
        // returns the mark to the sound really in force.
        const TSoundChoice choice = m_sounds.Choice(window.WindowId());
        for (const TSoundItem& item : SoundItems) {
            auto* action = sound->findChild<QAction*>(QLatin1String(item.Name));
            action->setChecked(item.Kind == choice.Kind);
            if (item.Kind == TSoundKind::Speak)
                ExplainDisabled(*action, m_sounds.SpeechUnavailable());
            if (item.Kind == TSoundKind::File)
                action->setToolTip(choice.Kind == TSoundKind::File ? choice.File : action->text());
        }
    });
}

void TAlertAwareness::AddNotifyItem(TAlertForm& window, QMenu& menu)
{
    QAction* notify = menu.addAction(QStringLiteral("Notify"));
    notify->setObjectName(QStringLiteral("NotifyAction"));
    notify->setCheckable(true);
    // Run once now and again at each opening, since the setting or the availability may have
    // changed in between.
    const auto update = [this, &window, notify] {
        notify->setChecked(m_notifications.Enabled(window.WindowId()));
        ExplainDisabled(*notify, m_notifications.Unavailable());
    };
    update();
    connect(&menu, &QMenu::aboutToShow, this, update);
    connect(notify, &QAction::triggered, this, [this, &window](bool on) {
        const std::string windowId = window.WindowId();
        m_notifications.SetEnabled(windowId, on);
        WriteWindow(windowId, NotifyKey, on ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

void TAlertAwareness::ChooseSound(TAlertForm& window, const TSoundChoice& choice)
{
    const std::string windowId = window.WindowId();
    TSoundChoice chosen = choice;
    if (chosen.Kind == TSoundKind::File) {
        const QString file = m_services.ChooseSoundFile(&window, m_sounds.SoundFile(m_sounds.Choice(windowId)));
        // Cancelled: the window keeps its sound.
        if (file.isEmpty())
            return;
        // An absolute path keeps the saved choice valid when the program starts from another
        // working directory.
        chosen.File = QFileInfo(file).absoluteFilePath();
    }
    m_sounds.SetChoice(windowId, chosen);
    WriteWindow(windowId, SoundKey, SoundChoiceText(chosen));
}

void TAlertAwareness::WriteWindow(const std::string& windowId, const QString& name, const QString& value)
{
    if (TPlacementStore* store = m_store())
        store->WriteString(TPlacementStore::WindowSection(windowId), name, value);
}

// Both members get the same time for one alert. The delivery may change when the next notification
// is due, so the timer is set again.
void TAlertAwareness::AlertDelivered(
    const std::string& windowId, const QString& title, const std::vector<std::string>& symbols)
{
    const std::int64_t now = MonotonicNow();
    m_sounds.AlertDelivered(windowId, symbols, now);
    m_notifications.AlertDelivered(windowId, title, symbols, now);
    ScheduleNotices();
}

void TAlertAwareness::ShowDueNotices()
{
    m_notifications.ShowDue(MonotonicNow());
    ScheduleNotices();
}

void TAlertAwareness::ScheduleNotices()
{
    // An empty result means nothing is waiting, and a timer left from before must not fire.
    const std::optional<std::int64_t> due = m_notifications.NextDueMs();
    if (!due) {
        m_noticeTimer->stop();
        return;
    }
    // An overdue notice gives 0 and fires on the next turn of the event loop. With due 12000 and
    // now 11400 the wait is 600 ms, provided GapMs is no smaller. If the cap cuts a wait short,
    // ShowDueNotices simply schedules the rest.
    const std::int64_t wait = std::clamp<std::int64_t>(*due - MonotonicNow(), 0, TNotifyCoalescer::GapMs);
    m_noticeTimer->start(static_cast<int>(wait));
}

void TAlertAwareness::RaiseWindow(const std::string& windowId)
{
    const auto found = m_windows.find(windowId);
    if (found == m_windows.end())
        return;
    for (const QPointer<TAlertForm>& window : found->second) {
        if (!window)
            continue;
        // Clears the minimized flag alone, so a window that was maximized before comes back
        // maximized, which showNormal would undo.
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    }
}
