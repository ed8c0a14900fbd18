/*
 * Gathers debug log lines in a window that one static pointer holds. The log sink creates the
 * window for the first line and passes lines to AddLine, which buffers them and starts a timer;
 * the tick moves the whole buffer to the text box in one append. Closing only hides the window, so
 * the pointer stays valid.
 */
#include "MiscDebugWindow.h"

#include "DebugLog.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Returns a reference so that the log sink can store the new window through it.
TMiscDebugWindow*& ProcessWindowPointer()
{
    static TMiscDebugWindow* window = nullptr;
    return window;
}
} // namespace

TMiscDebugWindow::TMiscDebugWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , Memo1(new QPlainTextEdit(this))
    , Timer1(new QTimer(this))
{
    setObjectName(QStringLiteral("MiscDebugWindow"));
    setAccessibleName(QStringLiteral("Corvane Debug Window"));
    setWindowTitle(QStringLiteral("Corvane Debug Window"));
    move(192, 114);
    resize(1142, 656);

    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Debug messages"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, &TMiscDebugWindow::Timer1Timer);
}

void TMiscDebugWindow::AddLine(const std::string& line)
{
    // Only the first line of a burst starts the timer; restarting it for later ones would postpone
    // the tick under steady logging.
    if (!FlushPending) {
        FlushPending = true;
        Timer1->start();
    }
    // "a" then "b" gives "a\r\nb", with no trailing break because appendPlainText starts a new
    // paragraph itself.
    if (!Buffered.empty())
        Buffered += "\r\n";
    Buffered += line;
    show();
}

void TMiscDebugWindow::Timer1Timer()
{
    FlushPending = false;
    // The timer repeats, and a tick with nothing buffered would append a blank line.
    Timer1->stop();
    const QString text = QString::fromLocal8Bit(Buffered.data(), static_cast<qsizetype>(Buffered.size()));
    Buffered.clear();
    Memo1->appendPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TMiscDebugWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    FormClose();
}

void TMiscDebugWindow::FormClose()
{
    setWindowState(windowState() | Qt::WindowMinimized);
    hide();
}

void InstallDebugWindowLog()
{
    SetDebugLogSink([](const std::string& line) {
        TMiscDebugWindow*& window = ProcessWindowPointer();
        if (window == nullptr)
            window = new TMiscDebugWindow;
        window->AddLine(line);
    });
}

TMiscDebugWindow* ProcessDebugWindow()
{
    return ProcessWindowPointer();
}
