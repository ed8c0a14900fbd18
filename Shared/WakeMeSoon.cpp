#include "WakeMeSoon.h"

#include "DebugLog.h"

#include <QCoreApplication>

#include <utility>

namespace {
const char* const WndPrcLocation = "WakeMeSoon, TWakeMeSoon.WndPrc";
} // namespace

TWakeMeSoon::TWakeMeSoon(std::function<void()> onWakeUp) : OnWakeUp(std::move(onWakeUp)) {}

void TWakeMeSoon::RequestWakeUp()
{
    if (m_wakeUpPending)
        return;
    m_wakeUpPending = true;
    QCoreApplication::postEvent(this, new QEvent(WakeUpEvent));
}

bool TWakeMeSoon::event(QEvent* event)
{
    if (event->type() != WakeUpEvent)
        return QObject::event(event);
    WndPrc();
    return true;
}

void TWakeMeSoon::WndPrc()
{
    // Cleared before the call, so a callback that asks again gets a new wake-up.
    m_wakeUpPending = false;
    if (OnWakeUp)
        GuardedCall(WndPrcLocation, OnWakeUp);
}
