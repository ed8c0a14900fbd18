#pragma once

#include "Errors.h"
#include "LinkingConnector.h"
#include "LinkingErrors.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

// The window that hosts the linking connector and shows its configuration
// surface. One exists per process, created hidden at start; SendSymbol and
// ShowLinkingWindow act on it. Closing it only hides it.
class TExternalLinkingWindow : public QWidget {
    Q_OBJECT
public:
    // Without a connector the platform's own is used. A connector that cannot be
    // created is reported and leaves the window empty; start-up goes on.
    explicit TExternalLinkingWindow(std::unique_ptr<TLinkingConnector> connector = {});
    ~TExternalLinkingWindow() override;

    // The window the program created, or null before it exists.
    static TExternalLinkingWindow* Instance();

    // Hands the symbol over unchanged, then shows the window when the connector
    // reports 0 in property 19. Throws on any failure of the connector.
    void SendSymbol(const std::string& symbol);
    // The same for a symbol of a link group (a colour's name; empty: none).
    void SendSymbol(const std::string& symbol, const std::string& group);
    // Shows the window and brings it to the front, restoring it when minimised.
    void ShowLinkingWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<TLinkingConnector> m_connector;
    bool m_connectorCreated = false;
};

// Hands a symbol the trader chose to the outside trading application.
// Failures are shown to the user, never thrown: the click that sent it just ends.
void SendSymbol(const std::string& symbol);
// SendSymbol for a symbol from a window with a link colour (group: the
// colour's name; empty for none).
void SendGroupSymbol(const std::string& symbol, const std::string& group);
// The hand-over of a selection that follows the trader through a list: without
// the window nothing happens, and failures are thrown to the caller, which
// lets the selection go ahead.
void SendSelectedSymbol(const std::string& symbol);

// Shows the external-linking window.
void ShowLinkingWindow();
