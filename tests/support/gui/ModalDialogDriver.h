#pragma once

#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

class QDialog;

// Acts on the next modal dialog that opens while it lives, so a test can drive
// code that runs a dialog with exec(): the action runs once on that dialog (it
// typically fills it in and accepts or rejects it). A modal dialog still open
// when the time limit passes is rejected, so no test can hang on exec().
class ModalDialogDriver {
public:
    explicit ModalDialogDriver(std::function<void(QDialog&)> action, int timeoutMs = 5000);
    ModalDialogDriver(const ModalDialogDriver&) = delete;
    ModalDialogDriver& operator=(const ModalDialogDriver&) = delete;

    // Whether the action ran.
    bool Acted() const { return m_acted; }

private:
    void Poll();

    std::function<void(QDialog&)> m_action;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    bool m_acted = false;
};
