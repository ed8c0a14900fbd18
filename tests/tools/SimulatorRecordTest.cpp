// The simulator's --record: the exact bytes of the first connection, so that a
// recording replays as that connection's server side.
#include "EventLoop.h"
#include "MainConnectionUnit.h"
#include "SimulatorProcess.h"
#include "WireCodec.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {
const std::string IniText = "[Alert Window 0]\nsubscription=Fast Movers\n";

// A file that can't be opened reads as an empty string. Two such reads would compare equal, so the
// test also requires decoded frames.
std::string ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}
} // namespace

TEST(SimulatorRecord, KeepsExactlyTheFirstConnectionsBytes)
{
    QTemporaryDir directory;
    const QString recording = directory.filePath(QStringLiteral("stream"));
    SimulatorProcess simulator(IniText);
    ASSERT_TRUE(simulator.Start({ QStringLiteral("--rate"), QStringLiteral("50"), QStringLiteral("--record"),
        recording }))
        << simulator.AllOutput();
    TMainConnectionEnvironment environment = TMainConnectionEnvironment::Default();
    environment.ConfigFile = simulator.IniPath();
    TMainConnection connection(std::move(environment));
    connection.AddCategory("Fast Movers");
    std::vector<std::string> alerts;
    // The listener appends for both connections, so the size is a running total.
    connection.AddAlertListener([&](const std::string& block) { alerts.push_back(block); });
    connection.SetUsername("ann");
    connection.SetPassword("pw");
    ASSERT_TRUE(RunEventLoopUntil([&] { return alerts.size() >= 3; }, 10000)) << simulator.AllOutput();

    // This copy is taken before the reset because the alerts of the second connection go into the
    // same vector.
    const std::vector<std::string> firstAlerts = alerts;
    connection.ResetConnection();
    // Once the simulator has reported the disconnect, the file can be read as the finished
    // recording of the first connection.
    ASSERT_TRUE(simulator.WaitForLine("[client 1] disconnected")) << simulator.AllOutput();
    const std::string recorded = ReadAll(recording);
    // Three further alerts prove that the second connection delivered data. Without them, an
    // unchanged file would prove nothing.
    ASSERT_TRUE(RunEventLoopUntil([&] { return alerts.size() >= firstAlerts.size() + 3; }, 10000))
        << simulator.AllOutput();
    EXPECT_EQ(ReadAll(recording), recorded) << "the second connection is not recorded";

    // A frame the recording ends inside is not one the client took.
    std::string unfinished;
    const std::vector<TWireFrame> frames = DecodeServerStream(recorded, &unfinished);
    ASSERT_FALSE(frames.empty());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(frames.front().second.rfind("SESSION ID\r\n", 0), 0u);
    std::vector<std::string> recordedAlerts;
    for (const TWireFrame& frame : frames)
        if (frame.second.rfind("Fast Movers\r\n", 0) == 0)
            recordedAlerts.push_back(frame.second);
    // What the client took from the first connection is where the recording begins.
    ASSERT_GE(recordedAlerts.size(), firstAlerts.size());
    // The recording may hold alerts that were sent but not yet taken at the reset, so only its
    // beginning is compared. The size check above keeps the end iterator in range.
    EXPECT_EQ(std::vector<std::string>(recordedAlerts.begin(), recordedAlerts.begin() + firstAlerts.size()),
        firstAlerts);
}
