#include "workstation/ui/SeriesDlg.h"

#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "workstation/dialogs/NewFileNameRules.h"
#include "workstation/ui/ExportCommands.h"
#include "workstation/ui/KeyFilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These texts are also the values exchanged: Request returns the chosen text as the unit and Fill
// looks a unit up by its text. If a spelling is changed here, Fill no longer finds units stored
// with the old one.
const QStringList PressureUnits = {QStringLiteral("bar"),  QStringLiteral("mbar (hPa)"), QStringLiteral("atm"),
                                   QStringLiteral("mmHg"), QStringLiteral("inHg"),       QStringLiteral("psi")};
const QStringList TemperatureUnits = {QStringLiteral("°C"), QStringLiteral("°F")};

// A number edit for plain notation in the default locale. The validator belongs to the edit and
// goes with it. It blocks wrong characters while typing but lets the edit stay empty, so emptiness
// has to be tested elsewhere.
QLineEdit *Number(QWidget *parent, int decimals)
{
    auto *e = new QLineEdit(parent);
    auto *v = new QDoubleValidator(-1e9, 1e9, decimals, e);
    v->setNotation(QDoubleValidator::StandardNotation);
    v->setLocale(QLocale());
    e->setValidator(v);
    return e;
}

QComboBox *Units(QWidget *parent, const QStringList &items, const QString &current)
{
    auto *c = new QComboBox(parent);
    c->addItems(items);
    c->setCurrentText(current);
    return c;
}

// A text that is not in the list leaves the current choice alone. The match is exact and
// case-sensitive: "mmHg" selects index 3 of the pressure units, while "mmhg" gives -1 and changes
// nothing.
void Select(QComboBox *c, const QString &text)
{
    const int i = c->findText(text);
    if (i >= 0)
        c->setCurrentIndex(i);
}

// An empty or unreadable text counts as 0, and the caller cannot tell that from an entered 0.
double Value(const QLineEdit *e)
{
    double v = 0;
    return TryStrToFloat(e->text().trimmed(), v) ? v : 0;
}

// Fixed notation with padded decimals: 20 with 3 decimals becomes 20.000, and 1013.25 with 5
// becomes 1013.25000, with the decimal sign of the formatting settings.
QString Text(double v, int decimals)
{
    return FloatToStrF(v, ffFixed, 15, decimals);
}

// Joins a date and a time edit into one value. Seconds are set to 0 because the time edits show
// hours and minutes, so two instants differ by whole minutes.
TDateTime Instant(const QDateEdit *d, const QTimeEdit *t)
{
    const QDate date = d->date();
    const QTime time = t->time();
    return EncodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), 0);
}

} // namespace

TfrmZelSeries::TfrmZelSeries(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmZelSeries"));
    setWindowTitle(QStringLiteral("Zel Series"));
    auto *form = new QFormLayout;
    edtSampleName = new QLineEdit(this);
    edtSampleName->setMaxLength(20);
    cmbUnit = Units(this, {QStringLiteral("pg"), QStringLiteral("ng"), QStringLiteral("ng/m³"), QStringLiteral("µg/m³")},
                    QStringLiteral("ng/m³"));
    edtVolume = new QLineEdit(this);
    edtAvgTemp = Number(this, 3);
    cmbAvgTempU = Units(this, TemperatureUnits, QStringLiteral("°C"));
    edtRefTemp = Number(this, 3);
    edtRefTemp->setText(Text(20, 3));
    cmbRefTempU = Units(this, TemperatureUnits, QStringLiteral("°C"));
    edtActPressure = Number(this, 5);
    edtActPressure->setText(Text(1013.25, 5));
    cmbActPressureU = Units(this, PressureUnits, QStringLiteral("mbar (hPa)"));
    edtRefPressure = Number(this, 5);
    edtRefPressure->setText(Text(1.0133, 5));
    cmbRefPressureU = Units(this, PressureUnits, QStringLiteral("bar"));
    auto pair = [this](QWidget *a, QWidget *b) {
        auto *w = new QWidget(this);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(a, 1);
        h->addWidget(b);
        return w;
    };
    form->addRow(QStringLiteral("Name"), edtSampleName);
    form->addRow(QStringLiteral("Unit:"), cmbUnit);
    form->addRow(QStringLiteral("Measured Volume:"), pair(edtVolume, new QLabel(QStringLiteral("(l)"), this)));
    form->addRow(QStringLiteral("Average Temp:"), pair(edtAvgTemp, cmbAvgTempU));
    form->addRow(QStringLiteral("Reference Temp:"), pair(edtRefTemp, cmbRefTempU));
    form->addRow(QStringLiteral("Actual Atmospheric Pressure:"), pair(edtActPressure, cmbActPressureU));
    form->addRow(QStringLiteral("Reference Atmospheric Pressure:"), pair(edtRefPressure, cmbRefPressureU));

    auto tube = [this](const QString &title, QLineEdit *&id, QLineEdit *&blank, QSpinBox *&runs) {
        auto *g = new QGroupBox(title, this);
        auto *f = new QFormLayout(g);
        id = new QLineEdit(g);
        id->setMaxLength(20);
        blank = Number(g, 3);
        runs = new QSpinBox(g);
        runs->setRange(1, 20);
        runs->setValue(3);
        f->addRow(QStringLiteral("ID"), id);
        f->addRow(QStringLiteral("Blank (pg)"), blank);
        f->addRow(QStringLiteral("# Runs"), runs);
        return g;
    };
    auto *tubes = new QHBoxLayout;
    tubes->addWidget(tube(QStringLiteral("First Tube"), edtSampleID1, edtBlank1, cmbRuns1));
    tubes->addWidget(tube(QStringLiteral("Second Tube"), edtSampleID2, edtBlank2, cmbRuns2));

    auto *period = new QGroupBox(QStringLiteral("Sample Date/Time"), this);
    auto *pf = new QFormLayout(period);
    const QDate today = DateTimeToQDateTime(Now()).date();
    dtpStartDate = new QDateEdit(today, period);
    dtpStopDate = new QDateEdit(today, period);
    dtpStartTime = new QTimeEdit(QTime(0, 0), period);
    dtpStopTime = new QTimeEdit(QTime(0, 0), period);
    for (QTimeEdit *t : {dtpStartTime, dtpStopTime})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    pf->addRow(QStringLiteral("Start Date/Time"), pair(dtpStartDate, dtpStartTime));
    pf->addRow(QStringLiteral("Stop Date/Time"), pair(dtpStopDate, dtpStopTime));

    edtReportName = new QLineEdit(this);
    TKeyFilter::Install(edtReportName, [this](QObject *, QChar key) {
        const bool ok = key == QChar(8) || TNewFileNameRules::AcceptKey(key);
        if (!ok)
            ++RefusedKeys;
        return ok;
    });
    chkStopSeriesRuns = new QCheckBox(QStringLiteral("Stop Runs when less than blank"), this);
    Notes = new QPlainTextEdit(this);
    Notes->setVisible(false);

    btnAnalyse = new QPushButton(QStringLiteral("Analyse"), this);
    btnAnalyse->setToolTip(QStringLiteral("Start Analysing in Series"));
    btnAnalyse->setDefault(true);
    btnAnalyse->setEnabled(false);
    btnNotes = new QPushButton(QStringLiteral("Notes"), this);
    btnNotes->setToolTip(QStringLiteral("View Memo"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnAnalyse);
    buttons->addWidget(btnNotes);
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);

    auto *report = new QFormLayout;
    report->addRow(QStringLiteral("Report Name:"), edtReportName);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(tubes);
    layout->addWidget(period);
    layout->addLayout(report);
    layout->addWidget(chkStopSeriesRuns);
    layout->addWidget(Notes, 1);
    layout->addLayout(buttons);

    connect(btnAnalyse, &QPushButton::clicked, this, [this] {
        if (AnalyseAllowed() && ReportNameAccepted())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnNotes, &QPushButton::clicked, this, [this] {
        const bool show = !Notes->isVisible();
        Notes->setVisible(show);
        btnNotes->setToolTip(show ? QStringLiteral("Hide Memo") : QStringLiteral("View Memo"));
        resize(width(), show ? 700 : 535);
    });
    Timer = new QTimer(this);
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, &TfrmZelSeries::CheckAnalyse);
    Timer->start();
    resize(560, 535);
}

// Presets just the climate conditions and the stop option; names, IDs, blanks, runs and period
// stay as they are. The numbers are rounded to what the edits show: an average temperature of
// 21.23456 appears as 21.235, and Request then returns 21.235.
void TfrmZelSeries::Fill(const TSeriesRequest &r)
{
    Select(cmbAvgTempU, r.Conditions.AvgTempUnit);
    Select(cmbRefTempU, r.Conditions.RefTempUnit);
    Select(cmbActPressureU, r.Conditions.AAP_Unit);
    Select(cmbRefPressureU, r.Conditions.RAP_Unit);
    edtAvgTemp->setText(Text(r.Conditions.AvgTemp, 3));
    edtRefTemp->setText(Text(r.Conditions.RefTemp, 3));
    edtActPressure->setText(Text(r.Conditions.ActPressure, 5));
    edtRefPressure->setText(Text(r.Conditions.RefPressure, 5));
    chkStopSeriesRuns->setChecked(r.StopSeriesRuns);
}

// Takes the widgets as they stand, without any check, so it is meant for use after the dialog has
// been accepted. Volume and blanks stay text as typed, while temperatures and pressures are
// converted by Value, which gives 0 for an unreadable text.
TSeriesRequest TfrmZelSeries::Request() const
{
    TSeriesRequest r;
    r.SampleName = edtSampleName->text();
    r.SampleVolume = edtVolume->text();
    r.SampleID1 = edtSampleID1->text();
    r.SampleID2 = edtSampleID2->text();
    r.SampleBlank1 = edtBlank1->text();
    r.SampleBlank2 = edtBlank2->text();
    r.SampleRepeat1 = cmbRuns1->value();
    r.SampleRepeat2 = cmbRuns2->value();
    r.Conditions.AvgTemp = Value(edtAvgTemp);
    r.Conditions.RefTemp = Value(edtRefTemp);
    r.Conditions.ActPressure = Value(edtActPressure);
    r.Conditions.RefPressure = Value(edtRefPressure);
    r.Conditions.AvgTempUnit = cmbAvgTempU->currentText();
    r.Conditions.RefTempUnit = cmbRefTempU->currentText();
    r.Conditions.AAP_Unit = cmbActPressureU->currentText();
    r.Conditions.RAP_Unit = cmbRefPressureU->currentText();
    r.StopSeriesRuns = chkStopSeriesRuns->isChecked();
    r.Start = Instant(dtpStartDate, dtpStartTime);
    r.Stop = Instant(dtpStopDate, dtpStopTime);
    r.ZelSeriesUnit = cmbUnit->currentText();
    r.SeriesReportName = edtReportName->text();
    // Splitting an empty text would give a list with one empty line, so that case is turned into
    // an empty list. Blank lines inside the notes are kept: "a", an empty line and "b" give three
    // entries.
    const QString notes = Notes->toPlainText();
    r.Notes = notes.isEmpty() ? QStringList() : notes.split(QLatin1Char('\n'));
    return r;
}

bool TfrmZelSeries::AnalyseAllowed() const
{
    for (const QLineEdit *e : {edtSampleName, edtSampleID1, edtSampleID2, edtBlank1, edtBlank2, edtVolume, edtAvgTemp,
                               edtRefTemp, edtReportName})
        if (e->text().trimmed().isEmpty())
            return false;
    return Instant(dtpStopDate, dtpStopTime) > Instant(dtpStartDate, dtpStartTime);
}

bool TfrmZelSeries::ReportNameAccepted()
{
    // A name pasted past the key filter ("../x") would leave the reports folder: refused as the
    // new-file dialog refuses it.  An existing report of the name is overwritten only when the
    // operator says so.
    const QString name = edtReportName->text();
    const TNewFileNameRules rules(ReportsFolder, QStringLiteral(".pdf"));
    if (!TNewFileNameRules::IsPlainName(name)) {
        QString message;
        rules.Check(name, message);
        Prompts().MessageDlg(message, mtError, mbOK);
        edtReportName->clear();
        edtReportName->setFocus();
        return false;
    }
    const QString file = rules.FilePath(name);
    if (!ReportsFolder.isEmpty() && QFileInfo::exists(file)
        && Prompts().MessageDlg(TExportCommands::OverwriteText(file), mtConfirmation, mbYesNo) != mrYes) {
        edtReportName->setFocus();
        return false;
    }
    return true;
}

void TfrmZelSeries::CheckAnalyse()
{
    btnAnalyse->setEnabled(AnalyseAllowed());
}

// ------------------------------------------------------------------------------------------

TfrmSeriesConfirmation::TfrmSeriesConfirmation(const TSeriesRequest &r, int tube, const QString &prompt, QWidget *parent)
    : QDialog(parent)
{
    // The request is copied into the widgets here and not kept, so it does not have to outlive the
    // constructor. Later changes to it do not show.
    setObjectName(QStringLiteral("frmSeriesConfirmation"));
    setWindowTitle(QStringLiteral("Tube Info"));
    auto *form = new QFormLayout;
    // Makes a read-only edit, not a label, so the value can still be selected and copied.
    auto shown = [this](const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setReadOnly(true);
        return e;
    };
    // Picks the tube for ID, blank and runs alike. Any number other than 1 selects the second
    // tube.
    const bool first = tube == 1;
    form->addRow(QStringLiteral("Name"), shown(r.SampleName));
    form->addRow(QStringLiteral("ID"), shown(first ? r.SampleID1 : r.SampleID2));
    form->addRow(QStringLiteral("Blank (pg)"), shown(first ? r.SampleBlank1 : r.SampleBlank2));
    form->addRow(QStringLiteral("# Runs"), shown(QString::number(first ? r.SampleRepeat1 : r.SampleRepeat2)));
    form->addRow(QStringLiteral("Measured Volume (l):"), shown(r.SampleVolume));
    form->addRow(QStringLiteral("Unit:"), shown(QStringLiteral("pg")));
    // Puts the unit into the caption, as in "Average Temp (°C):", so the value beside it is a bare
    // number in the unit the operator chose. Nothing is converted.
    auto label = [this](const QString &text, const QString &unit) {
        return new QLabel(text + QStringLiteral(" (") + unit + QStringLiteral("):"), this);
    };
    lblAvgTemp = label(QStringLiteral("Average Temp"), r.Conditions.AvgTempUnit);
    lblRefTemp = label(QStringLiteral("Reference Temp"), r.Conditions.RefTempUnit);
    lblActPressure = label(QStringLiteral("Actual Atmospheric Pressure"), r.Conditions.AAP_Unit);
    lblRefPressure = label(QStringLiteral("Reference Atmospheric Pressure"), r.Conditions.RAP_Unit);
    form->addRow(lblAvgTemp, shown(FloatToStr(r.Conditions.AvgTemp)));
    form->addRow(lblRefTemp, shown(FloatToStr(r.Conditions.RefTemp)));
    form->addRow(lblActPressure, shown(FloatToStr(r.Conditions.ActPressure)));
    form->addRow(lblRefPressure, shown(FloatToStr(r.Conditions.RefPressure)));
    // In this pattern "nn" stands for the minutes, while "mm" in the date part is the month.
    const QString stamp = QStringLiteral("dd/mm/yyyy hh:nn");
    form->addRow(QStringLiteral("Start Date/Time"), shown(FormatDateTime(stamp, r.Start)));
    form->addRow(QStringLiteral("Stop Date/Time"), shown(FormatDateTime(stamp, r.Stop)));
    lblPrompt = new QLabel(prompt, this);
    lblPrompt->setFrameShape(QFrame::Box);
    lblPrompt->setAlignment(Qt::AlignCenter);
    // Without this the label does not paint its Window colour, and the palette change made by the
    // timer would not be seen.
    lblPrompt->setAutoFillBackground(true);
    lblPrompt->setMinimumHeight(40);
    auto *buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QDialogButtonBox::Ok);
    btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblPrompt);
    layout->addWidget(buttons);
    // The request flashes so that it is not missed at the instrument.
    Timer = new QTimer(this);
    Timer->setInterval(500);
    // Swaps the background between green and white at each tick, so a full cycle takes one second.
    // The palette is copied, changed and set again, because the label hands it out as read-only.
    connect(Timer, &QTimer::timeout, this, [this] {
        FLime = !FLime;
        QPalette p = lblPrompt->palette();
        p.setColor(QPalette::Window, FLime ? QColor(0, 255, 0) : QColor(255, 255, 255));
        lblPrompt->setPalette(p);
    });
    // Runs from construction on. The timer is a child of the dialog, so it ends with it and cannot
    // fire on a deleted label.
    Timer->start();
}
