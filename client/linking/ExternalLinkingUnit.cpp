/*
 * Hosts a linking connector in a window and passes symbols on to it. The constructor registers the
 * window in a static pointer, through which the free functions find it. A symbol goes from a free
 * function through the window's SendSymbol to the connector, whose property 19 then decides
 * whether the window is shown. Two of the senders report failures to the user, while
 * SendSelectedSymbol lets them reach its caller.
 */
#include "ExternalLinkingUnit.h"

#include "Errors.h"
#include "LinkingConnector.h"
#include "LocalLinkingConnector.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include <utility>

namespace {
// Returns a reference, so the constructor and destructor can assign through it. The pointer does
// not own the window.
TExternalLinkingWindow*& InstancePointer()
{
    static TExternalLinkingWindow* instance = nullptr;
    return instance;
}
} // namespace

TExternalLinkingWindow::TExternalLinkingWindow(std::unique_ptr<TLinkingConnector> connector)
    : m_connector(connector ? std::move(connector) : std::make_unique<TLocalLinkingConnector>())
{
    setObjectName(QStringLiteral("ExternalLinkingWindow"));
    setAccessibleName(QStringLiteral("External Linking Window"));
    setWindowTitle(QStringLiteral("External Linking Window"));
    resize(443, 440);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    CallCatchingAll(
        [&] {
            // The flag is set last: if creating the control or writing property 1 throws, it stays
            // false and SendSymbol refuses every symbol with an exception.
            if (QWidget* control = m_connector->CreateAndEmbed(this))
                layout->addWidget(control);
            m_connector->SetProperty1(true);
            m_connectorCreated = true;
        },
        ReportCaughtLinkingError);
    InstancePointer() = this;
}

TExternalLinkingWindow::~TExternalLinkingWindow()
{
    // Only the registered window clears the pointer, so destroying an earlier one leaves a later
    // one registered.
    if (InstancePointer() == this)
        InstancePointer() = nullptr;
}

TExternalLinkingWindow* TExternalLinkingWindow::Instance()
{
    return InstancePointer();
}

void TExternalLinkingWindow::SendSymbol(const std::string& symbol)
{
    SendSymbol(symbol, std::string());
}

void TExternalLinkingWindow::SendSymbol(const std::string& symbol, const std::string& group)
{
    if (!m_connectorCreated)
        throw Exception("The external linking connector could not be created");
    if (group.empty())
        m_connector->HandOverSymbol(symbol);
    else
        m_connector->HandOverGroupSymbol(symbol, group);
    // Read after the hand-over; a connector that throws there skips this, so the window is not
    // brought up by a failed symbol.
    if (m_connector->ReadProperty19() == 0)
        ShowLinkingWindow();
}

void TExternalLinkingWindow::ShowLinkingWindow()
{
    show();
    raise();
    activateWindow();
    // Only the minimised flag is removed, so a window that was also maximised keeps that state.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
}

void TExternalLinkingWindow::closeEvent(QCloseEvent* event)
{
    // The connector and its settings stay; the window only hides.
    event->ignore();
    hide();
}

void SendSymbol(const std::string& symbol)
{
    TExternalLinkingWindow* window = TExternalLinkingWindow::Instance();
    if (window == nullptr) {
        ReportLinkingError("The external linking window does not exist yet");
        return;
    }
    CallCatchingAll([&] { window->SendSymbol(symbol); }, ReportCaughtLinkingError);
}

void SendGroupSymbol(const std::string& symbol, const std::string& group)
{
    TExternalLinkingWindow* window = TExternalLinkingWindow::Instance();
    if (window == nullptr) {
        ReportLinkingError("The external linking window does not exist yet");
        return;
    }
    CallCatchingAll([&] { window->SendSymbol(symbol, group); }, ReportCaughtLinkingError);
}

void SendSelectedSymbol(const std::string& symbol)
{
    if (TExternalLinkingWindow* window = TExternalLinkingWindow::Instance())
        window->SendSymbol(symbol);
}

void ShowLinkingWindow()
{
    if (TExternalLinkingWindow* window = TExternalLinkingWindow::Instance())
        window->ShowLinkingWindow();
    else
        ReportLinkingError("The external linking window does not exist yet");
}
