/*
 * Starts from the default environment and replaces the settings that would tie a session to a
 * timer, counter, server or configuration file.
 */
#include "OfflineSession.h"

#include "FakeServerConnection.h"

#include <cstdint>

TMainConnectionEnvironment OfflineSessionEnvironment()
{
    TMainConnectionEnvironment environment = TMainConnectionEnvironment::Default();
    environment.TimerIntervalMs = 0;
    environment.ReadCounterRate = [] { return std::int64_t { 0 }; };
    environment.CreateTransport = TFakeServerConnection::Factory();
    environment.ConfigFile.clear();
    return environment;
}
