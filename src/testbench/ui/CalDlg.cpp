/*
 * Joins a temperature controller widget to its model. Set points sent from the widget and clicks
 * on the tune button go to the model, and each change the model reports comes back through the
 * base window's Refresh() into RefreshValues(). The set point normally lives in the widget and is
 * passed to the model on each refresh; the model's own figure replaces it only after a new set
 * point read.
 */
#include "testbench/ui/CalDlg.h"

#include "testbench/core/CalModel.h"
#include "widgets/ui/Cal3300rs485.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCal::TfrmCal(QWidget *parent) : TDeviceWindow(new TCalModel, true, parent)
{
    // The cast holds because the base constructor was handed a TCalModel on the line above.
    FCal = static_cast<TCalModel *>(Model());
    Cal3300rs4851 = new TCal3300rs485;
    Cal3300rs4851->setObjectName(QStringLiteral("Cal3300rs4851"));
    Cal3300rs4851->SetAllowSetPoint(true);
    Cal3300rs4851->SetControlsEnabled(true);
    Cal3300rs4851->SetDecimalPlaces(1);
    Cal3300rs4851->SetSetPointMin(FCal->SetPointMin());
    Cal3300rs4851->SetSetPointMax(FCal->SetPointMax());
    Cal3300rs4851->SetSetPoint(float(FCal->SetPoint()));
    Cal3300rs4851->OnSetTemp = [this](TCal3300rs485 *) { Cal3300rs4851SetTemp(); };

    auto newReadOnly = [](const char *name) {
        auto *e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setFixedWidth(80);
        return e;
    };
    edtBand = newReadOnly("edtBand");
    edtIntegral = newReadOnly("edtIntegral");
    edtDerivative = newReadOnly("edtDerivative");
    edtCycle = newReadOnly("edtCycle");
    btnTune = new QPushButton(QStringLiteral("Tune"));
    btnTune->setObjectName(QStringLiteral("btnTune"));

    auto *terms = new QFormLayout;
    terms->addRow(QStringLiteral("SP Prop Band"), edtBand);
    terms->addRow(QStringLiteral("Integral time (min)"), edtIntegral);
    terms->addRow(QStringLiteral("Derivative time (sec)"), edtDerivative);
    terms->addRow(QStringLiteral("Cycle time (time)"), edtCycle);
    terms->addRow(QString(), btnTune);
    auto *row = new QHBoxLayout;
    row->addWidget(Cal3300rs4851, 0, Qt::AlignTop);
    row->addSpacing(16);
    row->addLayout(terms);
    row->addStretch();
    Body()->addLayout(row);
    Body()->addStretch();

    connect(btnTune, &QPushButton::clicked, this, [this] { btnTuneClick(); });
    resize(420, 300);
    // Comes last because RefreshValues() writes to the edits and the button made above.
    Refresh();
}

void TfrmCal::Cal3300rs4851SetTemp()
{
    FCal->SetTemperature(Cal3300rs4851->SetPoint());
}

void TfrmCal::btnTuneClick()
{
    FCal->TuneClick(Cal3300rs4851->SetPoint());
}

void TfrmCal::RefreshValues()
{
    // A changed read count marks a set point newly read from the device. With 0 stored and 1 in
    // the model, limits and set point are copied once; later refreshes at 1 leave the widget
    // alone, so an entry in progress is not overwritten.
    if (FSetPointReads != FCal->SetPointReads()) {
        FSetPointReads = FCal->SetPointReads();
        Cal3300rs4851->SetSetPointMax(FCal->SetPointMax());
        Cal3300rs4851->SetSetPointMin(FCal->SetPointMin());
        Cal3300rs4851->SetSetPoint(float(FCal->SetPoint()));
    }
    // The model compares readings with the set point the widget holds, entered or read.
    FCal->SetSetPoint(Cal3300rs4851->SetPoint());
    // Without a value to show the caption is blanked, so an old reading does not stay on display.
    if (FCal->ValueShown())
        Cal3300rs4851->SetValue(float(FCal->Value()));
    else
        Cal3300rs4851->SetCaption(QString());
    edtBand->setText(FCal->BandText());
    edtIntegral->setText(FCal->IntegralText());
    edtDerivative->setText(FCal->DerivativeText());
    edtCycle->setText(FCal->CycleText());
    btnTune->setText(FCal->TuneCaption());
    Cal3300rs4851->SetControlsEnabled(FCal->ControlsEnabled());
}
