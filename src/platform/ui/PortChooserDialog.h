#pragma once
// Port selection: the serial ports the machine lists, and any device path typed in (the
// simulators' pseudo-terminals are not listed).

#include <QDialog>

class QComboBox;

class TPortChooserDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TPortChooserDialog(QWidget *parent = nullptr);
    void SetPort(const QString &port);
    QString Port() const;

private:
    QComboBox *cbxPort;
};

// Names of the machine's serial ports as device paths ("/dev/ttyS0", "/dev/ttyUSB0", ...).
QStringList ListSerialPortPaths();
