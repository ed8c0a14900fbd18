#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

// Runs OnWakeUp soon, but never inside the call that asked for it: after the
// current event, from the event loop, at most once however many requests came
// in between. A posted event to this object takes the place of a hidden
// window's posted message; destroying the object drops a wake-up not yet run.
class TWakeMeSoon : public QObject {
    Q_OBJECT
public:
    static constexpr QEvent::Type WakeUpEvent = static_cast<QEvent::Type>(QEvent::User + 1);

    std::function<void()> OnWakeUp;

    explicit TWakeMeSoon(std::function<void()> onWakeUp = {});
    void RequestWakeUp();
    bool WakeUpPending() const { return m_wakeUpPending; }

protected:
    bool event(QEvent* event) override;

private:
    void WndPrc();
    bool m_wakeUpPending = false;
};
