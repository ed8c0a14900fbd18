/*
 * Drives the linking window and its connectors from outside: a symbol goes in through the free
 * functions, passes the window that is currently the process instance, and comes out at a
 * recording connector, the clipboard, a captured web address or a local socket client. The tests
 * share one settings store, redirected to a temporary folder where the platform allows it and
 * reset before each test, so a choice made through one window or connector can be read back by
 * another. Socket tests must run the event loop between steps, because client and server live in
 * the same thread.
 */
#include "Errors.h"
#include "EventLoop.h"
#include "ExternalLinkingUnit.h"
#include "LocalLinkingConnector.h"
#include "MainWindow.h"
#include "ModalDialogDriver.h"
#ifdef Q_OS_WIN
#include "PipeSecurity.h"
#endif
#include "ProductIdentity.h"
#include "RecordingConnector.h"
#include "TemporaryConfigHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps every settings file of this test away from the user's own.
class LinkingTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. QSettings::setPath has no effect on QSettings
    // objects that already exist, so the redirection has to come before any test opens the store.
    static void SetUpTestSuite()
    {
        // Held by pointer so that the folder is made and removed at fixed points of the suite and
        // not during static initialisation and destruction.
        s_settingsDir = new QTemporaryDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, s_settingsDir->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, s_settingsDir->path());
        // Windows keeps the native store in the registry, which no folder redirects.
        TemporaryConfigHome::Use();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the folder with the settings files in it.
        delete s_settingsDir;
        s_settingsDir = nullptr;
    }
    // The store outlives a single test, so default settings are written first. Tests that expect
    // nothing to be chosen, such as the first-click one, depend on this.
    void SetUp() override { TLocalLinkingConnector::SaveSettings({}); }

    // Builds a socket name from the process id and a counter, for instance one ending in 4711-1
    // and then 4711-2. Test processes running side by side therefore do not meet on a name, and
    // neither do two connectors within one test.
    static QString UniqueServerName()
    {
        static int count = 0;
        return QStringLiteral("ravelle-linking-test-%1-%2")
            .arg(QCoreApplication::applicationPid())
            .arg(++count);
    }

    // Turns the local socket on in the settings and starts the connector,
    // which then listens on its name.
    static void ListenOnTheLocalSocket(TLocalLinkingConnector& connector)
    {
        // The settings are saved before the connector starts, and listening is checked after a
        // hand-over has passed. The assertion at the end leaves just this helper, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE to stop as well.
        TLocalLinkingConnector::TSettings settings;
        settings.LocalSocket = true;
        TLocalLinkingConnector::SaveSettings(settings);
        connector.SetProperty1(true);
        connector.HandOverSymbol("IBM");
        ASSERT_TRUE(connector.Listening());
    }

    static QTemporaryDir* s_settingsDir;
    // A new recorder comes with each test, since the fixture is constructed anew, so the error
    // counts below begin at zero.
    LinkingErrorRecorder m_errors;
};
QTemporaryDir* LinkingTest::s_settingsDir = nullptr;

// Pairs a window with a raw view of the connector it was given. The window receives ownership
// through the unique_ptr, so nothing here may delete the connector. The member order matters:
// connector has to be initialised before the window's initialiser wraps it.
struct RecordingWindow {
    RecordingConnector* connector = new RecordingConnector;
    TExternalLinkingWindow window { std::unique_ptr<TLinkingConnector>(connector) };
};

TEST_F(LinkingTest, WindowIsCreatedHiddenWithTheConnectorStartedAndBecomesTheProcessInstance)
{
    RecordingWindow linking;
    EXPECT_EQ(TExternalLinkingWindow::Instance(), &linking.window);
    EXPECT_FALSE(linking.window.isVisible());
    EXPECT_EQ(linking.window.windowTitle(), QStringLiteral("External Linking Window"));
    EXPECT_EQ(linking.window.size(), QSize(443, 440));
    // One creation and Property1 set to true show that constructing the window is enough to start
    // the connector; no show or hand-over is needed.
    EXPECT_EQ(linking.connector->Created, 1);
    EXPECT_TRUE(linking.connector->Property1);
    EXPECT_TRUE(m_errors.Errors().empty());
}

// A value of 0 brings the window up at a hand-over and 7 leaves it hidden. The symbol is passed on
// in both cases, which the list at the end confirms.
TEST_F(LinkingTest, PropertyNineteenDecidesWhetherAHandOverShowsTheWindow)
{
    RecordingWindow linking;
    linking.connector->Property19 = 7;
    SendSymbol("IBM");
    EXPECT_FALSE(linking.window.isVisible());

    linking.connector->Property19 = 0;
    SendSymbol("MSFT");
    EXPECT_TRUE(linking.window.isVisible());

    // Property19 is still 0 here, so the next hand-over has to restore a minimised window as well
    // as show a hidden one.
    linking.window.showMinimized();
    ASSERT_TRUE(linking.window.isMinimized());
    SendSymbol("AAPL");
    EXPECT_TRUE(linking.window.isVisible());
    EXPECT_FALSE(linking.window.isMinimized());

    // The window is already up at this point, so the step shows that a nonzero value does not hide
    // it again.
    linking.connector->Property19 = -1;
    SendSymbol("T");
    EXPECT_TRUE(linking.window.isVisible());
    EXPECT_EQ(linking.connector->HandedOver, (std::vector<std::string> { "IBM", "MSFT", "AAPL", "T" }));
    EXPECT_TRUE(m_errors.Errors().empty());
}

TEST_F(LinkingTest, SymbolsPassUnchangedEmptyIncluded)
{
    RecordingWindow linking;
    // The explicit length 3 keeps the NUL inside the string; built from the bare literal it would
    // end after "A". The blanks and lower case of " ibm " check that nothing is trimmed or
    // capitalised on the way.
    const std::vector<std::string> symbols { "", " ibm ", std::string("A\0B", 3), "BRK.B" };
    for (const std::string& symbol : symbols)
        SendSymbol(symbol);
    EXPECT_EQ(linking.connector->HandedOver, symbols);
}

TEST_F(LinkingTest, ShowingTwiceAndClosingKeepOneWorkingWindow)
{
    RecordingWindow linking;
    ShowLinkingWindow();
    ShowLinkingWindow();
    EXPECT_TRUE(linking.window.isVisible());
    EXPECT_FALSE(linking.window.isMinimized());

    // Closing hides the window without destroying it or giving up its place as the process
    // instance, so a later hand-over can show the same window again.
    linking.window.close();
    EXPECT_FALSE(linking.window.isVisible());
    EXPECT_EQ(TExternalLinkingWindow::Instance(), &linking.window);
    linking.connector->Property19 = 0;
    SendSymbol("IBM");
    EXPECT_TRUE(linking.window.isVisible());
    EXPECT_EQ(linking.connector->HandedOver, std::vector<std::string> { "IBM" });
}

// Contrasts two ways in: the free functions turn a failure into a report, while the window's own
// SendSymbol lets it reach the caller. The failures are provoked in a fixed order because the
// checks at the end pick reports by position.
TEST_F(LinkingTest, FailuresAreReportedNeverThrown)
{
    {
        RecordingWindow linking;
        linking.connector->Property19 = 0;
        linking.connector->FailWith = "hand-over refused";
        EXPECT_NO_THROW(SendSymbol("IBM"));
        EXPECT_FALSE(linking.window.isVisible());
        EXPECT_THROW(linking.window.SendSymbol("IBM"), Exception);
    }
    // The block above has ended and its window is gone, so the process instance must be null. The
    // next two calls therefore run with no window to work on and must still return normally.
    ASSERT_EQ(TExternalLinkingWindow::Instance(), nullptr);
    EXPECT_NO_THROW(SendSymbol("IBM"));
    EXPECT_NO_THROW(ShowLinkingWindow());

    auto* broken = new RecordingConnector;
    // The connector fails while it is being created. The window still exists and can be shown, but
    // a symbol sent to it does not reach the connector.
    broken->FailCreate = true;
    TExternalLinkingWindow window { std::unique_ptr<TLinkingConnector>(broken) };
    EXPECT_NO_THROW(SendSymbol("IBM"));
    EXPECT_TRUE(broken->HandedOver.empty());
    ShowLinkingWindow();
    EXPECT_TRUE(window.isVisible());

    // Made while the previous window is still alive. The int error expected at the end of the list
    // can come from this connector alone, so the newer window is the one that receives the symbol.
    auto* odd = new RecordingConnector;
    odd->FailWithNonStandardError = true;
    TExternalLinkingWindow oddWindow { std::unique_ptr<TLinkingConnector>(odd) };
    EXPECT_NO_THROW(SendSymbol("IBM"));

    // Any further reported failure added above shifts these positions. Six reports are expected,
    // of which entries 0, 3 and 5 are checked by wording and the rest just for not being empty.
    ASSERT_EQ(m_errors.Errors().size(), 6u);
    EXPECT_EQ(m_errors.Errors()[0], "hand-over refused");
    EXPECT_EQ(m_errors.Errors()[5], "an error of type int, which carries no message");
    EXPECT_EQ(m_errors.Errors()[3], "The connector control is not registered");
    for (const std::string& error : m_errors.Errors())
        EXPECT_FALSE(error.empty());
}

// Covers templates that are accepted. The symbol is percent-encoded wherever the placeholder
// stands, so "A&B C/D" turns into A%26B%20C%2FD both in the path and in the query.
TEST_F(LinkingTest, WebAddressCarriesThePercentEncodedSymbol)
{
    struct TCase {
        const char* urlTemplate;
        std::string symbol;
        const char* address;
    };
    // Besides the encoding, the rows fix that blanks around the template are dropped, that the
    // scheme comes out in lower case, that an empty symbol leaves an empty value, and that a
    // template without a placeholder is used as it stands.
    const TCase cases[] = {
        { "https://quotes.example.com/q?s={symbol}", "IBM", "https://quotes.example.com/q?s=IBM" },
        { "http://example.com/{symbol}/chart?x={symbol}", "A&B C/D",
            "http://example.com/A%26B%20C%2FD/chart?x=A%26B%20C%2FD" },
        { "  HTTPS://example.com/q?s={symbol}&t=1 ", "BRK.B", "https://example.com/q?s=BRK.B&t=1" },
        { "https://example.com/q?s={symbol}", "x#y?z=\"%", "https://example.com/q?s=x%23y%3Fz%3D%22%25" },
        { "https://example.com/q?s={symbol}", "", "https://example.com/q?s=" },
        { "https://example.com/", "IBM", "https://example.com/" },
        { "https://example.com?s={symbol}", ".evil.net", "https://example.com?s=.evil.net" },
        { "https://example.com#{symbol}", "IBM", "https://example.com#IBM" },
        { "https://example.com:8443/{symbol}", "@evil.net", "https://example.com:8443/%40evil.net" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.urlTemplate);
        // The comparison uses the fully encoded form because QUrl's default text form may show
        // some escapes decoded, which would blur the difference being tested.
        EXPECT_EQ(TLocalLinkingConnector::SymbolUrl(QString::fromLatin1(c.urlTemplate), c.symbol)
                      .toString(QUrl::FullyEncoded)
                      .toStdString(),
            c.address);
    }
}

// The counterpart of the accepted addresses: a refused template surfaces as an Exception and not
// as an empty QUrl.
TEST_F(LinkingTest, OnlyHttpAndHttpsAddressesAreAccepted)
{
    struct TCase {
        const char* urlTemplate;
        const char* symbol;
    };
    const TCase cases[] = {
        { "", "IBM" },
        { "ftp://example.com/{symbol}", "IBM" },
        { "file:///tmp/{symbol}", "IBM" },
        { "javascript:alert('{symbol}')", "IBM" },
        { "mailto:x@example.com?subject={symbol}", "IBM" },
        { "{symbol}", "http://evil.example.com/" },
        { "https://{symbol}.example.com/", "a b" },
        { "quotes.example.com/{symbol}", "IBM" },
        { "https:///{symbol}", "IBM" },
        // The symbol must never reach the authority, where it could choose the host.
        { "https://quotes.example.com{symbol}", ".evil.net" },
        { "https://a{symbol}.example.com/", "IBM" },
        { "https://example.com:{symbol}/", "80" },
        { "https://user@{symbol}/", "evil.net" },
        { "https://example.com@{symbol}/", "evil.net" },
        { "https://example.com\\{symbol}", "IBM" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.urlTemplate);
        EXPECT_THROW(
            TLocalLinkingConnector::SymbolUrl(QString::fromLatin1(c.urlTemplate), c.symbol), Exception);
    }
}

TEST_F(LinkingTest, LocalConnectorSendsToTheChosenDestinationsOnly)
{
    TLocalLinkingConnector connector(UniqueServerName());
    std::vector<QUrl> opened;
    // Stands in for opening a browser: the address is recorded, and returning true tells the
    // connector that the opening worked.
    connector.OpenUrl = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    connector.SetProperty1(true);
    // With no destination chosen the value is 0, and once one is saved it is 1. This ties in with
    // the window, which comes up at a hand-over when the value is 0.
    EXPECT_EQ(connector.ReadProperty19(), 0);
    // A marker text, so that a hand-over with no destination chosen can be seen to leave the
    // clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    connector.HandOverSymbol("IBM");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    EXPECT_FALSE(connector.Listening());

    TLocalLinkingConnector::TSettings settings;
    settings.Clipboard = true;
    settings.Browser = true;
    settings.UrlTemplate = QStringLiteral("https://example.com/q?s={symbol}");
    // The connector is already running and is not restarted, so the saved choices have to take
    // effect at the next read and the next hand-over.
    TLocalLinkingConnector::SaveSettings(settings);
    EXPECT_EQ(connector.ReadProperty19(), 1);
    connector.HandOverSymbol("A&B");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A&B"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), QStringLiteral("https://example.com/q?s=A%26B"));

    // A bad address fails that destination only, and the failure reaches the caller.
    settings.UrlTemplate = QStringLiteral("file:///etc/{symbol}");
    TLocalLinkingConnector::SaveSettings(settings);
    // The clipboard receives "MSFT" even though the call throws: one failing destination does not
    // keep the symbol from the other. The count of opened addresses stays at 1.
    EXPECT_THROW(connector.HandOverSymbol("MSFT"), Exception);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("MSFT"));
    EXPECT_EQ(opened.size(), 1u);

    settings.UrlTemplate = QStringLiteral("https://example.com/{symbol}");
    TLocalLinkingConnector::SaveSettings(settings);
    // The address is valid this time, but the opener reports failure by returning false, and that
    // too must reach the caller as an exception.
    connector.OpenUrl = [](const QUrl&) { return false; };
    EXPECT_THROW(connector.HandOverSymbol("T"), Exception);
}

// Relies on the settings reset in SetUp: with no destination chosen the connector reports 0, so
// the first symbol brings the window up, and this counts as no error.
TEST_F(LinkingTest, FirstClickWithNothingChosenOpensTheLinkingWindow)
{
    TExternalLinkingWindow window { std::make_unique<TLocalLinkingConnector>(UniqueServerName()) };
    SendSymbol("IBM");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(m_errors.Errors().empty());
}

TEST_F(LinkingTest, LocalSocketClientsReceiveOneJsonLinePerSymbol)
{
    auto* connector = new TLocalLinkingConnector(UniqueServerName());
    TExternalLinkingWindow window { std::unique_ptr<TLinkingConnector>(connector) };
    auto* box = window.findChild<QCheckBox*>(QStringLiteral("LocalSocketCheckBox"));
    ASSERT_NE(box, nullptr);
    // Ticking the box is enough to start listening; unlike the helper in the fixture, no symbol
    // has to be handed over first.
    box->setChecked(true);
    ASSERT_TRUE(connector->Listening());

    QLocalSocket first, second;
    first.connectToServer(connector->ServerName());
    second.connectToServer(connector->ServerName());
    // Both ends run in this thread, so neither can make progress unless the event loop turns.
    ASSERT_TRUE(RunEventLoopUntil([&] {
        return first.state() == QLocalSocket::ConnectedState
            && second.state() == QLocalSocket::ConnectedState;
    }));
    // A client may see itself connected before the server has accepted it. Waiting for the
    // server's own count makes sure that both clients are there when the first symbol is sent.
    ASSERT_TRUE(RunEventLoopUntil([&] { return connector->ClientCount() == 2; }));

    // The quote and the backslash check the JSON escaping, and the empty symbol checks that it
    // still produces a line of its own.
    const std::vector<std::string> symbols { "IBM", "A\"B\\C", "" };
    for (const std::string& symbol : symbols)
        SendSymbol(symbol);
    // The clients are read one after the other. Each must find the complete series in sending
    // order, so a line read by the first client is not missing for the second.
    for (QLocalSocket* client : { &first, &second }) {
        for (const std::string& symbol : symbols) {
            ASSERT_TRUE(RunEventLoopUntil([&] { return client->canReadLine(); }));
            const QByteArray line = client->readLine();
            ASSERT_TRUE(line.endsWith('\n'));
            const QJsonObject message = QJsonDocument::fromJson(line).object();
            EXPECT_EQ(message.value(QStringLiteral("symbol")).toString().toStdString(), symbol);
            // The time is expected as date and time down to the second, with no fraction and no
            // zone mark.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                            .match(message.value(QStringLiteral("time")).toString())
                            .hasMatch())
                << line.toStdString();
            // Exactly symbol and time: a symbol sent without a link group adds no third field.
            EXPECT_EQ(message.size(), 2);
        }
    }
    EXPECT_TRUE(m_errors.Errors().empty());

    box->setChecked(false);
    EXPECT_FALSE(connector->Listening());
}

TEST_F(LinkingTest, AJsonLineCarriesTheLinkGroupOnlyWhenThereIsOne)
{
    auto* connector = new TLocalLinkingConnector(UniqueServerName());
    TExternalLinkingWindow window { std::unique_ptr<TLinkingConnector>(connector) };
    window.findChild<QCheckBox*>(QStringLiteral("LocalSocketCheckBox"))->setChecked(true);
    ASSERT_TRUE(connector->Listening());
    QLocalSocket client;
    client.connectToServer(connector->ServerName());
    ASSERT_TRUE(RunEventLoopUntil([&] { return connector->ClientCount() == 1; }));

    struct TCase {
        std::string symbol;
        std::string group;
    };
    // "MSFT" with an empty group must look the same on the wire as "AAPL", which is sent through
    // the call that takes no group at all.
    const TCase cases[] = { { "IBM", "Blue" }, { "MSFT", "" }, { "T", "Purple" } };
    for (const TCase& c : cases)
        SendGroupSymbol(c.symbol, c.group);
    SendSymbol("AAPL");
    for (const TCase& c : { cases[0], cases[1], cases[2], TCase { "AAPL", "" } }) {
        SCOPED_TRACE(c.symbol);
        ASSERT_TRUE(RunEventLoopUntil([&] { return client.canReadLine(); }));
        const QJsonObject message = QJsonDocument::fromJson(client.readLine()).object();
        EXPECT_EQ(message.value(QStringLiteral("symbol")).toString().toStdString(), c.symbol);
        // Presence is checked apart from the value, because a missing field also reads as an empty
        // string in the next check and the two would otherwise look alike.
        EXPECT_EQ(message.contains(QStringLiteral("group")), !c.group.empty());
        EXPECT_EQ(message.value(QStringLiteral("group")).toString().toStdString(), c.group);
        EXPECT_TRUE(message.contains(QStringLiteral("time")));
    }
    EXPECT_TRUE(m_errors.Errors().empty());
}

// The choices are made through a window that is destroyed at the end of the block. A separate
// connector then uses them, so they have to travel through the settings store.
TEST_F(LinkingTest, ALinkColourOpensItsOwnWebPageOrElseTheGeneralOne)
{
    {
        TExternalLinkingWindow window { std::make_unique<TLocalLinkingConnector>(UniqueServerName()) };
        window.findChild<QCheckBox*>(QStringLiteral("BrowserCheckBox"))->setChecked(true);
        window.findChild<QLineEdit*>(QStringLiteral("UrlTemplateEdit"))
            ->setText(QStringLiteral("https://quotes.example.com/q?s={symbol}"));
        window.findChild<QLineEdit*>(QStringLiteral("UrlTemplateBlueEdit"))
            ->setText(QStringLiteral("https://charts.example.com/{symbol}"));
        window.findChild<QLineEdit*>(QStringLiteral("UrlTemplateGreenEdit"))->setText(QStringLiteral("   "));
    }
    TLocalLinkingConnector connector(UniqueServerName());
    std::vector<QUrl> opened;
    connector.OpenUrl = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    connector.SetProperty1(true);
    struct TCase {
        std::string group;
        const char* address;
    };
    // Blue has an address of its own. Red was not filled in, Green holds just blanks and the last
    // row has no group, so these three fall back to the general address.
    const TCase cases[] = {
        { "Blue", "https://charts.example.com/IBM" },
        { "Red", "https://quotes.example.com/q?s=IBM" },
        { "Green", "https://quotes.example.com/q?s=IBM" },
        { "", "https://quotes.example.com/q?s=IBM" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.group);
        opened.clear();
        connector.HandOverGroupSymbol("IBM", c.group);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded).toStdString(), c.address);
    }

    // A colour's own address is held to the same rules as the general one.
    TLocalLinkingConnector::TSettings settings = TLocalLinkingConnector::LoadSettings();
    // The blank Green entry was not kept as an empty template, which is why the list of keys holds
    // Blue and nothing else.
    EXPECT_EQ(settings.GroupUrlTemplates.keys(), QStringList { QStringLiteral("Blue") });
    settings.GroupUrlTemplates.insert(QStringLiteral("Red"), QStringLiteral("file:///etc/{symbol}"));
    TLocalLinkingConnector::SaveSettings(settings);
    opened.clear();
    // A refused colour address does not fall back to the general one: the call throws and no page
    // is opened.
    EXPECT_THROW(connector.HandOverGroupSymbol("IBM", "Red"), Exception);
    EXPECT_TRUE(opened.empty());
}

#ifdef Q_OS_WIN
TEST_F(LinkingTest, TheLocalSocketIsANamedPipeOpenToTheCurrentUserOnly)
{
    const QString name = UniqueServerName();
    TLocalLinkingConnector connector(name);
    EXPECT_EQ(connector.ServerName(), QStringLiteral("\\\\.\\pipe\\") + name);

    ASSERT_NO_FATAL_FAILURE(ListenOnTheLocalSocket(connector));
    // The pipe exists once the connector listens, so the access list is read after that. Comparing
    // with a list of one entry makes any additional account fail the test.
    const std::vector<std::string> allowed = PipeAccessAllowedTo(connector.ServerName());
    EXPECT_EQ(allowed, std::vector<std::string> { CurrentUserSid() });
}
#else
// ServerName is already the full path before listening starts, which lets the test compare it with
// the runtime folder first.
TEST_F(LinkingTest, TheLocalSocketLivesInTheUsersPrivateRuntimeFolder)
{
    const QString name = UniqueServerName();
    TLocalLinkingConnector connector(name);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(connector.ServerName(), QDir(folder).filePath(name));
    // In Qt's permission flags the two low hex digits hold the rights of the group and of others.
    // A folder with mode 0700 reads as 0x7700 and passes; mode 0755 reads as 0x7755 and leaves
    // 0x0055.
    EXPECT_EQ(QFileInfo(folder).permissions().toInt() & 0x0077, 0) << folder.toStdString();

    ASSERT_NO_FATAL_FAILURE(ListenOnTheLocalSocket(connector));
    EXPECT_TRUE(QFileInfo::exists(connector.ServerName()));
    // QLocalServer places a bare name in the temporary folder, so a file there would mean that the
    // full path was not used.
    EXPECT_FALSE(QFileInfo::exists(QDir(QDir::tempPath()).filePath(name)));
}
#endif

TEST_F(LinkingTest, ASecondCopyRefusesTheNameARunningCopyAnswersOn)
{
    // Both connectors get this one name on purpose; elsewhere in the suite a new name per
    // connector keeps them apart.
    const QString name = UniqueServerName();
    auto* first = new TLocalLinkingConnector(name);
    TExternalLinkingWindow firstWindow { std::unique_ptr<TLinkingConnector>(first) };
    firstWindow.findChild<QCheckBox*>(QStringLiteral("LocalSocketCheckBox"))->setChecked(true);
    ASSERT_TRUE(first->Listening());
    ASSERT_TRUE(m_errors.Errors().empty());

    {
        auto* second = new TLocalLinkingConnector(name);
        TExternalLinkingWindow secondWindow { std::unique_ptr<TLinkingConnector>(second) };
        secondWindow.findChild<QCheckBox*>(QStringLiteral("LocalSocketCheckBox"))->setChecked(true);
        EXPECT_FALSE(second->Listening());
        // Exactly one report is expected for building the second window and ticking its box
        // together, so the refusal must not be told twice.
        ASSERT_EQ(m_errors.Errors().size(), 1u);
        EXPECT_NE(m_errors.Errors()[0].find("another running copy of Ravelle Alerts already uses it"),
            std::string::npos)
            << m_errors.Errors()[0];
        // Sending through the refused copy fails again and takes nothing over.
        EXPECT_THROW(second->HandOverSymbol("MSFT"), Exception);
    }

    // The copy that was refused went away without removing the running copy's socket.
    ASSERT_TRUE(first->Listening());
    // The refused copy's probes have come and gone.
    ASSERT_TRUE(RunEventLoopUntil([&] { return first->ClientCount() == 0; }));
    // The count was zero a moment ago, so reaching 1 can be put down to this client. The symbol it
    // then receives shows that the first copy still serves its socket.
    QLocalSocket client;
    client.connectToServer(first->ServerName());
    ASSERT_TRUE(RunEventLoopUntil([&] { return first->ClientCount() == 1; }));
    first->HandOverSymbol("IBM");
    ASSERT_TRUE(RunEventLoopUntil([&] { return client.canReadLine(); }));
    EXPECT_EQ(QJsonDocument::fromJson(client.readLine()).object().value(QStringLiteral("symbol")).toString(),
        QStringLiteral("IBM"));
}

TEST_F(LinkingTest, ANameLeftBehindByACopyThatEndedIsTakenOver)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a named pipe ends with the last handle to it: a copy that ended leaves nothing behind";
#endif
    TLocalLinkingConnector connector(UniqueServerName());
    // An ordinary file at the socket's path plays the remains of an ended copy: the name is taken,
    // but nobody answers on it. Closing the QFile leaves the file in place.
    QFile leftover(connector.ServerName());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    TLocalLinkingConnector::TSettings settings;
    settings.LocalSocket = true;
    TLocalLinkingConnector::SaveSettings(settings);
    connector.SetProperty1(true);
    connector.HandOverSymbol("IBM");
    EXPECT_TRUE(connector.Listening());
}

TEST_F(LinkingTest, ChoicesMadeOnTheSurfaceAreKeptInTheSettingsStore)
{
    {
        TExternalLinkingWindow window { std::make_unique<TLocalLinkingConnector>(UniqueServerName()) };
        window.findChild<QCheckBox*>(QStringLiteral("ClipboardCheckBox"))->setChecked(true);
        window.findChild<QCheckBox*>(QStringLiteral("BrowserCheckBox"))->setChecked(true);
        window.findChild<QLineEdit*>(QStringLiteral("UrlTemplateEdit"))
            ->setText(QStringLiteral("https://example.com/{symbol}"));
    }
    // The window is gone by now, so these values come from the store and not from its controls.
    // LocalSocket was not touched and must still be off.
    const TLocalLinkingConnector::TSettings kept = TLocalLinkingConnector::LoadSettings();
    EXPECT_TRUE(kept.Clipboard);
    EXPECT_TRUE(kept.Browser);
    EXPECT_FALSE(kept.LocalSocket);
    EXPECT_EQ(kept.UrlTemplate, QStringLiteral("https://example.com/{symbol}"));

    TExternalLinkingWindow window { std::make_unique<TLocalLinkingConnector>(UniqueServerName()) };
    EXPECT_TRUE(window.findChild<QCheckBox*>(QStringLiteral("ClipboardCheckBox"))->isChecked());
    EXPECT_FALSE(window.findChild<QCheckBox*>(QStringLiteral("LocalSocketCheckBox"))->isChecked());
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("UrlTemplateEdit"))->text(),
        QStringLiteral("https://example.com/{symbol}"));

    // Opens the store independently under literal names, so a change of the place or the key under
    // which the choices are kept shows up here, even if saving and loading still agree with each
    // other.
    QSettings store(QStringLiteral("Corvane"), QStringLiteral("Ravelle Alerts"));
#ifdef Q_OS_WIN
    EXPECT_EQ(store.fileName(), QStringLiteral("\\HKEY_CURRENT_USER\\Software\\Corvane\\Ravelle Alerts"));
#else
    EXPECT_TRUE(store.fileName().startsWith(s_settingsDir->path())) << store.fileName().toStdString();
#endif
    EXPECT_TRUE(store.value(QStringLiteral("ExternalLinking/Clipboard")).toBool());
}

// Symbols and error texts come from outside: shown as the text they are, never
// as markup, which a label or message box would otherwise render (loading any
// file an image tag names).
TEST_F(LinkingTest, SymbolsAndErrorsAreShownAsPlainText)
{
    const std::string markup = "<b>IBM</b>";
    TExternalLinkingWindow window { std::make_unique<TLocalLinkingConnector>(UniqueServerName()) };
    SendSymbol(markup);
    auto* lastSymbol = window.findChild<QLabel*>(QStringLiteral("LastSymbolLabel"));
    ASSERT_NE(lastSymbol, nullptr);
    // The label puts its own wording in front of the symbol, so just the end of its text is
    // compared.
    EXPECT_TRUE(lastSymbol->text().endsWith(QString::fromStdString(markup)));
    // A label that takes its text as markup builds a document from it.
    EXPECT_TRUE(lastSymbol->findChildren<QTextDocument*>().isEmpty());

    // A symbol of any length is cut to the window's width, which it leaves alone.
    const int width = window.width();
    SendSymbol(std::string(200000, 'W'));
    EXPECT_TRUE(lastSymbol->text().endsWith(QStringLiteral("WWW...")))
        << lastSymbol->text().right(20).toStdString();
    EXPECT_LE(lastSymbol->fontMetrics().horizontalAdvance(lastSymbol->text()), width);
    EXPECT_LE(window.minimumSizeHint().width(), width);

    // The standard error box, as the program shows it without a reporter.
    const TLinkingErrorReporter recorder = SetLinkingErrorReporter({});
    QString title;
    QString text;
    bool plain = false;
    // The message box is modal and would block the call that opens it, so the driver acts on it
    // from within. Its texts are copied out here, before the box is closed.
    ModalDialogDriver driver([&](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            title = box->windowTitle();
            text = box->text();
            plain = box->textFormat() == Qt::PlainText;
        }
        // Stands outside the type check so that a dialog of any other kind is closed too and
        // cannot hold up the test.
        dialog.reject();
    });
    ReportLinkingError(markup + " failed");
    SetLinkingErrorReporter(recorder);
    EXPECT_TRUE(driver.Acted());
    EXPECT_EQ(text, QString::fromStdString(markup + " failed"));
    EXPECT_TRUE(plain);
    EXPECT_EQ(title, ApplicationTitle());
}

} // namespace
