#include "TemporaryConfigHome.h"

#include <QTemporaryDir>

#ifdef Q_OS_WIN
#include <windows.h>

#include <string>

namespace {
// Qt's native store is the registry on Windows, which no folder redirects:
// HKEY_CURRENT_USER of this process becomes a fresh key of its own instead,
// removed again at exit. Test processes running side by side never meet.
class PrivateCurrentUserKey {
public:
    PrivateCurrentUserKey()
        : m_path(L"Software\\Ravelle Alerts Tests\\" + std::to_wstring(::GetCurrentProcessId()) + L"-"
              + std::to_wstring(::GetTickCount64()))
    {
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                KEY_ALL_ACCESS, nullptr, &m_key, nullptr)
                != ERROR_SUCCESS
            || ::RegOverridePredefKey(HKEY_CURRENT_USER, m_key) != ERROR_SUCCESS)
            qFatal("Cannot give the tests a registry key of their own");
    }
    ~PrivateCurrentUserKey()
    {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        ::RegCloseKey(m_key);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, m_path.c_str());
    }
    PrivateCurrentUserKey(const PrivateCurrentUserKey&) = delete;
    PrivateCurrentUserKey& operator=(const PrivateCurrentUserKey&) = delete;

private:
    std::wstring m_path;
    HKEY m_key = nullptr;
};
} // namespace
#endif

QString TemporaryConfigHome::Use()
{
    static QTemporaryDir home;
    static const bool applied = [] {
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        return true;
    }();
    (void)applied;
#ifdef Q_OS_WIN
    static const PrivateCurrentUserKey registry;
#endif
    return home.path();
}
