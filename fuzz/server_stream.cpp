// Arbitrary bytes as the server's side of a connection (see PlayServerStream).
// The session manager logs in over the fake transport, with a window of every
// kind listening: through the inflater, the frame cutting and the responses to
// the alert windows.
//
// The session manager and the windows live from one input to the next, as in
// the program; each input starts with the connection reset and the lists
// empty, as a fresh start leaves them. Making them anew for every input cost
// more than everything else together.
#include "FuzzSupport.h"
#include "MainConnectionUnit.h"
#include "ServerStream.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitializeFuzzApplication(argc, argv);
    return 0;
}

namespace {
struct TSession {
    double Now = StreamStartTime;
    TMainConnection Connection;
    TEveryKindWindows Windows;

    TSession()
        : Connection(StreamSessionEnvironment(Now))
        , Windows(Connection)
    {
        for (const std::string& category : Windows.Subscriptions())
            Connection.AddCategory(category);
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
    session.Windows.EmptyLists();
    PlayServerStream(session.Connection, session.Now, input);
    DrainEvents();
    return 0;
}
