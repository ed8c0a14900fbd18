/*
 * Turns pointer, button and key events and an idle check into one holding state. Hold and Release
 * alone change it, and both return early when nothing would change, so OnChanged runs once per
 * real change.
 */
#include "HoldStill.h"

#include <QGuiApplication>

#include <utility>

THoldStill::THoldStill(TMonotonicClock clock)
    : m_clock(std::move(clock))
{ }

void THoldStill::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        Release();
}

void THoldStill::PointerEntered()
{
    m_inside = true;
    PointerMoved();
}

void THoldStill::PointerMoved()
{
    m_lastMove = m_clock();
    if (m_inside)
        Hold();
}

void THoldStill::PointerLeft()
{
    m_inside = false;
    Release();
}

void THoldStill::ButtonPressed()
{
    PointerMoved();
}

void THoldStill::ButtonReleased()
{
    // Restarts the idle time, so a long press is not followed by an immediate release of the hold.
    m_lastMove = m_clock();
}

void THoldStill::KeyPressed()
{
    Release();
}

void THoldStill::CheckIdle()
{
    if (m_holding && m_clock() - m_lastMove >= IdleMs && QGuiApplication::mouseButtons() == Qt::NoButton)
        Release();
}

void THoldStill::Hold()
{
    if (m_holding || !m_enabled)
        return;
    m_holding = true;
    if (OnChanged)
        OnChanged();
}

void THoldStill::Release()
{
    if (!m_holding)
        return;
    m_holding = false;
    if (OnChanged)
        OnChanged();
}
