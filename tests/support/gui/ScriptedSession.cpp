/*
 * Moves a real TMainConnection through its states by playing the server on a fake transport.
 * WaitForConnection takes the newest transport and gives it a new deflater; ComeUp then reports it
 * connected and answers the ping it sent. Answer, Refuse and Drop act on the transport last taken,
 * so LogIn has to come first. Time passes only through m_clock, and the session acts on it when
 * OnTimerTick is called.
 */
#include "ScriptedSession.h"

#include "EventLoop.h"
#include "FakeServerConnection.h"
#include "OfflineSession.h"
#include "WireCodec.h"

#include <QCoreApplication>

#include <stdexcept>

namespace {
constexpr double SecondsPerDay = 86400.0;
}

double TScriptedSession::StartTime()
{
    // That is 39303 seconds into day 45000, about 45000.4549.
    return 45000.0 + (10 * 3600 + 55 * 60 + 3) / SecondsPerDay;
}

TScriptedSession::TScriptedSession()
    : m_clock(StartTime())
    , m_made(TFakeServerConnection::CreatedCount())
{
    TMainConnectionEnvironment environment = OfflineSessionEnvironment();
    environment.Now = m_clock.Function();
    // Pings go out only with a counter.
    environment.ReadCounterRate = [] { return std::int64_t { 2'000'000 }; };
    m_connection = std::make_unique<TMainConnection>(std::move(environment));
}

TScriptedSession::~TScriptedSession() = default;

TFakeServerConnection& TScriptedSession::WaitForConnection()
{
    // Counting against m_made also accepts a connection made before this call, yet never takes the
    // same one twice.
    if (!RunEventLoopUntil([this] { return TFakeServerConnection::CreatedCount() > m_made; }))
        throw std::runtime_error("the session made no new connection");
    m_made = TFakeServerConnection::CreatedCount();
    m_transport = TFakeServerConnection::Latest();
    m_deflater = std::make_unique<TWireDeflater>();
    return *m_transport;
}

void TScriptedSession::ComeUp()
{
    WaitForConnection().ReportConnected();
    Answer(PingId(), "");
}

int TScriptedSession::PingId()
{
    int id = -1;
    QCoreApplication::sendPostedEvents();
    RunEventLoopUntil([&] {
        if (m_transport->SentBytes().empty())
            return false;
        // Each poll decodes the whole stream sent so far, so with several pings the last one's id
        // wins. The id is used only once the message is fully read, as message_id may stand before
        // or after command.
        for (const TWireMessage& message : DecodeClientStream(m_transport->SentBytes()).Messages) {
            bool ping = false;
            int messageId = -1;
            for (const auto& [key, value] : message) {
                ping = ping || (key == "command" && value == "ping");
                if (key == "message_id")
                    messageId = std::stoi(value);
            }
            if (ping)
                id = messageId;
        }
        return id >= 0;
    });
    if (id < 0)
        throw std::runtime_error("the session sent no ping");
    return id;
}

void TScriptedSession::Answer(int id, const std::string& body)
{
    m_transport->Deliver(m_deflater->Deflate(ServerFrameBytes(id, body)));
}

void TScriptedSession::LogIn()
{
    m_connection->SetUsername("ann");
    m_connection->SetPassword("pw");
    ComeUp();
}

void TScriptedSession::Drop()
{
    m_transport->ReportClosed();
    m_connection->OnTimerTick();
}

void TScriptedSession::Reconnect()
{
    ComeUp();
}

void TScriptedSession::Refuse(const std::string& text)
{
    // The login request carries message id 1, so this answers it.
    Answer(1, "STOP\r\n" + text);
}

void TScriptedSession::Stall()
{
    const TSessionCondition before = m_connection->Health().Condition;
    // At most 100 half-second steps, 50 seconds on the fake clock; if the condition has not
    // changed by then, this returns without an error.
    for (int tick = 0; tick < 100 && m_connection->Health().Condition == before; ++tick) {
        m_clock.AdvanceSeconds(0.5);
        m_connection->OnTimerTick();
    }
}

void TScriptedSession::DeliverAlert(const std::string& category, const std::string& line)
{
    m_connection->DeliverAlertData(true, category + "\r\n" + line + "\r\n", TMessageToServer {});
}
