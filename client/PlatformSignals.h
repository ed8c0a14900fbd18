#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns a termination request from outside (SIGTERM, SIGINT, or SIGHUP when
// the terminal closes, on Unix) into a
// call of OnTerminate on the event loop, so that the program can close its
// main window the normal way and keep what it saves on exit. The signal
// handler only writes a byte into a pipe; everything else runs on the GUI
// thread. On Windows, which sends no such signals to a GUI program, it does
// nothing. At most one instance listens at a time.
class TPlatformSignals : public QObject {
    Q_OBJECT
public:
    explicit TPlatformSignals(std::function<void()> onTerminate, QObject* parent = nullptr);
    ~TPlatformSignals() override;

    std::function<void()> OnTerminate;

private:
    void SignalReceived();

    QSocketNotifier* m_notifier = nullptr;
};
