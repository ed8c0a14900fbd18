/*
 * Delivers symbols to the clipboard, the default browser and the clients of a local socket, as
 * chosen on a settings surface it builds itself. The surface writes each change straight to the
 * user settings, and every hand-over loads them afresh, so the stored settings and not the widgets
 * connect the two. Nothing is delivered until property 1 is set to true. Deliver tries each chosen
 * destination, collects the failures and throws them together at the end. The socket server starts
 * with the surface, when its box is ticked, or at the next broadcast.
 */
#include "LocalLinkingConnector.h"

#include "Errors.h"
#include "FittedText.h"
#include "LinkGroups.h"
#include "LinkingErrors.h"
#include "SystemText.h"
#include "UserSettings.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
QString SettingsKey(const char* name)
{
    return QStringLiteral("ExternalLinking/") + QString::fromLatin1(name);
}

QString GroupTemplateKey(const QString& groupName)
{
    return QStringLiteral("ExternalLinking/GroupUrlTemplates/") + groupName;
}

// Where the socket of a bare name lives. On Unix-like systems a bare name would
// land in the shared temporary folder, where another user could take it first;
// the per-user runtime folder (mode 0700) is ours alone. Empty when there is no
// such folder. On Windows a bare name becomes the named pipe of that name,
// which the server's options open to the current user only.
QString SocketPath(const QString& serverName)
{
#ifdef Q_OS_WIN
    const QString pipes = QStringLiteral("\\\\.\\pipe\\");
    // A name that already has the pipe prefix, in any letter case, is kept; any other gets it put
    // in front. Probing and listening thus use the same full name.
    return serverName.startsWith(pipes, Qt::CaseInsensitive) ? serverName : pipes + serverName;
#else
    // A name with a slash is a path the caller chose, and is used without the folder check below.
    if (serverName.contains(QLatin1Char('/')))
        return serverName;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Any right for the group or for others rules the folder out: mode 0700 passes, 0750 does not.
    // StartListening turns the empty result into an error.
    if (folder.isEmpty() || (QFileInfo(folder).permissions() & others))
        return QString();
    return QDir(folder).filePath(serverName);
#endif
}

// Whether a running program answers on the socket.
bool SocketAnswers(const QString& path)
{
    QLocalSocket probe;
    // This is a real connection, which the program on the other side sees as a short-lived client.
    // The wait blocks the caller for up to one second.
    probe.connectToServer(path);
    const bool answered = probe.waitForConnected(1000);
    probe.abort();
    return answered;
}

QCheckBox* MakeCheckBox(const QString& caption, const char* name, bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(caption);
    // Set before CreateAndEmbed connects to the box, so showing a saved choice neither saves it
    // again nor starts the server.
    box->setChecked(checked);
    return box;
}
} // namespace

TLocalLinkingConnector::TLocalLinkingConnector(const QString& serverName)
    : OpenUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
    , m_serverName(SocketPath(serverName))
    , m_server(new QLocalServer)
{
#ifdef Q_OS_WIN
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
#endif
    // Elsewhere the private folder already keeps other users out, and binding
    // in place (without the option's bind-and-rename) fails on a name in use
    // instead of replacing it.
    QObject::connect(m_server, &QLocalServer::newConnection, m_server, [server = m_server] {
        // One signal may stand for several waiting clients, so the loop runs until none is left.
        // Each socket is a child of the server, which is how the other methods find the clients.
        // One that disconnects is deleted later by the event loop, not inside its own signal.
        while (QLocalSocket* client = server->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            // Clients only listen; whatever they send is dropped.
            QObject::connect(client, &QIODevice::readyRead, client, [client] { client->readAll(); });
        }
    });
}

TLocalLinkingConnector::~TLocalLinkingConnector()
{
    // Deleting the server closes it and also deletes the client sockets, which are its children.
    delete m_server;
}

QWidget* TLocalLinkingConnector::CreateAndEmbed(QWidget* host)
{
    const TSettings settings = LoadSettings();
    // The host owns the surface, and the surface is the context of the connections made below, so
    // they end when it is destroyed.
    auto* surface = new QWidget(host);
    surface->setObjectName(QStringLiteral("LinkingSurface"));
    surface->setAccessibleName(QStringLiteral("Linking settings"));
    auto* layout = new QVBoxLayout(surface);

    auto* intro = new QLabel(QStringLiteral("Send each symbol you click in an alert window to:"), surface);
    intro->setObjectName(QStringLiteral("IntroLabel"));
    intro->setAccessibleName(intro->text());
    layout->addWidget(intro);

    auto* clipboard
        = MakeCheckBox(QStringLiteral("The clipboard"), "ClipboardCheckBox", settings.Clipboard, surface);
    layout->addWidget(clipboard);

    auto* browser = MakeCheckBox(QStringLiteral("A web page, opened in the default browser:"),
        "BrowserCheckBox", settings.Browser, surface);
    layout->addWidget(browser);
    auto* urlTemplate = new QLineEdit(settings.UrlTemplate, surface);
    urlTemplate->setObjectName(QStringLiteral("UrlTemplateEdit"));
    urlTemplate->setAccessibleName(QStringLiteral("Web page address"));
    urlTemplate->setPlaceholderText(QStringLiteral("https://www.example.com/quote?s={symbol}"));
    layout->addWidget(urlTemplate);
    auto* urlHint = new QLabel(
        QStringLiteral("An http:// or https:// address; {symbol} stands for the symbol."), surface);
    urlHint->setObjectName(QStringLiteral("UrlHintLabel"));
    urlHint->setAccessibleName(urlHint->text());
    urlHint->setWordWrap(true);
    layout->addWidget(urlHint);

    // One address per link colour, for a group that opens its own page.
    auto* groupHint
        = new QLabel(QStringLiteral("For the windows of a link colour (empty: the address above):"), surface);
    groupHint->setObjectName(QStringLiteral("GroupUrlHintLabel"));
    groupHint->setAccessibleName(groupHint->text());
    groupHint->setWordWrap(true);
    layout->addWidget(groupHint);
    auto* groupTemplates = new QFormLayout;
    for (const TLinkGroup& group : LinkGroups) {
        const QString name = QString::fromLatin1(group.Name);
        // A colour without an address of its own has no entry in the map and starts with an empty
        // field.
        auto* edit = new QLineEdit(settings.GroupUrlTemplates.value(name), surface);
        edit->setObjectName(QStringLiteral("UrlTemplate%1Edit").arg(name));
        edit->setAccessibleName(QStringLiteral("Web page address for %1").arg(name));
        groupTemplates->addRow(name + QLatin1Char(':'), edit);
        QObject::connect(edit, &QLineEdit::textChanged, surface, [name](const QString& text) {
            // The settings are loaded again at each edit, because the copy made when the surface
            // was built may be out of date by now. Saving that copy would undo changes made in the
            // other fields since.
            TSettings changed = LoadSettings();
            if (text.trimmed().isEmpty())
                changed.GroupUrlTemplates.remove(name);
            else
                changed.GroupUrlTemplates.insert(name, text);
            SaveSettings(changed);
        });
    }
    layout->addLayout(groupTemplates);

    auto* localSocket = MakeCheckBox(QStringLiteral("Other programs on this computer (local socket \"")
            + m_serverName + QStringLiteral("\")"),
        "LocalSocketCheckBox", settings.LocalSocket, surface);
    layout->addWidget(localSocket);

    auto* lastSymbol = new QLabel(surface);
    lastSymbol->setObjectName(QStringLiteral("LastSymbolLabel"));
    lastSymbol->setAccessibleName(QStringLiteral("Last symbol sent"));
    // A symbol comes from the server: never read as markup, and never wider
    // than the window lets the label be.
    lastSymbol->setTextFormat(Qt::PlainText);
    lastSymbol->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(lastSymbol);
    layout->addStretch();
    m_lastSymbolLabel = lastSymbol;

    QObject::connect(clipboard, &QCheckBox::toggled, surface, [](bool checked) {
        TSettings changed = LoadSettings();
        changed.Clipboard = checked;
        SaveSettings(changed);
    });
    QObject::connect(browser, &QCheckBox::toggled, surface, [](bool checked) {
        TSettings changed = LoadSettings();
        changed.Browser = checked;
        SaveSettings(changed);
    });
    // The address is stored as typed, even half finished. SymbolUrl checks it when a symbol is
    // sent.
    QObject::connect(urlTemplate, &QLineEdit::textChanged, surface, [](const QString& text) {
        TSettings changed = LoadSettings();
        changed.UrlTemplate = text;
        SaveSettings(changed);
    });
    QObject::connect(
        localSocket, &QCheckBox::toggled, surface, [this](bool checked) { SetLocalSocket(checked); });

    // A failure is reported and not thrown, so the surface is still returned and the other
    // destinations stay usable. Broadcast tries to start the server again.
    if (settings.LocalSocket)
        CallCatchingAll([this] { StartListening(); }, ReportCaughtLinkingError);
    return surface;
}

void TLocalLinkingConnector::SetProperty1(bool value)
{
    // While this is false, Deliver drops each symbol without an error.
    m_active = value;
}

void TLocalLinkingConnector::HandOverSymbol(const std::string& symbol)
{
    Deliver(symbol, std::string());
}

void TLocalLinkingConnector::HandOverGroupSymbol(const std::string& symbol, const std::string& group)
{
    Deliver(symbol, group);
}

void TLocalLinkingConnector::Deliver(const std::string& symbol, const std::string& group)
{
    if (!m_active)
        return;
    const TSettings settings = LoadSettings();
    const QString text = FromSystemText(symbol);
    // Every chosen destination gets the symbol even when an earlier one failed.
    std::string failures;
    const auto attempt = [&failures](const std::function<void()>& send) {
        // Messages are joined by a line break, with none before the first, so two failures arrive
        // as one text of two lines.
        CallCatchingAll(send, [&failures](const TCaughtError& error) {
            failures += (failures.empty() ? "" : "\n") + error.Message;
        });
    };
    if (settings.Clipboard)
        attempt([&] { QGuiApplication::clipboard()->setText(text); });
    if (settings.Browser) {
        attempt([&] {
            // An unusable address makes SymbolUrl throw, and a page that cannot be opened makes
            // OpenUrl return false. Both count as a failure of the browser alone.
            const QUrl url = SymbolUrl(GroupUrlTemplate(settings, group), symbol);
            if (!OpenUrl(url))
                throw Exception("Could not open " + ToSystemText(url.toString(QUrl::FullyEncoded)));
        });
    }
    if (settings.LocalSocket)
        attempt([&] { Broadcast(symbol, group); });
    // Done before the throw below, so the label names the symbol even when a destination failed.
    if (m_lastSymbolLabel)
        ShowLastSymbol(symbol);
    // Thrown only after every destination has had its turn. The linking window then leaves its
    // SendSymbol before it reads property 19.
    if (!failures.empty())
        throw Exception(failures);
}

void TLocalLinkingConnector::ShowLastSymbol(const std::string& symbol)
{
    // A symbol may be of any length: only what the window's width could show is
    // converted, measured and laid out.
    QLabel& label = *m_lastSymbolLabel;
    const QString caption = QStringLiteral("Last symbol sent: ");
    const QFontMetrics metrics = label.fontMetrics();
    const QMargins margins = label.parentWidget()->layout()->contentsMargins();
    // The width comes from the window, less the layout's side margins, and the caption's own width
    // is taken off next. A window of 443 with margins of 9 leaves 425, and a caption of 110 then
    // leaves 315 for the symbol.
    const int width = label.window()->width() - margins.left() - margins.right();
    label.setText(caption + FitSystemText(symbol, metrics, width - metrics.horizontalAdvance(caption)));
}

int TLocalLinkingConnector::ReadProperty19()
{
    const TSettings settings = LoadSettings();
    // With no destination chosen the answer is 0, which makes the linking window show itself so
    // that the user can choose one.
    return settings.Clipboard || settings.Browser || settings.LocalSocket ? 1 : 0;
}

TLocalLinkingConnector::TSettings TLocalLinkingConnector::LoadSettings()
{
    const std::unique_ptr<QSettings> store = OpenUserSettings();
    TSettings settings;
    // With nothing stored yet, all three destinations are off.
    settings.Clipboard = store->value(SettingsKey("Clipboard"), false).toBool();
    settings.Browser = store->value(SettingsKey("Browser"), false).toBool();
    settings.UrlTemplate = store->value(SettingsKey("UrlTemplate")).toString();
    settings.LocalSocket = store->value(SettingsKey("LocalSocket"), false).toBool();
    for (const TLinkGroup& group : LinkGroups) {
        const QString name = QString::fromLatin1(group.Name);
        const QString urlTemplate = store->value(GroupTemplateKey(name)).toString();
        // Blank addresses stay out of the map, so a missing entry and an empty one mean the same
        // to the rest of the class.
        if (!urlTemplate.trimmed().isEmpty())
            settings.GroupUrlTemplates.insert(name, urlTemplate);
    }
    return settings;
}

void TLocalLinkingConnector::SaveSettings(const TSettings& settings)
{
    // Every field is written, so a caller must start from LoadSettings and change only its own
    // part; a fresh TSettings would overwrite the other choices.
    const std::unique_ptr<QSettings> store = OpenUserSettings();
    store->setValue(SettingsKey("Clipboard"), settings.Clipboard);
    store->setValue(SettingsKey("Browser"), settings.Browser);
    store->setValue(SettingsKey("UrlTemplate"), settings.UrlTemplate);
    store->setValue(SettingsKey("LocalSocket"), settings.LocalSocket);
    for (const TLinkGroup& group : LinkGroups) {
        const QString name = QString::fromLatin1(group.Name);
        const QString urlTemplate = settings.GroupUrlTemplates.value(name);
        // A blank address removes its key, so no empty entries stay behind for colours that use
        // the general address.
        if (urlTemplate.trimmed().isEmpty())
            store->remove(GroupTemplateKey(name));
        else
            store->setValue(GroupTemplateKey(name), urlTemplate);
    }
    SaveUserSettings(*store);
}

QString TLocalLinkingConnector::GroupUrlTemplate(const TSettings& settings, const std::string& group)
{
    // An empty or unknown group finds no entry and so gets the general address, as does a colour
    // whose own address is blank.
    const QString own = settings.GroupUrlTemplates.value(QString::fromStdString(group));
    return own.trimmed().isEmpty() ? settings.UrlTemplate : own;
}

QUrl TLocalLinkingConnector::SymbolUrl(const QString& urlTemplate, const std::string& symbol)
{
    // Everything but letters, digits and "-", ".", "_", "~" is encoded, so "BRK/B" becomes
    // "BRK%2FB" and "A&B" becomes "A%26B". A symbol therefore cannot begin a new path segment or
    // query field.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(FromSystemText(symbol)));
    const QString address = urlTemplate.trimmed();
    // The symbol may only fill the path, query or fragment: scheme and host come
    // from the template alone, so its authority must end ("/", "?", "#" or the
    // end) before any "{symbol}".
    static const QRegularExpression fixedAuthority(
        QStringLiteral("^https?://[^/?#{}\\\\\\s]+(?:[/?#]|$)"), QRegularExpression::CaseInsensitiveOption);
    // The replacement works on a copy, because the pattern is matched against the template itself.
    // It allows no braces before the authority ends, so a "{symbol}" in the host is refused
    // whatever the symbol is. Strict parsing makes a malformed address invalid where the tolerant
    // mode would try to repair it.
    const QUrl url(QString(address).replace(QStringLiteral("{symbol}"), encoded), QUrl::StrictMode);
    if (!fixedAuthority.match(address).hasMatch() || !url.isValid() || url.host().isEmpty())
        throw Exception(
            "The web page address \"" + ToSystemText(address) + "\" is not an http:// or https:// address");
    return url;
}

bool TLocalLinkingConnector::Listening() const
{
    return m_server->isListening();
}

int TLocalLinkingConnector::ClientCount() const
{
    int count = 0;
    // A client that has disconnected stays a child of the server until its delayed deletion, so
    // only the connected ones are counted.
    for (const QLocalSocket* client : m_server->findChildren<QLocalSocket*>())
        count += client->state() == QLocalSocket::ConnectedState ? 1 : 0;
    return count;
}

void TLocalLinkingConnector::StartListening()
{
    // Being open already counts as success, which lets Broadcast call this before every message.
    if (m_server->isListening())
        return;
    const std::string name = ToSystemText(m_serverName);
    if (m_serverName.isEmpty())
        throw Exception("Could not open the local socket: there is no private runtime folder for this user");
    // A running copy keeps its name: asked first, before anything is bound or removed.
    if (SocketAnswers(m_serverName))
        throw Exception("Could not open the local socket \"" + name
            + "\": another running copy of Ravelle Alerts already uses it");
    // On success the server is up; on failure serverError tells whether the name was in use, the
    // one case that is tried again.
    if (m_server->listen(m_serverName))
        return;
    // A name left behind by a copy that ended is taken over, once nobody answers on it.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError && !SocketAnswers(m_serverName)) {
        // On Unix-like systems a program that crashed leaves its socket file behind, and listening
        // on that name would go on failing until the file is removed. The second probe, just
        // above, notices a copy that began to answer after the first one.
        QLocalServer::removeServer(m_serverName);
        if (m_server->listen(m_serverName))
            return;
    }
    // The text describes the last attempt: the retry if there was one, otherwise the first.
    throw Exception(
        "Could not open the local socket \"" + name + "\": " + ToSystemText(m_server->errorString()));
}

void TLocalLinkingConnector::StopListening()
{
    // Closing the server only stops new connections, so the connected clients are dropped here one
    // by one. Their deletion waits for the event loop, which keeps the pointers in this list valid
    // while it is walked.
    for (QLocalSocket* client : m_server->findChildren<QLocalSocket*>())
        client->abort();
    m_server->close();
}

void TLocalLinkingConnector::SetLocalSocket(bool enabled)
{
    // The choice is saved before the server is started, so it stays on when the start fails and
    // the next symbol brings another attempt.
    TSettings changed = LoadSettings();
    changed.LocalSocket = enabled;
    SaveSettings(changed);
    if (!enabled) {
        StopListening();
        return;
    }
    CallCatchingAll([this] { StartListening(); }, ReportCaughtLinkingError);
}

void TLocalLinkingConnector::Broadcast(const std::string& symbol, const std::string& group)
{
    // Opens the server if an earlier start failed. If that fails again, the exception ends up
    // among the failures Deliver collects, and nothing is written.
    StartListening();
    QJsonObject message;
    message.insert(QStringLiteral("symbol"), FromSystemText(symbol));
    // Without a link colour the field is left out and not sent empty.
    if (!group.empty())
        message.insert(QStringLiteral("group"), QString::fromStdString(group));
    // Local time to the second, written without an offset from UTC.
    message.insert(QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODate));
    // Compact JSON holds no raw line breaks, since those inside strings are escaped, so the one
    // added here marks the end of a message. Clients can read line by line, for example
    // {"group":"Red","symbol":"ABC","time":...}.
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    for (QLocalSocket* client : m_server->findChildren<QLocalSocket*>()) {
        // Sockets that are closing or waiting to be deleted are passed over. The write is
        // buffered, so the line goes out as the event loop runs and a slow client does not hold up
        // the others.
        if (client->state() == QLocalSocket::ConnectedState)
            client->write(line);
    }
}
