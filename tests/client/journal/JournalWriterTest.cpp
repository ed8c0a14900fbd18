/*
 * Checks the thread that writes alerts to the journal file: when it writes a batch, what happens
 * when alerts come faster than it can store them, what retention removes and which files are
 * refused. Tests push alerts into a TJournalWriter, make its thread act by moving a fake clock,
 * filling a batch or calling Flush, and read the file back through Reader, a separate connection.
 * The BeforeBatch hook runs on the writer's thread and lets a test hold it there. What the hook
 * uses is declared before the writer, so it outlives that thread.
 */
#include "JournalWriter.h"
#include "BuildTreePath.h"
#include "DebugLogRecorder.h"
#include "Journal.h"
#include "JournalDatabase.h"
#include "JournalFill.h"
#include "SharedFakeClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// The wall clock of the writers stands at this moment, so ages in the retention tests are exact to
// the millisecond.
constexpr std::int64_t Now = 1'700'000'000'000;
// 64 bits wide because products need it: 40 * DayMs is 3,456,000,000, more than a 32-bit int
// holds.
constexpr std::int64_t DayMs = 24LL * 3600 * 1000;

// The block has the form the journal expects: the window id on the first line, then the fields
// joined by ampersands.
TOwnedJournalEntry Alert(const std::string& symbol, std::int64_t receivedMs = Now)
{
    return { receivedMs, "QS", QStringLiteral("Quick"), "QS\r\nsymbol=" + symbol + "&last=1.5" };
}

// Waits, without any time limit that speed could break, for a condition the
// writer's thread makes true; bounded so that a fault fails instead of hanging.
bool WaitFor(const std::function<bool()>& condition)
{
    // 3000 rounds of 10 ms, about 30 seconds. The check after the loop catches a condition that
    // came true during the last sleep.
    for (int i = 0; i < 3000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// The journal file read through a connection of the test's own.
class Reader {
public:
    // The connection name is fixed, so two Readers must not live at the same time. Tests that need
    // a second one close the first by ending its scope.
    explicit Reader(const QString& path)
    {
        QString error;
        m_db = JournalDatabase::Open(QStringLiteral("test-reader"), path, true, &error);
        EXPECT_TRUE(m_db.isValid()) << error.toStdString();
    }
    ~Reader()
    {
        // Qt wants no QSqlDatabase handle left when a connection is removed, so the member is
        // emptied before the close.
        m_db = QSqlDatabase();
        JournalDatabase::Close(QStringLiteral("test-reader"));
    }
    // Oldest first.
    std::vector<TJournalRecord> All()
    {
        // Select gives the newest first, hence the reverse. The limit is far above the 10000
        // records of the largest test that reads this way.
        std::vector<TJournalRecord> records = JournalDatabase::Select(m_db, {}, 0, 1'000'000);
        std::reverse(records.begin(), records.end());
        return records;
    }
    // Returns the first column of the first row. A failed statement and an empty result both give
    // an empty string.
    QString Scalar(const QString& statement)
    {
        QSqlQuery query(m_db);
        return query.exec(statement) && query.next() ? query.value(0).toString() : QString();
    }
    QSqlDatabase& Db() { return m_db; }

private:
    QSqlDatabase m_db;
};

std::vector<std::string> Symbols(const std::vector<TJournalRecord>& records)
{
    std::vector<std::string> symbols;
    for (const TJournalRecord& record : records)
        symbols.push_back(record.Symbol.toStdString());
    return symbols;
}

class JournalWriterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // SetUp does not create the data folder. Tests that put a file of their own there call mkpath
    // first.
    QString Path() const { return m_dir.filePath(QStringLiteral("data/journal.sqlite")); }

    // Both clocks are under the test's control: the monotonic one moves only by AdvanceMs and the
    // wall clock stands still. The retention interval of a billion milliseconds is therefore not
    // reached by the fake clock, which leaves the run at the start and those a test asks for.
    TJournalWriterOptions Options()
    {
        TJournalWriterOptions options;
        options.Path = Path();
        options.Monotonic = m_clock.Function();
        options.WallClock = [] { return Now; };
        options.RetentionIntervalMs = 1'000'000'000;
        // The callback may run on the writer's thread while the test reads the lines, so both
        // sides take the mutex.
        options.Log = [this](const std::string& line) {
            const std::lock_guard lock(m_logMutex);
            m_log.push_back(line);
        };
        return options;
    }

    // A fatal assertion needs a function that returns void, so a failure is noted here with its
    // reason and null is returned.
    std::unique_ptr<TJournalWriter> OpenWriter(TJournalWriterOptions options)
    {
        QString error;
        auto writer = TJournalWriter::Open(std::move(options), &error);
        EXPECT_TRUE(writer) << error.toStdString();
        return writer;
    }

    std::vector<std::string> Log()
    {
        // The copy is made under the lock, so the caller can go through the lines while more are
        // added.
        const std::lock_guard lock(m_logMutex);
        return m_log;
    }

    QTemporaryDir m_dir;
    SharedFakeClock m_clock;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

} // namespace

TEST_F(JournalWriterTest, ABatchIsWrittenWhenItsTimeHasComeOrItIsFull)
{
    TJournalWriterOptions options = Options();
    options.BatchMaxAlerts = 3;
    auto writer = OpenWriter(options);
    ASSERT_TRUE(writer);

    writer->Push(Alert("A"));
    writer->Push(Alert("B"));
    // The batch falls due 250 ms after its alerts came in; 249 is the last moment at which nothing
    // may be written.
    m_clock.AdvanceMs(249);
    // Moving the fake clock wakes nobody. Nudge makes the thread look at the time again.
    writer->Nudge();
    // The clock has not reached the interval: however long the test waits, nothing is written.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(writer->Batches(), 0u);

    m_clock.AdvanceMs(1);
    writer->Nudge();
    ASSERT_TRUE(WaitFor([&] { return writer->Batches() == 1; }));
    EXPECT_EQ(writer->Written(), 2u);

    // A full batch goes without waiting for the clock.
    for (const char* symbol : { "C", "D", "E" })
        writer->Push(Alert(symbol));
    ASSERT_TRUE(WaitFor([&] { return writer->Batches() == 2; }));
    EXPECT_EQ(writer->Written(), 5u);

    Reader reader(Path());
    const std::vector<TJournalRecord> records = reader.All();
    EXPECT_EQ(Symbols(records), (std::vector<std::string> { "A", "B", "C", "D", "E" }));
    EXPECT_EQ(records[0].WindowId, QStringLiteral("QS"));
    EXPECT_EQ(records[0].Title, QStringLiteral("Quick"));
    // The stored text starts after the block's first line; the window id has a column of its own.
    EXPECT_EQ(records[0].Text, QByteArray("symbol=A&last=1.5"));
    EXPECT_EQ(records[0].ReceivedMs, Now);
    EXPECT_EQ(reader.Scalar(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
}

TEST_F(JournalWriterTest, FileAndFolderAreTheUsersOnly)
{
    auto writer = OpenWriter(Options());
    ASSERT_TRUE(writer);
    writer->Push(Alert("A"));
    ASSERT_TRUE(writer->Flush());
#ifndef Q_OS_WIN
    // These are checked for the group and for others, and for the -wal file as well, because
    // SQLite keeps fresh records there until they are moved into the main file. The writer is
    // still open here: closing the last connection would remove that file.
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ(QFile::permissions(Path()) & others, 0);
    EXPECT_EQ(QFile::permissions(Path() + QStringLiteral("-wal")) & others, 0);
    EXPECT_EQ(QFile::permissions(m_dir.filePath(QStringLiteral("data")))
            & (others | QFile::ExeOther | QFile::ExeGroup),
        0);
#endif
}

TEST_F(JournalWriterTest, AFullQueueCountsAlertsAndLeavesOneMark)
{
    TJournalWriterOptions options = Options();
    options.BatchMaxAlerts = 2;
    options.QueueBound = 4;
    // The first batch waits at the disk until the test lets it go.
    std::promise<void> reached;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> batches { 0 };
    // Holds the first batch only; later ones pass straight through. The counter also keeps
    // set_value from being called twice, which would throw.
    options.BeforeBatch = [&] {
        if (batches.fetch_add(1) == 0) {
            reached.set_value();
            released.wait();
        }
    };
    auto writer = OpenWriter(options);
    ASSERT_TRUE(writer);

    writer->Push(Alert("A1", Now));
    writer->Push(Alert("A2", Now));
    // Once this is reached, A1 and A2 have left the queue, so all four places are free for Q0 to
    // Q3.
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(writer->Push(Alert("Q" + std::to_string(i), Now + 10)));
    // The queue is full: these are counted, and the windows do not wait.
    EXPECT_FALSE(writer->Push(Alert("X1", Now + 1000)));
    EXPECT_FALSE(writer->Push(Alert("X2", Now + 2000)));
    EXPECT_FALSE(writer->Push(Alert("X3", Now + 3000)));
    EXPECT_EQ(writer->NotRecorded(), 3u);
    // Three alerts were lost in one run, but the log gets a single line.
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("cannot keep up"), std::string::npos) << log[0];

    release.set_value();
    ASSERT_TRUE(writer->Flush());
    Reader reader(Path());
    const std::vector<TJournalRecord> records = reader.All();
    ASSERT_EQ(records.size(), 7u);
    // Two alerts from the held batch, four from the queue and one mark, which has an empty symbol.
    EXPECT_EQ(Symbols(records), (std::vector<std::string> { "A1", "A2", "Q0", "Q1", "Q2", "Q3", "" }));
    const TJournalRecord& mark = records.back();
    EXPECT_EQ(mark.Kind, TJournalRecordKind::NotRecorded);
    // The mark names the times of the first and last lost alert, X1 and X3, not the time at which
    // it was written.
    EXPECT_EQ(QString::fromUtf8(mark.Text),
        QStringLiteral("3 alerts not recorded between %1 and %2")
            .arg(JournalTimeText(Now + 1000, mark.UtcOffsetSeconds),
                JournalTimeText(Now + 3000, mark.UtcOffsetSeconds)));

    // Once the writer has caught up, alerts are kept again.
    EXPECT_TRUE(writer->Push(Alert("B")));
    ASSERT_TRUE(writer->Flush());
    // B carries Now, an earlier time than the mark before it, and still comes last: records come
    // back in the order of writing, not of their times.
    EXPECT_EQ(reader.All().back().Symbol, QStringLiteral("B"));
}

TEST_F(JournalWriterTest, AlertsOfInterleavedWindowsAndOverlongBlocksComeBackAsPushed)
{
    // Queued alerts are packed side by side with their windows named once:
    // each record must still get its own window, title and text, across
    // chunks (more alerts than one holds) and for a block longer than a chunk's memory.
    auto writer = OpenWriter(Options());
    ASSERT_TRUE(writer);
    // 300 KiB in a single field of alert 1234, with ordinary alerts before and after it.
    const std::string longValue(300 * 1024, 'v');
    std::vector<TOwnedJournalEntry> pushed;
    for (int i = 0; i < 2500; ++i) {
        // Every third alert belongs to PL_2, so the window changes again and again within a chunk.
        const bool second = i % 3 == 0;
        const std::string window = second ? "PL_2" : "QS";
        std::string block = window + "\r\nsymbol=S" + std::to_string(i);
        if (i == 1234)
            block += "&long=" + longValue;
        pushed.push_back(
            { Now + i, window, second ? QStringLiteral("Points 2") : QStringLiteral("Quick"), block });
        ASSERT_TRUE(writer->Push(pushed.back()));
    }
    ASSERT_TRUE(writer->Flush());

    Reader reader(Path());
    const std::vector<TJournalRecord> records = reader.All();
    ASSERT_EQ(records.size(), pushed.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Compared with what MakeJournalRecord makes of the same entry, so whatever it does to an
        // overlong text is expected of the writer too.
        const TJournalRecord expected = MakeJournalRecord(pushed[i]);
        ASSERT_EQ(records[i].WindowId, expected.WindowId) << i;
        ASSERT_EQ(records[i].Title, expected.Title) << i;
        ASSERT_EQ(records[i].Symbol, expected.Symbol) << i;
        ASSERT_EQ(records[i].ReceivedMs, expected.ReceivedMs) << i;
        ASSERT_EQ(records[i].Text, expected.Text) << i;
        ASSERT_EQ(records[i].OriginalLength, expected.OriginalLength) << i;
    }
    // OriginalLength must count the whole long value, 307200 bytes and more.
    EXPECT_GT(records[1234].OriginalLength, static_cast<std::int64_t>(longValue.size()));
}

TEST_F(JournalWriterTest, RetentionRemovesOldRecordsThenTheOldestBeyondTheSizeAndTheFileShrinks)
{
    // 200 records 40 days old, then 2000 of 4 KiB each (little of which
    // compresses) from yesterday on, ten to a chunk.
    const auto make = [&](std::int64_t index) {
        // With a step of 0 each record takes the given start as its time: the first 200 share one
        // moment, the others lie a second apart.
        TJournalRecord record
            = GeneratedJournalRecord(index, index < 200 ? Now - 40 * DayMs : Now - DayMs + index * 1000, 0);
        QByteArray pad(4096, 'p');
        // Seeds a xorshift generator. It would never leave 0, so the + 1 gives index 0 a usable
        // start.
        std::uint32_t state = static_cast<std::uint32_t>(index) * 2654435761u + 1;
        for (char& c : pad) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // One of 26 letters carries about 4.7 bits, so 4096 bytes shrink to about 2400 at
            // best. For 2200 records that is over five million bytes, above the 4 MiB expected
            // below.
            c = static_cast<char>('A' + state % 26);
        }
        record.Text += "&pad=" + pad;
        return record;
    };
    ASSERT_TRUE(FillJournal(Path(), 2200, 0, 0, make, 10));
    // The lambda ends the Reader's life before the writer opens the file and before the next
    // Reader takes the same connection name.
    const std::int64_t sizeBefore = [&] {
        Reader reader(Path());
        return JournalDatabase::FileBytes(reader.Db());
    }();
    ASSERT_GT(sizeBefore, 4 * 1024 * 1024);
    TJournalWriterOptions options = Options();
    options.MaxAgeDays = 30;
    options.MaxBytes = 1024 * 1024;
    {
        auto writer = OpenWriter(options);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->ApplyRetentionNow());
        Reader reader(Path());
        const std::vector<TJournalRecord> records = reader.All();
        ASSERT_FALSE(records.empty());
        // The file itself, free pages given back, fits the limit.
        EXPECT_LE(JournalDatabase::FileBytes(reader.Db()), options.MaxBytes);
        // Oldest first: what is left is the newest run, up to the last record.
        EXPECT_GT(records.size(), 20u);
        EXPECT_EQ(records.back().Text, make(2199).Text);
        // Steps of exactly 1000 ms show a run without gaps. They also show that the 40-day-old
        // records are gone, since those would differ by 0.
        for (std::size_t i = 1; i < records.size(); ++i)
            ASSERT_EQ(records[i].ReceivedMs - records[i - 1].ReceivedMs, 1000) << i;
    }
    // Writer and Reader are closed by now, so the main file is measured alone, with nothing left
    // beside it in the -wal file.
    EXPECT_LE(QFileInfo(Path()).size(), options.MaxBytes);
    EXPECT_LT(QFileInfo(Path()).size(), sizeBefore / 4);
}

TEST_F(JournalWriterTest, RetentionByAgeKeepsWhatIsYoungerThanTheDays)
{
    // One record a day, each in a chunk of its own, so that each day can be removed by itself.
    ASSERT_TRUE(FillJournal(Path(), 10, Now - 35 * DayMs, DayMs, {}, 1));
    TJournalWriterOptions options = Options();
    options.MaxAgeDays = 30;
    auto writer = OpenWriter(options);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->ApplyRetentionNow());
    Reader reader(Path());
    // Days -35 … -26: those from -30 on (exactly 30 days old included) stay.
    const std::vector<TJournalRecord> records = reader.All();
    // Days -30, -29, -28, -27 and -26.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records.front().ReceivedMs, Now - 30 * DayMs);
}

TEST_F(JournalWriterTest, RetentionGoesInStepsBetweenBatchesAndStoppingDoesNotWaitForIt)
{
    // 300 old chunks; each step may take one piece of work only.
    ASSERT_TRUE(FillJournal(Path(), 300, Now - 40 * DayMs, 1, {}, 1));
    TJournalWriterOptions options = Options();
    // A time budget of 0 is used up after the first piece of work, so retention needs very many
    // steps.
    options.RetentionStepMs = 0;
    options.BatchMaxAlerts = 1;
    std::atomic<std::uint64_t> stepsAtFirstBatch { 0 };
    // The hook has to be set before the writer exists, so it reaches the writer through this
    // pointer, which stays null until Open has returned. No batch can start before the Push below.
    TJournalWriter* raw = nullptr;
    options.BeforeBatch = [&] {
        // The + 1 keeps the stored value from being 0, which stands for not yet set.
        if (raw && stepsAtFirstBatch.load() == 0)
            stepsAtFirstBatch = raw->RetentionSteps() + 1;
    };
    {
        auto writer = OpenWriter(options);
        ASSERT_TRUE(writer);
        raw = writer.get();
        // Three steps show that retention is under way before the alert comes in.
        ASSERT_TRUE(WaitFor([&] { return writer->RetentionSteps() >= 3; }));
        // A batch goes between two steps, long before retention is through.
        writer->Push(Alert("NEW"));
        ASSERT_TRUE(WaitFor([&] { return writer->Written() == 1; }));
        // Had the batch waited for retention to finish, the count would be near 300, one step for
        // each old chunk.
        EXPECT_LT(stepsAtFirstBatch.load(), 250u);
        raw = nullptr;
    }
    // The writer stopped with retention unfinished: old chunks are left for next time.
    Reader reader(Path());
    const std::vector<TJournalRecord> records = reader.All();
    // More than the new alert is left, so the writer's end did not wait for the remaining old
    // chunks.
    EXPECT_GT(records.size(), 1u);
    EXPECT_EQ(records.back().Symbol, QStringLiteral("NEW"));
}

TEST_F(JournalWriterTest, ClearRemovesEveryRecord)
{
    auto writer = OpenWriter(Options());
    ASSERT_TRUE(writer);
    writer->Push(Alert("A"));
    writer->Push(Alert("B"));
    // The alerts were not flushed and the clock stands still, so Clear must also deal with what is
    // still queued.
    ASSERT_TRUE(writer->Clear());
    Reader reader(Path());
    EXPECT_TRUE(reader.All().empty());
}

TEST_F(JournalWriterTest, AFileThatCannotBeUsedIsRefusedWithTheReason)
{
    struct TCase {
        const char* Name;
        std::function<bool(const QString& path)> Prepare;
        const char* Reason;
    };
    // Takes the lock under the name the writer uses, the journal's path with .lock added. It lives
    // outside the cases because the first takes it and the second gives it back, so their order
    // matters.
    QLockFile otherCopy(Path() + QStringLiteral(".lock"));
    const TCase cases[] = {
        { "locked by another copy",
            [&](const QString&) {
                // The folder must exist before the lock file can be created in it; a timeout of 0
                // means one attempt without waiting.
                return QDir().mkpath(m_dir.filePath(QStringLiteral("data"))) && otherCopy.tryLock(0);
            },
            "in use by another copy" },
        { "damaged",
            [&](const QString& path) {
                // Without this the second case would be refused for the lock and not for the
                // file's content.
                otherCopy.unlock();
                QFile file(path);
                return file.open(QIODevice::WriteOnly) && file.write(QByteArray(8192, '\x5a')) == 8192;
            },
            "not a database" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Prepare(Path()));
        QString error;
        EXPECT_FALSE(TJournalWriter::Open(Options(), &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.Reason))) << error.toStdString();
    }
}

TEST_F(JournalWriterTest, AReadOnlyFolderIsRefused)
{
    const QString folder = m_dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Gives the owner write access back however the test ends, a skip included, so that the
    // temporary folder can be removed.
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    QFile probe(folder + QStringLiteral("/probe"));
    // Tries a real write because permission bits do not bind every user: root would get through,
    // and the refusal could not be seen.
    if (probe.open(QIODevice::WriteOnly)) {
#ifdef Q_OS_WIN
        GTEST_SKIP() << "a folder's read-only mark does not keep files out of it on Windows; only an access "
                        "list would, which this test does not set";
#else
        GTEST_SKIP() << "this user writes into read-only folders (root)";
#endif
    }
    QString error;
    EXPECT_FALSE(TJournalWriter::Open(Options(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(JournalWriterTest, AJournalThatCannotBeOpenedSaysSoOnceAndRecordsNothing)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("data"))));
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x5a'));
    }
    // Must exist before Open, which is where the one line is expected.
    DebugLogRecorder recorder;
    TJournalSettings settings;
    settings.Path = Path();
    // Open gives back an object even when the file cannot be used. Callers may go on using it:
    // Record does nothing and Clear reports false.
    const std::unique_ptr<TJournal> journal = TJournal::Open(settings);
    EXPECT_FALSE(journal->Available());
    EXPECT_TRUE(journal->Problem().contains(QStringLiteral("not a database")))
        << journal->Problem().toStdString();
    journal->Record("QS", QStringLiteral("Quick"), "QS\r\nsymbol=A");
    std::optional<bool> cleared;
    journal->Clear({}, [&](bool ok) { cleared = ok; });
    // No event loop runs here, so the callback must have been called before Clear returned.
    EXPECT_EQ(cleared, std::optional<bool>(false));
    // Still one line after a failed Open, a Record and a Clear.
    ASSERT_EQ(recorder.Lines().size(), 1u);
    EXPECT_NE(recorder.Lines()[0].find("cannot be opened"), std::string::npos) << recorder.Lines()[0];
}

TEST_F(JournalWriterTest, KillingTheWriterMidBatchLeavesAWholeDatabaseWithEarlierBatches)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("data"))));
    QProcess child;
    child.start(BuildTreePath(RAVELLE_JOURNAL_CRASH_HELPER), { Path() });
    ASSERT_TRUE(child.waitForStarted(30000));
    std::uint64_t confirmed = 0;
    QByteArray output;
    // Up to 600 waits of 100 ms, a minute in all, for the child to confirm 20000 records.
    for (int i = 0; i < 600 && confirmed < 20000; ++i) {
        child.waitForReadyRead(100);
        // Output is collected because a read can end in the middle of a line. If "written 200"
        // comes first and "00" with the line feed later, the number is taken only once the line
        // feed is there; until then the earlier count stands.
        output += child.readAllStandardOutput();
        const qsizetype last = output.lastIndexOf("written ");
        const qsizetype end = output.indexOf('\n', last);
        if (last >= 0 && end > last)
            confirmed = output.mid(last + 8, end - last - 8).toULongLong();
        // A child that ends by itself fails the test at once instead of using up the minute.
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    }
    ASSERT_GE(confirmed, 20000u);
    // The child is writing its next batch when it dies.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000));

    Reader reader(Path());
    EXPECT_EQ(reader.Scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // At most the batch in flight is lost.
    EXPECT_GE(reader.Scalar(QStringLiteral("SELECT sum(records) FROM chunks")).toULongLong(), confirmed);
}

TEST_F(JournalWriterTest, EachRunOfLostAlertsLeavesOneMarkWhereItHappened)
{
    TJournalWriterOptions options = Options();
    options.BatchMaxAlerts = 2;
    options.QueueBound = 4;
    // Each batch waits at the disk for a permit from the test.
    std::mutex mutex;
    std::condition_variable changed;
    int permits = 0;
    int waiting = 0;
    // The writer's thread announces itself in waiting and sleeps until there is a permit, then
    // uses it up. Both counters are touched only under the mutex.
    options.BeforeBatch = [&] {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [&] { return permits > 0; });
        --permits;
        --waiting;
    };
    const auto permit = [&](int count) {
        const std::lock_guard lock(mutex);
        permits += count;
        changed.notify_all();
    };
    const auto writerWaits = [&] {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return waiting == 1; });
    };
    auto writer = OpenWriter(options);
    ASSERT_TRUE(writer);
    writer->Push(Alert("A1", Now));
    writer->Push(Alert("A2", Now));
    ASSERT_TRUE(writerWaits());
    for (const char* symbol : { "B1", "B2", "B3", "B4" })
        EXPECT_TRUE(writer->Push(Alert(symbol, Now + 10)));
    // B1 to B4 fill the four places while A1 and A2 are held at the disk, so X1 and X2 are lost as
    // one run.
    EXPECT_FALSE(writer->Push(Alert("X1", Now + 20)));
    EXPECT_FALSE(writer->Push(Alert("X2", Now + 30)));
    // A1 A2 written; B1 B2 taken and held: B3 B4 and the run of two wait in the queue.
    permit(1);
    // The count must be seen first: right after the permit, waiting can still be 1 from the batch
    // before, and writerWaits would return too early.
    ASSERT_TRUE(WaitFor([&] { return writer->Written() == 2; }));
    ASSERT_TRUE(writerWaits());
    // The next alert kept ends the run: its mark goes before it.
    EXPECT_TRUE(writer->Push(Alert("C1", Now + 40)));
    // B3, B4, the mark and C1 take up the four places again, so Y1 starts a second run.
    EXPECT_FALSE(writer->Push(Alert("Y1", Now + 50)));
    // More permits than there are batches left, so the hook holds nothing back from here on.
    permit(100);
    ASSERT_TRUE(writer->Flush());

    Reader reader(Path());
    std::vector<std::string> order;
    for (const TJournalRecord& record : reader.All()) {
        if (record.Kind == TJournalRecordKind::NotRecorded)
            order.push_back(QString::fromUtf8(record.Text).section(u' ', 0, 0).toStdString() + " lost from "
                + std::to_string(record.LostFromMs - Now));
        else
            order.push_back(record.Symbol.toStdString());
    }
    // The first mark stands between B4 and C1, where the gap was. The second has no later alert to
    // go before, and Flush still brings it out. The numbers are the count of lost alerts and the
    // first one's distance from Now.
    EXPECT_EQ(order,
        (std::vector<std::string> {
            "A1", "A2", "B1", "B2", "B3", "B4", "2 lost from 20", "C1", "1 lost from 50" }));
}

TEST_F(JournalWriterTest, AFileOfTheFirstFormatIsReadInPlaceAfterNewChunksAndRetiredByRetention)
{
    // Made with the first format's own statements: 30 rows, a mark among them.
    std::vector<TJournalRecord> old;
    for (int i = 0; i < 30; ++i)
        old.push_back(GeneratedJournalRecord(i, Now - (i < 10 ? 40 : 2) * DayMs, 1000));
    // The mark's time lies 10 ms after row 19 and so before row 21, which keeps the rows in order
    // of time.
    old[20] = MakeNotRecordedMark(5, old[19].ReceivedMs, 0, old[19].ReceivedMs + 10, 0);
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("data"))));
    ASSERT_TRUE(MakeFirstFormatJournal(Path(), old));

    auto writer = OpenWriter(Options());
    ASSERT_TRUE(writer);
    writer->Push(Alert("NEW"));
    ASSERT_TRUE(writer->Flush());
    {
        Reader reader(Path());
        EXPECT_EQ(reader.Scalar(QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));
        // Oldest first: the old rows in their order, then the new chunk. Retention
        // has already run at the writer's start: the rows older than 30 days are gone.
        const std::vector<TJournalRecord> records = reader.All();
        ASSERT_EQ(records.size(), 21u);
        for (std::size_t i = 0; i < 20; ++i) {
            const TJournalRecord& expected = old[10 + i];
            ASSERT_EQ(records[i].Text, expected.Text) << i;
            ASSERT_EQ(records[i].WindowId, expected.WindowId) << i;
            ASSERT_EQ(records[i].ReceivedMs, expected.ReceivedMs) << i;
            ASSERT_EQ(records[i].Kind, expected.Kind) << i;
        }
        EXPECT_EQ(records.back().Symbol, QStringLiteral("NEW"));
        // Filters reach the old rows too; the old mark shows under a window filter.
        TJournalFilter window;
        window.WindowId = QStringLiteral("W1");
        const std::vector<TJournalRecord> selected = JournalDatabase::Select(reader.Db(), window, 0, 100);
        std::size_t marks = 0;
        for (const TJournalRecord& record : selected) {
            marks += record.Kind == TJournalRecordKind::NotRecorded;
            EXPECT_TRUE(
                record.WindowId == QStringLiteral("W1") || record.Kind == TJournalRecordKind::NotRecorded);
        }
        EXPECT_EQ(marks, 1u);
        // Five rows of window W1 and the mark; the new alert belongs to QS and stays out.
        EXPECT_EQ(selected.size(), 6u);
    }
    // Once retention has taken every old row, their table goes.
    TJournalWriterOptions later = Options();
    // The remaining old rows are two days old, so a limit of one day takes them all and leaves the
    // new alert.
    later.MaxAgeDays = 1;
    // The old writer has to go first. Assigning directly would open the second while the first
    // still holds the lock.
    writer.reset();
    writer = OpenWriter(later);
    ASSERT_TRUE(writer->ApplyRetentionNow());
    Reader reader(Path());
    EXPECT_EQ(reader.Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'alerts'")),
        QStringLiteral("0"));
    EXPECT_EQ(Symbols(reader.All()), (std::vector<std::string> { "NEW" }));
}

TEST_F(JournalWriterTest, AFileOfANewerVersionIsLeftAsItIs)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("data"))));
    {
        // The handle lives in this block so that it is gone before removeDatabase is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(Path());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE future (x)")));
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version=7")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes are kept to show later that neither the journal nor a reader has changed the file.
    const QByteArray before = file.readAll();
    file.close();

    TJournalSettings settings;
    settings.Path = Path();
    const std::unique_ptr<TJournal> journal = TJournal::Open(settings);
    EXPECT_FALSE(journal->Available());
    EXPECT_TRUE(journal->Problem().contains(QStringLiteral("newer version")))
        << journal->Problem().toStdString();
    journal->Record("QS", QStringLiteral("Quick"), "QS\r\nsymbol=A");
    QString error;
    EXPECT_FALSE(JournalDatabase::Open(QStringLiteral("newer-reader"), Path(), true, &error).isValid());
    EXPECT_TRUE(error.contains(QStringLiteral("newer version")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // No -wal file either, so the refusal came before any switch to write-ahead logging.
    EXPECT_FALSE(QFileInfo::exists(Path() + QStringLiteral("-wal")));
}

TEST_F(JournalWriterTest, AChunkOfTypicalAlertsTakesAFewDozenBytesEach)
{
    // What the disk holds per alert: the compressed chunk and its entries in the index.
    auto writer = OpenWriter(Options());
    ASSERT_TRUE(writer);
    const char* const symbols[]
        = { "NVDA", "AAPL", "AMD", "MSFT", "TSLA", "IBM", "META", "INTC", "GOOG", "AMZN" };
    for (int i = 0; i < 10000; ++i) {
        const std::string window = "QS" + std::to_string(i % 4);
        writer->Push({ Now + i * 3, window, QStringLiteral("Quick strike"),
            window + "\r\nsymbol=" + symbols[i % 10] + std::to_string(i % 97)
                + "&last=" + std::to_string(10 + i % 900) + ".25&prev_close=101.5&sma_divergence=-1.25&time="
                + std::to_string(34200 + i) + "&description=New%20high%20on%20volume" });
    }
    ASSERT_TRUE(writer->Flush());
    Reader reader(Path());
    // Adds the size of the compressed chunks to that of the symbol index, counted as each symbol's
    // length plus 8.
    const double bytes = reader.Scalar(QStringLiteral("SELECT sum(length(data)) FROM chunk_data")).toDouble()
        + reader.Scalar(QStringLiteral("SELECT sum(length(symbol) + 8) FROM chunk_symbols")).toDouble();
    // The fields of the first alert alone are 109 bytes of text, so staying under 40 depends on
    // compression across many alerts.
    EXPECT_LT(bytes / 10000, 40.0);
    EXPECT_EQ(reader.All().size(), 10000u);
}
