#pragma once

#include "JournalRecord.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class TJournalModel;

// The History window: searches the journal by symbol prefix (case-blind),
// window, time range and free text, shows the matches newest first with their
// count, hands a row's symbol over on double-click or Enter, copies the
// selected rows with Ctrl+C and exports the matches to CSV. Every read runs on
// the model's query thread: the window answers while a search goes on, shows
// its progress and can stop it.
class TJournalHistoryWindow : public QWidget {
public:
    // Reads the journal at path through a connection of its own, on its own thread.
    TJournalHistoryWindow(
        const QString& path, std::function<void(const std::string&)> handOver, QWidget* parent = nullptr);
    ~TJournalHistoryWindow() override;

    // The wall clock "today" and "last hour" count from; tests set their own.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // The filter the controls describe, and the search it starts.
    TJournalFilter CurrentFilter() const;
    void Search();
    // Stops the search that runs.
    void StopSearch();
    // Hands the current row's symbol over; a row without a symbol, or with
    // "-" (the server's "none"), hands nothing over.
    void HandOverCurrent();
    // Copies the selected rows to the clipboard, one line each, cells tab-separated.
    void CopySelection();
    // Asks for a file and exports the current filter's records on the query
    // thread, with a progress dialog that cancels; ExportTo does it without
    // asking and calls done(ok) when it is over.
    void ExportClick();
    void ExportTo(const QString& file, std::function<void(bool ok)> done = {});
    bool Exporting() const { return m_exporting; }

    TJournalModel* Model() const { return m_model; }

    QLineEdit* SymbolEdit;
    QComboBox* WindowCombo;
    QComboBox* RangeCombo;
    QDateTimeEdit* FromEdit;
    QDateTimeEdit* ToEdit;
    QLineEdit* TextEdit;
    QPushButton* SearchButton;
    QPushButton* StopButton;
    QPushButton* ExportButton;
    QLabel* CountLabel;
    QProgressBar* SearchProgress;
    QTableView* ResultsView;

    enum TRange { AnyTime, Today, LastHour, FromTo };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillWindows(const std::vector<std::pair<QString, QString>>& windows);
    void ShowState();

    std::function<void(const std::string&)> m_handOver;
    TJournalModel* m_model = nullptr;
    bool m_selectFirst = false;
    bool m_exporting = false;
};
