#pragma once

#include <memory>
#include <utility>

class QObject;

// For an object that Qt calls back and whose owner may destroy it from inside
// any of those calls. A frame below such a call asks its token whether the
// object still lives, and the Qt objects the guarded object frees while one of
// the calls is on the stack (possibly the very object whose signal it is) are
// deleted only after that call returns.
class TReentrancyGuard {
    struct TState {
        bool alive = true;
        int depth = 0;
    };

public:
    class TCall;

    // Copied into a handler, so that it outlives the guarded object.
    class TToken {
    public:
        bool Alive() const { return m_state->alive; }

    private:
        friend class TReentrancyGuard;
        friend class TCall;
        explicit TToken(std::shared_ptr<TState> state)
            : m_state(std::move(state))
        { }
        std::shared_ptr<TState> m_state;
    };

    // Marks one of Qt's calls into the guarded object as on the stack.
    class TCall {
    public:
        explicit TCall(TToken token);
        ~TCall();
        TCall(const TCall&) = delete;
        TCall& operator=(const TCall&) = delete;
        bool Alive() const { return m_token.Alive(); }

    private:
        TToken m_token;
    };

    TReentrancyGuard() = default;
    ~TReentrancyGuard() { End(); }
    TReentrancyGuard(const TReentrancyGuard&) = delete;
    TReentrancyGuard& operator=(const TReentrancyGuard&) = delete;

    TToken Token() const { return TToken(m_state); }
    // The guarded object is going: every token says so from now on, also while
    // its destructor still frees what it owns.
    void End() { m_state->alive = false; }
    // Deletes object now, or later when one of Qt's calls is on the stack.
    void Release(QObject* object) const;

private:
    std::shared_ptr<TState> m_state = std::make_shared<TState>();
};
