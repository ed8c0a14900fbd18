/*
 * Builds a small form that hands typed text to the session manager as an alert block. Both
 * constructors lead to the same setup, which ends in FormCreate deciding from the ini file whether
 * the form appears. The buttons and the Enter key lead to the same click handlers, and Duplicate
 * opens a second form on the same connection and ini file.
 */
#include "FakeDataUnit.h"

#include "DebugLog.h"

#include "IniFile.h"
#include "MainConnectionUnit.h"
#include "ProductIdentity.h"
#include "SystemText.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

TFakeDataForm::TFakeDataForm(TMainConnection& connection, QWidget* parent)
    : TFakeDataForm(connection, QString::fromLatin1(ConfigFileName), parent)
{ }

TFakeDataForm::TFakeDataForm(TMainConnection& connection, const QString& configFile, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , Label1(new QLabel(QStringLiteral("&Subscription:"), this))
    , SubscriptionEdit(new QLineEdit(this))
    , Label2(new QLabel(QStringLiteral("Data:"), this))
    , DataEdit(new QLineEdit(this))
    , SendButton(new QPushButton(QStringLiteral("Send"), this))
    , DuplicateButton(new QPushButton(QStringLiteral("Duplicate"), this))
    , m_connection(connection)
    , m_configFile(configFile)
{
    setObjectName(QStringLiteral("FakeDataForm"));
    setWindowTitle(QStringLiteral("Fake Data"));
    // A form without a parent, such as a duplicate, has no other owner, so closing is what frees
    // it. Pointers to a form must not be used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAccessibleName(QStringLiteral("Subscription:"));
    Label1->setBuddy(SubscriptionEdit);
    SubscriptionEdit->setObjectName(QStringLiteral("SubscriptionEdit"));
    SubscriptionEdit->setAccessibleName(QStringLiteral("Subscription"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAccessibleName(QStringLiteral("Data:"));
    Label2->setBuddy(DataEdit);
    DataEdit->setObjectName(QStringLiteral("DataEdit"));
    DataEdit->setAccessibleName(QStringLiteral("Data"));
    SendButton->setObjectName(QStringLiteral("SendButton"));
    SendButton->setAccessibleName(SendButton->text());
    // Qt acts on a default button only inside a QDialog. This form is a plain widget, so
    // keyPressEvent does the pressing.
    SendButton->setDefault(true);
    SendButton->setAutoDefault(false);
    DuplicateButton->setObjectName(QStringLiteral("DuplicateButton"));
    DuplicateButton->setAccessibleName(DuplicateButton->text());
    DuplicateButton->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Label1, 0, 0, 1, 3);
    layout->addWidget(SubscriptionEdit, 1, 0, 1, 3);
    layout->addWidget(Label2, 2, 0, 1, 3);
    layout->addWidget(DataEdit, 3, 0, 1, 3);
    layout->addWidget(SendButton, 4, 0);
    layout->setColumnStretch(1, 1);
    layout->addWidget(DuplicateButton, 4, 2);
    resize(297, 137);

    connect(SendButton, &QPushButton::clicked, this, [this] {
        GuardedCall("FakeDataUnit, TFakeDataForm.SendButtonClick", [this] { SendButtonClick(); });
    });
    connect(DuplicateButton, &QPushButton::clicked, this, [this] {
        GuardedCall("FakeDataUnit, TFakeDataForm.DuplicateButtonClick", [this] { DuplicateButtonClick(); });
    });

    FormCreate();
}

void TFakeDataForm::FormCreate()
{
    const TIniFile ini(m_configFile);
    // Only the exact value "1" shows the form; a missing key reads as "0" and leaves it hidden.
    setVisible(ini.ReadString("General", "debug", "0") == "1");
}

void TFakeDataForm::SendButtonClick()
{
    // The subscription becomes the first line and the data the second. Neither is checked, so two
    // empty fields still send a block of just CR LF.
    const std::string block
        = ToSystemText(SubscriptionEdit->text()) + "\r\n" + ToSystemText(DataEdit->text());
    m_connection.DeliverAlertData(true, block, {});
}

TFakeDataForm* TFakeDataForm::DuplicateButtonClick()
{
    // The copy gets no parent, so it stays open when this form closes.
    auto* copy = new TFakeDataForm(m_connection, m_configFile);
    copy->SubscriptionEdit->setText(SubscriptionEdit->text());
    copy->DataEdit->setText(DataEdit->text());
    // FormCreate has hidden the copy if the debug switch is off, so it is shown explicitly.
    copy->show();
    return copy;
}

void TFakeDataForm::keyPressEvent(QKeyEvent* event)
{
    // As in a dialog, Enter presses the focused button, or else the default one.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        (focused && focused->isEnabled() ? focused : SendButton)->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
