// The input of server_stream through the protocol layer and the session
// manager alone, with no window listening, so that it runs many times faster
// and the search spends its time on the inflater, the frame cutting, the
// pending requests and the login, ping and reconnect rules. It shares
// server_stream's seeds and dictionary.
#include "FuzzCore.h"
#include "MainConnectionUnit.h"
#include "ServerStream.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitializeFuzzCoreApplication(argc, argv);
    return 0;
}

namespace {
struct TSession {
    double Now = StreamStartTime;
    TMainConnection Connection;

    TSession()
        : Connection(StreamSessionEnvironment(Now))
    {
        for (const char* category : { "QS_NEW_HIGH", "SO_NEW_LOW", "PL_TOP", "SL_RUNNERS" })
            Connection.AddCategory(category);
        Connection.AddAlertListener([](const std::string& block) {
            FuzzCheck(block.size() <= static_cast<std::size_t>(TTalkWithServer::MaxResponseFrameSize),
                "an alert longer than a frame may be");
        });
        Connection.SetUsername("fuzz");
        Connection.SetPassword("fuzz");
    }
};

// Lives until the process ends, like the program's session manager.
TSession& Session()
{
    static TSession* const session = new TSession;
    return *session;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput input(data, size);
    TSession& session = Session();
    PlayServerStream(session.Connection, session.Now, input);
    DrainEvents();
    return 0;
}
