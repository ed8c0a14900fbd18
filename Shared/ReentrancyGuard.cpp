#include "ReentrancyGuard.h"

#include <QObject>

TReentrancyGuard::TCall::TCall(TToken token)
    : m_token(std::move(token))
{
    ++m_token.m_state->depth;
}

TReentrancyGuard::TCall::~TCall()
{
    --m_token.m_state->depth;
}

void TReentrancyGuard::Release(QObject* object) const
{
    if (object == nullptr)
        return;
    // Inside one of the object's own calls or signals it must live until that returns.
    if (m_state->depth > 0)
        object->deleteLater();
    else
        delete object;
}
