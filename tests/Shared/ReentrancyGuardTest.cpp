/*
 * Checks when a guard destroys an object handed to Release, and what its tokens report once the
 * guard has ended or is gone. QPointer turns null when its object is destroyed, which makes the
 * moment visible. Outside a TCall the object goes at once; inside one it stays until the calls
 * have returned and deferred deletions are delivered.
 */
#include "ReentrancyGuard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <optional>

namespace {
// No event loop runs in these tests, so pending deferred deletions have to be delivered by hand.
void RunDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

TEST(ReentrancyGuard, AnObjectReleasedInsideACallLivesUntilTheCallReturns)
{
    TReentrancyGuard guard;
    QPointer<QObject> now = new QObject;
    guard.Release(now);
    EXPECT_TRUE(now.isNull());

    QPointer<QObject> later = new QObject;
    {
        const TReentrancyGuard::TCall outer(guard.Token());
        {
            // Leaving this inner call must not count as leaving the outer one, so the nesting
            // depth matters.
            const TReentrancyGuard::TCall inner(guard.Token());
        }
        // Still inside the outer call: the object's own frame may be on the stack.
        guard.Release(later);
        EXPECT_FALSE(later.isNull());
    }
    RunDeferredDeletes();
    EXPECT_TRUE(later.isNull());

    QPointer<QObject> afterCalls = new QObject;
    guard.Release(afterCalls);
    EXPECT_TRUE(afterCalls.isNull());
}

TEST(ReentrancyGuard, TokensTellWhetherTheGuardedObjectStillLives)
{
    std::optional<TReentrancyGuard> guard;
    guard.emplace();
    const TReentrancyGuard::TToken token = guard->Token();
    EXPECT_TRUE(token.Alive());
    {
        const TReentrancyGuard::TCall call(token);
        // The call outlives its guard here, so neither Alive nor the end of the call may depend on
        // memory inside the guard.
        guard.reset();
        EXPECT_FALSE(call.Alive());
    }
    EXPECT_FALSE(token.Alive());

    TReentrancyGuard ending;
    const TReentrancyGuard::TToken other = ending.Token();
    // After End the tokens report the end although the guard object itself still exists.
    ending.End();
    EXPECT_FALSE(other.Alive());
}
