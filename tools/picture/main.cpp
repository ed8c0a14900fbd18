// ravelle-marks-picture FILE.png: draws two quick-strike lists side by side,
// offscreen, with the program's own widgets: one while the connection is
// down (strip and shaded rows), one after the reconnect with the gap line and
// the pointer resting on it (pause label). Run with QT_QPA_PLATFORM=offscreen.
#include "ConnectionMarks.h"
#include "QuickStrikeGrid.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <vector>

namespace {

// With the 12-pixel gap between the panels, the finished picture is 420 * 2 + 12 = 852 pixels wide
// and 330 high.
constexpr int PanelWidth = 420;
constexpr int PanelHeight = 330;

// One caption, strip and grid stacked in a window of its own. The window owns the strip and the
// grid as Qt children, so both pointers are plain references that nobody deletes here.
struct TPanel {
    QWidget Window;
    TConnectionStrip* Strip = nullptr;
    TQuickStrikeGrid* Grid = nullptr;
    TQuickStrikeEntries Entries;

    explicit TPanel(const QString& caption)
    {
        Window.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
        auto* layout = new QVBoxLayout(&Window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* title = new QLabel(caption, &Window);
        title->setMargin(4);
        layout->addWidget(title);
        Strip = new TConnectionStrip(&Window);
        layout->addWidget(Strip);
        Grid = new TQuickStrikeGrid(&Window);
        Grid->SetBaseColor(MakeColor(0, 255, 0));
        layout->addWidget(Grid);
        Window.resize(PanelWidth, PanelHeight);
        Window.show();
    }

    // Puts the alert at the front of the panel's own list and hands that list to the grid again.
    // The last sample passed therefore comes first: ORCL at 10:55:02 ahead of IBM at 10:54:31.
    void Alert(const char* symbol, double last, double previous, const char* time)
    {
        TQuickStrikeEntry entry;
        entry.symbol = symbol;
        entry.last = last;
        entry.prev_close = previous;
        entry.time = time;
        Entries.PushFront(entry, TQuickStrikeGrid::EntriesCap);
        Grid->SetEntries(Entries);
    }
};

struct TSampleAlert {
    const char* Symbol;
    double Last;
    double Previous;
    const char* Time;
};

const std::vector<TSampleAlert> BeforeTheDrop
    = { { "IBM", 142.10, 140.95, "10:54:31" }, { "AAPL", 189.40, 187.20, "10:54:40" },
          { "MSFT", 411.75, 409.10, "10:54:47" }, { "NVDA", 121.05, 118.60, "10:54:52" },
          { "AMD", 162.30, 160.05, "10:54:58" }, { "ORCL", 124.15, 122.80, "10:55:02" } };
const std::vector<TSampleAlert> AfterTheReconnect
    = { { "INTC", 30.85, 30.12, "10:56:12" }, { "CSCO", 48.60, 47.95, "10:56:15" } };
const std::vector<TSampleAlert> WhileResting = { { "QCOM", 170.20, 167.90, "10:56:18" },
    { "TXN", 192.45, 190.10, "10:56:19" }, { "ADBE", 520.30, 515.00, "10:56:21" } };

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the first panel, since widgets need an application. It also takes Qt's own
    // options out of argc and argv, so the count below sees only what remains.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ravelle-marks-picture FILE.png\n");
        return 2;
    }

    TPanel down(QStringLiteral("While the connection is down"));
    for (const TSampleAlert& alert : BeforeTheDrop)
        down.Alert(alert.Symbol, alert.Last, alert.Previous, alert.Time);
    TSessionHealth lost;
    lost.Condition = TSessionCondition::Disconnected;
    // Times are days with a fraction: 10:55:03 is 39303 seconds, about 0.4549 of a day. That is
    // one second after the last alert in BeforeTheDrop.
    lost.Since = 45000.0 + (10 * 3600 + 55 * 60 + 3) / 86400.0;
    down.Strip->SetText(StaleText(lost), false);
    down.Grid->SetStale(true);

    TPanel back(QStringLiteral("After the reconnect, pointer on the list"));
    for (const TSampleAlert& alert : BeforeTheDrop)
        back.Alert(alert.Symbol, alert.Last, alert.Previous, alert.Time);
    TSessionHealth working;
    working.Condition = TSessionCondition::Working;
    // 67 seconds after the loss is 10:56:10, two seconds before the first alert in
    // AfterTheReconnect.
    working.Since = lost.Since + 67 / 86400.0;
    working.LostAt = lost.Since;
    // The gap is marked after the old alerts and before the new ones, because its place in the
    // list depends on that order.
    back.Grid->MarkGap(GapText(working));
    for (const TSampleAlert& alert : AfterTheReconnect)
        back.Alert(alert.Symbol, alert.Last, alert.Previous, alert.Time);
    // Holding is enabled before the pointer enters, and the pointer enters before the last alerts,
    // so that these arrive while it rests on the list.
    back.Grid->HoldStill().SetEnabled(true);
    QWidget* viewport = back.Grid->viewport();
    QEnterEvent enter(QPointF(20, 40), QPointF(20, 40), viewport->mapToGlobal(QPointF(20, 40)));
    // sendEvent returns only after the viewport has handled the event, so the next alert already
    // finds the pointer inside.
    QApplication::sendEvent(viewport, &enter);
    for (const TSampleAlert& alert : WhileResting)
        back.Alert(alert.Symbol, alert.Last, alert.Previous, alert.Time);
    // Lets queued events run before the windows are grabbed.
    QApplication::processEvents();

    QImage picture(PanelWidth * 2 + 12, PanelHeight, QImage::Format_RGB32);
    picture.fill(QColor(200, 200, 200));
    QPainter painter(&picture);
    painter.drawImage(0, 0, down.Window.grab().toImage());
    painter.drawImage(PanelWidth + 12, 0, back.Window.grab().toImage());
    painter.end();
    // No format is passed, so Qt chooses it from the file name's suffix. A failed save exits with
    // 1, wrong usage with 2.
    if (!picture.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "ravelle-marks-picture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
