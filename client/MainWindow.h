#pragma once

#include "AlertAwareness.h"
#include "AlertWindowServices.h"
#include "SortedStringSet.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QFontDialog;
class QLabel;
class QBoxLayout;
class QLineEdit;
class QListWidget;
class QProgressDialog;
class QPushButton;
class QTabWidget;
class TAlertForm;
class TJournal;
class TMainConnection;
class TPlacementStore;
class TQuickstrikeExcludeForm;

// The program's main window: the Connection tab for logging in and the Windows
// tab listing the alert windows. It creates the alert windows from Mevra.ini,
// keeps every window's placement, the alert font and the last user name in the
// placement store, and saves them when it closes.
// What the program hands the main window when it assembles it.
struct TMainFormServices {
    // Given to every alert window, with the main window's exclude list added.
    TAlertWindowServices AlertWindows;
    // What the Configure External Linking button shows; unset, it does nothing.
    std::function<void()> ShowLinkingWindow;
    // The alert journal, which outlives the window: it records what the alert
    // windows are delivered and backs History…, the Journal switch and Clear
    // History. Null: the window offers none of them.
    TJournal* Journal = nullptr;
    // The players and the notifier behind the windows' sounds and notifications.
    TAwarenessServices Awareness = {};
};

class TMainForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignedLeft = 485;
    static constexpr int DesignedTop = 348;

    // Logs in through the given session manager, which must outlive the window
    // and the alert windows it creates; reads its title and windows from configFile.
    explicit TMainForm(TMainConnection& connection, QWidget* parent = nullptr);
    TMainForm(TMainConnection& connection, const QString& configFile, TMainFormServices services = {},
        QWidget* parent = nullptr);
    ~TMainForm() override;

    // Called after the main window has closed and saved: the program ends there.
    std::function<void()> OnClosed;

    // The exclude-list dialog created at start; without one, the first use of
    // the exclude button creates it.
    void SetQuickstrikeExcludeForm(TQuickstrikeExcludeForm* form);
    TQuickstrikeExcludeForm* QuickstrikeExcludeForm();
    // The symbols whose alerts the quick-strike windows ignore: empty at start,
    // kept in memory only, changed only through the exclude-list dialog.
    const TSortedStringSet& QuickstrikeExcludeList() const { return m_quickstrikeExcludeList; }

    const std::vector<TAlertForm*>& AlertWindows() const { return m_alertWindows; }
    // The font of every alert window (held by the font dialog's selection).
    const QFont& AlertFont() const { return m_alertFont; }
    // Gives every alert window the font, as the font dialog does.
    void ApplyAlertFont(const QFont& font) { SetAlertFont(font); }
    // The windows' sounds and notifications, the volume and the mute switch.
    TAlertAwareness* Awareness() const { return m_awareness; }

    void ShowStatus();
    void LoginButtonClick();
    void ResetConnectionButtonClick();
    void ConfigureExternalLinkingButtonClick();
    void AlertWindowsListBoxDblClick();
    void SetFontButtonClick();
    void QuickStrikeButtonClick();
    // The journal's controls on the Windows tab.
    void HistoryButtonClick();
    void JournalCheckBoxClick();
    void ClearHistoryButtonClick();
    // Clears the journal without asking, with a progress dialog; the window stays usable.
    void StartClearHistory();
    void ClearHistoryProgressed(std::int64_t done, std::int64_t total);
    void ClearHistoryFinished(bool ok);

    QTabWidget* PageControl1;
    QWidget* Connection;
    QWidget* Windows;
    QLabel* Label3;
    QLabel* StatusLabel;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* UsernameEdit;
    QLineEdit* PasswordEdit;
    QPushButton* LoginButton;
    QPushButton* ResetConnectionButton;
    QLabel* Label4;
    QListWidget* AlertWindowsListBox;
    QPushButton* ConfigureExternalLinkingButton;
    QPushButton* SetFontButton;
    QPushButton* QuickStrikeExcludeButton;
    QFontDialog* FontDialog1 = nullptr;
    // The named layouts' commands; whoever keeps the layouts connects them.
    QPushButton* SaveLayoutButton;
    QPushButton* LoadLayoutButton;
    QPushButton* DeleteLayoutButton;
    QPushButton* ResetWindowPositionsButton;
    QPushButton* HistoryButton = nullptr;
    QCheckBox* JournalCheckBox = nullptr;
    QPushButton* ClearHistoryButton = nullptr;
    // Why the journal does not record (a file of a newer version, a damaged
    // or locked file); hidden when it records.
    QLabel* JournalProblemLabel = nullptr;
    QProgressDialog* ClearHistoryProgress = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildComponents();
    void FormCreate();
    void FormDestroy();
    void LoadTitle();
    void CreateAlertWindows();
    void RestorePlacement(TAlertForm* window);
    void SavePlacement(TAlertForm* window);
    // A window's own on/off choice in its section of the user's settings.
    bool ReadWindowChoice(const std::string& windowId, const char* key, bool defaultValue) const;
    void WriteWindowChoice(const std::string& windowId, const char* key, bool value);
    void SetAlertFont(const QFont& font);
    void BuildJournalControls(QBoxLayout* layout);
    void LoadJournalSwitch();

    TMainConnection& m_connection;
    const QString m_configFile;
    TMainFormServices m_services;
    // Made with the window, so that its collation follows the locale the
    // application has set up by then.
    TSortedStringSet m_quickstrikeExcludeList;
    QFont m_alertFont;
    std::vector<TAlertForm*> m_alertWindows;
    std::unique_ptr<TPlacementStore> m_placementStore;
    QPointer<TQuickstrikeExcludeForm> m_quickstrikeExcludeForm;
    QPointer<QWidget> m_historyWindow;
    // A child of the window; made once the placement store is open.
    TAlertAwareness* m_awareness = nullptr;
};
