/*
 * Puts a TTrapTempVolRules object behind a dialog's widgets. A change of the selection or of a
 * text goes into FRules, and ShowRules() then writes the resulting state back to the widgets; a
 * typed mass is only stored. FUpdating marks that write-back, so the signals it causes are not
 * taken for the operator's input. The accessors read FRules, apart from the trap ID, which stays
 * in its own edit.
 */
#include "workstation/ui/TrapTempVolDlg.h"

#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "workstation/ui/DialogButtons.h"
#include "workstation/ui/KeyFilter.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmTrapTempVol::TfrmTrapTempVol(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmTrapTempVol"));
    setWindowTitle(QStringLiteral("Trap Temperature & Volume Input"));
    auto *v = new QVBoxLayout(this);
    auto *choice = new QFormLayout;
    cbCalWithTrap = new QComboBox(this);
    cbCalWithTrap->setObjectName(QStringLiteral("cbCalWithTrap"));
    cbCalWithTrap->addItems({TTrapTempVolRules::ZeroPoint, TTrapTempVolRules::CalculatedMass, TTrapTempVolRules::DirectMass});
    cbCalWithTrap->setToolTip(QStringLiteral("Please Select"));
    // Set before the signals are connected, so FRules does not hear of it; the ShowRules() that
    // ends the constructor replaces it with the rules' own choice.
    cbCalWithTrap->setCurrentIndex(1);
    choice->addRow(QStringLiteral("Please select:"), cbCalWithTrap);
    v->addLayout(choice);
    auto *heading = new QLabel(QStringLiteral("Please Provide the Following Parameters"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    v->addWidget(heading);
    auto *form = new QFormLayout;
    TemperatureEdit = new QLineEdit(QStringLiteral("0.00"), this);
    TemperatureEdit->setObjectName(QStringLiteral("TemperatureEdit"));
    VolumeEdit = new QLineEdit(QStringLiteral("0.00"), this);
    VolumeEdit->setObjectName(QStringLiteral("VolumeEdit"));
    ConcEdit = new QDoubleSpinBox(this);
    ConcEdit->setObjectName(QStringLiteral("ConcEdit"));
    ConcEdit->setDecimals(5);
    ConcEdit->setRange(0, 1e12);
    ConcEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    ConcEdit->setEnabled(false);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    edtTrapID = new QLineEdit(this);
    edtTrapID->setObjectName(QStringLiteral("edtTrapID"));
    edtTrapID->setMaxLength(TTrapTempVolRules::TrapIDMaxLength);
    form->addRow(QStringLiteral("Temperature (0-60°C) :"), TemperatureEdit);
    form->addRow(QStringLiteral("Volume (0 - 1000000 µl) :"), VolumeEdit);
    form->addRow(Label2, ConcEdit);
    form->addRow(QStringLiteral("Trap ID:"), edtTrapID);
    v->addLayout(form);
    Label1 = new QLabel(QStringLiteral("Please insert trap and press Ok when ready"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(bold);
    Label1->setStyleSheet(QStringLiteral("color: red"));
    Label1->setAlignment(Qt::AlignCenter);
    v->addWidget(Label1);
    AddOkCancelRow(this, v, btnOK, btnCancel);
    setFixedWidth(380);

    connect(btnOK, &QPushButton::clicked, this, &TfrmTrapTempVol::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTrapTempVol::reject);
    connect(cbCalWithTrap, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (FUpdating)
            return;
        FRules.SelectChoice(i);
        ShowRules();
    });
    connect(TemperatureEdit, &QLineEdit::textChanged, this, [this] { EditChanged(TemperatureEdit); });
    connect(VolumeEdit, &QLineEdit::textChanged, this, [this] { EditChanged(VolumeEdit); });
    // No ShowRules() here: the box already shows what was typed, and rewriting it would disturb
    // the typing.
    connect(ConcEdit, &QDoubleSpinBox::valueChanged, this, [this](double pg) {
        if (!FUpdating)
            FRules.SetMassBox(pg);
    });
    // Each filter holds its own copy of the pointer, since e changes with the next pass and is
    // gone after the loop.
    for (QLineEdit *e : {TemperatureEdit, VolumeEdit})
        TKeyFilter::Install(e, [e](QObject *, QChar c) { return TVapourRules::AcceptKey(e->text(), c); });
    ShowRules();
}

QString TfrmTrapTempVol::TrapID() const
{
    return edtTrapID->text();
}

// Brings every rule-driven widget into line with FRules. It must finish with FUpdating cleared, or
// all later input would be ignored.
void TfrmTrapTempVol::ShowRules()
{
    FUpdating = true;
    cbCalWithTrap->setCurrentIndex(FRules.Choice());
    // setText() moves the cursor to the end, so a text that already matches is left alone;
    // otherwise a digit typed in the middle would throw the cursor out of place.
    if (TemperatureEdit->text() != FRules.TemperatureText())
        TemperatureEdit->setText(FRules.TemperatureText());
    if (VolumeEdit->text() != FRules.VolumeText())
        VolumeEdit->setText(FRules.VolumeText());
    TemperatureEdit->setEnabled(FRules.EditsEnabled());
    VolumeEdit->setEnabled(FRules.EditsEnabled());
    ConcEdit->setEnabled(FRules.MassEnabled());
    // The box rounds to five decimals, so a mass of 0.123456 shows as 0.12346; with FUpdating set,
    // the rounded value does not go back into FRules.
    ConcEdit->setValue(FRules.MassBox());
    Label2->setText(FRules.MassLabel());
    FUpdating = false;
}

// Runs on every text change, not just when the edit is left, so a value is checked while it is
// being typed.
void TfrmTrapTempVol::EditChanged(QLineEdit *edit)
{
    if (FUpdating)
        return;
    QString error;
    if (edit == TemperatureEdit)
        FRules.SetTemperatureText(edit->text(), error);
    else
        FRules.SetVolumeText(edit->text(), error);
    // The message comes before ShowRules(), so the refused text is still on view while the
    // operator reads why.
    if (!error.isEmpty())
        Prompts().MessageDlg(error, mtError, mbOK);
    ShowRules(); // "0.00" after a refused value
    if (!error.isEmpty())
        edit->setFocus();
}

// Loads the stored temperature and volume into the rules at each show, while the edits are in use.
// The format pads to six characters, hence the trim: 25 gives " 25.00" and then "25.00".
void TfrmTrapTempVol::showEvent(QShowEvent *e)
{
    if (FRules.EditsEnabled()) {
        QString error; // values within range: no error
        FRules.SetTemperatureText(Format(QStringLiteral("%6.2f"), {FRules.TrapTemp}).trimmed(), error);
        FRules.SetVolumeText(Format(QStringLiteral("%6.2f"), {FRules.TrapVol}).trimmed(), error);
    }
    ShowRules();
    // Without a parent the position is left to Qt.
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    QDialog::showEvent(e);
}

// The rules take the entries over first, because the caller reads TrapTemp(), TrapVol() and
// TrapMass() from them once exec() has returned.
void TfrmTrapTempVol::accept()
{
    FRules.Accept();
    QDialog::accept();
}
