#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The editor of the quick-strike exclude list: one symbol per line. It has no
// logic of its own; the main window fills it, runs it modally and reads it back.
class TQuickstrikeExcludeForm : public QDialog {
    Q_OBJECT
public:
    explicit TQuickstrikeExcludeForm(QWidget* parent = nullptr);

    // The memo's lines exactly as typed, one per text block.
    QStringList Lines() const;
    void SetLines(const QStringList& lines);

    QPlainTextEdit* SymbolsMemo;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
