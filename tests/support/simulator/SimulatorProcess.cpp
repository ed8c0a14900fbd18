/*
 * Starts the simulator, learns its ports from its log and writes them into the Mevra.ini that the
 * client reads. Output flows from the process through Collect into m_partial and, once a line is
 * complete, into m_lines. The query methods go through Lines, which collects first, so they see
 * whatever has arrived by then. AddConnectionLine has to be called before Start, which writes
 * those lines out.
 */
#include "SimulatorProcess.h"

#include "BuildTreePath.h"
#include "EventLoop.h"

#include <QFile>

#include <algorithm>

namespace {
bool WriteFile(const QString& path, const std::string& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}
} // namespace

SimulatorProcess::SimulatorProcess(const std::string& iniText)
    : m_iniText(iniText)
{
    // Only standard output is read as log lines, so error output must not be mixed into it.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setWorkingDirectory(m_directory.path());
}

SimulatorProcess::~SimulatorProcess()
{
    // Ends the child before the members go, as m_directory, its working folder, is removed with
    // them.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString SimulatorProcess::IniPath() const
{
    return m_directory.filePath(QStringLiteral("Mevra.ini"));
}

bool SimulatorProcess::Start(const QStringList& extraArguments, int timeoutMs)
{
    if (!m_directory.isValid() || !WriteFile(IniPath(), m_iniText))
        return false;
    // Port 0 lets the system pick a free port; the real number is read from the log below.
    QStringList arguments { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--config"),
        IniPath() };
    arguments += extraArguments;
    m_process.start(BuildTreePath(RAVELLE_SIM_PATH), arguments);
    // The time limit applies to each of the two waits, so together they can take twice as long.
    if (!m_process.waitForStarted(timeoutMs) || !WaitForLine("listening on ", timeoutMs))
        return false;
    const auto found = std::find_if(m_lines.begin(), m_lines.end(),
        [](const std::string& line) { return line.rfind("listening on ", 0) == 0; });
    const std::string address = found->substr(found->rfind(':') + 1);
    m_port = std::stoi(address);
    // The client reads the same file, so it finds the simulator through it.
    std::string connection
        = "\n[Connection]\naddress=127.0.0.1:" + std::to_string(m_port) + "\n" + m_connectionLines;
    // "tunnel on <address>:<port>, GET /tunnel" comes before "listening on".
    const auto tunnel = std::find_if(m_lines.begin(), m_lines.end(),
        [](const std::string& line) { return line.rfind("tunnel on ", 0) == 0; });
    if (tunnel != m_lines.end()) {
        const std::string endpoint = tunnel->substr(10, tunnel->find(',') - 10);
        m_tunnelPort = std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
        connection += "http tunnel url=http://127.0.0.1:" + std::to_string(m_tunnelPort) + "/tunnel\n";
    }
    return WriteFile(IniPath(), m_iniText + connection);
}

void SimulatorProcess::Collect()
{
    const QByteArray data = m_process.readAllStandardOutput();
    m_partial.append(data.constData(), static_cast<std::size_t>(data.size()));
    std::size_t end;
    // A read can end in the middle of a line: from "a\r\nb" the line "a" is stored, and "b" waits
    // in m_partial for its line end.
    while ((end = m_partial.find('\n')) != std::string::npos) {
        // On Windows the simulator's stdout is in text mode and ends its lines with CR LF.
        const std::size_t length = end > 0 && m_partial[end - 1] == '\r' ? end - 1 : end;
        m_lines.push_back(m_partial.substr(0, length));
        m_partial.erase(0, end + 1);
    }
}

const std::vector<std::string>& SimulatorProcess::Lines()
{
    Collect();
    // The vector grows with later calls, so a reference to a single line may not outlive the next
    // one.
    return m_lines;
}

int SimulatorProcess::CountLinesContaining(const std::string& text)
{
    const auto& lines = Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
        [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

bool SimulatorProcess::WaitForLine(const std::string& text, int timeoutMs)
{
    // Lines that arrived earlier count too, so this can succeed at once on an old match.
    return RunEventLoopUntil([&] { return CountLinesContaining(text) > 0; }, timeoutMs);
}

std::string SimulatorProcess::AllOutput()
{
    std::string all;
    for (const std::string& line : Lines())
        all += line + '\n';
    if (m_process.error() == QProcess::FailedToStart)
        all += "the simulator did not start: " + m_process.errorString().toStdString() + '\n';
    return all;
}

std::string SimulatorProcess::SessionIssuedTo(int client)
{
    // The closing bracket keeps client 1 from matching client 10.
    const std::string marker = "[client " + std::to_string(client) + "] login accepted, session ";
    for (const std::string& line : Lines()) {
        if (line.rfind(marker, 0) == 0)
            return line.substr(marker.size());
    }
    return {};
}
