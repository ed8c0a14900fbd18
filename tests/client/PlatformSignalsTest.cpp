#include "PlatformSignals.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>

#include <set>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>

namespace {

// The descriptors the process has open now.
std::set<int> OpenDescriptors()
{
    std::set<int> descriptors;
    const QStringList names = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& name : names)
        descriptors.insert(name.toInt());
    return descriptors;
}

TEST(PlatformSignals, ThePipeIsNotInheritedByProgramsStartedFromHere)
{
    if (!QDir(QStringLiteral("/proc/self/fd")).exists())
        GTEST_SKIP() << "no /proc to list the open descriptors";
    const std::set<int> before = OpenDescriptors();
    TPlatformSignals signalPipe([] {});
    int created = 0;
    for (const int descriptor : OpenDescriptors()) {
        if (before.count(descriptor) != 0 || ::fcntl(descriptor, F_GETFD) == -1)
            continue;
        ++created;
        EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << descriptor;
    }
    EXPECT_EQ(created, 2);
}

TEST(PlatformSignals, EveryTerminationSignalReachesTheEventLoop)
{
    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signalNumber);
        int calls = 0;
        TPlatformSignals terminationSignals([&calls] { ++calls; });
        ASSERT_EQ(std::raise(signalNumber), 0);
        // Never inside the handler: only once the event loop runs.
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(RunEventLoopUntil([&] { return calls == 1; }));
    }
}

} // namespace
#endif
