#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What every fuzz target shares, in the libFuzzer build and in the replay
// driver alike; the parts that need no widgets, so that a target without
// windows links none.

// Creates the QCoreApplication once, with a fixed locale, and routes the debug
// log away from standard error, failing on any assertion written there.
void InitializeFuzzCoreApplication(int* argc, char*** argv);
// What the making of any application object for a target comes between: a
// fixed locale and Qt's messages silenced before, the debug log routed after.
void PrepareFuzzProcess();
void RouteFuzzDebugLog();

// Runs what the last input left queued: posted events, wake-ups and deferred
// deletes, a bounded number of rounds, so that nothing of one input reaches
// the next.
void DrainEvents();

// Reads an input from the front: single bytes for choices, the rest as data.
class TFuzzInput {
public:
    TFuzzInput(const std::uint8_t* data, std::size_t size)
        : m_data(reinterpret_cast<const char*>(data), size)
    { }

    bool Empty() const { return m_data.empty(); }
    std::size_t Size() const { return m_data.size(); }
    // The next byte, or 0 when none is left.
    std::uint8_t Byte();
    // Up to count bytes.
    std::string_view Take(std::size_t count);
    std::string_view Rest();

private:
    std::string_view m_data;
};

// Handles what posted events are waiting (the protocol layer's wake-ups
// among them), without polling for outside events: cheap enough for every slice.
void SendPostedEvents();

// A property every input must keep; a violation stops the run as a crash, so
// the fuzzer reports it with the input that broke it.
void FuzzCheck(bool condition, const char* what);
