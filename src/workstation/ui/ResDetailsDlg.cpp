/*
 * Shows one stored result in a modal dialog, steps to its neighbours, scales the signal trace and
 * previews a printed sheet. State lives in Rules: loading, stepping and the scale controls change
 * it there first, then ShowRules or ApplyScales brings the screen into line. ShowRules refreshes
 * the whole window and ends in ApplyScales, which sets only the left axis. FUpdating is on while
 * ShowRules writes the check boxes, so their signals are not taken for clicks. Printing goes the
 * other way and collects its texts from the controls.
 */
#include "workstation/ui/ResDetailsDlg.h"

#include "platform/core/ChartModel.h"
#include "platform/ui/ChartView.h"
#include "workstation/ui/ExportCommands.h"
#include "workstation/ui/KeyFilter.h"
#include "workstation/ui/Reports.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Read-only rather than disabled, so the user can still select and copy the text.
QLineEdit *ReadOnlyEdit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

} // namespace

TfrmResDetails::TfrmResDetails(TExportCommands *exports, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmResDetails"));
    setWindowTitle(QStringLiteral("Result Details"));
    auto *main = new QHBoxLayout(this);

    // Left: the fields.
    auto *fields = new QVBoxLayout;
    // Builds one titled box of read-only edits and appends it to the left column. rows and names
    // are matched by index, so they must have the same length and order: in the Sample box rows[1]
    // is &EditName and receives names[1], "EditName". Each row holds the address of a member
    // pointer, which lets the loop set the member itself.
    auto group = [&](const QString &title, const QList<QPair<QString, QLineEdit **>> &rows, const QList<QString> &names,
                     QFormLayout **out = nullptr) {
        auto *box = new QGroupBox(title, this);
        auto *form = new QFormLayout(box);
        form->setContentsMargins(6, 4, 6, 4);
        form->setVerticalSpacing(2);
        for (int i = 0; i < rows.size(); ++i) {
            *rows[i].second = ReadOnlyEdit(names[i], box);
            form->addRow(rows[i].first, *rows[i].second);
        }
        fields->addWidget(box);
        if (out)
            *out = form;
        return box;
    };
    group(QStringLiteral("Sample"),
          {{"Type :", &EditType}, {"Name :", &EditName}, {"ID :", &EditID}, {"Method :", &EditMethod},
           {"Time (min) :", &EditTime}, {"Flow Rate (l) :", &EditFlowRate}, {"Temperature (°C):", &EditTemperature},
           {"Sample Volume :", &EditVolume}, {"Unit:", &EditUnit}, {"# Runs :", &EditRepeat}},
          {"EditType", "EditName", "EditID", "EditMethod", "EditTime", "EditFlowRate", "EditTemperature", "EditVolume",
           "EditUnit", "EditRepeat"});
    group(QStringLiteral("Result"),
          {{"Concentration :", &EditConcentration}, {"Peak Ht :", &EditPkHt}, {"Baseline :", &EditBaseline},
           {"Signal :", &EditSignal}, {"Peak Area :", &EditPkArea}, {"Mass:", &EditMass}, {"Blank :", &EditBlank},
           {"Flag :", &edtFlag}, {"Date/Time :", &EditDateTime}},
          {"EditConcentration", "EditPkHt", "EditBaseline", "EditSignal", "EditPkArea", "EditMass", "EditBlank",
           "edtFlag", "EditDateTime"});
    // This box is laid out separately because two of its captions must stay reachable: ShowRules
    // changes the text of Label20 and hides Label24, while group() passes plain strings as
    // captions.
    auto *cal = new QGroupBox(QStringLiteral("Calibration"), this);
    auto *calForm = new QFormLayout(cal);
    calForm->setContentsMargins(6, 4, 6, 4);
    calForm->setVerticalSpacing(2);
    edtSlope = ReadOnlyEdit(QStringLiteral("edtSlope"), cal);
    edtIntercept = ReadOnlyEdit(QStringLiteral("edtIntercept"), cal);
    edtCC = ReadOnlyEdit(QStringLiteral("edtCC"), cal);
    edtRsquared = ReadOnlyEdit(QStringLiteral("edtRsquared"), cal);
    edtFitType = ReadOnlyEdit(QStringLiteral("edtFitType"), cal);
    edtMeasureMode = ReadOnlyEdit(QStringLiteral("edtMeasureMode"), cal);
    Label20 = new QLabel(TResultDetails::CorrelationLabel(), cal);
    Label20->setObjectName(QStringLiteral("Label20"));
    Label24 = new QLabel(QStringLiteral("R Squared:"), cal);
    Label24->setObjectName(QStringLiteral("Label24"));
    calForm->addRow(QStringLiteral("Slope :"), edtSlope);
    calForm->addRow(QStringLiteral("Intercept:"), edtIntercept);
    calForm->addRow(Label20, edtCC);
    calForm->addRow(Label24, edtRsquared);
    calForm->addRow(QStringLiteral("Fit Type:"), edtFitType);
    calForm->addRow(QStringLiteral("Measure Mode:"), edtMeasureMode);
    fields->addWidget(cal);
    main->addLayout(fields);

    // Right: notes, trace, scales, buttons.
    auto *right = new QVBoxLayout;
    auto *memoRow = new QHBoxLayout;
    memoRow->addWidget(new QLabel(QStringLiteral("Memo :"), this), 0, Qt::AlignTop);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setMaximumHeight(90);
    memoRow->addWidget(Memo, 1);
    right->addLayout(memoRow);

    ChartModel = new TChartModel(this);
    ChartModel->SetTitle(QStringLiteral("Signal History"));
    ChartModel->SetLegendVisible(false);
    TChartAxis bottom;
    bottom.Title = QStringLiteral("Time (min)");
    // The time axis has a fixed range. ShowRules later replaces only Maximum, so the start at 0
    // and the increment set here hold for every result; 0.5 is just the end used until then.
    bottom.Automatic = false;
    bottom.Minimum = 0;
    bottom.Maximum = 0.5;
    bottom.Increment = 0.5;
    ChartModel->SetBottomAxis(bottom);
    TChartAxis left;
    left.Title = QStringLiteral("Signal");
    left.ValueFormat = QStringLiteral("#0.###");
    ChartModel->SetLeftAxis(left);
    Series1 = ChartModel->AddSeries(QStringLiteral("Series1"), skLine, 0xFFFF0000u);
    ChartHistory = new TChartView(this);
    ChartHistory->setObjectName(QStringLiteral("ChartHistory"));
    ChartHistory->SetModel(ChartModel);
    ChartHistory->setMinimumSize(460, 300);
    right->addWidget(ChartHistory, 1);
    if (exports)
        exports->NewChartMenu(ChartHistory, ChartModel, this);

    auto *scales = new QGroupBox(QStringLiteral("Scales"), this);
    auto *sh = new QHBoxLayout(scales);
    cbAutomatic = new QCheckBox(QStringLiteral("Automatic"), scales);
    cbAutomatic->setObjectName(QStringLiteral("cbAutomatic"));
    sh->addWidget(cbAutomatic);
    // Makes the Auto box and the value edit for one end of the left axis, and sets the two members
    // through the references. The text given is only a starting value: ShowRules does not write to
    // these edits, so what the user typed stays there when another result is shown.
    auto endBox = [&](const QString &title, QCheckBox *&box, QLineEdit *&edit, const QString &boxName,
                      const QString &editName, const QString &text) {
        auto *g = new QGroupBox(title, scales);
        auto *h = new QHBoxLayout(g);
        box = new QCheckBox(QStringLiteral("Auto"), g);
        box->setObjectName(boxName);
        edit = new QLineEdit(text, g);
        edit->setObjectName(editName);
        edit->setMaximumWidth(80);
        h->addWidget(box);
        h->addWidget(edit);
        sh->addWidget(g);
    };
    endBox(QStringLiteral("Y Maximum"), cbYMax, ebYMax, QStringLiteral("cbYMax"), QStringLiteral("ebYMax"), QStringLiteral("200"));
    endBox(QStringLiteral("Y Minimum"), cbYMin, ebYMin, QStringLiteral("cbYMin"), QStringLiteral("ebYMin"), QStringLiteral("0"));
    right->addWidget(scales);

    auto *buttons = new QHBoxLayout;
    bbtnPrint = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Print Details"), this);
    bbtnPrint->setObjectName(QStringLiteral("bbtnPrint"));
    bbtnPrint->setToolTip(QStringLiteral("Print Details"));
    bbtnPrevious = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Show Previous"), this);
    bbtnPrevious->setObjectName(QStringLiteral("bbtnPrevious"));
    bbtnPrevious->setToolTip(QStringLiteral("Show Previous"));
    bbtnShowNext = new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Show Next"), this);
    bbtnShowNext->setObjectName(QStringLiteral("bbtnShowNext"));
    bbtnShowNext->setToolTip(QStringLiteral("Show Next"));
    for (QPushButton *b : {bbtnPrint, bbtnPrevious, bbtnShowNext}) {
        // Push buttons in a QDialog are auto-default, so Enter in a scale edit would also click
        // one of them. Switching that off leaves Enter to the edit's returnPressed handler.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    right->addLayout(buttons);
    main->addLayout(right, 1);

    connect(bbtnPrint, &QPushButton::clicked, this, &TfrmResDetails::bbtnPrintClick);
    connect(bbtnPrevious, &QPushButton::clicked, this, &TfrmResDetails::bbtnPreviousClick);
    connect(bbtnShowNext, &QPushButton::clicked, this, &TfrmResDetails::bbtnShowNextClick);
    // toggled also fires when setChecked changes the box from code, hence the test of FUpdating.
    // The whole of ShowRules is run here because this choice also bears on the ticks and enabled
    // states of the other scale controls.
    connect(cbAutomatic, &QCheckBox::toggled, this, [this](bool on) {
        if (FUpdating)
            return;
        Rules.SetAutomatic(on);
        ShowRules();
    });
    // The box already shows its new state, so only the axis has to follow.
    connect(cbYMax, &QCheckBox::toggled, this, [this](bool on) {
        if (FUpdating)
            return;
        Rules.SetAutoMax(on);
        ApplyScales();
    });
    connect(cbYMin, &QCheckBox::toggled, this, [this](bool on) {
        if (FUpdating)
            return;
        Rules.SetAutoMin(on);
        ApplyScales();
    });
    // Enter sets that end of the axis (a text that is no number leaves it).
    connect(ebYMax, &QLineEdit::returnPressed, this, [this] {
        // v has no value yet and may be read only after ScaleEntered has returned true.
        double v;
        if (TResultDetails::ScaleEntered(ebYMax->text(), v)) {
            Rules.EnterMax(v);
            ApplyScales();
        }
    });
    connect(ebYMin, &QLineEdit::returnPressed, this, [this] {
        double v;
        if (TResultDetails::ScaleEntered(ebYMin->text(), v)) {
            Rules.EnterMin(v);
            ApplyScales();
        }
    });
    // The edit is captured by value because the filter outlives the loop; each filter then reads
    // the text of its own field.
    for (QLineEdit *e : {ebYMax, ebYMin})
        TKeyFilter::Install(e, [e](QObject *, QChar k) { return TResultDetails::AcceptScaleKey(e->text(), k); });
    // Brings the controls into line with the initial Rules, so the window is consistent even
    // before Load.
    ShowRules();
}

// The file, row and end row stay in Rules after loading: the previous and next buttons pass no
// arguments and rely on that state, and printing takes the file name from it.
void TfrmResDetails::Load(const QString &fileName, int row, int endRow)
{
    Rules.ResultFile = fileName;
    Rules.Row = row;
    Rules.EndRow = endRow;
    // Qt keeps override cursors on a stack, so this needs exactly one matching restore. A return
    // added in between would leave the wait cursor on for the whole application.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Rules.Load(row);
    QApplication::restoreOverrideCursor();
    ShowRules();
}

// Does not test whether there is an earlier entry; the step is left to Rules, and the window then
// shows whatever entry Rules holds. bbtnShowNextClick works the same way.
void TfrmResDetails::bbtnPreviousClick()
{
    Rules.ShowPrevious();
    ShowRules();
}

void TfrmResDetails::bbtnShowNextClick()
{
    Rules.ShowNext();
    ShowRules();
}

// Copies the complete state of Rules to the window, so callers need not know what has changed. It
// may be called again at any time.
void TfrmResDetails::ShowRules()
{
    // Without this flag, setChecked on cbAutomatic could call ShowRules again from inside itself,
    // and the Auto boxes would write half-updated states back to Rules.
    FUpdating = true;
    const TResultDetails::TFields &f = Rules.Fields;
    // A new field needs an entry here, a row in the constructor and an entry in the list of
    // bbtnPrintClick; if the last is left out, the printed sheet lacks the window's text for it.
    const QList<QPair<QLineEdit *, QString>> texts = {
        {EditType, f.Type}, {EditName, f.Name}, {EditID, f.ID}, {EditMethod, f.Method}, {EditTime, f.Time},
        {EditFlowRate, f.FlowRate}, {EditTemperature, f.Temperature}, {EditVolume, f.Volume}, {EditUnit, f.Unit},
        {EditRepeat, f.Repeat}, {EditConcentration, f.Concentration}, {EditPkHt, f.PkHt}, {EditBaseline, f.Baseline},
        {EditSignal, f.Signal}, {EditPkArea, f.PkArea}, {EditMass, f.Mass}, {EditBlank, f.Blank}, {edtFlag, f.Flag},
        {EditDateTime, f.DateTime}, {edtSlope, f.Slope}, {edtIntercept, f.Intercept}, {edtCC, f.CC},
        {edtRsquared, f.Rsquared}, {edtFitType, f.FitType}, {edtMeasureMode, f.MeasureMode}};
    for (const auto &[edit, text] : texts) {
        edit->setText(text);
        // setText leaves the cursor at the end, which would scroll a long text to its tail;
        // position 0 shows its beginning.
        edit->setCursorPosition(0);
    }
    Label20->setText(Rules.CoefficientLabel);
    Label24->setVisible(Rules.RSquaredVisible);
    edtRsquared->setVisible(Rules.RSquaredVisible);
    Memo->setPlainText(f.Memo.join(QLatin1Char('\n')));

    // The pieces of the trace are joined in their stored order into one series: pieces of 3 and 2
    // points give 5 points. An empty trace hands two empty vectors to the series.
    QVector<double> x, y;
    for (const TPlotData &p : Rules.Trace) {
        x << p.XValues;
        y << p.YValues;
    }
    Series1->SetData(x, y);
    // The axis is fetched, changed and set again, so that its title, minimum and increment are
    // kept.
    TChartAxis bottom = ChartModel->BottomAxis();
    bottom.Maximum = Rules.BottomMax;
    ChartModel->SetBottomAxis(bottom);

    cbAutomatic->setChecked(Rules.Automatic);
    cbYMax->setChecked(Rules.AutoMax);
    cbYMin->setChecked(Rules.AutoMin);
    cbYMax->setEnabled(Rules.AutoBoxesEnabled());
    cbYMin->setEnabled(Rules.AutoBoxesEnabled());
    ebYMax->setEnabled(Rules.EditsEnabled());
    ebYMin->setEnabled(Rules.EditsEnabled());
    // Must be cleared before leaving, or the three check boxes would ignore the user from then on.
    // ApplyScales can follow it because it touches no check box.
    FUpdating = false;
    ApplyScales();
}

// Carries the scale choice in Rules over to the left axis. LeftRange fills in both limits and is
// asked only for a fixed scale; in automatic mode the old limits stay in the axis record. Title
// and number format survive because the current axis is the starting point.
void TfrmResDetails::ApplyScales()
{
    TChartAxis left = ChartModel->LeftAxis();
    left.Automatic = Rules.LeftAutomatic();
    if (!left.Automatic)
        Rules.LeftRange(left.Minimum, left.Maximum);
    ChartModel->SetLeftAxis(left);
}

// The preview is placed over the top-level window of the parent, or over this dialog when it has
// no parent.
void TfrmResDetails::bbtnPrintClick()
{
    // The sheet as the window shows it: every edit's text, the coefficient's label, R squared
    // only where the window shows it, the notes and the trace.
    TfrmResultDetailsRpt report(parentWidget() ? parentWidget()->window() : this);
    TResultDetails::TFields &f = report.Fields;
    // The reverse of the list in ShowRules. f refers to the report's own fields, so writing
    // through these pointers fills the report directly.
    const QList<QPair<QString *, QLineEdit *>> edits = {
        {&f.Type, EditType},         {&f.Name, EditName},       {&f.ID, EditID},
        {&f.Method, EditMethod},     {&f.Time, EditTime},       {&f.FlowRate, EditFlowRate},
        {&f.Temperature, EditTemperature}, {&f.Volume, EditVolume}, {&f.Unit, EditUnit},
        {&f.Repeat, EditRepeat},     {&f.Concentration, EditConcentration}, {&f.PkHt, EditPkHt},
        {&f.Baseline, EditBaseline}, {&f.Signal, EditSignal},   {&f.PkArea, EditPkArea},
        {&f.Mass, EditMass},         {&f.Blank, EditBlank},     {&f.Flag, edtFlag},
        {&f.DateTime, EditDateTime}, {&f.Slope, edtSlope},      {&f.Intercept, edtIntercept},
        {&f.CC, edtCC},              {&f.Rsquared, edtRsquared}, {&f.FitType, edtFitType},
        {&f.MeasureMode, edtMeasureMode}};
    for (const auto &e : edits)
        *e.first = e.second->text();
    const QString memo = Memo->toPlainText();
    // Splitting an empty string would give a list with one empty line; the test makes it a list
    // with no lines. "a\nb" gives two.
    f.Memo = memo.isEmpty() ? QStringList() : memo.split(QLatin1Char('\n'));
    report.CoefficientLabel = Label20->text();
    // isHidden tells whether the edit itself was hidden by ShowRules. isVisible would also be
    // false whenever the dialog is not on screen.
    report.RSquaredVisible = !edtRsquared->isHidden();
    report.CopyChart(*ChartModel);
    // Comes last because PrintReport builds the document at once from the fields, labels and chart
    // set above.
    report.PrintReport(false, Rules.ResultFile);
}

// The result is loaded before exec, so the window opens already filled. exec returns only when the
// dialog is closed, so it can live on the stack.
void ShowResultDetails(const QString &fileName, int row, int endRow, TExportCommands *exports, QWidget *parent)
{
    TfrmResDetails dlg(exports, parent);
    dlg.Load(fileName, row, endRow);
    dlg.exec();
}
