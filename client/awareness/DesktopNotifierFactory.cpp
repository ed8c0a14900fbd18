/*
 * Picks the notifier at compile time; the tray icon is used only in the tray branch, so the
 * parameter may go unused.
 */
#include "DesktopNotifier.h"
#include "TrayNotifier.h"

#if RAVELLE_HAVE_DBUS
#include "FreedesktopNotifier.h"
#include "ProductIdentity.h"
#endif

std::unique_ptr<TDesktopNotifier> MakeDesktopNotifier([[maybe_unused]] QSystemTrayIcon* tray)
{
#if RAVELLE_HAVE_DBUS && !defined(Q_OS_WIN)
    return std::make_unique<TFreedesktopNotifier>(QDBusConnection::sessionBus(), QString::fromLatin1(SettingsApplication), DesktopId());
#else
    return std::make_unique<TTrayNotifier>(tray);
#endif
}
