/*
 * Listens on one TCP socket, hands accepted connections to a TSimulatedClient each, and holds what
 * those clients share: the options, the alert generator, the record file and the issued session
 * ids. Start opens the record file and then the listener; ListenDescription and BridgeAddress
 * describe the bound socket, so they are useful only after it succeeds. The outage timers are
 * armed in the constructor, and AcceptPending tells from the running end timer whether a new
 * connection is to be turned away.
 */
#include "AlertServerSimulator.h"

#include "SimulatedClient.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <cstdio>
#include <utility>

// The generator is built from m_options, not from the moved-from parameter, so m_options must stay
// declared before it. With an outage every 30 s lasting 5 s, connections drop at 30, return at 35
// and drop again at 60.
TAlertServerSimulator::TAlertServerSimulator(TSimulatorOptions options)
    : m_options(std::move(options))
    , m_generator(m_options.ConfigPath, m_options.Seed)
{
    connect(&m_listener, &QTcpServer::newConnection, this, [this] { AcceptPending(); });
    if (m_options.OutageEverySeconds > 0) {
        m_outageTimer.setInterval(m_options.OutageEverySeconds * 1000);
        connect(&m_outageTimer, &QTimer::timeout, this, [this] { StartOutage(); });
        m_outageTimer.start();
        m_outageEnd.setSingleShot(true);
        m_outageEnd.setInterval(m_options.OutageSeconds * 1000);
        connect(&m_outageEnd, &QTimer::timeout, this, [this] { Log("outage over: accepting connections"); });
    }
}

bool TAlertServerSimulator::Start(QString& error)
{
    QHostAddress address;
    if (!address.setAddress(m_options.ListenAddress)) {
        error = QStringLiteral("not an IP address: ") + m_options.ListenAddress;
        return false;
    }
    if (!m_options.RecordPath.isEmpty()) {
        m_record.setFileName(m_options.RecordPath);
        if (!m_record.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = QStringLiteral("cannot write ") + m_options.RecordPath + QStringLiteral(": ")
                + m_record.errorString();
            return false;
        }
    }
    // Listening comes last, so no connection can arrive before the record file is open.
    if (!m_listener.listen(address, m_options.Port)) {
        error = m_listener.errorString();
        return false;
    }
    return true;
}

QString TAlertServerSimulator::ListenDescription() const
{
    return m_listener.serverAddress().toString() + QLatin1Char(':')
        + QString::number(m_listener.serverPort());
}

QHostAddress TAlertServerSimulator::BridgeAddress() const
{
    const QHostAddress address = m_listener.serverAddress();
    if (address == QHostAddress::AnyIPv4)
        return QHostAddress(QHostAddress::LocalHost);
    // Any listens on both address families, so the IPv6 loopback reaches it too.
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv6)
        return QHostAddress(QHostAddress::LocalHostIPv6);
    return address;
}

void TAlertServerSimulator::Log(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Tests read the log through a pipe while the simulator runs.
    std::fflush(stdout);
}

void TAlertServerSimulator::Record(const std::string& bytes)
{
    if (!m_record.isOpen())
        return;
    m_record.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // Readers look at the file while the simulator runs.
    m_record.flush();
}

bool TAlertServerSimulator::Accepts(const std::string& username, const std::string& password) const
{
    // A configured name or password must match exactly; one left unset lets through whatever is
    // not empty.
    const bool userOk = m_options.User ? username == *m_options.User : !username.empty();
    const bool passwordOk = m_options.Password ? password == *m_options.Password : !password.empty();
    return userOk && passwordOk;
}

std::string TAlertServerSimulator::NewSessionId()
{
    // The counter keeps ids distinct within a run; the random part is padded to eight hex digits,
    // so 42 gives "sim-1-0000002a".
    const QString id = QStringLiteral("sim-%1-%2")
                           .arg(++m_sessionCount)
                           .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    m_issued.insert(id.toStdString());
    return id.toStdString();
}

void TAlertServerSimulator::AcceptPending()
{
    while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
        // The listener stays open during an outage, so a client sees its connection accepted and
        // then reset. Refused sockets use up no client number.
        if (m_outageEnd.isActive()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new TSimulatedClient(*this, socket, ++m_clientCount);
    }
}

void TAlertServerSimulator::StartOutage()
{
    const QList<TSimulatedClient*> clients = findChildren<TSimulatedClient*>(Qt::FindDirectChildrenOnly);
    Log("outage: dropping " + std::to_string(clients.size()) + " connections for "
        + std::to_string(m_options.OutageSeconds) + " s");
    m_outageEnd.start();
    for (TSimulatedClient* client : clients) {
        if (auto* socket = client->findChild<QTcpSocket*>())
            socket->abort();
    }
}
