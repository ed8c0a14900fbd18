#pragma once

#include "AlertNotifications.h"
#include "AlertSounds.h"
#include "MonotonicClock.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QSlider;
class QSystemTrayIcon;
class QTimer;
class QWidget;
class TAlertForm;
class TDesktopNotifier;
class TIniFile;
class TPlacementStore;
class TSoundPlayer;
class TSymbolSpeaker;

// What the program hands over for sounds and notifications; all may be null,
// which leaves windows silent and notifications unavailable. They must
// outlive the main window.
struct TAwarenessServices {
    TSoundPlayer* Player = nullptr;
    TSymbolSpeaker* Speaker = nullptr;
    TDesktopNotifier* Notifier = nullptr;
    // The tray icon that gets the Mute menu; null where there is no tray.
    QSystemTrayIcon* Tray = nullptr;
    // Where the built-in sounds are.
    QString SoundFolder;
    // Asks for a WAV file (the current one given); empty when the user
    // cancels. Unset: the file dialog.
    std::function<QString(QWidget* parent, const QString& current)> ChooseSoundFile;
};

// The sound and notification side of the alert windows: each window's
// "Sound" submenu and "Notify" item, remembered in the window's section of the
// placement store ("Sound", "Notify"; a Mevra.ini window section's "sound"
// is the default), the volume control and mute switch of the main window
// (Ctrl+M anywhere in the program, and in the tray menu), and the alerts
// that reach the windows turned into sounds and notifications.
class TAlertAwareness : public QObject {
public:
    // store gives the placement store, or null once it is gone.
    TAlertAwareness(TAwarenessServices services, std::function<TPlacementStore*()> store, QWidget* mainWindow);
    ~TAlertAwareness() override;

    // Adds the window's menu entries and reads its choices, as it does again
    // whenever the window's choices are reloaded.
    void AddWindow(TAlertForm& window, const TIniFile& ini, const std::string& section);
    // The window's AlertDelivered hook.
    void AlertDelivered(const std::string& windowId, const QString& title, const std::vector<std::string>& symbols);
    // Shows the waiting notifications that are due; a timer calls it.
    void ShowDueNotices();

    // Volume and mute, for the main window to lay out.
    QWidget* VolumeControls() const { return m_volumeControls; }
    QAction* MuteAction() const { return m_muteAction; }

    TAlertSounds& Sounds() { return m_sounds; }
    TAlertNotifications& Notifications() { return m_notifications; }

    // The clock of the rate limits and the notification gaps; tests step it.
    TMonotonicClock MonotonicNow = SteadyClockMilliseconds;

private:
    void BuildVolumeControls(QWidget* mainWindow);
    void BuildTrayMenu(QWidget* mainWindow);
    void ReadChoices(const std::string& windowId, const QString& iniSound);
    void AddSoundMenu(TAlertForm& window, QMenu& menu);
    void AddNotifyItem(TAlertForm& window, QMenu& menu);
    void ChooseSound(TAlertForm& window, const TSoundChoice& choice);
    void ScheduleNotices();
    void RaiseWindow(const std::string& windowId);
    void WriteWindow(const std::string& windowId, const QString& name, const QString& value);

    TAwarenessServices m_services;
    std::function<TPlacementStore*()> m_store;
    TAlertSounds m_sounds;
    TAlertNotifications m_notifications;
    QTimer* m_noticeTimer;
    QAction* m_muteAction = nullptr;
    QWidget* m_volumeControls = nullptr;
    QSlider* m_volumeSlider = nullptr;
    std::map<std::string, std::vector<QPointer<TAlertForm>>> m_windows;
};
