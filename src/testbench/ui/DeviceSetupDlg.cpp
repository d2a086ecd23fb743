/*
 * Asks for a component name and a device ID in a modal dialog. ExecuteDeviceSetup() fills the
 * fields from the caller's variables, runs the dialog and copies the entries back only after OK.
 */
#include "testbench/ui/DeviceSetupDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

TfrmDeviceSetup::TfrmDeviceSetup(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Device Details"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    LabeledEdit1 = new QLineEdit;
    SpinEdit1 = new QSpinBox;
    // The spin box clamps to this range, so an ID of 0 passed in is shown as 1, and OK then
    // returns 1.
    SpinEdit1->setRange(1, 247);
    auto *nameLabel = new QLabel(QStringLiteral("Component Name"));
    nameLabel->setBuddy(LabeledEdit1);
    auto *idLabel = new QLabel(QStringLiteral("Device ID"));
    idLabel->setBuddy(SpinEdit1);
    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addWidget(LabeledEdit1);
    layout->addWidget(idLabel);
    layout->addWidget(SpinEdit1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    setMinimumWidth(260);
}

bool ExecuteDeviceSetup(QString &Name, int &ID)
{
    // The active window becomes the parent; the pointer deletes the dialog on both return paths.
    auto dlg = std::make_unique<TfrmDeviceSetup>(QApplication::activeWindow());
    dlg->LabeledEdit1->setText(Name);
    dlg->SpinEdit1->setValue(ID);
    // Closing the dialog by its title bar also counts as rejection, so both references keep their
    // values.
    if (dlg->exec() != QDialog::Accepted)
        return false;
    Name = dlg->LabeledEdit1->text();
    ID = dlg->SpinEdit1->value();
    return true;
}
