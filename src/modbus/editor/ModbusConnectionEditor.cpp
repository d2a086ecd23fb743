/*
 * Builds a modal dialog that edits the settings of a TModbusConnection. EditConnectionOptions
 * loads the connection into the widgets, runs the dialog and writes the widgets back only after
 * OK, so cancelling leaves the connection as it was. Text fields are checked when a page is left
 * and again on OK, which ApplyTo relies on because it reports no bad numbers itself. List
 * positions double as enum ordinals in both directions. FPageShown and FReverting are shared by
 * the page-switching code: the first holds the page last settled on, the second silences
 * PageChanged during switches made by the code.
 */
#include "modbus/editor/ModbusConnectionEditor.h"

#include "modbus/ModbusConnection.h"
#include "platform/core/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Kept in 64 bits so that parsed input can be compared with it before being narrowed to 32 bits.
constexpr qint64 MaxUInt32 = 4294967295LL;

// Guards a list index taken from an enum: with 16 baud rates, ordinal 15 passes through, while 16
// or -1 gives the fallback.
int OrdinalOr(int value, int count, int fallback)
{
    return value >= 0 && value < count ? value : fallback;
}

// The order of the items matters, since the index is cast to and from the matching enum; a new
// item must take the same position in both.
QComboBox *List(const QStringList &items)
{
    auto *c = new QComboBox;
    c->addItems(items);
    return c;
}

// Ten characters are just enough for 4294967295. Letters and larger values such as 9999999999 can
// still be typed, so the range check remains necessary.
QLineEdit *IntegerEdit()
{
    auto *e = new QLineEdit;
    e->setMaxLength(10);
    return e;
}

// Text that does not parse or does not fit in 32 bits silently becomes 0, so the field must have
// passed CheckField beforehand if the user is to hear about it.
std::uint32_t FieldValue(const QLineEdit *e)
{
    bool ok = false;
    const qint64 v = e->text().trimmed().toLongLong(&ok);
    return ok && v >= 0 && v <= MaxUInt32 ? std::uint32_t(v) : 0;
}

} // namespace

// Both bounds are inclusive. On success only value is written, on failure only message. With
// bounds 1 and 4294967295, " 12 " yields 12, "0" gives the range message, and an empty text gives
// the not-an-integer message.
bool CheckIntegerText(const QString &text, qint64 lo, qint64 hi, qint64 &value, QString &message)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok) {
        message = QStringLiteral("'%1' is not a valid integer value").arg(text);
        return false;
    }
    if (v < lo || v > hi) {
        message = QStringLiteral("Value must be between %1 and %2").arg(lo).arg(hi);
        return false;
    }
    value = v;
    return true;
}

TfrmModbusConnectionEdit::TfrmModbusConnectionEdit(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Modbus Connection Options"));

    // --- serial page ---------------------------------------------------------------------------
    tsSerial = new QWidget;
    cbxPort = new QComboBox;
    cbxPort->setEditable(true);
    cbxPort->setMinimumContentsLength(18);
    // UpdateControls, ValidateSerialPage and ApplyTo compare this index with brCustom, so "Custom"
    // has to stand at that ordinal.
    cbxBaudRate = List({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000",
                        "57600", "115200", "128000", "256000", "Custom"});
    edtCustomBaudRate = IntegerEdit();
    cbxDataBits = List({"7 bits", "8 bits"});
    cbxParity = List({"None", "Odd", "Even"});
    cbxStopBits = List({"1 bit", "2 bits"});
    cbxFlowControl = List({"None", "RTS Toggle", "RTS/CTS", "DTR/DSR"});
    cbxTransmissionMode = List({"RTU", "ASCII"});
    edtSilentInterval = IntegerEdit();
    // Left blank here because UpdateControls writes the text, whose unit depends on the
    // transmission mode.
    lblSilentInterval = new QLabel;
    chkDTR = new QCheckBox(QStringLiteral("DTR"));
    chkRTS = new QCheckBox(QStringLiteral("RTS"));
    chkEchoQueryBeforeReply = new QCheckBox(QStringLiteral("Echo Query Before Reply"));

    // The buddy is the widget that gets the focus when the label's Alt shortcut is pressed. It is
    // set explicitly, which also covers the baud rate row, where the field is a layout and not a
    // single widget.
    auto label = [](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text);
        l->setBuddy(buddy);
        return l;
    };
    auto *sf = new QFormLayout(tsSerial);
    sf->addRow(label(QStringLiteral("Serial &Port:"), cbxPort), cbxPort);
    auto *baudRow = new QHBoxLayout;
    baudRow->addWidget(cbxBaudRate);
    baudRow->addWidget(edtCustomBaudRate);
    sf->addRow(label(QStringLiteral("&Baud Rate [bps]:"), cbxBaudRate), baudRow);
    sf->addRow(label(QStringLiteral("&Data Bits:"), cbxDataBits), cbxDataBits);
    sf->addRow(label(QStringLiteral("P&arity:"), cbxParity), cbxParity);
    sf->addRow(label(QStringLiteral("&Stop Bits:"), cbxStopBits), cbxStopBits);
    sf->addRow(label(QStringLiteral("&Flow Control:"), cbxFlowControl), cbxFlowControl);
    sf->addRow(label(QStringLiteral("&Transmission Mode:"), cbxTransmissionMode), cbxTransmissionMode);
    lblSilentInterval->setBuddy(edtSilentInterval);
    sf->addRow(lblSilentInterval, edtSilentInterval);
    auto *lines = new QHBoxLayout;
    lines->addWidget(chkDTR);
    lines->addWidget(chkRTS);
    lines->addStretch();
    auto *linesLabel = new QLabel(QStringLiteral("&Enabled lines:"));
    linesLabel->setBuddy(chkDTR);
    sf->addRow(linesLabel, lines);
    sf->addRow(QString(), chkEchoQueryBeforeReply);

    // --- transaction page ----------------------------------------------------------------------
    tsTransaction = new QWidget;
    edtRefetchDelay = IntegerEdit();
    edtSendTimeout = IntegerEdit();
    edtReceiveTimeout = IntegerEdit();
    edtMaxRetries = IntegerEdit();
    edtTurnaroundDelay = IntegerEdit();
    cbxThreadPriority = List({"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest", "Time Critical"});
    // A reply that ends at the length its request predicts is immune to the gaps a USB adapter
    // leaves inside it; off, the silent interval alone ends every reply.
    chkFrameEndByLength = new QCheckBox(QStringLiteral("End Replies at Their &Length"));
    auto *tf = new QFormLayout(tsTransaction);
    tf->addRow(label(QStringLiteral("&Refetch Delay [ms]:"), edtRefetchDelay), edtRefetchDelay);
    tf->addRow(label(QStringLiteral("&Send Timeout [ms]:"), edtSendTimeout), edtSendTimeout);
    tf->addRow(label(QStringLiteral("R&eceive Timeout [ms]:"), edtReceiveTimeout), edtReceiveTimeout);
    tf->addRow(label(QStringLiteral("&Maximum Retries:"), edtMaxRetries), edtMaxRetries);
    tf->addRow(label(QStringLiteral("T&urnaround Delay [ms]:"), edtTurnaroundDelay), edtTurnaroundDelay);
    tf->addRow(label(QStringLiteral("&Thread Priority:"), cbxThreadPriority), cbxThreadPriority);
    tf->addRow(QString(), chkFrameEndByLength);

    // The serial page must be added first and there must be exactly two pages: LoadFrom records
    // page 0 as shown, and btnOKClick finds the other page as 1 minus the current one.
    PageControl = new QTabWidget;
    PageControl->addTab(tsSerial, QStringLiteral("Serial Communication"));
    PageControl->addTab(tsTransaction, QStringLiteral("Modbus Transaction Management"));

    btnRTUDefaults = new QPushButton(QStringLiteral("&RTU Defaults"));
    btnASCIIDefaults = new QPushButton(QStringLiteral("AS&CII Defaults"));
    btnOK = new QPushButton(QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnRTUDefaults);
    buttons->addWidget(btnASCIIDefaults);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);

    // Signals are connected only after the lists and tabs are filled, because filling them already
    // emits index changes, and the handlers would then run on a half-built dialog. The
    // UpdateControls call at the end sets the initial state instead.
    connect(cbxBaudRate, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(cbxFlowControl, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(cbxTransmissionMode, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(PageControl, &QTabWidget::currentChanged, this, &TfrmModbusConnectionEdit::PageChanged);
    connect(btnRTUDefaults, &QPushButton::clicked, this, &TfrmModbusConnectionEdit::btnRTUDefaultsClick);
    connect(btnASCIIDefaults, &QPushButton::clicked, this, &TfrmModbusConnectionEdit::btnASCIIDefaultsClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmModbusConnectionEdit::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateControls();
}

void TfrmModbusConnectionEdit::LoadFrom(const TModbusConnection *c)
{
    QStringList ports;
    EnumerateSerialPorts(ports);
    // addItems appends, so without clearing, a second load would list the ports twice.
    cbxPort->clear();
    cbxPort->addItems(ports);
    // The box is editable, so the configured port is shown even when it is not among the
    // enumerated ones.
    cbxPort->setCurrentText(c->Port());
    // Fallback 8 is the position of 19200. In the lists below, fallback 1 is 8 bits, 2 is Even
    // parity and 3 is Normal priority.
    cbxBaudRate->setCurrentIndex(OrdinalOr(int(c->BaudRate()), cbxBaudRate->count(), 8));
    edtCustomBaudRate->setText(QString::number(c->CustomBaudRate()));
    cbxDataBits->setCurrentIndex(OrdinalOr(int(c->DataBits()), cbxDataBits->count(), 1));
    cbxParity->setCurrentIndex(OrdinalOr(int(c->Parity()), cbxParity->count(), 2));
    cbxStopBits->setCurrentIndex(OrdinalOr(int(c->StopBits()), cbxStopBits->count(), 0));
    cbxFlowControl->setCurrentIndex(OrdinalOr(int(c->FlowControl()), cbxFlowControl->count(), 0));
    cbxTransmissionMode->setCurrentIndex(OrdinalOr(int(c->TransmissionMode()), cbxTransmissionMode->count(), 0));
    edtSilentInterval->setText(QString::number(c->SilentInterval()));
    chkDTR->setChecked(c->DTREnabled());
    chkRTS->setChecked(c->RTSEnabled());
    chkEchoQueryBeforeReply->setChecked(c->EchoQueryBeforeReply());
    edtRefetchDelay->setText(QString::number(c->RefetchDelay()));
    edtSendTimeout->setText(QString::number(c->SendTimeout()));
    edtReceiveTimeout->setText(QString::number(c->ReceiveTimeout()));
    edtMaxRetries->setText(QString::number(c->MaxRetries()));
    edtTurnaroundDelay->setText(QString::number(c->TurnaroundDelay()));
    cbxThreadPriority->setCurrentIndex(OrdinalOr(int(c->ThreadPriority()), cbxThreadPriority->count(), 3));
    chkFrameEndByLength->setChecked(c->FrameEndByLength());
    // Without the flag, a switch back to the serial page would make PageChanged validate the page
    // being left. As the handler is silenced, FPageShown is set by hand.
    FReverting = true;
    PageControl->setCurrentWidget(tsSerial);
    FReverting = false;
    FPageShown = 0;
    UpdateControls();
}

void TfrmModbusConnectionEdit::showEvent(QShowEvent *event)
{
    UpdateControls();
    QDialog::showEvent(event);
}

// Brings everything that depends on another control up to date; it can be called at any time, as
// it only reads the current selections and changes no setting.
void TfrmModbusConnectionEdit::UpdateControls()
{
    edtCustomBaudRate->setVisible(cbxBaudRate->currentIndex() == int(brCustom));
    const int flow = cbxFlowControl->currentIndex();
    // A line driven by the flow control cannot be set by hand: RTS Toggle and RTS/CTS disable the
    // RTS box, DTR/DSR the DTR box. A disabled box keeps its check mark, and ApplyTo still passes
    // it on.
    chkDTR->setEnabled(flow != int(fcDtrDsr));
    chkRTS->setEnabled(flow != int(fcRtsToggle) && flow != int(fcRtsCts));
    // Only the unit changes with the mode, not the number: 4 character times reads as 4
    // milliseconds after a switch to ASCII until the field is edited or a defaults button is
    // pressed.
    lblSilentInterval->setText(
        QStringLiteral("Silent &Interval [%1]:")
            .arg(cbxTransmissionMode->currentIndex() == int(tmASCII) ? QStringLiteral("milliseconds")
                                                                      : QStringLiteral("character times")));
    // The defaults buttons change serial fields only, so they are disabled while those fields are
    // out of view.
    const bool serial = PageControl->currentWidget() == tsSerial;
    btnRTUDefaults->setEnabled(serial);
    btnASCIIDefaults->setEnabled(serial);
}

// Sets 8 data bits, even parity, 1 stop bit and 4 character times; port, baud rate, flow control
// and the lines stay as they are.
void TfrmModbusConnectionEdit::btnRTUDefaultsClick()
{
    cbxDataBits->setCurrentIndex(int(db8));
    cbxParity->setCurrentIndex(int(psEven));
    cbxStopBits->setCurrentIndex(int(sb1));
    cbxTransmissionMode->setCurrentIndex(int(tmRTU));
    edtSilentInterval->setText(QStringLiteral("4"));
    UpdateControls();
}

// Same scope as the RTU defaults, but with 7 data bits, and the interval of 1000 is in
// milliseconds.
void TfrmModbusConnectionEdit::btnASCIIDefaultsClick()
{
    cbxDataBits->setCurrentIndex(int(db7));
    cbxParity->setCurrentIndex(int(psEven));
    cbxStopBits->setCurrentIndex(int(sb1));
    cbxTransmissionMode->setCurrentIndex(int(tmASCII));
    edtSilentInterval->setText(QStringLiteral("1000"));
    UpdateControls();
}

// Callers bring the field's page to the front first, so the focused and selected text is in view.
// The parsed number is dropped; ApplyTo reads the text again through FieldValue.
static bool CheckField(QLineEdit *e, qint64 lo, qint64 hi)
{
    qint64 v = 0;
    QString message;
    if (CheckIntegerText(e->text(), lo, hi, v, message))
        return true;
    e->setFocus();
    e->selectAll();
    Prompts().MessageDlg(message, mtError, mbOK);
    return false;
}

bool TfrmModbusConnectionEdit::ValidateSerialPage()
{
    // The custom rate is checked only while selected, because otherwise its field is hidden and
    // the user could not see what to correct. Zero is refused.
    if (cbxBaudRate->currentIndex() == int(brCustom) && !CheckField(edtCustomBaudRate, 1, MaxUInt32))
        return false;
    return CheckField(edtSilentInterval, 0, MaxUInt32);
}

bool TfrmModbusConnectionEdit::ValidateTransactionPage()
{
    // The chain stops at the first bad field, so one message appears at a time. Retries start at
    // 1, while the delays and timeouts may be 0.
    return CheckField(edtRefetchDelay, 0, MaxUInt32) && CheckField(edtSendTimeout, 0, MaxUInt32) &&
           CheckField(edtReceiveTimeout, 0, MaxUInt32) && CheckField(edtMaxRetries, 1, MaxUInt32) &&
           CheckField(edtTurnaroundDelay, 0, MaxUInt32);
}

bool TfrmModbusConnectionEdit::ValidatePage(int index)
{
    return PageControl->widget(index) == tsSerial ? ValidateSerialPage() : ValidateTransactionPage();
}

// The tab widget reports a switch after making it, so the handler steps back, validates, then
// steps forward. Going from page 0 to 1 returns to 0 first; if a field there is bad, page 0 stays
// and FPageShown remains 0, otherwise page 1 is shown and recorded.
void TfrmModbusConnectionEdit::PageChanged(int index)
{
    if (FReverting)
        return;
    const int left = FPageShown;
    if (index != left) {
        // The page being left must be valid; otherwise it comes back with the field focused.
        FReverting = true;
        PageControl->setCurrentIndex(left);
        FReverting = false;
        // The nested PageChanged call returned early, so the buttons must be refreshed here for
        // the restored page, in case validation fails and the function ends.
        UpdateControls();
        if (!ValidatePage(left))
            return;
        FReverting = true;
        PageControl->setCurrentIndex(index);
        FReverting = false;
        FPageShown = index;
    }
    UpdateControls();
}

void TfrmModbusConnectionEdit::btnOKClick()
{
    // Both page numbers are fixed before the loop starts, so switching inside it does not disturb
    // them: from page 1 the order is 1, then 0. Starting with the visible page avoids a jump when
    // the error is already in view.
    for (int page : {PageControl->currentIndex(), 1 - PageControl->currentIndex()}) {
        if (PageControl->currentIndex() != page) {
            // PageChanged is silenced since this loop does the validation itself; FPageShown then
            // has to follow by hand, or a later tab click would validate the wrong page.
            FReverting = true;
            PageControl->setCurrentIndex(page);
            FReverting = false;
            FPageShown = page;
            UpdateControls();
            if (!ValidatePage(page))
                return;
            continue;
        }
        if (!ValidatePage(page))
            return;
    }
    accept();
}

// Lists the settings that are changed with the connection closed; others, such as baud rate and
// parity, are applied while it stays open. An inactive connection needs no restart.
bool TfrmModbusConnectionEdit::RestartNeeded(const TModbusConnection *c) const
{
    return c->Active() &&
           (cbxPort->currentText().trimmed() != c->Port() || cbxFlowControl->currentIndex() != int(c->FlowControl()) ||
            chkDTR->isChecked() != c->DTREnabled() || chkRTS->isChecked() != c->RTSEnabled() ||
            cbxTransmissionMode->currentIndex() != int(c->TransmissionMode()));
}

void TfrmModbusConnectionEdit::ApplyTo(TModbusConnection *c) const
{
    // Must be decided before the setters run, since afterwards the widgets and the connection
    // would no longer differ.
    const bool restart = RestartNeeded(c);
    if (restart)
        c->Close();
    try {
        c->SetPort(cbxPort->currentText().trimmed());
        c->SetBaudRate(TBaudRate(cbxBaudRate->currentIndex()));
        // An unselected custom rate is left alone, so the connection keeps its earlier value and
        // the unchecked hidden field is not read.
        if (cbxBaudRate->currentIndex() == int(brCustom))
            c->SetCustomBaudRate(FieldValue(edtCustomBaudRate));
        c->SetEchoQueryBeforeReply(chkEchoQueryBeforeReply->isChecked());
        c->SetDataBits(TDataBits(cbxDataBits->currentIndex()));
        c->SetParity(TParityScheme(cbxParity->currentIndex()));
        c->SetStopBits(TStopBits(cbxStopBits->currentIndex()));
        c->SetFlowControl(TFlowControl(cbxFlowControl->currentIndex()));
        c->SetDTREnabled(chkDTR->isChecked());
        c->SetRTSEnabled(chkRTS->isChecked());
        c->SetTransmissionMode(TTransmissionMode(cbxTransmissionMode->currentIndex()));
        c->SetSilentInterval(FieldValue(edtSilentInterval));
        c->SetThreadPriority(TThreadPriority(cbxThreadPriority->currentIndex()));
        c->SetRefetchDelay(FieldValue(edtRefetchDelay));
        c->SetSendTimeout(FieldValue(edtSendTimeout));
        c->SetReceiveTimeout(FieldValue(edtReceiveTimeout));
        c->SetMaxRetries(FieldValue(edtMaxRetries));
        c->SetTurnaroundDelay(FieldValue(edtTurnaroundDelay));
        c->SetFrameEndByLength(chkFrameEndByLength->isChecked());
    } catch (...) {
        // A connection that was open is reopened even if a setter fails, with whatever settings
        // have been taken by then; they are not rolled back here.
        if (restart) {
            try {
                c->Open();
            } catch (...) {
                // the setter's error is the one to report
            }
        }
        // Once the inner handler has finished, this rethrows the setter's exception, not the one
        // from Open.
        throw;
    }
    if (restart)
        c->Open();
}

// Returns true only when OK was pressed and the settings were applied. Exceptions from ApplyTo,
// including a failed reopening, reach the caller, and the dialog is still destroyed on the way
// out.
bool EditConnectionOptions(TModbusConnection *Connection, const QString &Caption)
{
    bool ok = false;
    {
        auto dlg = std::make_unique<TfrmModbusConnectionEdit>();
        dlg->setWindowTitle(Caption);
        dlg->LoadFrom(Connection);
        ok = dlg->exec() == QDialog::Accepted;
        if (ok)
            dlg->ApplyTo(Connection);
    }
    return ok;
}
