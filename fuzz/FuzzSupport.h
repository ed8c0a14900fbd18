#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TAlertForm;
class TMainConnection;

// What every fuzz target shares, in the libFuzzer build and in the replay
// driver alike.

// Creates the headless QApplication once (offscreen platform, fixed locale) and
// routes the debug log away from standard error, failing on any assertion
// written there.
void InitializeFuzzApplication(int* argc, char*** argv);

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

// One alert window of every kind in the table of kinds, listening to the given
// session manager and configured much as the demo configures it, each from the
// section named after its kind in one Mevra.ini written once per process; a
// kind without a section fails the run. The subscriptions differ, so a
// block reaches one kind. The windows go with this object, which must be
// destroyed before the session manager.
class TEveryKindWindows {
public:
    explicit TEveryKindWindows(TMainConnection& connection);
    ~TEveryKindWindows();
    TEveryKindWindows(const TEveryKindWindows&) = delete;
    TEveryKindWindows& operator=(const TEveryKindWindows&) = delete;

    std::size_t Count() const { return m_windows.size(); }
    TAlertForm& operator[](std::size_t index) const { return *m_windows[index]; }
    const std::vector<std::string>& Subscriptions() const { return m_subscriptions; }
    // Leaves every window's list, and the grid showing it, as a new window's:
    // windows kept for the next input instead of made anew for each.
    void EmptyLists() const;

private:
    std::vector<std::unique_ptr<TAlertForm>> m_windows;
    std::vector<std::string> m_subscriptions;
};

// Whether this input should also be painted: the first of the process and one
// in every `every` after it. Painting costs many times what the rest of an
// input does; running an input alone, as a reproduction does, always paints.
bool PaintThisInput(unsigned every);

// A property every input must keep; a violation stops the run as a crash, so
// the fuzzer reports it with the input that broke it.
void FuzzCheck(bool condition, const char* what);
