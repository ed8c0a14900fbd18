// One alert block into a window of every kind: routing, key/value parsing, the
// kind's list maintenance and SetEntries, twice over so that replacing and
// capping meet a list that already holds the block, then, for one input in
// PaintEvery, one offscreen paint of each window.
//
// The windows live from one input to the next, their lists emptied in between
// as a new window's are: making eight windows and painting them for every
// input cost far more than the rest.
#include "AlertWindowUnit.h"
#include "Errors.h"
#include "FuzzSupport.h"
#include "MainConnectionUnit.h"
#include "OfflineSession.h"

#include <QSize>

#include <exception>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitializeFuzzApplication(argc, argv);
    return 0;
}

namespace {
constexpr unsigned PaintEvery = 16;

struct TWindows {
    TMainConnection Connection { OfflineSessionEnvironment() };
    TEveryKindWindows Windows { Connection };
};

// Lives until the process ends, like the program's windows.
const TEveryKindWindows& Windows()
{
    static TWindows* const windows = new TWindows;
    return windows->Windows;
}

void Deliver(TAlertForm& window, const std::string& block)
{
    try {
        window.HandleAlertData(block);
    } catch (const EAssertionFailed&) {
        FuzzCheck(false, "no assertion fails");
    } catch (const std::exception&) {
        // The session manager logs such errors and goes on; so does this.
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string block(reinterpret_cast<const char*>(data), size);
    const TEveryKindWindows& windows = Windows();
    windows.EmptyLists();
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < windows.Count(); ++i)
            Deliver(windows[i], block);
    const bool paint = PaintThisInput(PaintEvery);
    for (std::size_t i = 0; i < windows.Count(); ++i) {
        windows[i].ExpireBollingersTimerTimer();
        if (paint) {
            // Painted offscreen without showing it: a window of the platform per input costs
            // more than everything else together.
            windows[i].resize(QSize(480, 200));
            (void)windows[i].grab();
        }
    }
    DrainEvents();
    return 0;
}
