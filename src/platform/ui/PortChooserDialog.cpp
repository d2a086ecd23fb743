/*
 * Lets the user pick a serial port from a sorted list or type a path. The list is read once, when
 * the dialog is built, so ports plugged in later do not appear in an open dialog. SetPort
 * preselects before the dialog runs, and Port reads the choice afterwards.
 */
#include "platform/ui/PortChooserDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QSerialPortInfo>
#include <QVBoxLayout>

QStringList ListSerialPortPaths()
{
    QStringList out;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        out << info.systemLocation();
    out.sort();
    return out;
}

TPortChooserDialog::TPortChooserDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Select Port"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Serial port (choose one or type a device path):"), this));
    cbxPort = new QComboBox(this);
    cbxPort->setObjectName(QStringLiteral("cbxPort"));
    cbxPort->setEditable(true);
    cbxPort->addItems(ListSerialPortPaths());
    cbxPort->setMinimumWidth(280);
    layout->addWidget(cbxPort);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TPortChooserDialog::SetPort(const QString &port)
{
    // An empty port leaves the box on the first listed one.
    if (!port.isEmpty())
        cbxPort->setCurrentText(port);
}

QString TPortChooserDialog::Port() const
{
    // Blanks around a typed path are dropped; the result may be empty.
    return cbxPort->currentText().trimmed();
}
