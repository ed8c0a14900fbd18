// One alert block into a window of every kind: routing, key/value parsing, the
// kind's list maintenance and SetEntries, twice over so that replacing and
// capping meet a list that already holds the block, then one offscreen paint
// of each window.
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
        const TEveryKindWindows windows(connection);
        for (int round = 0; round < 2; ++round)
            for (std::size_t i = 0; i < TEveryKindWindows::Count; ++i)
                Deliver(windows[i], block);
        for (std::size_t i = 0; i < TEveryKindWindows::Count; ++i) {
            windows[i].ExpireBollingersTimerTimer();
            // Painted offscreen without showing it: a window of the platform per input costs
            // more than everything else together.
            windows[i].resize(QSize(480, 200));
            (void)windows[i].grab();
        }
    }
    DrainEvents();
    return 0;
}
