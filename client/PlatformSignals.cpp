#include "PlatformSignals.h"

#include "Errors.h"

#include <QSocketNotifier>

#include <utility>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Every way of being asked to end from outside: kill, Ctrl+C, a closed terminal.
constexpr int TerminationSignals[] = { SIGTERM, SIGINT, SIGHUP };

// [0] is read on the GUI thread, [1] is written by the signal handler.
int g_signalPipe[2] = { -1, -1 };

void HandleTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe just means a wake-up is already due.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

void SetHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}
} // namespace

TPlatformSignals::TPlatformSignals(std::function<void()> onTerminate, QObject* parent)
    : QObject(parent)
    , OnTerminate(std::move(onTerminate))
{
    Assert(g_signalPipe[0] == -1);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        throw Exception("Cannot create the signal pipe");
    // Programs started from here (a browser for a symbol's page) must not inherit it.
    for (const int end : g_signalPipe)
        ::fcntl(end, F_SETFD, ::fcntl(end, F_GETFD) | FD_CLOEXEC);
    // The handler must never block, even with a pipe full of unread signals.
    ::fcntl(g_signalPipe[1], F_SETFL, ::fcntl(g_signalPipe[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { SignalReceived(); });
    for (const int signalNumber : TerminationSignals)
        SetHandler(signalNumber, HandleTerminationSignal);
}

TPlatformSignals::~TPlatformSignals()
{
    for (const int signalNumber : TerminationSignals)
        SetHandler(signalNumber, SIG_DFL);
    delete m_notifier;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void TPlatformSignals::SignalReceived()
{
    char buffer[16];
    [[maybe_unused]] const ssize_t count = ::read(g_signalPipe[0], buffer, sizeof buffer);
    if (OnTerminate)
        OnTerminate();
}

#elif defined(Q_OS_WIN)
#include <QGuiApplication>
#include <QSessionManager>

#include <mutex>

#include <windows.h>

namespace {
// The instance listening, and an event set once its OnTerminate has run. The
// lock keeps the instance alive while the console's thread posts to it.
std::mutex g_lock;
TPlatformSignals* g_listener = nullptr;
HANDLE g_terminated = nullptr;

// Windows ends the process as soon as the handler returns from these three.
bool EndsTheProcess(DWORD event)
{
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

void Terminate(TPlatformSignals& listener)
{
    if (listener.OnTerminate)
        listener.OnTerminate();
    ::SetEvent(g_terminated);
}

BOOL WINAPI ConsoleControlHandler(DWORD event)
{
    return TPlatformSignals::HandleConsoleControl(event) ? TRUE : FALSE;
}
} // namespace

bool TPlatformSignals::HandleConsoleControl(unsigned long event)
{
    HANDLE terminated = nullptr;
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        TPlatformSignals* listener = g_listener;
        if (listener == nullptr)
            return false;
        if (!::DuplicateHandle(::GetCurrentProcess(), g_terminated, ::GetCurrentProcess(), &terminated, 0,
                FALSE, DUPLICATE_SAME_ACCESS))
            return false;
        ::ResetEvent(terminated);
        // Dropped if the listener is gone by the time the event loop gets to it.
        QMetaObject::invokeMethod(listener, [listener] { Terminate(*listener); }, Qt::QueuedConnection);
    }
    // Holding the process until the event loop has saved what it keeps, for
    // a little less than the five seconds Windows waits before ending it anyway.
    if (EndsTheProcess(event))
        ::WaitForSingleObject(terminated, 4500);
    ::CloseHandle(terminated);
    return true;
}

TPlatformSignals::TPlatformSignals(std::function<void()> onTerminate, QObject* parent)
    : QObject(parent)
    , OnTerminate(std::move(onTerminate))
{
    const std::lock_guard<std::mutex> lock(g_lock);
    Assert(g_listener == nullptr);
    g_terminated = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_terminated == nullptr)
        throw Exception("Cannot create the termination event");
    g_listener = this;
    // Ctrl+C, Ctrl+Break and a closed console window, for a copy started from one.
    ::SetConsoleCtrlHandler(ConsoleControlHandler, TRUE);
    // Logging off or shutting down: Windows asks every program first, and Qt
    // turns the question into a request to commit its data.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { SignalReceived(); }, Qt::DirectConnection);
    }
}

TPlatformSignals::~TPlatformSignals()
{
    ::SetConsoleCtrlHandler(ConsoleControlHandler, FALSE);
    const std::lock_guard<std::mutex> lock(g_lock);
    g_listener = nullptr;
    // A console thread still waiting lets the process go.
    ::SetEvent(g_terminated);
    ::CloseHandle(g_terminated);
    g_terminated = nullptr;
}

void TPlatformSignals::SignalReceived()
{
    Terminate(*this);
}

#else

TPlatformSignals::TPlatformSignals(std::function<void()> onTerminate, QObject* parent)
    : QObject(parent)
    , OnTerminate(std::move(onTerminate))
{ }

TPlatformSignals::~TPlatformSignals() = default;

#endif
