#pragma once

#include "JournalRecord.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TJournalModel;

// The History window: searches the journal by symbol prefix (case-blind),
// window, time range and free text, shows the matches newest first with their
// count, hands a row's symbol over on double-click or Enter, copies the
// selected rows with Ctrl+C and exports the matches to CSV.
class TJournalHistoryWindow : public QWidget {
public:
    // Reads the journal at path through a connection of its own.
    TJournalHistoryWindow(const QString& path, std::function<void(const std::string&)> handOver,
        QWidget* parent = nullptr);
    ~TJournalHistoryWindow() override;

    // The wall clock "today" and "last hour" count from; tests set their own.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // The filter the controls describe, and the search it starts.
    TJournalFilter CurrentFilter() const;
    void Search();
    // Hands the current row's symbol over.
    void HandOverCurrent();
    // Copies the selected rows to the clipboard, one line each, cells tab-separated.
    void CopySelection();
    // Asks for a file and exports the current filter's records, with a progress
    // dialog that cancels; ExportTo does it without asking.
    void ExportClick();
    bool ExportTo(const QString& file);

    TJournalModel* Model() const { return m_model; }

    QLineEdit* SymbolEdit;
    QComboBox* WindowCombo;
    QComboBox* RangeCombo;
    QDateTimeEdit* FromEdit;
    QDateTimeEdit* ToEdit;
    QLineEdit* TextEdit;
    QPushButton* SearchButton;
    QPushButton* ExportButton;
    QLabel* CountLabel;
    QTableView* ResultsView;

    enum TRange { AnyTime, Today, LastHour, FromTo };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillWindows();
    void ShowCount();

    QString m_connectionName;
    std::function<void(const std::string&)> m_handOver;
    TJournalModel* m_model = nullptr;
};
