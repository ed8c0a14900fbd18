/*
 * Polls from a 10 ms timer, which keeps firing inside exec()'s own event loop, and acts on the
 * active modal dialog; the time limit runs from construction.
 */
#include "ModalDialogDriver.h"

#include <QApplication>
#include <QDialog>

#include <utility>

ModalDialogDriver::ModalDialogDriver(std::function<void(QDialog&)> action, int timeoutMs)
    : m_action(std::move(action))
    , m_deadline(timeoutMs)
{
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start();
}

void ModalDialogDriver::Poll()
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr)
        return;
    if (!m_acted) {
        // Set before the action runs, because the action may run an event loop in which Poll is
        // called again.
        m_acted = true;
        m_action(*dialog);
    } else if (m_deadline.hasExpired()) {
        dialog->reject();
    }
}
