/*
 * Adds the buttons to the end of the caller's layout and returns them through the two references;
 * no signal is connected here, so the caller decides what they do.
 */
#include "workstation/ui/DialogButtons.h"

#include <QBoxLayout>
#include <QPushButton>

void AddOkCancelRow(QWidget *dialog, QBoxLayout *layout, QPushButton *&ok, QPushButton *&cancel)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Buttons in a dialog are auto-default, so a focused Cancel would otherwise take over Enter.
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}
