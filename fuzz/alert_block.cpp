// One alert block into a window of every kind: routing, key/value parsing, the
// kind's list maintenance and SetEntries, twice over so that replacing and
// capping meet a list that already holds the block, then one offscreen paint
// of each window.
#include "AlertWindowUnit.h"
#include "ConfiguredWindows.h"
#include "Errors.h"
#include "FuzzSupport.h"
#include "GridRender.h"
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
    {
        TMainConnection connection(OfflineSessionEnvironment());
        TConfiguredWindows windows(connection);
        std::size_t count = 0;
        for (const TKindSection& section : EveryKindSections) {
            TAlertForm& window = windows.Make(section.Lines);
            // A fixed clock: the same input always ages the same way.
            window.MonotonicNow = [] { return std::int64_t { 1'000'000 }; };
            ++count;
        }
        for (int round = 0; round < 2; ++round)
            for (std::size_t i = 0; i < count; ++i)
                Deliver(windows[i], block);
        for (std::size_t i = 0; i < count; ++i) {
            windows[i].ExpireBollingersTimerTimer();
            RenderGrid(windows[i], QSize(480, 200));
        }
    }
    DrainEvents();
    return 0;
}
