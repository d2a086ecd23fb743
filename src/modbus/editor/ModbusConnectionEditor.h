#pragma once
// The settings dialog of a client connection: serial line, transmission mode, echo handling and
// the whole transaction timing.  It stores nothing itself; EditConnectionOptions applies what
// was entered to the connection on OK, closing and reopening an open line only when the port,
// the flow control, DTR, RTS or the transmission mode change.

#include "modbus/ModbusTypes.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TModbusConnection;

class TfrmModbusConnectionEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmModbusConnectionEdit(QWidget *parent = nullptr);

    // Every control from the connection; the dialog opens on the serial page.
    void LoadFrom(const TModbusConnection *Connection);
    // The apply order of OK, with the close and reopen an open line needs for some changes.
    void ApplyTo(TModbusConnection *Connection) const;
    // True when an open connection must be closed and reopened for what the dialog holds.
    bool RestartNeeded(const TModbusConnection *Connection) const;

    // Validation of one page: on a failure the field gets the focus and the message is shown.
    bool ValidateSerialPage();
    bool ValidateTransactionPage();

    // Controls (public so that tests can fill them in as an operator would).
    QTabWidget *PageControl;
    QWidget *tsSerial, *tsTransaction;
    QComboBox *cbxPort, *cbxBaudRate, *cbxDataBits, *cbxParity, *cbxStopBits, *cbxFlowControl,
        *cbxTransmissionMode, *cbxThreadPriority;
    QLineEdit *edtCustomBaudRate, *edtSilentInterval, *edtRefetchDelay, *edtSendTimeout, *edtReceiveTimeout,
        *edtMaxRetries, *edtTurnaroundDelay;
    QLabel *lblSilentInterval;
    QCheckBox *chkDTR, *chkRTS, *chkEchoQueryBeforeReply, *chkFrameEndByLength;
    QPushButton *btnRTUDefaults, *btnASCIIDefaults, *btnOK, *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void UpdateControls();
    void btnRTUDefaultsClick();
    void btnASCIIDefaultsClick();
    void btnOKClick();
    void PageChanged(int index);
    bool ValidatePage(int index);

    int FPageShown = 0;
    bool FReverting = false;
};

// Creates the dialog with the caption, shows it modally, applies the settings on OK and frees
// it.  True when it was closed with OK.  An error raised while applying (a port that cannot be
// reopened) propagates to the caller after the dialog has been freed.
bool EditConnectionOptions(TModbusConnection *Connection, const QString &Caption);

// Reads an integer field: false with the operator's message when the text is not an integer or
// lies outside lo..hi.
bool CheckIntegerText(const QString &text, qint64 lo, qint64 hi, qint64 &value, QString &message);
