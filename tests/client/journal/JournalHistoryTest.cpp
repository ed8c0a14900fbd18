/*
 * Drives the journal's search window, its model, the CSV export and the main form against real
 * journal files in temporary folders, and compares the results with records regenerated in memory.
 * The fixture fills one journal before each test, and some tests fill another of their own. A
 * typical test opens a window, sets its filter widgets, calls Search and then runs Settle, because
 * the answers arrive through the event loop. Symbols that the window passes on are collected in
 * m_handedOver. The command-line export is called directly and judged by its status and message.
 */
#include "Journal.h"
#include "JournalCsv.h"
#include "JournalFill.h"
#include "JournalHistoryWindow.h"
#include "JournalModel.h"
#include "MainConnectionUnit.h"
#include "MainWindow.h"
#include "OfflineSession.h"
#include "PlacementStore.h"
#include "TemporaryConfigHome.h"
#include "TemporaryWorkingDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace {

// At one record a second the 1000 records run from 23:50:00 to 00:06:39: indexes 0 to 599 fall on
// 10 March and 600 to 999 on 11 March. Numbers in the tests such as 400 and 600 exported alerts
// follow from these two constants and FirstMs.
constexpr std::int64_t Count = 1000;
constexpr std::int64_t StepMs = 1000;

// 23:50 local time: the records run past midnight into the next day.
std::int64_t FirstMs()
{
    // Built in local time, so that local midnight falls between records 599 and 600 without a
    // fixed time zone.
    return QDateTime(QDate(2026, 3, 10), QTime(23, 50)).toMSecsSinceEpoch();
}

// Each test gets its own folder and a freshly filled journal, so a test may clear or change it
// without touching the next.
class JournalHistoryTest : public ::testing::Test {
protected:
    // Runs once for the suite, not once per test, so what one test leaves in the config home is
    // still there for the next.
    static void SetUpTestSuite() { TemporaryConfigHome::Use(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(FillJournal(Path(), Count, FirstMs(), StepMs));
    }

    QString Path() const { return m_dir.filePath(QStringLiteral("journal.sqlite")); }

    // Returns with the first, unfiltered results already in. An empty path stands for the
    // fixture's own journal. The callback captures the fixture, so a window must not outlive the
    // test.
    std::unique_ptr<TJournalHistoryWindow> OpenWindow(const QString& path = {})
    {
        auto window = std::make_unique<TJournalHistoryWindow>(path.isEmpty() ? Path() : path,
            [this](const std::string& symbol) { m_handedOver.push_back(symbol); });
        // The unique_ptr owns the window; with delete-on-close set, Qt would delete it as well
        // after a close.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        Settle(*window->Model());
        return window;
    }

    // Runs the event loop until the model's answers are in; bounded so that a fault fails instead of hanging.
    static void Settle(TJournalModel& model, bool everyPage = false)
    {
        // 3000 rounds of 10 ms allow about 30 seconds. With everyPage set, each round that finds
        // the model idle asks for one more page until canFetchMore says no; without it the first
        // page is enough.
        for (int i = 0; i < 3000; ++i) {
            QCoreApplication::processEvents();
            if (!model.Loading() && !(everyPage && model.canFetchMore({})))
                return;
            if (everyPage && !model.Loading())
                model.fetchMore({});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Not fatal: the caller goes on, and its own checks report too.
        ADD_FAILURE() << "the History model did not settle";
    }

    // How many generated records the predicate selects: the oracle of the searches.
    static std::int64_t Expected(const std::function<bool(const TJournalRecord&)>& selects)
    {
        // Regenerates the records from the arguments SetUp used, without reading the file, so a
        // fault in a filter cannot show up on both sides of a comparison. It fits the fixture's
        // journal, not those that tests fill themselves.
        std::int64_t count = 0;
        for (std::int64_t i = 0; i < Count; ++i)
            count += selects(GeneratedJournalRecord(i, FirstMs(), StepMs)) ? 1 : 0;
        return count;
    }

    static void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &press);
    }

    QTemporaryDir m_dir;
    std::vector<std::string> m_handedOver;
};

} // namespace

TEST_F(JournalHistoryTest, ResultsArriveNewestFirstAPageAtATime)
{
    // Opening the window is enough to start the unfiltered search. The match count covers all 1000
    // records while the rows stop at one page until more are fetched.
    const auto window = OpenWindow();
    TJournalModel* model = window->Model();
    EXPECT_EQ(model->MatchCount(), Count);
    EXPECT_EQ(window->CountLabel->text(), QStringLiteral("1000 matches"));
    EXPECT_EQ(model->rowCount(), TJournalModel::PageSize);
    EXPECT_TRUE(model->canFetchMore({}));
    Settle(*model, true);
    ASSERT_EQ(model->rowCount(), Count);
    const TJournalRecord newest = GeneratedJournalRecord(Count - 1, FirstMs(), StepMs);
    // Index 999 is the newest record and must be row 0. Its time is expected in the UTC offset
    // stored with the record.
    EXPECT_EQ(model->RowText(0),
        QDateTime::fromMSecsSinceEpoch(newest.ReceivedMs, QTimeZone(newest.UtcOffsetSeconds))
                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
            + QStringLiteral("\tWindow 3\tTSLA\t") + JournalMainValues(newest));
    // Times can be compared as text because they run from year to millisecond at fixed width.
    // Strictly greater also rules out a record shown twice where two pages meet.
    for (int row = 1; row < model->rowCount(); ++row)
        ASSERT_GT(
            model->data(model->index(row - 1, 0)).toString(), model->data(model->index(row, 0)).toString());
}

TEST_F(JournalHistoryTest, FiltersSelectWhatTheyName)
{
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(FirstMs());
    // Set puts a filter into the window's widgets and Selects states the same filter as a
    // predicate over one record; the two must agree on the number of matches.
    struct TCase {
        const char* Name;
        std::function<void(TJournalHistoryWindow&)> Set;
        std::function<bool(const TJournalRecord&)> Selects;
    };
    // The window combo is searched by its item data, the window id, not by the title shown. In the
    // wildcard case %_ would match any text of one character or more if LIKE interpreted it; taken
    // literally it must match nothing, so zero rows are expected.
    const TCase cases[] = {
        { "symbol prefix, case-blind", [](auto& w) { w.SymbolEdit->setText(QStringLiteral("nV")); },
            [](const auto& r) { return r.Symbol.startsWith(QStringLiteral("nv"), Qt::CaseInsensitive); } },
        { "window",
            [](auto& w) { w.WindowCombo->setCurrentIndex(w.WindowCombo->findData(QStringLiteral("W1"))); },
            [](const auto& r) { return r.WindowId == QStringLiteral("W1"); } },
        { "free text as the server encodes it",
            [](auto& w) { w.TextEdit->setText(QStringLiteral("New High")); },
            [](const auto& r) { return r.Text.contains("new%20high"); } },
        { "free text with LIKE's wildcards taken literally",
            [](auto& w) { w.TextEdit->setText(QStringLiteral("%_")); }, [](const auto&) { return false; } },
        { "symbol and window together",
            [](auto& w) {
                // Both conditions must hold at once: a symbol with this prefix in another window
                // does not count, nor does another symbol in W2.
                w.SymbolEdit->setText(QStringLiteral("a"));
                w.WindowCombo->setCurrentIndex(w.WindowCombo->findData(QStringLiteral("W2")));
            },
            [](const auto& r) { return r.WindowId == QStringLiteral("W2") && r.Symbol.startsWith(u'A'); } },
        { "last hour",
            [&](auto& w) {
                // The window's idea of now is set to 4100 seconds after the first record. One hour
                // earlier is second 500, so records 500 to 999 match, 500 in all.
                w.Now = [&] { return first.addSecs(3600 + 500); };
                w.RangeCombo->setCurrentIndex(TJournalHistoryWindow::LastHour);
            },
            [&](const auto& r) { return r.ReceivedMs >= FirstMs() + 500 * 1000; } },
        { "today",
            [&](auto& w) {
                // Now becomes 23:50 on 11 March. That day began 600 seconds after the first
                // record, so records 600 to 999 match, 400 in all.
                w.Now = [&] { return first.addDays(1); };
                w.RangeCombo->setCurrentIndex(TJournalHistoryWindow::Today);
            },
            [&](const auto& r) { return r.ReceivedMs >= FirstMs() + 600 * 1000; } },
        { "from … to …, both whole seconds included",
            [&](auto& w) {
                // Seconds 100 to 199 hold 100 records; leaving out either end would give 99.
                w.RangeCombo->setCurrentIndex(TJournalHistoryWindow::FromTo);
                w.FromEdit->setDateTime(first.addSecs(100));
                w.ToEdit->setDateTime(first.addSecs(199));
            },
            [&](const auto& r) {
                return r.ReceivedMs >= FirstMs() + 100 * 1000 && r.ReceivedMs <= FirstMs() + 199 * 1000;
            } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new window for each case keeps one case's filter out of the next.
        const auto window = OpenWindow();
        c.Set(*window);
        window->Search();
        // All pages are fetched, so that the rows delivered can be held against the count the
        // model announces.
        Settle(*window->Model(), true);
        const std::int64_t expected = Expected(c.Selects);
        EXPECT_EQ(window->Model()->MatchCount(), expected);
        EXPECT_EQ(window->Model()->rowCount(), expected);
    }
}

TEST_F(JournalHistoryTest, EnterAndDoubleClickHandTheSymbolOverAndCtrlCCopiesRows)
{
    const auto window = OpenWindow();
    window->SymbolEdit->setText(QStringLiteral("ms"));
    window->Search();
    Settle(*window->Model());
    TJournalModel* model = window->Model();
    ASSERT_GE(model->rowCount(), 2);

    window->ResultsView->setCurrentIndex(model->index(1, 0));
    // Return and the double click each hand the symbol over, so it arrives twice.
    SendKey(window->ResultsView, Qt::Key_Return);
    emit window->ResultsView->doubleClicked(model->index(1, 0));
    EXPECT_EQ(m_handedOver, (std::vector<std::string> { "MSFT", "MSFT" }));

    // Row 1 was made current above. The selection is emptied so that the copy covers exactly the
    // two rows chosen next.
    window->ResultsView->selectionModel()->clearSelection();
    window->ResultsView->selectRow(0);
    // Select without Clear adds row 1 to the row already selected, and Rows widens the single
    // index to its whole row.
    window->ResultsView->selectionModel()->select(
        model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    SendKey(window->ResultsView, Qt::Key_C, Qt::ControlModifier);
    // Each copied row ends in a line feed, the last one included.
    EXPECT_EQ(QApplication::clipboard()->text(), model->RowText(0) + u'\n' + model->RowText(1) + u'\n');
}

TEST_F(JournalHistoryTest, TheFirstOfAWholeListsSymbolsIsHandedOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.sqlite"));
    // The block's first line names the window and its second holds the fields. This one record
    // lists two symbols, and the hand-over must give the first alone.
    ASSERT_TRUE(FillJournal(path, 1, 0, 0, [](std::int64_t) {
        return MakeJournalRecord({ 1, "PL", QStringLiteral("Points"), "PL\r\nsymbol0=AMD&symbol1=IBM" });
    }));
    const auto window = OpenWindow(path);
    window->HandOverCurrent();
    EXPECT_EQ(m_handedOver, (std::vector<std::string> { "AMD" }));
}

TEST_F(JournalHistoryTest, ExportWritesTheFiltersRowsAsShown)
{
    const auto window = OpenWindow();
    window->SymbolEdit->setText(QStringLiteral("nv"));
    window->Search();
    Settle(*window->Model());
    const QString file = m_dir.filePath(QStringLiteral("out.csv"));
    // Empty until the callback has run. The loop therefore stops on a failed export as well, and
    // the check below tells failure (false) from no answer at all (empty).
    std::optional<bool> exported;
    window->ExportTo(file, [&](bool ok) { exported = ok; });
    for (int i = 0; i < 3000 && !exported; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(exported, std::optional<bool>(true));
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    // One line for the header and one for each match. Counting line ends gives the number of rows
    // as long as no field contains one.
    EXPECT_EQ(text.count("\r\n"), 1 + Expected([](const auto& r) {
        return r.Symbol.startsWith(QStringLiteral("nv"), Qt::CaseInsensitive);
    }));
    const QByteArray header = CsvRow(JournalCsvHeader());
    ASSERT_TRUE(text.startsWith(header));
    // Newest first, as the window shows them: index 993 is the newest "nvax".
    TJournalRecord newest = GeneratedJournalRecord(993, FirstMs(), StepMs);
    EXPECT_EQ(newest.Symbol, QStringLiteral("nvax"));
    EXPECT_TRUE(text.mid(header.size()).startsWith(CsvRow(JournalCsvFields(newest))));
}

TEST_F(JournalHistoryTest, CommandLineExportsAndReportsItsStatus)
{
    const QString file = m_dir.filePath(QStringLiteral("cli.csv"));
    // Qt::ISODate writes a local time without an offset, so the command has to read the value as
    // local time. It is the time of record 900, which leaves 100 records, 13 of them IBM.
    const QString from = QDateTime::fromMSecsSinceEpoch(FirstMs() + 900 * 1000).toString(Qt::ISODate);
    struct TCase {
        const char* Name;
        QStringList Arguments;
        QString Journal;
        int Status;
        const char* Message;
    };
    // Status 0 means a written file, 2 a fault in the arguments and 1 a journal or target file
    // that cannot be used. A date alone covers the whole day: --from 2026-03-11 takes records 600
    // to 999, and --to 2026-03-10 takes 0 to 599. The successful cases write the same cli.csv in
    // turn, so an export must also work over an existing file.
    const TCase cases[] = {
        { "written",
            { QStringLiteral("--export-journal"), file, QStringLiteral("--symbol"), QStringLiteral("ibm"),
                QStringLiteral("--from"), from },
            Path(), 0, "Exported 13 alerts" },
        { "the next day, a date alone",
            { QStringLiteral("--export-journal"), file, QStringLiteral("--from"),
                QStringLiteral("2026-03-11") },
            Path(), 0, "Exported 400 alerts" },
        { "up to a day's end",
            { QStringLiteral("--export-journal"), file, QStringLiteral("--to"),
                QStringLiteral("2026-03-10") },
            Path(), 0, "Exported 600 alerts" },
        { "Qt's own arguments around it",
            { QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--export-journal"),
                file, QStringLiteral("-reverse"), QStringLiteral("--to"), QStringLiteral("2026-03-10") },
            Path(), 0, "Exported 600 alerts" },
        { "no value", { QStringLiteral("--export-journal") }, Path(), 2, "needs a value" },
        { "unknown argument",
            { QStringLiteral("--export-journal"), file, QStringLiteral("--colour"), QStringLiteral("red") },
            Path(), 2, "unknown argument" },
        { "bad time",
            { QStringLiteral("--export-journal"), file, QStringLiteral("--from"),
                QStringLiteral("yesterday") },
            Path(), 2, "not an ISO 8601" },
        { "no journal", { QStringLiteral("--export-journal"), file },
            m_dir.filePath(QStringLiteral("none.sqlite")), 1, "Cannot read the journal" },
        { "unwritable file",
            { QStringLiteral("--export-journal"), m_dir.filePath(QStringLiteral("no/such/folder.csv")) },
            Path(), 1, "Cannot write" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString message;
        QTextStream stream(&message);
        // The list begins with a program name, as argv does.
        EXPECT_EQ(ExportJournalCommand(
                      QStringList { QStringLiteral("RavelleAlerts") } + c.Arguments, c.Journal, stream),
            c.Status);
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.Message))) << message.toStdString();
    }
}

TEST_F(JournalHistoryTest, MainWindowRecordsDeliveredAlertsUntilTheSwitchIsOff)
{
    TemporaryWorkingDir working;
    // The subscriptions A and B match the first line of the blocks delivered below; the title is
    // what the journal shows for the window.
    ASSERT_TRUE(working.WriteIni("[General]\nwindow count=2\n"
                                 "[Alert Window 0]\nsubscription=A\ntitle=Alpha\n"
                                 "[Alert Window 1]\nsubscription=B\ntitle=Beta\n"));
    // The config home is shared by the suite, so a file left here by an earlier test would be read
    // by the form.
    QFile::remove(TPlacementStore().Location());
    const QString path = m_dir.filePath(QStringLiteral("main.sqlite"));
    TJournalSettings settings;
    settings.Path = path;
    {
        TMainConnection connection { OfflineSessionEnvironment() };
        std::unique_ptr<TJournal> journal = TJournal::Open(settings);
        ASSERT_TRUE(journal->Available());
        TMainFormServices services;
        services.Journal = journal.get();
        TMainForm form(connection, QStringLiteral("Mevra.ini"), services);
        ASSERT_TRUE(form.JournalCheckBox->isChecked());
        connection.DeliverAlertData(true, "A\r\nsymbol=NVDA&last=5", {});
        // C is the subscription of neither window, so this alert must leave no record.
        connection.DeliverAlertData(true, "C\r\nsymbol=NOWHERE", {});
        form.JournalCheckBox->click();
        connection.DeliverAlertData(true, "B\r\nsymbol=OFF", {});
        form.close();
        // A second writer on the same file is refused, so this journal has to let go of it before
        // the path is opened again below.
        journal.reset();
    }
    // After a restart: the switch stays off, and History finds what was recorded.
    TMainConnection connection { OfflineSessionEnvironment() };
    std::unique_ptr<TJournal> journal = TJournal::Open(settings);
    TMainFormServices services;
    services.Journal = journal.get();
    TMainForm form(connection, QStringLiteral("Mevra.ini"), services);
    EXPECT_FALSE(form.JournalCheckBox->isChecked());
    // Both journals were opened with the same settings, so the switch's state must come from what
    // the first form stored.
    EXPECT_FALSE(journal->Enabled());
    connection.DeliverAlertData(true, "A\r\nsymbol=STILLOFF", {});

    form.HistoryButton->click();
    TJournalHistoryWindow* history = nullptr;
    // The button hands no pointer back, so the window is looked up among the application's
    // top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = dynamic_cast<TJournalHistoryWindow*>(widget))
            history = found;
    }
    ASSERT_TRUE(history);
    TJournalModel* model = history->Model();
    Settle(*model);
    // One row from four deliveries: C had no window, and two alerts came while the switch was off.
    ASSERT_EQ(model->rowCount(), 1);
    // The time of receipt in the first column differs from run to run, so the comparison starts
    // after the first tab.
    EXPECT_EQ(model->RowText(0).section(u'\t', 1), QStringLiteral("Alpha\tNVDA\tlast=5"));
    history->close();
    // Deleting at once frees the window before the form and the journal go; Qt drops a deferred
    // delete still pending for a destroyed object.
    delete history;
    form.close();
}

TEST_F(JournalHistoryTest, ANotRecordedMarkShowsUnderEveryFilterWhoseTimeItTouches)
{
    // Record 500 is a mark for alerts lost over the 100 seconds before it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("marks.sqlite"));
    // The lost run covers seconds 400 to 500, while the mark's own time is the end of it.
    const std::int64_t lostFrom = FirstMs() + 400 * StepMs;
    const std::int64_t markAt = FirstMs() + 500 * StepMs;
    ASSERT_TRUE(FillJournal(path, Count, FirstMs(), StepMs, [&](std::int64_t index) {
        return index == 500 ? MakeNotRecordedMark(7, lostFrom, 0, markAt, 0)
                            : GeneratedJournalRecord(index, FirstMs(), StepMs);
    }));
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(FirstMs());
    struct TCase {
        const char* Name;
        std::function<void(TJournalHistoryWindow&)> Set;
        bool Shown;
    };
    // A mark cannot say which window, symbol or text the lost alerts had, so those filters let it
    // through. Time can be judged: 420 to 430 overlaps the lost run although the mark's own time,
    // second 500, lies outside that range. The range from 501 starts too late and the one up to
    // 398 ends too early.
    const TCase cases[] = {
        { "window",
            [](auto& w) { w.WindowCombo->setCurrentIndex(w.WindowCombo->findData(QStringLiteral("W3"))); },
            true },
        { "symbol", [](auto& w) { w.SymbolEdit->setText(QStringLiteral("IBM")); }, true },
        { "text", [](auto& w) { w.TextEdit->setText(QStringLiteral("new high")); }, true },
        { "a time range inside the lost run, with a symbol",
            [&](auto& w) {
                w.SymbolEdit->setText(QStringLiteral("tsla"));
                w.RangeCombo->setCurrentIndex(TJournalHistoryWindow::FromTo);
                w.FromEdit->setDateTime(first.addSecs(420));
                w.ToEdit->setDateTime(first.addSecs(430));
            },
            true },
        { "a time range after it",
            [&](auto& w) {
                w.RangeCombo->setCurrentIndex(TJournalHistoryWindow::FromTo);
                w.FromEdit->setDateTime(first.addSecs(501));
                w.ToEdit->setDateTime(first.addSecs(900));
            },
            false },
        { "a time range before it",
            [&](auto& w) {
                w.RangeCombo->setCurrentIndex(TJournalHistoryWindow::FromTo);
                w.FromEdit->setDateTime(first.addSecs(100));
                w.ToEdit->setDateTime(first.addSecs(398));
            },
            false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto window = OpenWindow(path);
        c.Set(*window);
        window->Search();
        Settle(*window->Model(), true);
        int marks = 0;
        // Marks are counted, not just looked for, so one that appears twice fails as well.
        for (int row = 0; row < window->Model()->rowCount(); ++row)
            marks += window->Model()->RowText(row).contains(QStringLiteral("7 alerts not recorded")) ? 1 : 0;
        EXPECT_EQ(marks, c.Shown ? 1 : 0);
    }
    // The command line's --symbol export keeps the mark as well.
    const QString file = m_dir.filePath(QStringLiteral("marks.csv"));
    QString message;
    QTextStream stream(&message);
    ASSERT_EQ(ExportJournalCommand({ QStringLiteral("RavelleAlerts"), QStringLiteral("--export-journal"),
                                       file, QStringLiteral("--symbol"), QStringLiteral("AMD") },
                  path, stream),
        0);
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().contains("7 alerts not recorded"));
}

TEST_F(JournalHistoryTest, CopyGuardsCellsAsTheExportDoesAndADashIsNotHandedOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile.sqlite"));
    // Record 0 has a symbol that decodes to =HYPERLINK(1) and a note with an encoded tab and line
    // feed; record 1 has a dash as its symbol. Their times are 1000 and 1001, which puts the dash
    // row on top.
    ASSERT_TRUE(FillJournal(path, 2, 0, 0, [](std::int64_t index) {
        return MakeJournalRecord({ 1000 + index, "QS", QStringLiteral("Quick"),
            index == 0 ? "QS\r\nsymbol=%3DHYPERLINK(1)&note=a%09b%0Ac" : "QS\r\nsymbol=-&last=1" });
    }));
    const auto window = OpenWindow(path);
    TJournalModel* model = window->Model();
    ASSERT_EQ(model->rowCount(), 2);
    // Newest first: the dash row, then the hostile one.
    window->ResultsView->setCurrentIndex(model->index(0, 0));
    window->HandOverCurrent();
    EXPECT_TRUE(m_handedOver.empty());

    window->ResultsView->selectRow(1);
    window->CopySelection();
    // The character cut off is the row's final line feed. A tab left in the note would give a
    // fifth cell, so the size check below also covers its replacement.
    const QStringList cells = QApplication::clipboard()->text().chopped(1).split(u'\t');
    ASSERT_EQ(cells.size(), 4);
    // A leading apostrophe makes a spreadsheet take the cell as text, not as a formula.
    EXPECT_EQ(cells[2], QStringLiteral("'=HYPERLINK(1)"));
    EXPECT_EQ(cells[3], QStringLiteral("note=a b c"));
}

TEST_F(JournalHistoryTest, ANewerSearchSupersedesAndAFreeTextSearchShowsProgressAndStops)
{
    // 200 chunks of ten records: a search with no match goes through every chunk.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chunks.sqlite"));
    ASSERT_TRUE(FillJournal(path, 2000, FirstMs(), StepMs, {}, 10));
    const auto window = OpenWindow(path);
    TJournalModel* model = window->Model();
    std::vector<std::int64_t> progress;
    // The total counts chunks, 2000 / 10 = 200, not records.
    model->OnProgress = [&](std::int64_t done, std::int64_t total) {
        EXPECT_EQ(total, 200);
        progress.push_back(done);
    };

    // Two searches at once: only the second one's answers are taken.
    window->SymbolEdit->setText(QStringLiteral("nv"));
    window->Search();
    window->SymbolEdit->setText(QStringLiteral("ibm"));
    window->Search();
    Settle(*model);
    // One record in eight is IBM, 250 of the 2000, and these fit into the first page.
    ASSERT_EQ(model->rowCount(), 2000 / 8);
    for (int row = 0; row < model->rowCount(); ++row)
        ASSERT_EQ(
            model->data(model->index(row, TJournalModel::SymbolColumn)).toString(), QStringLiteral("IBM"));

    // Reports of the earlier searches must go, or the check for rising values would run across
    // several searches.
    progress.clear();
    window->SymbolEdit->clear();
    window->TextEdit->setText(QStringLiteral("nowhere"));
    window->Search();
    EXPECT_TRUE(window->StopButton->isEnabled());
    Settle(*model);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(window->CountLabel->text(), QStringLiteral("0 matches"));

    // Stopped: what comes of the search afterwards is dropped.
    window->Search();
    // The event loop has not run since Search, so no answer has been taken yet. The checks below
    // come without a Settle: the stop must show at once.
    window->StopButton->click();
    EXPECT_TRUE(model->Stopped());
    EXPECT_FALSE(model->Loading());
    // A view asks canFetchMore while it is scrolled; false keeps it from continuing the stopped
    // search.
    EXPECT_FALSE(model->canFetchMore({}));
    EXPECT_TRUE(window->CountLabel->text().endsWith(QStringLiteral("(stopped)")))
        << window->CountLabel->text().toStdString();
    EXPECT_FALSE(window->StopButton->isEnabled());
}

TEST_F(JournalHistoryTest, ClearHistoryRunsOffTheGuiThreadWithProgress)
{
    TemporaryWorkingDir working;
    ASSERT_TRUE(working.WriteIni("[General]\nwindow count=0\n"));
    TJournalSettings settings;
    settings.Path = Path();
    TMainConnection connection { OfflineSessionEnvironment() };
    std::unique_ptr<TJournal> journal = TJournal::Open(settings);
    ASSERT_TRUE(journal->Available());
    TMainFormServices services;
    services.Journal = journal.get();
    TMainForm form(connection, QStringLiteral("Mevra.ini"), services);
    form.StartClearHistory();
    // The call returned before the journal was cleared: the dialog shows it going on.
    ASSERT_TRUE(form.ClearHistoryProgress);
    EXPECT_FALSE(form.ClearHistoryButton->isEnabled());
    // The progress dialog's pointer turns null when the clearing is over. That end needs the event
    // loop, so the test runs it while it waits.
    for (int i = 0; i < 3000 && form.ClearHistoryProgress; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(form.ClearHistoryProgress);
    EXPECT_TRUE(form.ClearHistoryButton->isEnabled());
    // A new window reads the file again; the fixture's 1000 records must be gone although the
    // journal is still open.
    const auto window = OpenWindow();
    EXPECT_EQ(window->Model()->rowCount(), 0);
    form.close();
}
