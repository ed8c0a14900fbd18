/*
 * Builds a small fixed-size dialog around a plain text memo and moves text in and out of it as a
 * list of lines. The buttons only accept or reject; neither touches the memo, so the caller must
 * look at the dialog's result before using Lines().
 */
#include "QuickstrikeExclude.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

TQuickstrikeExcludeForm::TQuickstrikeExcludeForm(QWidget* parent)
    : QDialog(parent)
    , SymbolsMemo(new QPlainTextEdit(this))
    , OKButton(new QPushButton(QStringLiteral("Update"), this))
    , CancelButton(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("QuickstrikeExcludeForm"));
    setWindowTitle(QStringLiteral("Quickstrike Exclude"));

    SymbolsMemo->setObjectName(QStringLiteral("SymbolsMemo"));
    SymbolsMemo->setAccessibleName(QStringLiteral("Symbols"));
    SymbolsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SymbolsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the buttons; otherwise it would put a tab character into a symbol's line.
    SymbolsMemo->setTabChangesFocus(true);

    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setAccessibleName(OKButton->text());
    OKButton->setDefault(true);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAccessibleName(CancelButton->text());
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // Esc already rejects a QDialog; the button does the same.
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(7, 6, 7, 7);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives the memo all the height the button row leaves.
    layout->addWidget(SymbolsMemo, 1);
    layout->addLayout(buttons);

    setFixedSize(181, 335);
}

// A document has at least one block, so an empty memo gives one empty string, not an empty list,
// and a trailing newline gives a last empty line.
QStringList TQuickstrikeExcludeForm::Lines() const
{
    QStringList lines;
    for (QTextBlock block = SymbolsMemo->document()->begin(); block.isValid(); block = block.next())
        lines.append(block.text());
    return lines;
}

void TQuickstrikeExcludeForm::SetLines(const QStringList& lines)
{
    SymbolsMemo->setPlainText(lines.join(QLatin1Char('\n')));
}
