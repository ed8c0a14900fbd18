#pragma once

#include <stdexcept>
#include <string>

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
