// ravelle_journal_bench: the alert journal on this machine's disk. Prints one
// JSON line per measurement.
//
//   ravelle_journal_bench --throughput 1000000   alerts pushed as fast as they
//       come, until all are written: alerts per second, CPU per alert
//   ravelle_journal_bench --paced 100000:10      a steady rate for some seconds:
//       alerts not recorded, the deepest queue, the writer's share of a core
//   ravelle_journal_bench --model 1000000        the History window's model over
//       that many generated records: from a request to its first page shown,
//       for opening, scrolling and searching, and the GUI thread's longest turn
//
//   ravelle_journal_bench --retention 1 --file F retention of a filled file's
//       records older than a day, with 40,000 alerts a second coming; with
//       --retention 1:500 the writer is stopped 500 ms in
//
// --file FILE puts the journal there (default: a temporary folder).
#include "ClientBenchSupport.h"
#include "JournalFill.h"
#include "JournalModel.h"
#include "JournalWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

int Fail(const std::string& message)
{
    std::fprintf(stderr, "ravelle_journal_bench: %s\n", message.c_str());
    return 1;
}

std::string Json(const char* mode, std::initializer_list<std::pair<const char*, double>> values)
{
    std::string json = std::string("{\"mode\":\"") + mode + "\"";
    for (const auto& [key, value] : values) {
        char text[96];
        std::snprintf(text, sizeof text, ",\"%s\":%.6g", key, value);
        json += text;
    }
    return json + "}";
}

// A quick-strike alert as the server sends it, about 120 bytes.
TOwnedJournalEntry BenchAlert(std::int64_t index)
{
    static const char* const Symbols[] = { "NVDA", "AAPL", "AMD", "MSFT", "TSLA", "IBM", "META", "INTC" };
    const std::string window = "QS_FLOOD" + std::to_string(index % 4);
    return { QDateTime::currentMSecsSinceEpoch(), window, QStringLiteral("Quick strike"),
        window + "\r\nsymbol=" + Symbols[index % 8] + "&last=" + std::to_string(10 + index % 900)
            + ".25&prev_close=101.5&sma_divergence=-1.25&time=" + std::to_string(34200 + index % 23400)
            + "&description=New%20high%20on%20volume" };
}

std::unique_ptr<TJournalWriter> OpenWriter(const QString& path)
{
    TJournalWriterOptions options;
    options.Path = path;
    options.QueueBound = 1'000'000;
    QString error;
    auto writer = TJournalWriter::Open(std::move(options), &error);
    if (!writer)
        std::fprintf(stderr, "ravelle_journal_bench: %s\n", error.toLocal8Bit().constData());
    return writer;
}

int Throughput(const QString& path, std::int64_t count)
{
    auto writer = OpenWriter(path);
    if (!writer)
        return 1;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = ProcessCpuSeconds();
    const double pushCpuStart = ThreadCpuSeconds();
    for (std::int64_t i = 0; i < count; ++i) {
        // Faster than the disk: the pushing waits before the queue's bound, so
        // every alert is written and the rate is the writer's.
        while (static_cast<std::uint64_t>(i) > writer->Written() + 900'000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        writer->Push(BenchAlert(i));
    }
    const double pushCpu = ThreadCpuSeconds() - pushCpuStart;
    if (!writer->Flush(600000))
        return Fail("the writer did not finish");
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double cpu = ProcessCpuSeconds() - cpuStart;
    std::printf("%s\n",
        Json("throughput",
            { { "alerts", static_cast<double>(count) }, { "written", static_cast<double>(writer->Written()) },
                { "not_recorded", static_cast<double>(writer->NotRecorded()) }, { "wall_s", seconds },
                { "alerts_per_s", static_cast<double>(writer->Written()) / seconds },
                { "cpu_us_per_alert", cpu * 1e6 / static_cast<double>(count) },
                { "push_us_per_alert", pushCpu * 1e6 / static_cast<double>(count) },
                { "batches", static_cast<double>(writer->Batches()) } })
            .c_str());
    return 0;
}

int Paced(const QString& path, double rate, double seconds)
{
    auto writer = OpenWriter(path);
    if (!writer)
        return 1;
    const auto total = static_cast<std::int64_t>(rate * seconds);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds();
    const double pushCpuStart = ThreadCpuSeconds();
    std::int64_t pushed = 0;
    std::int64_t deepest = 0;
    while (pushed < total) {
        // Every millisecond, the alerts due by then.
        const double elapsed
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto due = std::min(total, static_cast<std::int64_t>(elapsed * rate));
        for (; pushed < due; ++pushed)
            writer->Push(BenchAlert(pushed));
        deepest = std::max(deepest, pushed - static_cast<std::int64_t>(writer->Written()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double pushSeconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double pushCpu = ThreadCpuSeconds() - pushCpuStart;
    const double processCpu = ProcessCpuSeconds() - cpuStart;
    QElapsedTimer drain;
    drain.start();
    if (!writer->Flush(600000))
        return Fail("the writer did not finish");
    const double writerCpu = ProcessCpuSeconds() - cpuStart - pushCpu;
    std::printf("%s\n",
        Json("paced",
            { { "rate", rate }, { "seconds", pushSeconds }, { "alerts", static_cast<double>(total) },
                { "written", static_cast<double>(writer->Written()) },
                { "not_recorded", static_cast<double>(writer->NotRecorded()) },
                { "deepest_queue", static_cast<double>(deepest) },
                { "drain_after_ms", static_cast<double>(drain.elapsed()) },
                { "writer_core_share", (processCpu - pushCpu) / pushSeconds },
                { "writer_cpu_us_per_alert", writerCpu * 1e6 / static_cast<double>(total) },
                { "push_us_per_alert", pushCpu * 1e6 / static_cast<double>(total) } })
            .c_str());
    return 0;
}

double TimedMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The GUI thread's side of the History model: the event loop runs until the
// answer is in; the longest turn of the loop (the GUI thread's own work on
// the answers) is kept.
struct TTurns {
    double LongestMs = 0;
    void Wait(TJournalModel& model)
    {
        while (model.Loading()) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            LongestMs = std::max(LongestMs, static_cast<double>(turn.nsecsElapsed()) / 1e6);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
};

int Model(const QString& path, std::int64_t count)
{
    double fillSeconds = 0;
    if (!QFile::exists(path)) {
        QElapsedTimer fill;
        fill.start();
        const std::int64_t first = QDateTime::currentMSecsSinceEpoch() - count * 20;
        if (!FillJournal(path, count, first, 20))
            return Fail("the journal could not be filled");
        fillSeconds = static_cast<double>(fill.elapsed()) / 1000.0;
    }
    TTurns turns;
    TJournalModel model(path);
    // Each time is from the request on the GUI thread to its first page shown.
    const auto firstPage = [&](const TJournalFilter& filter) {
        return TimedMs([&] {
            model.SetFilter(filter);
            turns.Wait(model);
        });
    };
    const double open = firstPage({});
    const std::int64_t matches = model.MatchCount();
    const double scroll = TimedMs([&] {
        for (int page = 0; page < 100 && model.canFetchMore({}); ++page) {
            model.fetchMore({});
            turns.Wait(model);
        }
    });
    const int rows = model.rowCount();
    TJournalFilter symbol;
    symbol.SymbolPrefix = QStringLiteral("nv");
    const double symbolMs = firstPage(symbol);
    TJournalFilter window;
    window.WindowId = QStringLiteral("W2");
    const double windowMs = firstPage(window);
    TJournalFilter text;
    text.Text = QStringLiteral("new high");
    const double textMs = firstPage(text);
    TJournalFilter none;
    none.Text = QStringLiteral("no such text anywhere");
    const double noMatchMs = firstPage(none);
    TJournalFilter lastHour;
    lastHour.FromMs = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
    const double hourMs = firstPage(lastHour);
    std::printf("%s\n",
        Json("model",
            { { "records", static_cast<double>(matches) }, { "fill_s", fillSeconds }, { "open_ms", open },
                { "scroll_100_pages_ms", scroll }, { "rows_after_scroll", static_cast<double>(rows) },
                { "symbol_prefix_ms", symbolMs }, { "window_ms", windowMs }, { "text_ms", textMs },
                { "text_no_match_ms", noMatchMs }, { "last_hour_ms", hourMs },
                { "longest_gui_turn_ms", turns.LongestMs },
                { "file_mib", static_cast<double>(QFile(path).size()) / (1024.0 * 1024.0) } })
            .c_str());
    return 0;
}

// Retention of the records older than days in the file, while alerts come at
// 40,000 a second: how many steps it took, how long, what the file gave back,
// and how long the writer takes to stop in the middle of it (stopAfterMs > 0).
int Retention(const QString& path, int days, std::int64_t stopAfterMs)
{
    const double sizeBefore = static_cast<double>(QFile(path).size());
    TJournalWriterOptions options;
    options.Path = path;
    options.MaxAgeDays = days;
    QString error;
    QElapsedTimer wall;
    wall.start();
    auto writer = TJournalWriter::Open(std::move(options), &error);
    if (!writer)
        return Fail(error.toStdString());
    const double openMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    std::int64_t pushed = 0;
    std::uint64_t steps = 0;
    std::int64_t quietSince = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const double elapsed
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto due = static_cast<std::int64_t>(elapsed * 40000);
        for (; pushed < due; ++pushed)
            writer->Push(BenchAlert(pushed));
        // Retention is through once its steps have stopped for a second.
        if (writer->RetentionSteps() != steps) {
            steps = writer->RetentionSteps();
            quietSince = wall.elapsed();
        }
        if (stopAfterMs > 0 && wall.elapsed() >= stopAfterMs)
            break;
        if (stopAfterMs == 0 && wall.elapsed() - quietSince > 1000)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double retentionMs = static_cast<double>(quietSince);
    QElapsedTimer stop;
    stop.start();
    const std::uint64_t notRecorded = writer->NotRecorded();
    const std::int64_t longestStepMs = writer->LongestRetentionStepMs();
    writer.reset();
    const double stopMs = static_cast<double>(stop.nsecsElapsed()) / 1e6;
    std::printf("%s\n",
        Json("retention",
            { { "days", static_cast<double>(days) }, { "open_ms", openMs },
                { "steps", static_cast<double>(steps) }, { "retention_ms", retentionMs },
                { "longest_step_ms", static_cast<double>(longestStepMs) },
                { "alerts_pushed", static_cast<double>(pushed) },
                { "not_recorded", static_cast<double>(notRecorded) }, { "stop_ms", stopMs },
                { "file_mib_before", sizeBefore / (1024.0 * 1024.0) },
                { "file_mib_after", static_cast<double>(QFile(path).size()) / (1024.0 * 1024.0) } })
            .c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The alert journal's writer and History model."));
    parser.addHelpOption();
    const QCommandLineOption throughput(
        QStringLiteral("throughput"), QStringLiteral("Alerts as fast as they come."), QStringLiteral("N"));
    const QCommandLineOption paced(QStringLiteral("paced"), QStringLiteral("Alerts per second and seconds."),
        QStringLiteral("RATE:SECONDS"));
    const QCommandLineOption model(
        QStringLiteral("model"), QStringLiteral("Records for the model."), QStringLiteral("N"));
    const QCommandLineOption file(
        QStringLiteral("file"), QStringLiteral("The journal file."), QStringLiteral("FILE"));
    const QCommandLineOption retention(QStringLiteral("retention"),
        QStringLiteral("Retention of the file's records older than DAYS, with alerts coming; :MS stops the "
                       "writer then."),
        QStringLiteral("DAYS[:MS]"));
    parser.addOptions({ throughput, paced, model, retention, file });
    parser.process(app);

    QTemporaryDir dir;
    const QString path
        = parser.isSet(file) ? parser.value(file) : dir.filePath(QStringLiteral("journal.sqlite"));
    if (parser.isSet(throughput))
        return Throughput(path, parser.value(throughput).toLongLong());
    if (parser.isSet(paced)) {
        const QStringList parts = parser.value(paced).split(QLatin1Char(':'));
        if (parts.size() != 2)
            return Fail("bad --paced, expected RATE:SECONDS");
        return Paced(path, parts[0].toDouble(), parts[1].toDouble());
    }
    if (parser.isSet(model))
        return Model(path, parser.value(model).toLongLong());
    if (parser.isSet(retention)) {
        const QStringList parts = parser.value(retention).split(QLatin1Char(':'));
        return Retention(path, parts[0].toInt(), parts.value(1).toLongLong());
    }
    return Fail("give --throughput N, --paced RATE:SECONDS, --model N or --retention DAYS[:MS]");
}
