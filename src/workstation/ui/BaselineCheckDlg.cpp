/*
 * A modal warning with two read-only number boxes and an OK button that stays up until one of two
 * ways out is taken. OK goes through accept(), which sets the result to Accepted; CloseByProgram()
 * raises FClosingByProgram and ends with Rejected. reject() and closeEvent() test that state and
 * swallow the other attempts to close.
 */
#include "workstation/ui/BaselineCheckDlg.h"

#include "platform/core/Formatting.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// CustomizeWindowHint with only the title hint gives a title bar without a close button.
TBaseLineCheckFrm::TBaseLineCheckFrm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("BaseLineCheckFrm"));
    setWindowTitle(QStringLiteral("Warning"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto value = [this](const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(110);
        return e;
    };
    ebTBaseline = value(QStringLiteral("ebTBaseline"));
    ebSignalValue = value(QStringLiteral("ebSignalValue"));
    form->addRow(QStringLiteral("Target Baseline :"), ebTBaseline);
    form->addRow(QStringLiteral("Current Signal Value :"), ebSignalValue);
    layout->addLayout(form);
    for (const QString &text : {QStringLiteral("This will clear when  target value is reached."),
                                QStringLiteral("To Override Press Ok")}) {
        auto *l = new QLabel(text, this);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 128)); // navy
        l->setPalette(p);
        layout->addWidget(l);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    buttons->addWidget(btnOK);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    setModal(true);
}

void TBaseLineCheckFrm::SetValues(float targetBaseline, float checkedSignal)
{
    // Width eight with two decimals keeps the figures lined up: 12.5 is shown as 12.50 behind
    // three blanks.
    ebTBaseline->setText(Format(QStringLiteral("%8.2f"), {targetBaseline}));
    ebSignalValue->setText(Format(QStringLiteral("%8.2f"), {checkedSignal}));
}

void TBaseLineCheckFrm::CloseByProgram()
{
    // The flag must be up before done(), so that a close event or reject() arriving from here on
    // is let through.
    FClosingByProgram = true;
    done(QDialog::Rejected);
    hide();
}

void TBaseLineCheckFrm::reject()
{
    // QDialog turns Escape into reject(), so dropping the call here keeps the warning open.
    if (FClosingByProgram)
        QDialog::reject();
}

void TBaseLineCheckFrm::closeEvent(QCloseEvent *e)
{
    // After OK the result is already Accepted; without that or the flag the close event is
    // ignored.
    if (FClosingByProgram || result() == QDialog::Accepted)
        e->accept();
    else
        e->ignore();
}
