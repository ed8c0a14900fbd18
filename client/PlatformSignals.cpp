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

#else

TPlatformSignals::TPlatformSignals(std::function<void()> onTerminate, QObject* parent)
    : QObject(parent)
    , OnTerminate(std::move(onTerminate))
{ }

TPlatformSignals::~TPlatformSignals() = default;

#endif
