#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns a termination request from outside into a call of OnTerminate on the
// event loop, so that the program can close its main window the normal way and
// keep what it saves on exit. On Unix: SIGTERM, SIGINT, or SIGHUP when the
// terminal closes; the signal handler only writes a byte into a pipe. On
// Windows: the end of the session (logging off, shutting down), which Qt
// reports as a request to commit data, and Ctrl+C, Ctrl+Break or a closed
// console window for a copy started from a console; the console's handler
// thread waits until OnTerminate has run, since Windows ends the process when
// it returns. Everything else runs on the GUI thread. At most one instance
// listens at a time.
class TPlatformSignals : public QObject {
    Q_OBJECT
public:
    explicit TPlatformSignals(std::function<void()> onTerminate, QObject* parent = nullptr);
    ~TPlatformSignals() override;

    std::function<void()> OnTerminate;

#ifdef Q_OS_WIN
    // The console's control handler (a CTRL_*_EVENT), as Windows calls it on a
    // thread of its own; true when the event was handled here.
    static bool HandleConsoleControl(unsigned long event);
#endif

private:
    void SignalReceived();

    QSocketNotifier* m_notifier = nullptr;
};
