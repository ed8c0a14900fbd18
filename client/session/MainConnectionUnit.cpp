/*
 * Keeps a client logged in to the alert server over a protocol layer that is thrown away and
 * rebuilt whenever a connection ends. Resets and restarts request a wake-up, which runs
 * ConnectNow; that builds a layer, hands it the login sequence and then connects it. A timer tick
 * clears away closed layers, sends periodic pings and counts towards a restart, while ping answers
 * set the count back to zero. Alert blocks from the listen request go to the registered listeners.
 * Session health and a status line are updated along the way, and a STOP answer halts pings and
 * reconnecting until the connection is reset.
 */
#include "MainConnectionUnit.h"

#include "DebugLog.h"
#include "IniFile.h"
#include "LocalZone.h"
#include "SystemText.h"
#include "WakeMeSoon.h"

#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace {
constexpr double SecondsPerDay = 86400.0;
// In days, like the clock it is added to. SendPing needs the clock to be strictly past this mark
// and looks only once per tick, so with half-second ticks a ping follows the last one after 4.5 to
// about 5 seconds.
constexpr double PingLeadDays = 4.5 / SecondsPerDay;
// The 25th tick without a periodic ping answer restarts the connection.
constexpr int MaxTicksWithoutPing = 24;
const char* const TimerTickLocation = "MainConnectionUnit, TMainConnection.OnTimerTick";
const char* const DeliverAlertDataLocation = "MainConnectionUnit, TMainConnection.DeliverAlertData";
const char* const SetStatusLocation = "MainConnectionUnit, TMainConnection.SetStatus";

// The local wall clock in days since 1899-12-30. Every alert reads it.
double LocalNowInDays()
{
    constexpr std::int64_t MsPerDay = 86'400'000;
    // 1899-12-30 00:00 as milliseconds from 1970-01-01 00:00.
    constexpr std::int64_t EpochMs = -25'569 * MsPerDay;
    const std::int64_t utcMs = QDateTime::currentMSecsSinceEpoch();
    const std::int64_t offsetMs = static_cast<std::int64_t>(LocalZoneOffsetSeconds(utcMs)) * 1000;
    // EpochMs is negative, so subtracting it moves the count back to the earlier epoch. With a
    // zero offset, 1970-01-01 12:00 is 43,200,000 ms and gives 25569.5. The sum stays in whole
    // milliseconds until the single division.
    return static_cast<double>(utcMs + offsetMs - EpochMs) / static_cast<double>(MsPerDay);
}

std::int64_t SteadyClockCounterRate()
{
    using Period = std::chrono::steady_clock::period;
    // A clock counting nanoseconds has the period 1/1,000,000,000, which gives 1,000,000,000
    // counts per second and a result of 2,000,000. A period longer than a second gives 0, and
    // SendPing sends nothing at a rate of 0.
    const std::int64_t countsPerSecond = Period::num > Period::den ? 0 : Period::den / Period::num;
    return countsPerSecond / 500;
}

// Lines end at CR, LF or CR LF; a last line without an ending counts.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // "a\r\n\nb" gives "a", "" and "b": CR LF ends one line, the lone LF ends an empty one. A text
    // that stops at a line ending adds no empty last line, and an empty text gives no lines at
    // all, so callers must not assume a first one.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}
// "host:port", the host possibly a bracketed IPv6 address. A port that is missing
// or no number leaves 0, which the tunnel refuses with a clear message.
void SplitProxy(const std::string& text, std::string& host, int& port)
{
    host.clear();
    port = 0;
    if (text.empty())
        return;
    const std::size_t colon = text.rfind(':');
    // A colon with a ']' after it belongs to a bracketed address, not to a port. "[::1]:8080"
    // splits into "[::1]" and 8080, while "[::1]" is kept whole with port 0; the brackets come off
    // below in both cases.
    const bool hasPort = colon != std::string::npos && text.find(']', colon) == std::string::npos;
    host = hasPort ? text.substr(0, colon) : text;
    if (hasPort) {
        port = PortNumber(ParseConfigInteger(text.substr(colon + 1), 0)).value_or(0);
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
}
} // namespace

TMainConnectionEnvironment TMainConnectionEnvironment::Default()
{
    TMainConnectionEnvironment environment;
    environment.Now = LocalNowInDays;
    environment.ReadCounterRate = SteadyClockCounterRate;
    return environment;
}

TMainConnection::TMainConnection()
    : TMainConnection(TMainConnectionEnvironment::Default())
{ }

// The health tracker needs a start time before the body runs, so a missing clock is covered here
// as well as in the body. This relies on m_environment being declared before m_health, because
// members are initialised in declaration order.
TMainConnection::TMainConnection(TMainConnectionEnvironment environment)
    : m_environment(std::move(environment))
    , m_health(m_environment.Now ? m_environment.Now() : LocalNowInDays())
{
    if (!m_environment.Now)
        m_environment.Now = LocalNowInDays;
    // Nothing connects during construction; the first wake-up is requested by ResetConnection,
    // which setting a user name or password leads to.
    m_wakeUp = std::make_unique<TWakeMeSoon>([this] { ConnectNow(); });
    m_timer = std::make_unique<QTimer>();
    // An error must not escape into the event loop; a sending failure is logged like the layer's own.
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(),
        [this] { GuardedCall(TimerTickLocation, [this] { OnTimerTick(); }); });
    if (m_environment.TimerIntervalMs > 0)
        m_timer->start(m_environment.TimerIntervalMs);
    m_counterRate
        = m_environment.ReadCounterRate ? m_environment.ReadCounterRate() : SteadyClockCounterRate();
    // An empty tunnel address means a direct connection, and the proxy and timeout entries are
    // then not read.
    const TIniFile ini(m_environment.ConfigFile);
    m_settings.ServerAddress = ini.ReadString("Connection", "address", DefaultAddress);
    m_settings.HttpTunnelUrl = ini.ReadString("Connection", "http tunnel url", {});
    m_settings.UseHttpTunnel = !m_settings.HttpTunnelUrl.empty();
    if (m_settings.UseHttpTunnel) {
        SplitProxy(ini.ReadString("Connection", "http proxy", {}), m_settings.Proxy, m_settings.ProxyPort);
        // With no time limit every upload slower than one check of the tunnel would be
        // given up, and four of them close a healthy tunnel.
        m_settings.RequestTimeout = ini.ReadInteger(
            "Connection", "http tunnel timeout", TConnectionSettings::DefaultRequestTimeoutMs);
        if (m_settings.RequestTimeout <= 0)
            m_settings.RequestTimeout = TConnectionSettings::DefaultRequestTimeoutMs;
    }
}

TMainConnection::~TMainConnection()
{
    // The tick and the wake-up go first, since either could otherwise start work on a connection
    // that is being torn down.
    m_timer.reset();
    m_wakeUp.reset();
    // The layer's pending callbacks point here; they get their error responses while this object is whole.
    if (m_server) {
        m_server->OnDisconnected = nullptr;
        m_server->OnResponse = nullptr;
        m_server.reset();
    }
}

void TMainConnection::SetUsername(const std::string& name)
{
    // Storing the same name again does nothing, except after STOP, when it is a way to try again.
    if (name == m_username && !m_stopped)
        return;
    m_username = name;
    ResetConnection();
}

void TMainConnection::SetPassword(const std::string& password)
{
    if (password == m_password && !m_stopped)
        return;
    m_password = password;
    ResetConnection();
}

void TMainConnection::ResetConnection()
{
    m_ticksSincePing = 0;
    RestartServer();
    m_stopped = false;
    m_sessionId.clear();
    m_reportedFailure.clear();
    // Must follow RestartServer: dropping a live layer sets the status to "Disconnected.", which
    // this clears.
    SetStatus({});
    if (HasCredentials())
        m_health.Lost(TSessionCondition::Disconnected, m_environment.Now());
    else
        m_health.NotLoggedIn(m_environment.Now());
}

void TMainConnection::AddCategory(const std::string& category)
{
    if (!category.empty())
        m_categories.Add(category);
}

void TMainConnection::AddAlertListener(TAlertCallback listener)
{
    m_listeners.push_back(std::move(listener));
}

void TMainConnection::DeliverAlertData(bool Success, const std::string& Data, const TMessageToServer&)
{
    if (!Success)
        return;
    // Indexed, and bounded by the count at entry: a listener that registers another
    // one must not invalidate the loop; the newcomer starts with the next block.
    const std::size_t count = m_listeners.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A copy, because a listener that adds another one can make the vector reallocate while
        // this one is still running.
        const TAlertCallback listener = m_listeners[i];
        // One faulty window must not stop the delivery to the others.
        if (listener)
            GuardedCall(DeliverAlertDataLocation, [&] { listener(Data); });
    }
}

void TMainConnection::SetStatus(const std::string& text)
{
    if (text == m_status)
        return;
    // Stored before the observer is told, so that it reads the new text from Status(), and a
    // nested call with the same text returns at once.
    m_status = text;
    // A failing observer must not disturb the connection that reported the change.
    if (OnStatusChange)
        GuardedCall(SetStatusLocation, OnStatusChange);
}

bool TMainConnection::HasCredentials() const
{
    return !m_username.empty() && !m_password.empty();
}

void TMainConnection::CreateServer()
{
    ScheduleNextPing();
    m_server = std::make_unique<TTalkWithServer>();
    m_server->Settings = m_settings;
    m_server->CreateTransport = m_environment.CreateTransport;
    // The settings and the transport factory are in place before anything is sent, and ConnectNow
    // calls Connect only after this returns.
    SendLoginSequence();
}

void TMainConnection::SendLoginSequence()
{
    if (!HasCredentials() || m_stopped)
        return;
    // The session id survives a restart after a stall or a closed connection, so the next login
    // presents the last one received. ResetConnection clears it, and the login then carries an
    // empty id.
    m_server->SendMessage(MakeMessage("command", "login", "username", m_username, "password", m_password,
                              "session_id", m_sessionId),
        true, [this](bool success, const std::string& response, const TMessageToServer& message) {
            OnLoginResponse(success, response, message);
        });
    m_server->SendMessage(MakeMessage("command", "listen_for_alerts"), true,
        [this](bool success, const std::string& data, const TMessageToServer& message) {
            DeliverAlertData(success, data, message);
        });
    for (const std::string& category : m_categories.Items())
        m_server->SendMessage(MakeMessage("command", "add_alert_category", "category", category));
    // The answer to this ping turns the status to "Connected!". It does not touch
    // m_ticksSincePing, which is left to the answers to periodic pings.
    m_server->SendMessage(MakeMessage("command", "ping", "response", "1"), false,
        [this](bool success, const std::string& response, const TMessageToServer& message) {
            OnFirstPingResponse(success, response, message);
        });
}

void TMainConnection::ConnectNow()
{
    if (!m_server)
        CreateServer();
    // A layer that has already begun connecting is left alone, so an extra wake-up does no harm.
    if (m_server->State() == TalkState::NotConnected)
        m_server->Connect();
}

void TMainConnection::DropServer()
{
    if (!m_server)
        return;
    SetStatus("Disconnected.");
    m_health.Lost(TSessionCondition::Disconnected, m_environment.Now());
    // The callbacks are detached before the layer goes, so that its closing does not report back
    // here.
    m_server->OnDisconnected = nullptr;
    m_server->OnResponse = nullptr;
    m_server.reset();
}

void TMainConnection::RestartServer()
{
    // The old layer is gone at once; its replacement is made only when the wake-up runs
    // ConnectNow.
    DropServer();
    m_wakeUp->RequestWakeUp();
}

void TMainConnection::ScheduleNextPing()
{
    m_nextPingTime = m_environment.Now() + PingLeadDays;
}

void TMainConnection::ReapClosedServer()
{
    if (!m_server || m_server->State() != TalkState::Closed)
        return;
    // A connection that ended after it came up shows in the windows' marks; an
    // attempt that failed is told with its reason. After STOP the status shows
    // the server's own text.
    if (!m_stopped && !m_server->WasConnected())
        ReportFailure(m_server->ErrorMessage());
    // The failure reason is read from the layer above, so the layer may be released only now.
    m_server.reset();
    if (!m_stopped)
        m_health.Lost(TSessionCondition::Disconnected, m_environment.Now());
    if (HasCredentials() && !m_stopped)
        m_wakeUp->RequestWakeUp();
}

void TMainConnection::ReportFailure(const std::string& reason)
{
    if (reason.empty())
        return;
    // Redacted before it is compared, logged or shown, so the remembered text holds no password
    // either.
    const std::string text = "Not connected: " + Redacted(reason);
    // A connection failing the same way every half second is told once.
    if (text != m_reportedFailure) {
        m_reportedFailure = text;
        DebugLog(text);
    }
    SetStatus(text);
}

std::string TMainConnection::Redacted(std::string text) const
{
    const auto replaceAll = [&text](const std::string& secret, const std::string& mark) {
        if (secret.empty())
            return;
        // The search resumes behind the inserted mark. Starting again at the same place would
        // never end for a password of "*", which the mark itself contains.
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + mark.size()))
            text.replace(at, secret.size(), mark);
    };
    const QUrl tunnel(QString::fromStdString(m_settings.HttpTunnelUrl));
    // The query goes before the passwords: if it contains one, masking that first would change the
    // text and the whole query would no longer be found. Both spellings are tried, since a message
    // may hold "a%20b" or "a b".
    replaceAll(tunnel.query(QUrl::FullyEncoded).toStdString(), "...");
    replaceAll(tunnel.query(QUrl::FullyDecoded).toStdString(), "...");
    for (const std::string* password : { &m_password, &m_settings.ProxyPassword, &m_settings.SocksPassword })
        replaceAll(*password, "****");
    return text;
}

void TMainConnection::OnTimerTick()
{
    // Runs even when stopped or without credentials, so that a closed layer is still released.
    ReapClosedServer();
    if (m_stopped || !HasCredentials())
        return;
    SendPing();
    // Counts whether or not a layer exists, and reaping does not reset it, so repeated quick
    // failures also reach the limit. At 500 ms a tick, the 25th comes after 12.5 seconds.
    if (++m_ticksSincePing > MaxTicksWithoutPing) {
        m_ticksSincePing = 0;
        m_health.Lost(TSessionCondition::Stalled, m_environment.Now());
        // An attempt still not up (a tunnel gateway that never answers) failed by taking too long.
        const bool attemptHung = m_server && !m_server->WasConnected();
        RestartServer();
        // Comes after RestartServer, whose "Disconnected." would otherwise replace the reason. For
        // the same cause attemptHung is worked out beforehand, while the layer still exists.
        if (attemptHung)
            ReportFailure("the connection was not made within 12.5 s");
    }
}

void TMainConnection::SendPing()
{
    if (!m_server || m_counterRate <= 0 || !(m_environment.Now() > m_nextPingTime))
        return;
    // The previous ping's callback is withdrawn first, so at most one periodic ping is being
    // waited for.
    m_server->CancelCallback(m_lastPing);
    m_lastPing = m_server->SendMessage(MakeMessage("command", "ping", "response", "1"), false,
        [this](bool success, const std::string& response, const TMessageToServer& message) {
            OnPingResponse(success, response, message);
        });
    ScheduleNextPing();
}

void TMainConnection::OnPingResponse(bool Success, const std::string&, const TMessageToServer&)
{
    if (!Success)
        return;
    m_ticksSincePing = 0;
    m_health.Answered(m_environment.Now());
    // A QTime carries no time zone, so the zone letters are taken out of the locale's long format
    // before it is used.
    const QLocale locale;
    SetStatus("Working:  "
        + ToSystemText(locale.toString(
            QTime::currentTime(), TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)))));
}

void TMainConnection::OnFirstPingResponse(bool Success, const std::string&, const TMessageToServer&)
{
    if (!Success)
        return;
    SetStatus("Connected!");
    m_reportedFailure.clear();
    // After STOP the health keeps what Stopped recorded, even if this answer arrives later.
    if (!m_stopped)
        m_health.Answered(m_environment.Now());
}

void TMainConnection::OnLoginResponse(bool Success, const std::string& Response, const TMessageToServer&)
{
    if (!Success)
        return;
    try {
        const std::vector<std::string> lines = SplitLines(Response);
        const std::string& first = lines.at(0);
        if (first == "STOP") {
            // From here on the tick sends no pings and a closed layer is not replaced;
            // ResetConnection lifts this.
            m_stopped = true;
            if (lines.size() > 1)
                SetStatus(lines[1]);
            m_health.Stopped(lines.size() > 1 ? lines[1] : std::string(), m_environment.Now());
        } else if (first == "SESSION ID") {
            // Throws when the id line is missing, which leaves the previous id in place. A first
            // line other than these two changes nothing.
            m_sessionId = lines.at(1);
        }
    } catch (const std::out_of_range&) {
        // A malformed login answer changes nothing further.
    }
}

TMainConnection& MainConnection(const QString& configFile)
{
    // Deliberately never destroyed: the connection lives until the process ends.
    static TMainConnection* const instance = [&configFile] {
        // Runs on the first call only, so a file name passed later has no effect.
        TMainConnectionEnvironment environment = TMainConnectionEnvironment::Default();
        environment.ConfigFile = configFile;
        return new TMainConnection(std::move(environment));
    }();
    return *instance;
}

QString TimeFormatWithoutZone(const QString& format)
{
    QString result;
    bool quoted = false;
    bool zoneJustLeftOut = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // Letters inside quotes are literal text, so a quoted "t" stays. A doubled quote flips the
        // flag twice and leaves it as it was.
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('t')) {
            // A run such as "tttt" is one zone field and is skipped whole, together with the
            // blanks already copied before it.
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
                ++i;
            while (!result.isEmpty() && result.back().isSpace())
                result.chop(1);
            zoneJustLeftOut = true;
            continue;
        } else if (!quoted && zoneJustLeftOut) {
            // For "h:mm (t)" the result is "h:mm (" when the closing bracket arrives; the opening
            // bracket and then the blank are removed, leaving "h:mm".
            if (c == QLatin1Char(')') && result.endsWith(QLatin1Char('('))) {
                result.chop(1);
                while (!result.isEmpty() && result.back().isSpace())
                    result.chop(1);
                continue;
            }
            // Blanks after a zone at the start, or doubled where it stood, go too.
            if (c.isSpace() && (result.isEmpty() || result.back().isSpace()))
                continue;
            if (c.isSpace()) {
                // One blank is kept as a separator, and the flag stays set so that a second is
                // dropped: "h t  mm" gives "h mm".
                result += c;
                continue;
            }
        }
        zoneJustLeftOut = false;
        result += c;
    }
    return result;
}
