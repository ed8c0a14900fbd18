#pragma once

#include <stdexcept>
#include <string>
#include <utility>

// The general error of the program: an exception carrying a message text.
// ClassName() names the error's class in debug-log lines.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    virtual std::string ClassName() const { return "Exception"; }
};

// A programming error: an operation in the wrong state or an impossible call.
class EAssertionFailed : public Exception {
public:
    explicit EAssertionFailed(const std::string& message = "Assertion failure") : Exception(message) {}
    std::string ClassName() const override { return "EAssertionFailed"; }
};

// Raises EAssertionFailed when the condition does not hold.
inline void Assert(bool condition, const char* message = "Assertion failure")
{
    if (!condition)
        throw EAssertionFailed(message);
}

// The class name of any caught error, for log lines.
std::string ErrorClassName(const std::exception& error);

// What a catch-all handler caught, whatever was thrown: a std::exception, a
// thrown text, or a value of some other type (whose type is then the class).
struct TCaughtError {
    std::string ClassName;
    std::string Message;
};

// Describes the error being handled; only meaningful inside a catch block.
TCaughtError DescribeCaughtError();

// Runs call where its errors have to stop (a callback's or an event handler's
// boundary): whatever it throws, of any type, is described and handed to
// onError, and goes no further. Returns whether call finished without error.
template <class Call, class OnError> bool CallCatchingAll(Call&& call, OnError&& onError) noexcept
{
    try {
        std::forward<Call>(call)();
        return true;
    } catch (...) {
        try {
            onError(DescribeCaughtError());
        } catch (...) {
            // Reporting must not become a second failure at the boundary that stopped the first.
        }
        return false;
    }
}
