/*
 * Puts the calculator's values in edit boxes and sends each committed entry to the matching
 * calculation in Calc. A TCalcEdit holds a reference to one value of Calc; on Enter or loss of
 * focus it commits its text, then calls the handler the constructor gave it. The handlers run the
 * calculation first, then RefreshAll to bring the boxes back in line with Calc, then ShowFailure
 * if it failed. lowLevel selects the labels, the pages on offer and which flow is worked out.
 * FInMessage and FEnterPressed keep a single entry from being calculated twice as the focus moves.
 */
#include "workstation/ui/DorlinCalcDlg.h"

#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "platform/ui/LedNumber.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// "ml min¹": a soft hyphen before the superscript.
// The units' soft hyphen before a superscript is drawn with no width: shown as the minus it stands for.
const QString PerMinute = VisibleText(QStringLiteral("min\u00AD\u00B9"));
// Objects at namespace scope are initialised in the order they are written, so these three labels
// have to stay below PerMinute, which they copy.
const QString FlowLabel = QStringLiteral("Reservoir Flow (ml ") + PerMinute + QLatin1Char(')');
const QString TubeFlowLabel = QStringLiteral("Permeation Tube Flow SP:  (ml ") + PerMinute + QLatin1Char(')');
const QString DilutionLabel = QStringLiteral("Dilution Flow (l ") + PerMinute + QLatin1Char(')');

QLineEdit *ResultEdit(QWidget *parent, bool red = false)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    if (red)
        e->setStyleSheet(QStringLiteral("color: red"));
    return e;
}

TLEDNumber *Led(const QString &name, QWidget *parent)
{
    auto *l = new TLEDNumber(parent);
    l->setObjectName(name);
    l->SetColumns(4);
    l->SetLitColor(QColor(0, 255, 0));
    l->setMinimumSize(90, 30);
    return l;
}

} // namespace

// ------------------------------------------------------------------------------------------

TCalcEdit::TCalcEdit(TCalcValue &value, QWidget *parent) : QLineEdit(parent), FValue(value)
{
    // Binds the box to the caller's value for its whole life and shows it at once, so the value
    // must already be constructed.
    Refresh();
}

// Replaces whatever is typed in the box with the value's own text. Anything not yet committed is
// lost, so handlers commit before they refresh.
void TCalcEdit::Refresh()
{
    if (!FDetached)
        setText(FValue.Text());
}

// Refresh and Commit test FDetached before they touch FValue, and the callbacks, which capture the
// dialog, are dropped. Losing the focus after this therefore changes nothing.
void TCalcEdit::Detach()
{
    FDetached = true;
    OnLeave = nullptr;
    OnEnter = nullptr;
}

bool TCalcEdit::Commit()
{
    if (FDetached)
        return false;
    double v = 0;
    // Text that still matches the value counts as accepted, without writing the value back from
    // its own text.
    if (text() == FValue.Text())
        return true;
    // The test for a finite number is needed because NaN compares false with both bounds and would
    // pass them. Min and Max themselves are accepted: with bounds 0 and 50, "50" is taken and
    // "50.1" beeps and gives way to the old text.
    if (!TryStrToFloat(text().trimmed(), v) || !std::isfinite(v) || v < FValue.Min || v > FValue.Max) {
        ++Refused;
        QApplication::beep();
        Refresh();
        return false;
    }
    FValue.Set(v);
    Refresh();
    return true;
}

void TCalcEdit::focusOutEvent(QFocusEvent *e)
{
    // The base class goes first so that the edit's own focus handling is finished before a handler
    // moves the focus or opens a message. A read-only box neither commits nor calls OnLeave.
    // OnLeave runs even after a refused entry, then working with the old value.
    QLineEdit::focusOutEvent(e);
    if (isReadOnly())
        return;
    Commit();
    if (OnLeave)
        OnLeave();
}

void TCalcEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (!isReadOnly()) {
            Commit();
            if (OnEnter)
                OnEnter();
        }
        // The key stops here, also for a read-only box. Passed on, it would reach the dialog and
        // press its default button, "Apply".
        e->accept();
        return;
    }
    const QString t = e->text();
    // Filters single printable characters: "7", the decimal separator and "-" pass, while "e" or a
    // space beeps, so "1e3" cannot be typed. Backspace, arrows and shortcuts carry no printable
    // character and go on to the edit. Pasted text does not come this way and is judged by Commit
    // alone.
    if (t.size() == 1 && t[0].isPrint()) {
        const QChar c = t[0];
        const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == DecimalSeparator() || c == QLatin1Char('-');
        if (!ok) {
            QApplication::beep();
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

// ------------------------------------------------------------------------------------------

TfrmDorlinCalc::TfrmDorlinCalc(bool lowLevel, QWidget *parent) : QDialog(parent), Calc(lowLevel)
{
    setObjectName(QStringLiteral("frmDorlinCalc"));
    setWindowTitle(TDorlinCalc::Caption);

    TabSet = new QTabBar(this);
    TabSet->addTab(QStringLiteral("Dorlin Variables"));
    TabSet->addTab(QStringLiteral("Advanced"));
    Pages = new QStackedWidget(this);

    // ---- "Dorlin Variables"
    auto *vars = new QWidget(Pages);
    auto *vv = new QVBoxLayout(vars);
    auto *gbVars = new QGroupBox(QStringLiteral("Dorlin Variables"), vars);
    auto *vf = new QFormLayout(gbVars);
    // Calc is a member and so already constructed when the boxes take references to its values.
    edtTemp = new TCalcEdit(Calc.Temp, gbVars);
    edtFlow = new TCalcEdit(Calc.Flow, gbVars);
    edtDilutionFlow = new TCalcEdit(Calc.DilutionFlow, gbVars);
    edtPermRate = new TCalcEdit(Calc.PermRate, gbVars);
    lblFlow = new QLabel(FlowLabel, gbVars);
    lblPermRate = new QLabel(QStringLiteral("Permeation Rate (ng/min)"), gbVars);
    vf->addRow(QStringLiteral("Temperature (°C)"), edtTemp);
    vf->addRow(lblFlow, edtFlow);
    vf->addRow(DilutionLabel, edtDilutionFlow);
    vf->addRow(lblPermRate, edtPermRate);
    vv->addWidget(gbVars);

    auto *output = new QGridLayout;
    lblOutput = new QLabel(VisibleText(QStringLiteral("Diluted Output Concentration (ng l\u00AD\u00B9) (\u00B5g m\u00AD\u00B3)")), vars);
    edtDilutedOput = new TCalcEdit(Calc.DilutedOput, vars);
    edtDilutedOput->setStyleSheet(QStringLiteral("color: red"));
    output->addWidget(lblOutput, 0, 0);
    output->addWidget(edtDilutedOput, 0, 1);
    output->addWidget(new QLabel(QStringLiteral("At standard conditions (1 atm, 20 °C)"), vars), 1, 0, 1, 2);
    cbxAllowInput = new QCheckBox(QStringLiteral("Allow manual input of output concentration"), vars);
    output->addWidget(cbxAllowInput, 2, 0, 1, 2);
    vv->addLayout(output);

    auto *gbReadout = new QGroupBox(QStringLiteral("Digital Dorlin Readout"), vars);
    auto *rf = new QFormLayout(gbReadout);
    ledFlowMfc = Led(QStringLiteral("ledFlowMfc"), gbReadout);
    ledDilutionMfc = Led(QStringLiteral("ledDilutionMfc"), gbReadout);
    ledTemperatureC = Led(QStringLiteral("ledTemperatureC"), gbReadout);
    lblReadoutFlow = new QLabel(FlowLabel, gbReadout);
    rf->addRow(lblReadoutFlow, ledFlowMfc);
    rf->addRow(DilutionLabel, ledDilutionMfc);
    rf->addRow(QStringLiteral("Temperature (°C)"), ledTemperatureC);
    vv->addWidget(gbReadout);
    Pages->addWidget(vars);

    // ---- "Advanced"
    auto *adv = new QWidget(Pages);
    auto *av = new QVBoxLayout(adv);
    auto *gbSat = new QGroupBox(QStringLiteral("Saturator Conditions"), adv);
    auto *sf = new QFormLayout(gbSat);
    edtPbar = new TCalcEdit(Calc.Pbar, gbSat);
    edtDp = new TCalcEdit(Calc.Dp, gbSat);
    edtRefTemp = new TCalcEdit(Calc.RefTemp, gbSat);
    sf->addRow(QStringLiteral("Atmospheric pressure (in. Hg)"), edtPbar);
    sf->addRow(QStringLiteral("dp"), edtDp);
    sf->addRow(QStringLiteral("Reference Temperature (°C)"), edtRefTemp);
    av->addWidget(gbSat);
    auto *gbActual = new QGroupBox(QStringLiteral("At actual reservoir conditions"), adv);
    auto *af = new QFormLayout(gbActual);
    edtSatFlow = ResultEdit(gbActual);
    edtSatConc = ResultEdit(gbActual);
    af->addRow(FlowLabel, edtSatFlow);
    af->addRow(VisibleText(QStringLiteral("Reservoir Output (ng ml\u00AD\u00B9)")), edtSatConc);
    av->addWidget(gbActual);
    auto *results = new QFormLayout;
    edtSaturator = ResultEdit(adv, true);
    edtUncorrectedOput = ResultEdit(adv);
    edtRatio = ResultEdit(adv);
    results->addRow(QStringLiteral("Reservoir Output (ng ") + PerMinute + QLatin1Char(')'), edtSaturator);
    results->addRow(VisibleText(QStringLiteral("Uncorrected output concentration (ng l\u00AD\u00B9)")), edtUncorrectedOput);
    results->addRow(QStringLiteral("Ratio"), edtRatio);
    av->addLayout(results);
    av->addStretch(1);
    Pages->addWidget(adv);

    // ---- buttons
    btnCalculate = new QPushButton(QStringLiteral("Ca&lculate"), this);
    btnCalculate->setToolTip(QStringLiteral("Diluted Output Concentration"));
    btnDefault = new QPushButton(QStringLiteral("&Default"), this);
    btnDefault->setToolTip(QStringLiteral("Load Default"));
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnApply->setDefault(true);
    btnApply->setEnabled(false);
    btnAbout = new QPushButton(QStringLiteral("A&bout"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btnCalculate, btnDefault, btnApply, btnAbout})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TabSet);
    layout->addWidget(Pages);
    layout->addLayout(buttons);

    // In low-level mode the flow is the permeation tube's, the permeation rate stays open for
    // entry, and the "Advanced" tab goes. Its page and boxes still exist, because RefreshAll
    // writes to them in both modes.
    if (lowLevel) {
        lblFlow->setText(TubeFlowLabel);
        lblReadoutFlow->setText(TubeFlowLabel);
        lblOutput->setText(VisibleText(QStringLiteral("Diluted Output Concentration (ng m\u00AD\u00B3)")));
        QFont bold = edtPermRate->font();
        bold.setBold(true);
        edtPermRate->setFont(bold);
        edtPermRate->setStyleSheet(QStringLiteral("color: black"));
        TabSet->removeTab(1);
    } else {
        // Outside low-level mode the permeation rate is shown but cannot be entered.
        lblPermRate->setEnabled(false);
        edtPermRate->setEnabled(false);
    }

    // ---- events
    auto forward = [this](TCalcEdit *e) {
        e->OnLeave = [this, e] { ForwardFrom(e); };
        e->OnEnter = [this, e] { ForwardFrom(e); };
    };
    for (TCalcEdit *e : {edtTemp, edtPbar, edtDp, edtRefTemp, edtFlow})
        forward(e);
    // Enter in either of these boxes also moves the focus on to "Close"; leaving them just
    // calculates.
    for (TCalcEdit *e : {edtDilutionFlow, edtPermRate}) {
        e->OnLeave = [this, e] { ForwardFrom(e); };
        e->OnEnter = [this, e] {
            ForwardFrom(e);
            btnClose->setFocus();
        };
    }
    // The output box calculates backwards, from a wanted concentration to a flow. It has to say
    // whether Enter or the loss of focus brought the call, see OutputEntered.
    edtDilutedOput->OnEnter = [this] { OutputEntered(true); };
    edtDilutedOput->OnLeave = [this] { OutputEntered(false); };
    // Tabs and pages are matched by index alone, so both must be added in the same order.
    connect(TabSet, &QTabBar::currentChanged, Pages, &QStackedWidget::setCurrentIndex);
    connect(cbxAllowInput, &QCheckBox::clicked, this, [this] { AllowInputClicked(); });
    connect(btnCalculate, &QPushButton::clicked, this, [this] { Calculate(); });
    connect(btnDefault, &QPushButton::clicked, this, [this] {
        Calc.Default();
        RefreshAll();
        if (!Calc.Failure.isEmpty())
            ShowFailure(Calc.Failure, edtFlow);
    });
    connect(btnApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(btnAbout, &QPushButton::clicked, this, [] {
        Prompts().Information(QStringLiteral("The saturated vapour calculations and their background were supplied by the "
                                             "makers of the calibration kit and the institute they worked with."));
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The readings come from the kit's polls only; none yet: blank.
    for (TLEDNumber *l : {ledFlowMfc, ledDilutionMfc, ledTemperatureC})
        l->SetText(QString());
    RefreshAll();
}

TfrmDorlinCalc::~TfrmDorlinCalc()
{
    // The edits outlive Calc (children go after the members) and lose the focus on the way.
    for (TCalcEdit *e : findChildren<TCalcEdit *>())
        e->Detach();
}

void TfrmDorlinCalc::Loaded()
{
    // Needed after the owner has filled Calc from outside, since the boxes do not notice such
    // changes themselves.
    RefreshAll();
}

void TfrmDorlinCalc::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // setChecked does not emit clicked, so AllowInputClicked is called by hand to bring the
    // read-only states in line with the box.
    cbxAllowInput->setChecked(Calc.AllowConcInput);
    AllowInputClicked();
}

void TfrmDorlinCalc::ShowReading(int display, const QString &text)
{
    // Any display number other than 1 or 2 ends up on the temperature LED.
    TLEDNumber *l = display == 1 ? ledFlowMfc : display == 2 ? ledDilutionMfc : ledTemperatureC;
    l->SetText(text);
}

void TfrmDorlinCalc::RefreshAll()
{
    for (TCalcEdit *e : {edtTemp, edtFlow, edtDilutionFlow, edtPermRate, edtDilutedOput, edtPbar, edtDp, edtRefTemp})
        e->Refresh();
    edtSatFlow->setText(Calc.SatFlow.Text());
    edtSatConc->setText(Calc.ResultsBlank() ? QString() : Calc.SatConcText);
    edtSaturator->setText(Calc.Saturator.Text());
    edtUncorrectedOput->setText(Calc.UncorrectedOput.Text());
    edtRatio->setText(Calc.Ratio.Text());
    // "Apply" follows Calc's flag, so each refresh can switch the button on or off.
    btnApply->setEnabled(Calc.ApplyEnabled);
}

void TfrmDorlinCalc::ForwardFrom(TCalcEdit *edit)
{
    if (FInMessage)
        return; // the edit lost the focus to the message about it
    bool ok = true;
    // Dilution flow and permeation rate affect the diluted output only. The reservoir flow box
    // does the same in low-level mode and otherwise starts from CalcReservoirFlow. The remaining
    // boxes (temperature, pressure, dp, reference temperature) calculate nothing in low-level mode
    // and are just shown again.
    if (edit == edtDilutionFlow || edit == edtPermRate)
        ok = Calc.CalcDilutedOutput();
    else if (edit == edtFlow)
        ok = Calc.LowLevel() ? Calc.CalcDilutedOutput() : Calc.CalcReservoirFlow();
    else if (!Calc.LowLevel())
        ok = Calc.CalcReservoirFlow();
    RefreshAll();
    if (!ok)
        ShowFailure(Calc.Failure, edit);
}

void TfrmDorlinCalc::OutputEntered(bool byEnter)
{
    if (!Calc.AllowConcInput || FInMessage)
        return;
    // Enter has already calculated and set FEnterPressed, so the next loss of focus clears the
    // flag and returns. Without this, pressing Enter and then Tab would run the calculation twice.
    if (!byEnter && FEnterPressed) {
        FEnterPressed = false;
        return;
    }
    FEnterPressed = byEnter;
    QString message;
    const bool ok = Calc.CalcFlowForOutput(message);
    RefreshAll();
    if (!ok)
        ShowFailure(message, edtDilutedOput);
}

void TfrmDorlinCalc::AllowInputClicked()
{
    const bool on = cbxAllowInput->isChecked();
    // With manual output on, the output box opens and the flow to be worked out is locked:
    // dilution flow in low-level mode, reservoir flow otherwise. With it off the roles swap back.
    Calc.AllowConcInput = on;
    edtDilutedOput->setReadOnly(!on);
    (Calc.LowLevel() ? edtDilutionFlow : edtFlow)->setReadOnly(on);
    if (on && isVisible())
        edtDilutedOput->setFocus();
}

void TfrmDorlinCalc::Calculate()
{
    QString message;
    const bool ok = Calc.Calculate(message);
    RefreshAll();
    if (!ok)
        ShowFailure(message, Calc.AllowConcInput ? static_cast<QWidget *>(edtDilutedOput) : edtFlow);
}

void TfrmDorlinCalc::Apply()
{
    QString message;
    // Without a handler this counts as failed with an empty message, so nothing is shown.
    const bool ok = OnApply ? OnApply(Calc, message) : false;
    RefreshAll();
    // Has to follow RefreshAll, which would set the button from Calc.ApplyEnabled again.
    btnApply->setEnabled(false);
    if (!ok && !message.isEmpty())
        ShowFailure(message, Calc.AllowConcInput ? static_cast<QWidget *>(edtDilutedOput) : edtFlow);
}

void TfrmDorlinCalc::ShowFailure(const QString &message, QWidget *focus)
{
    if (message.isEmpty())
        return;
    // The message takes the focus from the edit, which fires its OnLeave while the message is
    // open. The flag makes ForwardFrom and OutputEntered return at once, so one failure does not
    // raise a second message. It is cleared before the focus goes back.
    FInMessage = true;
    Prompts().MessageDlg(message, mtError, mbOK);
    FInMessage = false;
    if (focus && isVisible())
        focus->setFocus();
}
