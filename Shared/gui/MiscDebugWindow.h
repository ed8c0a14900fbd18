#pragma once

#include <QWidget>

#include <string>

class QPlainTextEdit;
class QTimer;

// The debug window: shows the lines of the debug log. Lines logged in one burst
// are buffered and reach the text box together at the next 250 ms tick.
// Closing it only minimises and hides it; the next line shows it again with all
// earlier text.
class TMiscDebugWindow : public QWidget {
    Q_OBJECT
public:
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
// a parent) when the first line arrives and kept until the process ends. The
// program calls it once at start.
void InstallDebugWindowLog();

// The process-wide debug window; null until the first line was logged.
TMiscDebugWindow* ProcessDebugWindow();
