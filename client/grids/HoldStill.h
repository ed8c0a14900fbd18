#pragma once

#include "MonotonicClock.h"

#include <cstdint>
#include <functional>
#include <utility>

// When a list that scrolls holds still: while the pointer is over it, so that
// the row the trader aims at stays put. The pointer leaving, IdleMs without
// pointer movement, or a key catches the view up; the next movement of the
// pointer holds it again. A button held down keeps it still whatever the
// time; which buttons are down is asked of the platform, not followed from
// the list's own presses and releases, since a menu opened by a press takes
// the release. Switched off (as it starts), it never holds.
class THoldStill {
public:
    static constexpr std::int64_t IdleMs = 3000;

    explicit THoldStill(TMonotonicClock clock = SteadyClockMilliseconds);

    void SetClock(TMonotonicClock clock) { m_clock = std::move(clock); }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool Holding() const { return m_holding; }

    void PointerEntered();
    void PointerMoved();
    void PointerLeft();
    void ButtonPressed();
    void ButtonReleased();
    void KeyPressed();
    // Called now and then while holding: lets go after IdleMs without movement.
    void CheckIdle();

    // Runs whenever holding starts or stops.
    std::function<void()> OnChanged;

private:
    void Hold();
    void Release();

    TMonotonicClock m_clock;
    bool m_enabled = false;
    bool m_inside = false;
    bool m_holding = false;
    std::int64_t m_lastMove = 0;
};
