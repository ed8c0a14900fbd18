// ravelle_client_bench: the whole client against the simulator, as a user sees
// it. The simulator runs as a child process in flood mode (a fixed number of
// alerts as fast as the socket takes them) or paced mode (a steady rate into
// one window); this process runs the real session manager and shown alert
// windows of the flooded kinds, offscreen, with their grids really painting,
// in the real event loop. Reported, as one JSON line on standard output:
// alerts per CPU-second of this process, raw zlib inflation of the very bytes
// the simulator sent (recorded by it) in the same run and the ratio of the
// two, the longest lateness of a 10 ms timer, the resident set before and
// after, and in paced mode the CPU per alert and the time from an alert's
// delivery to the start of the grid paint that shows it.
//
//   ravelle_client_bench --flood 500000
//   ravelle_client_bench --paced 40000:25
//   ravelle_client_bench --flood 500000 --journal /tmp/bench-journal.sqlite
// With --journal the windows record their alerts in a journal at that file,
// and the GUI thread's processor time is reported apart from the writer's.
#include "AlertGrid.h"
#include "AlertWindowUnit.h"
#include "ClientBenchSupport.h"
#include "IniFile.h"
#include "Journal.h"
#ifdef RAVELLE_JOURNAL_SQL
#include "JournalDatabase.h"
#endif
#include "MainConnectionUnit.h"
#include "ProcessMemory.h"
#include "SimulatorProcess.h"
#include "WireCodec.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int StallTimerMs = 10;
// The simulator reads a socket's worth at a time; the client's reads are of similar size.
constexpr std::size_t InflateReadSize = 16384;
constexpr int InflateRepeats = 5;

struct TWindowSpec {
    const char* Category;
    const char* Display; // empty: quick-strike
};

// The burst mix: quick-strike, symbol-only, points and simple-list windows.
const TWindowSpec FloodWindows[] = {
    { "QS_FLOOD", "" },
    { "SO_FLOOD", "symbol" },
    { "PL_FLOOD", "pointslist" },
    { "SL_FLOOD", "simplelist" },
};
// The steady stream: one simple-list window, whose list keeps the newest 1000 alerts.
const TWindowSpec PacedWindows[] = { { "SL_PACED", "simplelist" } };

long ResidentKiB()
{
    return static_cast<long>(ProcessMemory::ResidentBytes().value_or(0) / 1024);
}

// Raw inflation of the recorded server stream in socket-sized pieces, the
// best of a few runs: alerts per CPU-second of zlib alone.
double RawInflateAlertsPerSecond(const QString& path, qint64 alerts)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const std::string stream = file.readAll().toStdString();
    std::vector<std::string> reads;
    for (std::size_t at = 0; at < stream.size(); at += InflateReadSize)
        reads.push_back(stream.substr(at, InflateReadSize));
    double best = 0;
    for (int run = 0; run < InflateRepeats; ++run) {
        TWireInflater inflater;
        std::size_t plain = 0;
        const double start = ProcessCpuSeconds();
        for (const std::string& read : reads)
            plain += inflater.Inflate(read).size();
        const double seconds = ProcessCpuSeconds() - start;
        if (plain > 0 && seconds > 0)
            best = std::max(best, static_cast<double>(alerts) / seconds);
    }
    return best;
}

// Times from an alert's delivery to the start of the next paint of the grid
// that shows it, in 0.1 ms steps up to one second (longer ones count as one second).
class TPaintLatency : public QObject {
public:
    explicit TPaintLatency(QWidget* viewport)
        : m_buckets(10001, 0)
    {
        m_clock.start();
        viewport->installEventFilter(this);
    }

    void Delivered() { m_pending.push_back(m_clock.nsecsElapsed()); }

    double PercentileMs(double fraction) const
    {
        const auto wanted = static_cast<std::uint64_t>(std::ceil(fraction * static_cast<double>(m_count)));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < m_buckets.size(); ++i) {
            seen += m_buckets[i];
            if (seen >= wanted && seen > 0)
                return static_cast<double>(i) / 10.0;
        }
        return 0;
    }
    double MaxMs() const { return m_maxMs; }
    double MeanMs() const { return m_count ? m_sumMs / static_cast<double>(m_count) : 0; }
    std::uint64_t Paints() const { return m_paints; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_paints;
            const qint64 now = m_clock.nsecsElapsed();
            for (const qint64 delivered : m_pending) {
                const double ms = static_cast<double>(now - delivered) / 1e6;
                m_maxMs = std::max(m_maxMs, ms);
                m_sumMs += ms;
                ++m_count;
                ++m_buckets[std::min<std::size_t>(m_buckets.size() - 1, static_cast<std::size_t>(ms * 10.0))];
            }
            m_pending.clear();
        }
        return false;
    }

private:
    QElapsedTimer m_clock;
    std::deque<qint64> m_pending;
    std::vector<std::uint64_t> m_buckets;
    std::uint64_t m_count = 0;
    std::uint64_t m_paints = 0;
    double m_sumMs = 0;
    double m_maxMs = 0;
};

int Fail(const std::string& message)
{
    std::fprintf(stderr, "ravelle_client_bench: %s\n", message.c_str());
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The whole client against a simulator flood or paced stream."));
    parser.addHelpOption();
    const QCommandLineOption floodOption(QStringLiteral("flood"), QStringLiteral("Alerts in the burst."),
        QStringLiteral("N"));
    const QCommandLineOption pacedOption(QStringLiteral("paced"),
        QStringLiteral("Alerts per second and seconds of the steady stream."), QStringLiteral("RATE:SECONDS"));
    const QCommandLineOption journalOption(QStringLiteral("journal"),
        QStringLiteral("Record the alerts in a journal at this file."), QStringLiteral("FILE"));
    parser.addOptions({ floodOption, pacedOption, journalOption });
    parser.process(app);

    const bool paced = parser.isSet(pacedOption);
    qint64 alerts = 0;
    int timeoutMs = 0;
    QStringList simulatorArguments { QStringLiteral("--record"), QStringLiteral("stream.bin") };
    std::vector<TWindowSpec> windows;
    if (paced) {
        const QStringList parts = parser.value(pacedOption).split(QLatin1Char(':'));
        bool rateOk = false;
        bool secondsOk = false;
        const double rate = parts.value(0).toDouble(&rateOk);
        const double seconds = parts.value(1).toDouble(&secondsOk);
        if (parts.size() != 2 || !rateOk || !secondsOk || !(rate > 0) || !(seconds > 0))
            return Fail("bad --paced, expected RATE:SECONDS");
        alerts = std::llround(rate * seconds);
        timeoutMs = static_cast<int>(seconds * 1000) + 60000;
        windows.assign(std::begin(PacedWindows), std::end(PacedWindows));
        simulatorArguments << QStringLiteral("--paced")
                           << parser.value(pacedOption) + QLatin1Char(':') + QLatin1String(windows[0].Category);
    } else {
        bool ok = false;
        alerts = parser.value(floodOption).toLongLong(&ok);
        if (!ok || alerts <= 0)
            return Fail("give --flood N (N > 0) or --paced RATE:SECONDS");
        timeoutMs = static_cast<int>(std::min<qint64>(600000, 60000 + alerts / 5));
        windows.assign(std::begin(FloodWindows), std::end(FloodWindows));
        simulatorArguments << QStringLiteral("--flood") << QString::number(alerts);
    }

    SimulatorProcess simulator(IniText(windows));
    if (!simulator.Start(simulatorArguments))
        return Fail("the simulator did not start: " + simulator.AllOutput());

    TMainConnectionEnvironment environment = TMainConnectionEnvironment::Default();
    environment.ConfigFile = simulator.IniPath();
    TMainConnection connection(std::move(environment));

    qint64 delivered = 0;
    std::unique_ptr<TPaintLatency> latency;
    // Registered before the windows, so it sees each alert as it arrives.
    connection.AddAlertListener([&](const std::string&) {
        ++delivered;
        if (latency)
            latency->Delivered();
    });
    std::unique_ptr<TJournal> journal;
    TAlertWindowServices services;
    if (parser.isSet(journalOption)) {
        TJournalSettings journalSettings;
        journalSettings.Path = parser.value(journalOption);
        journal = TJournal::Open(journalSettings);
        if (!journal->Available())
            return Fail("the journal did not open");
        services.AlertDelivered = [&journal](const std::string& id, const QString& title, std::string_view block) {
            if (journal)
                journal->Record(id, title, block);
        };
    }
    std::vector<std::unique_ptr<TAlertForm>> forms;
    const TIniFile ini(simulator.IniPath());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        forms.push_back(std::make_unique<TAlertForm>(connection, services));
        ConfigureAlertWindow(*forms.back(), ini, "Alert Window " + std::to_string(i));
        connection.AddCategory(forms.back()->subscription);
        forms.back()->resize(420, 720);
        forms.back()->move(static_cast<int>(i) * 430, 0);
        forms.back()->show();
    }
    if (paced)
        latency = std::make_unique<TPaintLatency>(forms.front()->Kind()->Grid().viewport());
    // The windows are shown and painted once, fonts loaded, before anything is
    // measured: a trader's client is up before a flood comes.
    {
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
    }

    // The event loop's health: how late a 10 ms timer fires at worst.
    QElapsedTimer stallClock;
    double longestStallMs = 0;
    // The same in processor time of this process: what the client's own work held
    // the loop, apart from time the machine gave to other processes.
    double stallCpuStart = 0;
    double longestStallCpuMs = 0;
    QTimer stallTimer;
    stallTimer.setTimerType(Qt::PreciseTimer);
    stallTimer.setInterval(StallTimerMs);
    QObject::connect(&stallTimer, &QTimer::timeout, [&] {
        const double since = static_cast<double>(stallClock.nsecsElapsed()) / 1e6;
        longestStallMs = std::max(longestStallMs, since - StallTimerMs);
        stallClock.start();
        const double cpu = ProcessCpuSeconds();
        longestStallCpuMs = std::max(longestStallCpuMs, (cpu - stallCpuStart) * 1000.0 - StallTimerMs);
        stallCpuStart = cpu;
    });

    const long rssBefore = ResidentKiB();
    ProcessMemory::ResetPeak();
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = ProcessCpuSeconds();
    const double guiCpuStart = ThreadCpuSeconds();
    stallClock.start();
    stallCpuStart = cpuStart;
    stallTimer.start();
    connection.SetUsername("bench");
    connection.SetPassword("bench");

    QEventLoop loop;
    QTimer poll;
    bool timedOut = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (delivered >= alerts)
            loop.quit();
        if (wall.elapsed() > timeoutMs) {
            timedOut = true;
            loop.quit();
        }
    });
    poll.start(5);
    loop.exec();
    poll.stop();
    if (timedOut)
        return Fail("only " + std::to_string(delivered) + " of " + std::to_string(alerts) + " alerts arrived");
    // The last alerts' paint, which waits at most one display frame.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    stallTimer.stop();
    const double cpuSeconds = ProcessCpuSeconds() - cpuStart;
    const double guiCpuSeconds = ThreadCpuSeconds() - guiCpuStart;
    const double wallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;
    const long rssAfter = ResidentKiB();
    const long rssPeak = static_cast<long>(ProcessMemory::PeakResidentBytes().value_or(0) / 1024);
    const std::string loadSent = "load sent: " + std::to_string(alerts) + " alerts in ";
    if (!simulator.WaitForLine(loadSent))
        return Fail("the simulator did not finish its load: " + simulator.AllOutput());
    // A second connection would mean the session restarted under the load, and
    // its stream would follow the first in the record.
    if (simulator.CountLinesContaining("[client 2]") > 0)
        return Fail("the session restarted during the load: " + simulator.AllOutput());
    double simulatorMs = 0;
    for (const std::string& line : simulator.Lines()) {
        if (const std::size_t at = line.find(loadSent); at != std::string::npos)
            simulatorMs = std::stod(line.substr(at + loadSent.size()));
    }

    const QString record = QFileInfo(simulator.IniPath()).dir().filePath(QStringLiteral("stream.bin"));
    const double inflateRate = RawInflateAlertsPerSecond(record, alerts);
    const double alertsPerCpuSecond = static_cast<double>(alerts) / cpuSeconds;

    std::string json = "{\"mode\":\"" + std::string(paced ? "paced" : "flood") + "\"";
    const auto add = [&json](const char* key, double value) {
        char text[64];
        std::snprintf(text, sizeof text, ",\"%s\":%.6g", key, value);
        json += text;
    };
    add("alerts", static_cast<double>(alerts));
    add("cpu_s", cpuSeconds);
    add("wall_s", wallSeconds);
    add("alerts_per_cpu_s", alertsPerCpuSecond);
    add("cpu_us_per_alert", cpuSeconds * 1e6 / static_cast<double>(alerts));
    add("raw_inflate_alerts_per_s", inflateRate);
    add("ratio_to_raw_inflate", inflateRate > 0 ? alertsPerCpuSecond / inflateRate : 0);
    add("longest_stall_ms", longestStallMs);
    add("longest_stall_cpu_ms", std::max(0.0, longestStallCpuMs));
    add("simulator_load_ms", simulatorMs);
    add("rss_before_kib", static_cast<double>(rssBefore));
    add("rss_after_kib", static_cast<double>(rssAfter));
    add("rss_peak_kib", static_cast<double>(rssPeak));
    add("gui_thread_cpu_s", guiCpuSeconds);
    add("gui_thread_cpu_us_per_alert", guiCpuSeconds * 1e6 / static_cast<double>(alerts));
    if (journal) {
        QElapsedTimer flush;
        flush.start();
        // Closing the journal writes what is still queued.
        journal.reset();
        add("journal_close_ms", static_cast<double>(flush.elapsed()));
#ifdef RAVELLE_JOURNAL_SQL
        QString error;
        {
            QSqlDatabase db = JournalDatabase::Open(QStringLiteral("bench"), parser.value(journalOption), true, &error);
            add("journal_records", db.isValid() ? static_cast<double>(JournalDatabase::Count(db, {})) : -1);
        }
        JournalDatabase::Close(QStringLiteral("bench"));
#endif
    }
    if (latency) {
        add("paints", static_cast<double>(latency->Paints()));
        add("latency_mean_ms", latency->MeanMs());
        add("latency_p99_ms", latency->PercentileMs(0.99));
        add("latency_max_ms", latency->MaxMs());
    }
    json += "}";
    std::printf("%s\n", json.c_str());
    return 0;
}
