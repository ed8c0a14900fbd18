/*
 * Runs the program's main window: a tab for signing in, a tab that lists the alert windows, and
 * the links between them, the session manager, the user's settings and the journal. Construction
 * sets the alert windows' hooks, builds the controls and then runs FormCreate, which opens the
 * settings store and creates the alert windows from the configuration file. The store lasts from
 * FormCreate to the first close, so code that may run outside that time tests it for null.
 * Callbacks that may be called after this window is gone hold it through a QPointer.
 */
#include "MainWindow.h"

#include "AlertWindowUnit.h"
#include "DebugLog.h"
#include "IniFile.h"
#include "Journal.h"
#include "MainConnectionUnit.h"
#include "PlacementStore.h"
#include "ProductIdentity.h"
#include "QuickstrikeExclude.h"
#include "SystemText.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <utility>

namespace {
// One section of the user's settings holds this form's own values: user name, alert font, position
// and journal switch.
const QString MainSection = QStringLiteral("Main");

// A handler of the form's controls, run through GuardedCall: whatever it throws
// is written to the debug log under its name and goes no further than the click.
auto Guarded(TMainForm* form, const char* location, void (TMainForm::*handler)())
{
    // The location is kept as a bare pointer, so callers must pass text that outlives the
    // connection, such as a string literal.
    return [form, location, handler] { GuardedCall(location, [form, handler] { (form->*handler)(); }); };
}

QLabel* MakeLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Text with an "&" shortcut mark would carry the mark into the accessible name, so the callers
    // that use one set that name again.
    label->setAccessibleName(text);
    return label;
}

QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(text);
    // No button takes the default role by itself; Login is given it explicitly.
    button->setAutoDefault(false);
    return button;
}
} // namespace

TMainForm::TMainForm(TMainConnection& connection, QWidget* parent)
    : TMainForm(connection, QString::fromLatin1(ConfigFileName), {}, parent)
{ }

TMainForm::TMainForm(
    TMainConnection& connection, const QString& configFile, TMainFormServices services, QWidget* parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_configFile(configFile)
    , m_services(std::move(services))
{
    // The list is handed over by address, so symbols edited in QuickStrikeButtonClick are visible
    // through the pointer without passing the list again.
    m_services.AlertWindows.QuickstrikeExcludeList = &m_quickstrikeExcludeList;
    // The hook holds the journal by bare pointer, so the journal must live as long as alert
    // windows can call it. Without a journal the hook is left as the caller gave it.
    if (TJournal* journal = m_services.Journal) {
        m_services.AlertWindows.AlertDelivered
            = [journal](const std::string& windowId, const QString& title, std::string_view block) {
                  journal->Record(windowId, title, block);
              };
    }
    // The alert windows outlive this window: an alert after it is gone finds no listener.
    m_services.AlertWindows.SymbolsDelivered = [self = QPointer<TMainForm>(this)](const std::string& windowId,
                                                 const QString& title, const std::vector<std::string>& symbols) {
        const TMainForm* form = self.data();
        // The awareness object is made in FormCreate, so it is tested as well as the form.
        if (TAlertAwareness* awareness = form ? form->m_awareness : nullptr)
            awareness->AlertDelivered(windowId, title, symbols);
    };
    // FormCreate fills and shows controls that BuildComponents makes, and passes the hooks set
    // above to each alert window, so neither step can move up.
    BuildComponents();
    FormCreate();
}

TMainForm::~TMainForm() = default;

// Lays out both tabs and connects the buttons, without reading any settings. Each click runs
// through Guarded, so an exception in a handler does not reach Qt's event loop.
void TMainForm::BuildComponents()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromLatin1(DesignedApplicationTitle));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The pages are made without a parent; addTab gives them one, and with it an owner.
    Connection = new QWidget;
    Connection->setObjectName(QStringLiteral("Connection"));
    Windows = new QWidget;
    Windows->setObjectName(QStringLiteral("Windows"));
    PageControl1->addTab(Connection, QStringLiteral("Connection"));
    PageControl1->addTab(Windows, QStringLiteral("Windows"));
    PageControl1->setCurrentWidget(Connection);
    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->addWidget(PageControl1);

    Label3 = MakeLabel(QStringLiteral("Status:"), "Label3", Connection);
    StatusLabel = MakeLabel(QString(), "StatusLabel", Connection);
    // The status comes from the server: never read as markup. Assistive
    // technology reads the status itself, labelled by "Status:".
    StatusLabel->setTextFormat(Qt::PlainText);
    Label3->setBuddy(StatusLabel);
    Label1 = MakeLabel(QStringLiteral("&Username:"), "Label1", Connection);
    Label1->setAccessibleName(QStringLiteral("Username:"));
    Label2 = MakeLabel(QStringLiteral("&Password:"), "Label2", Connection);
    Label2->setAccessibleName(QStringLiteral("Password:"));
    UsernameEdit = new QLineEdit(Connection);
    UsernameEdit->setObjectName(QStringLiteral("UsernameEdit"));
    UsernameEdit->setAccessibleName(QStringLiteral("Username"));
    PasswordEdit = new QLineEdit(Connection);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setAccessibleName(QStringLiteral("Password"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    // The buddy makes the label's shortcut work: Alt+U moves the focus to the user name, Alt+P to
    // the password.
    Label1->setBuddy(UsernameEdit);
    Label2->setBuddy(PasswordEdit);
    LoginButton = MakeButton(QStringLiteral("Login"), "LoginButton", Connection);
    LoginButton->setDefault(true);
    ResetConnectionButton
        = MakeButton(QStringLiteral("Reset Connection"), "ResetConnectionButton", Connection);

    auto* connectionLayout = new QGridLayout(Connection);
    connectionLayout->setContentsMargins(8, 8, 8, 8);
    connectionLayout->addWidget(Label3, 0, 0);
    connectionLayout->addWidget(StatusLabel, 0, 1);
    // Row 1 holds nothing and is a gap between the status and the fields; the empty row 5 takes
    // the spare height.
    connectionLayout->setRowMinimumHeight(1, 12);
    connectionLayout->addWidget(Label1, 2, 0);
    connectionLayout->addWidget(Label2, 2, 1);
    connectionLayout->addWidget(UsernameEdit, 3, 0);
    connectionLayout->addWidget(PasswordEdit, 3, 1);
    connectionLayout->addWidget(LoginButton, 4, 0, Qt::AlignCenter);
    connectionLayout->addWidget(ResetConnectionButton, 4, 1, Qt::AlignCenter);
    connectionLayout->setRowStretch(5, 1);

    Label4
        = MakeLabel(QStringLiteral("Double click on a window's name to make it visible."), "Label4", Windows);
    AlertWindowsListBox = new QListWidget(Windows);
    AlertWindowsListBox->setObjectName(QStringLiteral("AlertWindowsListBox"));
    AlertWindowsListBox->setAccessibleName(QStringLiteral("Alert windows"));
    AlertWindowsListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    ConfigureExternalLinkingButton
        = MakeButton(QStringLiteral("Configure External Linking"), "ConfigureExternalLinkingButton", Windows);
    SetFontButton = MakeButton(QStringLiteral("Font"), "SetFontButton", Windows);
    QuickStrikeExcludeButton
        = MakeButton(QStringLiteral("Quickstrike Exclude"), "QuickStrikeExcludeButton", Windows);
    // Stays hidden until CreateAlertWindows finds the exclude list switched on in the
    // configuration file.
    QuickStrikeExcludeButton->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ConfigureExternalLinkingButton);
    buttons->addWidget(SetFontButton);
    buttons->addWidget(QuickStrikeExcludeButton);
    buttons->addStretch(1);
    SaveLayoutButton = MakeButton(QStringLiteral("Save Layout As…"), "SaveLayoutButton", Windows);
    LoadLayoutButton = MakeButton(QStringLiteral("Load Layout"), "LoadLayoutButton", Windows);
    DeleteLayoutButton = MakeButton(QStringLiteral("Delete Layout"), "DeleteLayoutButton", Windows);
    ResetWindowPositionsButton
        = MakeButton(QStringLiteral("Reset Window Positions"), "ResetWindowPositionsButton", Windows);
    // Two by two, so that the tab stays about as narrow as before.
    auto* layoutButtons = new QGridLayout;
    layoutButtons->addWidget(SaveLayoutButton, 0, 0);
    layoutButtons->addWidget(LoadLayoutButton, 0, 1);
    layoutButtons->addWidget(DeleteLayoutButton, 1, 0);
    layoutButtons->addWidget(ResetWindowPositionsButton, 1, 1);
    layoutButtons->setColumnStretch(2, 1);
    auto* windowsLayout = new QVBoxLayout(Windows);
    windowsLayout->setContentsMargins(8, 8, 8, 8);
    windowsLayout->addWidget(Label4);
    windowsLayout->addWidget(AlertWindowsListBox, 1);
    windowsLayout->addLayout(buttons);
    windowsLayout->addLayout(layoutButtons);
    BuildJournalControls(windowsLayout);

    // Each call starts with the widget the previous one ended with; in another order the pairs
    // would not form one chain.
    setTabOrder(UsernameEdit, PasswordEdit);
    setTabOrder(PasswordEdit, LoginButton);
    setTabOrder(LoginButton, ResetConnectionButton);

    connect(LoginButton, &QPushButton::clicked, this,
        Guarded(this, "MainWindow, TMainForm.LoginButtonClick", &TMainForm::LoginButtonClick));
    connect(ResetConnectionButton, &QPushButton::clicked, this,
        Guarded(this, "MainWindow, TMainForm.ResetConnectionButtonClick",
            &TMainForm::ResetConnectionButtonClick));
    connect(ConfigureExternalLinkingButton, &QPushButton::clicked, this,
        Guarded(this, "MainWindow, TMainForm.ConfigureExternalLinkingButtonClick",
            &TMainForm::ConfigureExternalLinkingButtonClick));
    connect(SetFontButton, &QPushButton::clicked, this,
        Guarded(this, "MainWindow, TMainForm.SetFontButtonClick", &TMainForm::SetFontButtonClick));
    connect(QuickStrikeExcludeButton, &QPushButton::clicked, this,
        Guarded(this, "MainWindow, TMainForm.QuickStrikeButtonClick", &TMainForm::QuickStrikeButtonClick));
    // The signal's item is not used: the handler reads the selection, so that the Enter key can
    // call it too.
    connect(AlertWindowsListBox, &QListWidget::itemDoubleClicked, this,
        Guarded(this, "MainWindow, TMainForm.AlertWindowsListBoxDblClick",
            &TMainForm::AlertWindowsListBoxDblClick));

    resize(302, 229);
}

// The order matters. The store comes before every read of a setting, the alert font and the
// awareness object before CreateAlertWindows uses them, and the placements after all windows are
// configured, because WindowId is built from the subscription and suffix.
void TMainForm::FormCreate()
{
    // The session manager may outlive this window: a status change after it is
    // gone must find no handler rather than a dangling one.
    m_connection.OnStatusChange = [self = QPointer<TMainForm>(this)] {
        if (self)
            self->ShowStatus();
    };
    // The handler reports changes only, so the present status is shown once here.
    ShowStatus();

    m_placementStore = std::make_unique<TPlacementStore>();
    // The windows' own choices live in their sections of the user's settings;
    // the windows may outlive this form.
    m_services.AlertWindows.ReadWindowChoice = [self = QPointer<TMainForm>(this)](const std::string& windowId,
                                                   const char* key, bool defaultValue) {
        const TMainForm* form = self.data();
        return form ? form->ReadWindowChoice(windowId, key, defaultValue) : defaultValue;
    };
    m_services.AlertWindows.WriteWindowChoice
        = [self = QPointer<TMainForm>(this)](const std::string& windowId, const char* key, bool value) {
              if (TMainForm* form = self.data())
                  form->WriteWindowChoice(windowId, key, value);
          };
    UsernameEdit->setText(m_placementStore->ReadString(MainSection, QStringLiteral("User"), QString()));

    m_alertFont = font();
    m_alertFont.setFamily(
        m_placementStore->ReadString(MainSection, QStringLiteral("FontName"), font().family()));
    // A font sized in pixels reports a point size of -1. With nothing stored, that becomes the
    // fallback, and the test below keeps it from setPointSize.
    const int fontSize
        = m_placementStore->ReadInteger(MainSection, QStringLiteral("FontSize"), font().pointSize());
    // A size the font cannot take leaves the default size.
    if (fontSize > 0)
        m_alertFont.setPointSize(fontSize);

    // The store is asked for at each use instead of being remembered, because FormDestroy releases
    // it; after that the function returns null.
    m_awareness = new TAlertAwareness(m_services.Awareness, [this] { return m_placementStore.get(); }, this);
    layout()->addWidget(m_awareness->VolumeControls());

    LoadTitle();
    CreateAlertWindows();
    LoadJournalSwitch();

    move(m_placementStore->ReadInteger(MainSection, QStringLiteral("Left"), DesignedLeft),
        m_placementStore->ReadInteger(MainSection, QStringLiteral("Top"), DesignedTop));
    MakeFullyVisible(this);

    for (TAlertForm* window : m_alertWindows)
        RestorePlacement(window);

    // With a stored user name the password is the next thing to type, so the focus starts there.
    if (UsernameEdit->text().isEmpty())
        UsernameEdit->setFocus();
    else
        PasswordEdit->setFocus();
}

// Makes the caption from the configured title, a space and the product version. Without a title
// the present caption is the fallback, so this must run once: a second run would add the version
// again.
void TMainForm::LoadTitle()
{
    const TIniFile ini(m_configFile);
    const QString caption = FromSystemText(ini.ReadString("General", "title", ToSystemText(windowTitle())))
        + QLatin1Char(' ') + ProductVersion();
    setWindowTitle(caption);
    SetApplicationTitle(caption);
}

void TMainForm::CreateAlertWindows()
{
    const TIniFile ini(m_configFile);
    // A negative count becomes 0; otherwise the conversion for reserve would turn it into an
    // enormous size. A count of 3 reads the sections "Alert Window 0" to "Alert Window 2".
    const int count = std::max(0, ini.ReadInteger("General", "window count", 0));
    m_alertWindows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Alert windows have no owner: they stay registered with the session
        // manager and live until the process ends.
        auto* window = new TAlertForm(m_connection, m_services.AlertWindows);
        // A window's index here equals its row in the list box, which is how a double-click finds
        // it. Sorting the list box or adding to one list alone would open the wrong window.
        m_alertWindows.push_back(window);
        // Set before the window is configured, so that a grid measures its rows and columns with
        // the right font as it is created.
        window->setFont(m_alertFont);
        ConfigureAlertWindow(*window, ini, "Alert Window " + std::to_string(i));
        m_awareness->AddWindow(*window, ini, "Alert Window " + std::to_string(i));
        AlertWindowsListBox->addItem(window->windowTitle());
        // The subscription is empty until ConfigureAlertWindow has read it, so the category cannot
        // be registered earlier.
        m_connection.AddCategory(window->subscription);
    }
    // Only the exact text "1" shows the button; a missing key leaves it hidden.
    QuickStrikeExcludeButton->setVisible(ini.ReadString("General", "exclude list", "0") == "1");
}

bool TMainForm::ReadWindowChoice(const std::string& windowId, const char* key, bool defaultValue) const
{
    // Before the store is opened and after the first close the caller gets its own default, and
    // WriteWindowChoice drops the value.
    if (!m_placementStore)
        return defaultValue;
    return m_placementStore->ReadBool(
        TPlacementStore::WindowSection(windowId), QString::fromLatin1(key), defaultValue);
}

void TMainForm::WriteWindowChoice(const std::string& windowId, const char* key, bool value)
{
    if (m_placementStore)
        m_placementStore->WriteBool(
            TPlacementStore::WindowSection(windowId), QString::fromLatin1(key), value);
}

void TMainForm::RestorePlacement(TAlertForm* window)
{
    TWindowPlacement current = PlacementOf(window);
    // The window's present geometry stands in as the normal rectangle of the placement passed on.
    current.Normal = window->geometry();
    ApplyPlacement(window, ReadWindowPlacement(*m_placementStore, window->WindowId(), current));
}

void TMainForm::SavePlacement(TAlertForm* window)
{
    WriteWindowPlacement(*m_placementStore, window->WindowId(), PlacementOf(window));
}

void TMainForm::FormDestroy()
{
    // Saved once, on the first close; the store is released whatever happens.
    if (!m_placementStore)
        return;
    // Set up before the first write, so a write that throws also releases the store. The values
    // after it are then not saved, and a second close does not try again.
    const auto release = qScopeGuard([this] { m_placementStore.reset(); });
    for (TAlertForm* window : m_alertWindows)
        SavePlacement(window);
    m_placementStore->WriteString(MainSection, QStringLiteral("User"), UsernameEdit->text());
    m_placementStore->WriteString(MainSection, QStringLiteral("FontName"), m_alertFont.family());
    // This may be -1 for a font sized in pixels; FormCreate ignores such a value at the next
    // start.
    m_placementStore->WriteInteger(MainSection, QStringLiteral("FontSize"), m_alertFont.pointSize());
    // pos and move both count the window frame, so the form comes back to the same place. With
    // geometry it would creep by the frame's size at each start.
    m_placementStore->WriteInteger(MainSection, QStringLiteral("Left"), pos().x());
    m_placementStore->WriteInteger(MainSection, QStringLiteral("Top"), pos().y());
}

void TMainForm::ShowStatus()
{
    const QString status = FromSystemText(m_connection.Status());
    StatusLabel->setText(status);
    // Set as the accessible name too, so that it is read exactly, "&" included.
    StatusLabel->setAccessibleName(status);
}

// Passes both texts on as they are; empty ones are not held back here.
void TMainForm::LoginButtonClick()
{
    m_connection.SetUsername(ToSystemText(UsernameEdit->text()));
    m_connection.SetPassword(ToSystemText(PasswordEdit->text()));
}

void TMainForm::ResetConnectionButtonClick()
{
    m_connection.ResetConnection();
}

void TMainForm::ConfigureExternalLinkingButtonClick()
{
    if (m_services.ShowLinkingWindow)
        m_services.ShowLinkingWindow();
}

void TMainForm::AlertWindowsListBoxDblClick()
{
    const QList<QListWidgetItem*> selected = AlertWindowsListBox->selectedItems();
    if (selected.isEmpty())
        return;
    const int index = AlertWindowsListBox->row(selected.first());
    // The row is checked against the vector before use, since the two lists are separate
    // containers.
    if (index < 0 || static_cast<std::size_t>(index) >= m_alertWindows.size())
        return;
    TAlertForm* window = m_alertWindows[static_cast<std::size_t>(index)];
    // show alone would leave a minimized window minimized. Clearing the state also ends a
    // maximized one that was minimized.
    if (window->isMinimized())
        window->setWindowState(Qt::WindowNoState);
    // Closing an alert window merely hides it, so it has to be shown again before it can be
    // raised.
    window->show();
    window->raise();
    window->activateWindow();
}

// Qt passes the new font down to the grids, which may measure their cells again in response. The
// choice is not stored here but when this form closes.
void TMainForm::SetAlertFont(const QFont& font)
{
    m_alertFont = font;
    for (TAlertForm* window : m_alertWindows)
        window->setFont(m_alertFont);
}

void TMainForm::SetFontButtonClick()
{
    // Made when first asked for: the dialog reads every font of the system as
    // it is made, which a start of the program need not wait for.
    if (!FontDialog1) {
        FontDialog1 = new QFontDialog(this);
        FontDialog1->setObjectName(QStringLiteral("FontDialog1"));
    }
    // The dialog is kept between uses, so it is set back to the font in use; otherwise it would
    // open with a choice the user had cancelled.
    FontDialog1->setCurrentFont(m_alertFont);
    if (FontDialog1->exec() == QDialog::Accepted)
        SetAlertFont(FontDialog1->selectedFont());
}

void TMainForm::SetQuickstrikeExcludeForm(TQuickstrikeExcludeForm* form)
{
    m_quickstrikeExcludeForm = form;
}

TQuickstrikeExcludeForm* TMainForm::QuickstrikeExcludeForm()
{
    // Makes the form on first need, unless SetQuickstrikeExcludeForm has already supplied one.
    if (!m_quickstrikeExcludeForm)
        m_quickstrikeExcludeForm = new TQuickstrikeExcludeForm(this);
    return m_quickstrikeExcludeForm;
}

void TMainForm::QuickStrikeButtonClick()
{
    TQuickstrikeExcludeForm* form = QuickstrikeExcludeForm();
    TSortedStringSet& excluded = m_quickstrikeExcludeList;
    if (form->exec() == QDialog::Accepted) {
        // The accepted lines replace the list instead of adding to it, so a symbol the user
        // deleted is no longer excluded. Empty lines are skipped: "A", "" and "B" give two
        // symbols.
        excluded.Clear();
        const QStringList lines = form->Lines();
        for (const QString& line : lines) {
            if (!line.isEmpty())
                excluded.Add(ToSystemText(line));
        }
    }
    // The form is refilled after either answer. After a cancel this throws away the unsaved edits;
    // after an accept it shows the symbols as the list holds them.
    QStringList members;
    for (const std::string& symbol : excluded.Items())
        members.append(FromSystemText(symbol));
    form->SetLines(members);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Settings are saved first, while the controls and alert windows they are read from still
    // exist; OnClosed comes last, because its handler may end the program.
    FormDestroy();
    event->accept();
    if (OnClosed)
        OnClosed();
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    // As in a dialog, Enter presses the focused button, or else, on the
    // Connection tab, the default button.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on a name in the Windows list shows that window, as a double-click does.
    if (enter && focusWidget() == AlertWindowsListBox) {
        AlertWindowsListBoxDblClick();
        return;
    }
    if (enter) {
        // The cast gives null for anything but a push button. Enter in the password field
        // therefore goes on to Login, while on the Windows tab a focused check box leaves the key
        // to the base class.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        if (focused && focused->isEnabled()) {
            focused->click();
            return;
        }
        if (PageControl1->currentWidget() == Connection && LoginButton->isEnabled()) {
            LoginButton->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// Adds the journal row to the Windows tab. Without a journal none of these controls is made, so
// the journal's handlers test the journal before they touch a control.
void TMainForm::BuildJournalControls(QBoxLayout* layout)
{
    if (!m_services.Journal)
        return;
    HistoryButton = MakeButton(QStringLiteral("History…"), "HistoryButton", Windows);
    JournalCheckBox = new QCheckBox(QStringLiteral("Journal"), Windows);
    JournalCheckBox->setObjectName(QStringLiteral("JournalCheckBox"));
    JournalCheckBox->setToolTip(QStringLiteral("Record every alert in the journal"));
    ClearHistoryButton = MakeButton(QStringLiteral("Clear History"), "ClearHistoryButton", Windows);
    const bool available = m_services.Journal->Available();
    // An initializer list needs one element type, hence the casts to QWidget.
    for (QWidget* control : { static_cast<QWidget*>(HistoryButton), static_cast<QWidget*>(JournalCheckBox),
             static_cast<QWidget*>(ClearHistoryButton) })
        control->setEnabled(available);
    auto* row = new QHBoxLayout;
    row->addWidget(HistoryButton);
    row->addWidget(JournalCheckBox);
    row->addWidget(ClearHistoryButton);
    row->addStretch(1);
    layout->addLayout(row);
    JournalProblemLabel = new QLabel(m_services.Journal->Problem(), Windows);
    JournalProblemLabel->setObjectName(QStringLiteral("JournalProblemLabel"));
    JournalProblemLabel->setWordWrap(true);
    // The problem text is read once, while the row is built, and takes up space only when the
    // journal is unavailable.
    JournalProblemLabel->setVisible(!available);
    layout->addWidget(JournalProblemLabel);
    connect(HistoryButton, &QPushButton::clicked, this,
        Guarded(this, "MainWindow, TMainForm.HistoryButtonClick", &TMainForm::HistoryButtonClick));
    // clicked fires for the user's clicks and not for setChecked, so LoadJournalSwitch can set the
    // box without writing the setting back.
    connect(JournalCheckBox, &QCheckBox::clicked, this,
        Guarded(this, "MainWindow, TMainForm.JournalCheckBoxClick", &TMainForm::JournalCheckBoxClick));
    connect(ClearHistoryButton, &QPushButton::clicked, this,
        Guarded(this, "MainWindow, TMainForm.ClearHistoryButtonClick", &TMainForm::ClearHistoryButtonClick));
}

void TMainForm::LoadJournalSwitch()
{
    if (!m_services.Journal)
        return;
    // On unless the user turned it off.
    const bool enabled = m_placementStore->ReadBool(MainSection, QStringLiteral("Journal"), true);
    m_services.Journal->SetEnabled(enabled);
    // The box shows what the journal reports after the request, which need not be what was asked
    // for.
    JournalCheckBox->setChecked(m_services.Journal->Enabled());
}

void TMainForm::JournalCheckBoxClick()
{
    if (!m_services.Journal)
        return;
    m_services.Journal->SetEnabled(JournalCheckBox->isChecked());
    // After the first close the switch still acts on the journal, but the choice is no longer
    // stored.
    if (m_placementStore)
        m_placementStore->WriteBool(MainSection, QStringLiteral("Journal"), JournalCheckBox->isChecked());
}

void TMainForm::HistoryButtonClick()
{
    if (!m_services.Journal)
        return;
    // The window is made on first use and then kept. If none could be made, nothing is shown and
    // the next click tries again.
    if (!m_historyWindow)
        m_historyWindow = m_services.Journal->CreateHistoryWindow(m_services.AlertWindows.HandOverSymbol);
    if (!m_historyWindow)
        return;
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

void TMainForm::ClearHistoryButtonClick()
{
    if (!m_services.Journal)
        return;
    const auto answer = QMessageBox::question(this, QStringLiteral("Clear History"),
        QStringLiteral("Remove every alert recorded in the journal?"));
    if (answer != QMessageBox::Yes)
        return;
    // Anything but Yes, including closing the question, leaves the journal alone.
    StartClearHistory();
}

void TMainForm::StartClearHistory()
{
    // The progress dialog doubles as the mark of a clear in progress: while it is set, a second
    // request is ignored. ClearHistoryFinished has to reset it, or no later clear would start.
    if (!m_services.Journal || ClearHistoryProgress)
        return;
    ClearHistoryButton->setEnabled(false);
    // The null button text leaves out the Cancel button. The range counts in thousandths of the
    // work, whatever the number of entries.
    ClearHistoryProgress
        = new QProgressDialog(QStringLiteral("Clearing the journal…"), QString(), 0, 1000, this);
    ClearHistoryProgress->setObjectName(QStringLiteral("ClearHistoryProgress"));
    ClearHistoryProgress->setWindowTitle(QStringLiteral("Clear History"));
    ClearHistoryProgress->setMinimumDuration(300);
    // Reaching 1000 does not close the dialog; it stays until the journal reports that it has
    // finished.
    ClearHistoryProgress->setAutoClose(false);
    // The first value starts the dialog's timing, so a clear shorter than the 300 ms above may end
    // without showing it.
    ClearHistoryProgress->setValue(0);
    // The journal may report after this form is gone, so both callbacks look the form up first.
    const QPointer<TMainForm> self(this);
    m_services.Journal->Clear(
        [self](std::int64_t done, std::int64_t total) {
            if (TMainForm* form = self.data())
                form->ClearHistoryProgressed(done, total);
        },
        [self](bool ok) {
            if (TMainForm* form = self.data())
                form->ClearHistoryFinished(ok);
        });
}

void TMainForm::ClearHistoryProgressed(std::int64_t done, std::int64_t total)
{
    // 500 of 2000 gives 250. A total of 0 is skipped, since it would divide by zero; the cap holds
    // if more is done than was announced; and a report after the end finds no dialog.
    if (ClearHistoryProgress && total > 0)
        ClearHistoryProgress->setValue(static_cast<int>(std::min<std::int64_t>(1000, done * 1000 / total)));
}

void TMainForm::ClearHistoryFinished(bool ok)
{
    // The pointer is cleared and the button enabled before the warning, because the message box
    // runs its own event loop: by then the form is ready for another attempt.
    delete ClearHistoryProgress;
    ClearHistoryProgress = nullptr;
    ClearHistoryButton->setEnabled(true);
    if (!ok)
        QMessageBox::warning(
            this, QStringLiteral("Clear History"), QStringLiteral("The journal could not be cleared."));
}
