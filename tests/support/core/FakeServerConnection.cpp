/*
 * Implements a transport whose incoming bytes and state changes come from the test and reach the
 * code under test as callbacks inside the same call. The state goes from Connecting to Connected
 * to Closed, or straight to Closed. Each path sets Closed before it fires OnSessionClosed, so a
 * callback that calls Close() again causes no second report.
 */
#include "FakeServerConnection.h"

#include "Errors.h"

#include <algorithm>
#include <utility>

namespace {
// A function-local static is built on first use, so it is ready whatever order static objects
// start in.
std::vector<TFakeServerConnection*>& Registry()
{
    static std::vector<TFakeServerConnection*> registry;
    return registry;
}

// Never lowered when a fake dies, unlike the registry's size.
int createdCount = 0;
} // namespace

TFakeServerConnection::TFakeServerConnection(std::string host, std::string port)
    : m_host(std::move(host))
    , m_port(std::move(port))
{
    Registry().push_back(this);
    ++createdCount;
}

TFakeServerConnection::~TFakeServerConnection()
{
    auto& registry = Registry();
    // Removed before the callback below, so Latest() can no longer return the dying fake.
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    // A fake that never connected is still Connecting and reports its closing here, whereas
    // Close() before Connect() reports nothing.
    if (m_state != TState::Closed) {
        m_state = TState::Closed;
        if (OnSessionClosed)
            OnSessionClosed(this);
    }
}

TFakeServerConnection::TFactory TFakeServerConnection::Factory(
    std::function<void(TFakeServerConnection&)> setup)
{
    return [setup = std::move(setup)](const TConnectionSettings& settings) {
        const auto [host, port] = SplitServerAddress(settings.ServerAddress);
        auto fake = std::make_unique<TFakeServerConnection>(host, port);
        fake->Settings = settings;
        // Runs before the caller sees the fake, early enough to set FailConnect for its only
        // Connect().
        if (setup)
            setup(*fake);
        return std::unique_ptr<TGenericServerConnection>(std::move(fake));
    };
}

const std::vector<TFakeServerConnection*>& TFakeServerConnection::Instances()
{
    return Registry();
}

TFakeServerConnection* TFakeServerConnection::Latest()
{
    return Registry().empty() ? nullptr : Registry().back();
}

int TFakeServerConnection::CreatedCount()
{
    return createdCount;
}

bool TFakeServerConnection::Connect()
{
    Assert(m_connectCount == 0);
    ++m_connectCount;
    if (FailConnect) {
        // Text and state are set first so that the callback can read them.
        ErrorMessage = FailConnectMessage;
        m_state = TState::Closed;
        if (OnSessionClosed)
            OnSessionClosed(this);
        return false;
    }
    return true;
}

void TFakeServerConnection::Send(const std::string& bytes)
{
    Assert(m_connectCount > 0 && m_state != TState::Connecting);
    if (m_state == TState::Connected)
        m_sends.push_back(bytes);
}

void TFakeServerConnection::Close()
{
    // Counts calls that have nothing to close as well.
    ++m_closeCount;
    if (m_connectCount == 0 || m_state == TState::Closed)
        return;
    m_state = TState::Closed;
    if (OnSessionClosed)
        OnSessionClosed(this);
}

std::string TFakeServerConnection::ReadData()
{
    // Empties the buffer as it reads, so bytes are handed out once and a second read gives an
    // empty string.
    return std::exchange(m_incoming, std::string());
}

void TFakeServerConnection::ReportConnected()
{
    Assert(m_connectCount > 0 && m_state == TState::Connecting);
    m_state = TState::Connected;
    if (OnSessionConnected)
        OnSessionConnected(this);
}

void TFakeServerConnection::ReportClosed(const std::string& errorMessage)
{
    if (m_state == TState::Closed)
        return;
    if (!errorMessage.empty())
        ErrorMessage = errorMessage;
    m_state = TState::Closed;
    if (OnSessionClosed)
        OnSessionClosed(this);
}

void TFakeServerConnection::Deliver(const std::string& bytes)
{
    // Appends, so two deliveries before a read come back joined.
    m_incoming += bytes;
    if (OnDataAvailable)
        OnDataAvailable(this);
}

void TFakeServerConnection::ReportDebugMessage(const std::string& text)
{
    if (OnDebugMessage)
        OnDebugMessage(this, text);
}

std::string TFakeServerConnection::SentBytes() const
{
    std::string all;
    for (const auto& bytes : m_sends)
        all += bytes;
    return all;
}
