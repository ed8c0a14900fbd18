#pragma once

#include "LinkingConnector.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>

class QLabel;
class QLocalServer;

// Our own connector, for where the vendor's control is not installed. Each
// symbol goes to the destinations the user ticks on its configuration surface,
// kept in the program's settings store (UserSettings, group "ExternalLinking"):
//  - the clipboard;
//  - a web page: an http or https address template in which "{symbol}" is
//    replaced by the percent-encoded symbol, opened in the default browser;
//  - a local socket that other programs of the same user connect to: on Unix
//    "ravelle-alerts-symbols" (by default) in the user's private runtime folder
//    ($XDG_RUNTIME_DIR on Linux), on Windows the named pipe of that name open to
//    the current user only. A name that another running copy answers on is
//    never taken over. Every connected client receives one JSON line per symbol:
//    {"symbol":"IBM","time":"2026-12-15T10:00:00"} followed by "\n", the time
//    being the local time of the hand-over. A symbol from a window with a link
//    colour also carries the colour's name: {"symbol":"IBM","group":"Blue",...};
//    without a colour there is no "group" key.
// A link colour may have a web page address template of its own (group
// "ExternalLinking/GroupUrlTemplates", one value per colour name); a colour
// without one uses the general template.
// Property 19 reads 0 until at least one destination is ticked, so that the
// first symbol brings up the surface. Nothing here ever runs a command.
class TLocalLinkingConnector : public TLinkingConnector {
public:
    static constexpr const char* DefaultServerName = "ravelle-alerts-symbols";

    struct TSettings {
        bool Clipboard = false;
        bool Browser = false;
        QString UrlTemplate;
        bool LocalSocket = false;
        // Colour name -> its own address template; only colours that have one.
        QMap<QString, QString> GroupUrlTemplates;
    };

    // A bare name is placed in the private runtime folder; a path is used as given.
    explicit TLocalLinkingConnector(const QString& serverName = QString::fromLatin1(DefaultServerName));
    ~TLocalLinkingConnector() override;

    QWidget* CreateAndEmbed(QWidget* host) override;
    void SetProperty1(bool value) override;
    void HandOverSymbol(const std::string& symbol) override;
    void HandOverGroupSymbol(const std::string& symbol, const std::string& group) override;
    int ReadProperty19() override;

    static TSettings LoadSettings();
    static void SaveSettings(const TSettings& settings);
    // The address for a symbol; throws unless the result is an http or https address.
    static QUrl SymbolUrl(const QString& urlTemplate, const std::string& symbol);
    // The template a symbol of that group (empty: none) is opened with: the
    // group's own when it has one, else the general one.
    static QString GroupUrlTemplate(const TSettings& settings, const std::string& group);

    // Opens an address in the default browser; replaceable so that tests open nothing.
    std::function<bool(const QUrl&)> OpenUrl;

    // Where clients connect: the socket's full path (the pipe name on Windows);
    // empty when the user has no private runtime folder.
    const QString& ServerName() const { return m_serverName; }
    bool Listening() const;
    // The programs connected to the local socket now.
    int ClientCount() const;

private:
    void StartListening();
    void StopListening();
    void SetLocalSocket(bool enabled);
    void Deliver(const std::string& symbol, const std::string& group);
    void Broadcast(const std::string& symbol, const std::string& group);
    void ShowLastSymbol(const std::string& symbol);

    QString m_serverName;
    QLocalServer* m_server;
    QPointer<QLabel> m_lastSymbolLabel;
    bool m_active = false;
};
