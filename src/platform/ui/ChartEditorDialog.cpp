/*
 * Builds three tabs of controls from the current state of a chart model and writes them back in
 * one go. The constructor only reads the model; edits live in the widgets, and chosen colours in
 * the Series list, until Apply copies them over. OK runs Apply and then closes, so a caller of
 * EditChart finds the model updated on return. Entries of Series are matched to the model's series
 * by index.
 */
#include "platform/ui/ChartEditorDialog.h"

#include "platform/core/ChartModel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cfloat>

namespace {

// Range and decimals must be set before the value, because the spin box clamps and rounds what it
// is given: with Qt's default two decimals 1.2345 would become 1.23.
QDoubleSpinBox *NumberBox(double value)
{
    auto *b = new QDoubleSpinBox;
    b->setRange(-1e12, 1e12);
    b->setDecimals(4);
    b->setValue(value);
    return b;
}

// name() yields #RRGGBB without the alpha, so 0x80FF0000 shows as plain #ff0000.
void PaintSwatch(QPushButton *b, quint32 argb)
{
    b->setStyleSheet(QStringLiteral("background-color: %1;").arg(QColor::fromRgba(argb).name()));
}

} // namespace

TChartEditorDialog::TChartEditorDialog(TChartModel *model, QWidget *parent) : QDialog(parent), FModel(model)
{
    setWindowTitle(tr("Editing Chart"));
    auto *tabs = new QTabWidget;

    auto *general = new QWidget;
    auto *gl = new QFormLayout(general);
    edtTitle = new QLineEdit(model->Title());
    cbLegend = new QCheckBox(tr("Visible"));
    cbLegend->setChecked(model->LegendVisible());
    cb3D = new QCheckBox(tr("3 Dimensions"));
    cb3D->setChecked(model->View3D());
    gl->addRow(tr("Title:"), edtTitle);
    gl->addRow(tr("Legend:"), cbLegend);
    gl->addRow(tr("View:"), cb3D);
    tabs->addTab(general, tr("Chart"));

    auto *axes = new QWidget;
    auto *al = new QHBoxLayout(axes);
    // Fills c, one of the members Bottom and Left, with controls preset from the axis a; Apply
    // later reads the same pointers.
    auto makeAxis = [&](const QString &name, const TChartAxis &a, TAxisControls &c) {
        auto *box = new QGroupBox(name);
        auto *f = new QFormLayout(box);
        c.Title = new QLineEdit(a.Title);
        c.Visible = new QCheckBox(tr("Visible"));
        c.Visible->setChecked(a.Visible);
        c.Grid = new QCheckBox(tr("Grid"));
        c.Grid->setChecked(a.Grid);
        c.Automatic = new QCheckBox(tr("Automatic"));
        c.Automatic->setChecked(a.Automatic);
        c.Minimum = NumberBox(a.Minimum);
        c.Maximum = NumberBox(a.Maximum);
        c.Increment = NumberBox(a.Increment);
        // Narrows the range of NumberBox: a step cannot be negative, and 0 leaves the tick
        // distance to the view's ticker.
        c.Increment->setMinimum(0);
        f->addRow(tr("Title:"), c.Title);
        f->addRow(c.Visible);
        f->addRow(c.Grid);
        f->addRow(c.Automatic);
        f->addRow(tr("Minimum:"), c.Minimum);
        f->addRow(tr("Maximum:"), c.Maximum);
        f->addRow(tr("Increment:"), c.Increment);
        // Captures a copy of the control pointers, so the slot does not depend on the reference
        // parameter after makeAxis has returned.
        auto sync = [c] {
            c.Minimum->setEnabled(!c.Automatic->isChecked());
            c.Maximum->setEnabled(!c.Automatic->isChecked());
        };
        connect(c.Automatic, &QCheckBox::toggled, box, sync);
        // The box was checked before the connection existed, so the first enabled state has to be
        // set by hand.
        sync();
        al->addWidget(box);
    };
    makeAxis(tr("Bottom axis"), model->BottomAxis(), Bottom);
    makeAxis(tr("Left axis"), model->LeftAxis(), Left);
    tabs->addTab(axes, tr("Axes"));

    auto *series = new QWidget;
    auto *sl = new QFormLayout(series);
    for (int i = 0; i < model->SeriesCount(); ++i) {
        TChartSeries *s = model->Series(i);
        TSeriesControls c;
        c.Visible = new QCheckBox(tr("Visible"));
        c.Visible->setChecked(s->Visible());
        c.Color = new QPushButton(tr("Colour..."));
        c.Argb = s->Color();
        PaintSwatch(c.Color, c.Argb);
        // The position this entry will get from the append below. The click handler looks the
        // entry up by it, because c is a local copy and the list may move its elements as it
        // grows.
        const int index = int(Series.size());
        connect(c.Color, &QPushButton::clicked, this, [this, index] {
            const QColor chosen = QColorDialog::getColor(QColor::fromRgba(Series[index].Argb), this);
            // Cancelling the colour dialog returns an invalid colour; the old one is then kept.
            if (chosen.isValid()) {
                Series[index].Argb = chosen.rgba();
                PaintSwatch(Series[index].Color, Series[index].Argb);
            }
        });
        auto *row = new QHBoxLayout;
        row->addWidget(c.Visible);
        row->addWidget(c.Color);
        sl->addRow(s->Title() + QStringLiteral(":"), row);
        Series.append(c);
    }
    if (model->SeriesCount() == 0)
        sl->addRow(new QLabel(tr("The chart has no series.")));
    tabs->addTab(series, tr("Series"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Apply comes first, so the model already holds the new values when exec() returns.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

// Callable without closing the dialog. Minimum and Maximum are written even for an automatic axis,
// whose boxes are only disabled.
void TChartEditorDialog::Apply()
{
    FModel->SetTitle(edtTitle->text());
    FModel->SetLegendVisible(cbLegend->isChecked());
    FModel->SetView3D(cb3D->isChecked());
    // Takes the model's axis by value and overwrites just the fields the dialog shows; others,
    // such as ValueFormat, pass through unchanged.
    auto axisOf = [](const TAxisControls &c, TChartAxis a) {
        a.Title = c.Title->text();
        a.Visible = c.Visible->isChecked();
        a.Grid = c.Grid->isChecked();
        a.Automatic = c.Automatic->isChecked();
        a.Minimum = c.Minimum->value();
        a.Maximum = c.Maximum->value();
        a.Increment = c.Increment->value();
        return a;
    };
    FModel->SetBottomAxis(axisOf(Bottom, FModel->BottomAxis()));
    FModel->SetLeftAxis(axisOf(Left, FModel->LeftAxis()));
    // Bounded by both counts, since the list was filled when the dialog was built and the model
    // may hold a different number of series by now.
    for (int i = 0; i < Series.size() && i < FModel->SeriesCount(); ++i) {
        TChartSeries *s = FModel->Series(i);
        // Setters are called for real changes only; a style change makes a chart view reload all
        // points of the series.
        if (s->Visible() != Series[i].Visible->isChecked())
            s->SetVisible(Series[i].Visible->isChecked());
        if (s->Color() != Series[i].Argb)
            s->SetColor(Series[i].Argb);
    }
}

bool EditChart(TChartModel *model, QWidget *parent)
{
    TChartEditorDialog dlg(model, parent);
    return dlg.exec() == QDialog::Accepted;
}
