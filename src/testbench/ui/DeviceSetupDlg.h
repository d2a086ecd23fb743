#pragma once
// The Device Details dialog: the component name and the device ID (1..247) of a new device
// window.

#include <QDialog>

class QLineEdit;
class QSpinBox;
class QPushButton;

class TfrmDeviceSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDeviceSetup(QWidget *parent = nullptr);

    QLineEdit *LabeledEdit1; // "Component Name"
    QSpinBox *SpinEdit1;     // "Device ID"
    QPushButton *btnOK, *btnCancel;
};

// Shows the dialog modally with the name and ID; on OK stores the entries back and returns true,
// on Cancel changes nothing and returns false.
bool ExecuteDeviceSetup(QString &Name, int &ID);
