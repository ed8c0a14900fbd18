#pragma once

#include <QWidget>

#include <string>

class QPlainTextEdit;
class QTimer;

// The debug window: shows the lines of the debug log. Lines logged in one burst
// are buffered and reach the text box together at the next 250 ms tick.
// Closing it only minimises and hides it; the next line shows it again with all
// earlier text, up to the latest MaxLines lines.
class TMiscDebugWindow : public QWidget {
    Q_OBJECT
public:
    // A receiver that fails on every alert must not fill the memory: older
    // lines make way for newer ones.
    static constexpr int MaxLines = 10000;

    explicit TMiscDebugWindow(QWidget* parent = nullptr);

    // Buffers the line for the next tick and makes the window visible.
    void AddLine(const std::string& line);
    void Timer1Timer();

    QPlainTextEdit* Memo1;
    QTimer* Timer1;
    bool FlushPending = false;
    // Lines waiting for the next tick, separated by CR LF.
    std::string Buffered;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
};

// Makes the debug log write to the process-wide debug window, created (without
// a parent) when the first line arrives unless it exists already, and kept
// until the process ends. The program calls it once at start.
void InstallDebugWindowLog();

// Creates the process-wide debug window unless a logged line already did, and
// returns it. The program calls it at its place in the start-up order, so the
// debug window made at start is the one the log writes to.
TMiscDebugWindow& CreateProcessDebugWindow();

// The process-wide debug window; null until created or the first line was logged.
TMiscDebugWindow* ProcessDebugWindow();
