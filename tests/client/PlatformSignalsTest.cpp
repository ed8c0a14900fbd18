#include "PlatformSignals.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>

#include <set>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>

namespace {

// The descriptors the process has open now.
std::set<int> OpenDescriptors()
{
    std::set<int> descriptors;
    const QStringList names = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& name : names)
        descriptors.insert(name.toInt());
    return descriptors;
}

TEST(PlatformSignals, ThePipeIsNotInheritedByProgramsStartedFromHere)
{
    if (!QDir(QStringLiteral("/proc/self/fd")).exists())
        GTEST_SKIP() << "no /proc to list the open descriptors";
    const std::set<int> before = OpenDescriptors();
    TPlatformSignals signalPipe([] {});
    int created = 0;
    for (const int descriptor : OpenDescriptors()) {
        if (before.count(descriptor) != 0 || ::fcntl(descriptor, F_GETFD) == -1)
            continue;
        ++created;
        EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << descriptor;
    }
    EXPECT_EQ(created, 2);
}

TEST(PlatformSignals, EveryTerminationSignalReachesTheEventLoop)
{
    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signalNumber);
        int calls = 0;
        TPlatformSignals terminationSignals([&calls] { ++calls; });
        ASSERT_EQ(std::raise(signalNumber), 0);
        // Never inside the handler: only once the event loop runs.
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(RunEventLoopUntil([&] { return calls == 1; }));
    }
}

} // namespace
#elif defined(Q_OS_WIN)
#include <QGuiApplication>
#include <QWidget>

#include <atomic>
#include <thread>

#include <windows.h>

namespace {

TEST(PlatformSignals, CtrlCAndCtrlBreakReachTheEventLoop)
{
    for (const DWORD event : { CTRL_C_EVENT, CTRL_BREAK_EVENT }) {
        SCOPED_TRACE(event);
        int calls = 0;
        TPlatformSignals terminationSignals([&calls] { ++calls; });
        // Handled here, so that Windows does not end the process at once.
        EXPECT_TRUE(TPlatformSignals::HandleConsoleControl(event));
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(RunEventLoopUntil([&] { return calls == 1; }));
    }
}

// Windows ends the process when the handler returns from these, so it returns
// only once the event loop has run OnTerminate.
TEST(PlatformSignals, AClosingConsoleWaitsForTheEventLoop)
{
    for (const DWORD event : { CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT }) {
        SCOPED_TRACE(event);
        std::atomic<int> calls = 0;
        std::atomic<int> callsWhenHandled = -1;
        std::atomic<bool> handled = false;
        TPlatformSignals terminationSignals([&calls] { ++calls; });
        // Assertions stay on this thread: GoogleTest's are not thread-safe on Windows.
        std::thread console([&] {
            handled = TPlatformSignals::HandleConsoleControl(event);
            callsWhenHandled = calls.load();
        });
        EXPECT_TRUE(RunEventLoopUntil([&] { return callsWhenHandled.load() != -1; }));
        console.join();
        EXPECT_TRUE(handled.load());
        EXPECT_EQ(callsWhenHandled.load(), 1);
    }
}

TEST(PlatformSignals, WithoutAListenerConsoleEventsAreLeftToWindows)
{
    EXPECT_FALSE(TPlatformSignals::HandleConsoleControl(CTRL_C_EVENT));
}

TEST(PlatformSignals, TheEndOfTheSessionReachesTheEventLoop)
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QStringLiteral("windows"))
        GTEST_SKIP() << "Windows asks about the end of the session through a window of the program, which only "
                        "the windows platform plugin has (this run uses "
                     << platform.toStdString() << "; PlatformSignalsSessionEnd runs it there)";
    int calls = 0;
    TPlatformSignals terminationSignals([&calls] { ++calls; });
    QWidget window;
    const auto handle = reinterpret_cast<HWND>(window.winId());
    EXPECT_EQ(::SendMessageW(handle, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_EQ(calls, 1);
    // The session goes on after all: the program is not told to quit.
    ::SendMessageW(handle, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
}

} // namespace
#endif
