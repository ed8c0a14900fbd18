/*
 * Passes a linking failure's message to the installed reporter or, when there is none, shows it in
 * a box that blocks until the user closes it.
 */
#include "LinkingErrors.h"

#include "ProductIdentity.h"
#include "SystemText.h"

#include <QMessageBox>

#include <utility>

namespace {
TLinkingErrorReporter& Reporter()
{
    static TLinkingErrorReporter reporter;
    return reporter;
}
} // namespace

TLinkingErrorReporter SetLinkingErrorReporter(TLinkingErrorReporter reporter)
{
    // The old reporter is handed back as the new one goes in, so a caller can restore it later.
    return std::exchange(Reporter(), std::move(reporter));
}

void ReportCaughtLinkingError(const TCaughtError& error)
{
    ReportLinkingError(error.Message);
}

void ReportLinkingError(const std::string& message)
{
    if (Reporter()) {
        Reporter()(message);
        return;
    }
    // The message may carry text from the server or the connector: plain text only.
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), FromSystemText(message), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
