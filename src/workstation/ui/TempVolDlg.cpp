/*
 * Asks for the temperature and volume of a standard and shows the mass that results from them.
 * Each change of a field's text goes to the shared FRules object, which either accepts it, after
 * which the mass label is refreshed, or gives an error, after which the field is reset. Showing
 * the dialog loads the stored values through the same path, and accept reads the fields back into
 * them.
 */
#include "workstation/ui/TempVolDlg.h"

#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "workstation/ui/DialogButtons.h"
#include "workstation/ui/KeyFilter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TTempVolumeForm::TTempVolumeForm(double &standardTemperature, double &standardVolume, double &standardMass,
                                 QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FTemperature(standardTemperature), FVolume(standardVolume), FMass(standardMass),
      FRules(standardTemperature, standardVolume, standardMass)
{
    setObjectName(QStringLiteral("TempVolumeForm"));
    setWindowTitle(QStringLiteral("Temperature & Volume Input"));
    auto *v = new QVBoxLayout(this);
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
    form->addRow(QStringLiteral("Temperature (0-60°C) :"), TemperatureEdit);
    form->addRow(QStringLiteral("Volume (0 - 1000000 µl) :"), VolumeEdit);
    ConcentrationLabel = new QLabel(this);
    ConcentrationLabel->setObjectName(QStringLiteral("ConcentrationLabel"));
    QFont mass = bold;
    mass.setUnderline(true);
    ConcentrationLabel->setFont(mass);
    ConcentrationLabel->setStyleSheet(QStringLiteral("color: blue"));
    form->addRow(QStringLiteral("Calculated Mass (pg) ="), ConcentrationLabel);
    v->addLayout(form);
    Label1 = new QLabel(QStringLiteral("Please Inject Standard and Press OK"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(bold);
    Label1->setStyleSheet(QStringLiteral("color: red"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    v->addWidget(Label1);
    AddOkCancelRow(this, v, btnOK, btnCancel);
    setFixedWidth(360);

    connect(btnOK, &QPushButton::clicked, this, &TTempVolumeForm::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TTempVolumeForm::reject);
    // Connected after the fields got their first "0.00", so no check runs while the dialog is
    // being built. That is why the mass label is filled directly at the end.
    connect(TemperatureEdit, &QLineEdit::textChanged, this, &TTempVolumeForm::TemperatureEditChange);
    connect(VolumeEdit, &QLineEdit::textChanged, this, &TTempVolumeForm::VolumeEditChange);
    // The key rule needs the text of the field being typed in, so each filter captures its own
    // edit pointer by value; the loop variable is gone by the time a key arrives.
    for (QLineEdit *e : {TemperatureEdit, VolumeEdit})
        TKeyFilter::Install(e, [e](QObject *, QChar c) { return TVapourRules::AcceptKey(e->text(), c); });
    ConcentrationLabel->setText(FRules.MassText());
}

// Runs on typing and on setText alike. A refused text stays visible until the message is closed;
// the reset then emits textChanged and enters this slot again, so the rules and the mass label
// follow the new "0.00". Qt emits nothing when the text is unchanged, so the reset can't go on
// repeating itself.
void TTempVolumeForm::TemperatureEditChange()
{
    QString error;
    if (FRules.TemperatureChanged(TemperatureEdit->text(), error)) {
        ConcentrationLabel->setText(FRules.MassText());
        return;
    }
    Prompts().MessageDlg(error, mtError, mbOK);
    TemperatureEdit->setText(QStringLiteral("0.00")); // checked again
    TemperatureEdit->setFocus();
}

// Works as the temperature's slot does, with the reset to "0.00" passing through the rules again.
void TTempVolumeForm::VolumeEditChange()
{
    QString error;
    if (FRules.VolumeChanged(VolumeEdit->text(), error)) {
        ConcentrationLabel->setText(FRules.MassText());
        return;
    }
    Prompts().MessageDlg(error, mtError, mbOK);
    VolumeEdit->setText(QStringLiteral("0.00"));
    VolumeEdit->setFocus();
}

// Filling the fields triggers both change slots, so the mass is worked out from the stored values
// before the dialog appears. The format pads to six characters with two decimals: 25.5 becomes "
// 25.50", with a leading space that the rules get as well.
void TTempVolumeForm::showEvent(QShowEvent *e)
{
    TemperatureEdit->setText(Format(QStringLiteral("%6.2f"), {FTemperature}));
    VolumeEdit->setText(Format(QStringLiteral("%6.2f"), {FVolume}));
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    QDialog::showEvent(e);
}

// Reads both fields from their text once more, handing over the value held so far along with each.
// The base class call comes last, so the values are stored before exec() returns.
void TTempVolumeForm::accept()
{
    FTemperature = TVapourRules::ReadAgain(TemperatureEdit->text(), FTemperature);
    FVolume = TVapourRules::ReadAgain(VolumeEdit->text(), FVolume);
    // The mass stays that of the last change check.
    QDialog::accept();
}
