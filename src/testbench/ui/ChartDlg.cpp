/*
 * Shows a recorder's chart in a window with a toolbar. The recorder owns the chart model, the view
 * draws it, and the commands either change that model or ask the view to copy, print or save.
 * Commands can be run from the toolbar or called from outside, so check marks are set again from
 * the model after a change. File commands ask for a name first and do nothing when none is given.
 * On closing, the owner is told through OnClose before the window itself handles the event.
 */
#include "testbench/ui/ChartDlg.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Prompts.h"
#include "platform/core/ShellOpen.h"
#include "platform/ui/ChartEditorDialog.h"
#include "platform/ui/ChartView.h"
#include "testbench/core/ChartRecorder.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QToolBar>
#include <QVBoxLayout>
#include <qcustomplot.h>

bool TfrmChart::OpenExportedFiles = true;

// The recorder is a child of the window and goes with it; the view gets its parent when the layout
// takes it in.
TfrmChart::TfrmChart(QWidget *parent)
    : QWidget(parent), FRecorder(new TChartRecorder(this)), FView(new TChartView)
{
    setWindowTitle(QStringLiteral("Chart Recorder"));
    resize(544, 325);
    FView->SetModel(FRecorder->Chart());
    FView->SetAxisScrolling(true);
    FView->setToolTip(QStringLiteral("Click and drag an axis to scroll it."));

    Commander = new QToolBar;
    Commander->setIconSize(QSize(16, 16));
    Commander->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actScroll = Commander->addAction(QStringLiteral("Move"));
    actScroll->setCheckable(true);
    // Matches the SetAxisScrolling(true) above. It is set before the toggled handler is connected,
    // so that handler does not run here.
    actScroll->setChecked(true);
    actScroll->setToolTip(QStringLiteral("Drag the chart or an axis to scroll it"));
    actZoom = Commander->addAction(QStringLiteral("Zoom"));
    actZoom->setCheckable(true);
    actZoom->setToolTip(QStringLiteral("Drag a rectangle to zoom into it"));
    act3D = Commander->addAction(QStringLiteral("3D"));
    act3D->setCheckable(true);
    Commander->addSeparator();
    actEdit = Commander->addAction(QStringLiteral("Edit..."));
    actPrint = Commander->addAction(QStringLiteral("Print..."));
    actCopy = Commander->addAction(QStringLiteral("Copy"));
    actSave = Commander->addAction(QStringLiteral("Save..."));
    Commander->addSeparator();
    btnExcelExport = Commander->addAction(QStringLiteral("Excel"));
    btnExcelExport->setToolTip(QStringLiteral("Export the series data to a workbook"));

    // Move and Zoom exclude each other: switching one on unchecks the other, whose own handler
    // then runs with false and ends its mode. That false branch leaves the first action alone, so
    // the two handlers do not call each other endlessly. Both may be off at once.
    connect(actScroll, &QAction::toggled, this, [this](bool on) {
        if (on)
            actZoom->setChecked(false);
        FView->SetAxisScrolling(on);
    });
    connect(actZoom, &QAction::toggled, this, [this](bool on) {
        if (on)
            actScroll->setChecked(false);
        FView->Plot()->setSelectionRectMode(on ? QCP::srmZoom : QCP::srmNone);
    });
    // These use triggered, which setChecked() does not emit, so Toggle3D() can correct the check
    // mark without starting itself again.
    connect(act3D, &QAction::triggered, this, [this] { Toggle3D(); });
    connect(actEdit, &QAction::triggered, this, [this] { EditChart(); });
    connect(actPrint, &QAction::triggered, this, [this] { PrintChart(); });
    connect(actCopy, &QAction::triggered, this, [this] { CopyChart(); });
    connect(actSave, &QAction::triggered, this, [this] { SaveChart(); });
    connect(btnExcelExport, &QAction::triggered, this, [this] { btnExcelExportClick(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Commander);
    layout->addWidget(FView, 1);
}

void TfrmChart::Toggle3D()
{
    TChartModel *m = FRecorder->Chart();
    m->SetView3D(!m->View3D());
    // A click has already flipped the mark, while a call from elsewhere has not; taking it from
    // the model is right in both cases.
    act3D->setChecked(m->View3D());
}

void TfrmChart::EditChart()
{
    ::EditChart(FRecorder->Chart(), this);
    // The editor works on the same model and may have changed the 3D setting.
    act3D->setChecked(FRecorder->Chart()->View3D());
}

void TfrmChart::CopyChart()
{
    FView->CopyToClipboard();
}

void TfrmChart::PrintChart()
{
    FView->PrintPreview(this);
}

void TfrmChart::ToggleAxes()
{
    TChartModel *m = FRecorder->Chart();
    TChartAxis b = m->BottomAxis(), l = m->LeftAxis();
    // The axes are switched as a pair: they are hidden only when both are visible. With the bottom
    // one visible and the left one hidden, show is true and both appear; the next call hides both.
    const bool show = !(b.Visible && l.Visible);
    b.Visible = l.Visible = show;
    m->SetBottomAxis(b);
    m->SetLeftAxis(l);
}

void TfrmChart::ToggleGrids()
{
    TChartModel *m = FRecorder->Chart();
    TChartAxis b = m->BottomAxis(), l = m->LeftAxis();
    // Same rule as for the axes: a mixed state first turns both grids on.
    const bool show = !(b.Grid && l.Grid);
    b.Grid = l.Grid = show;
    m->SetBottomAxis(b);
    m->SetLeftAxis(l);
}

void TfrmChart::ToggleLegend()
{
    TChartModel *m = FRecorder->Chart();
    m->SetLegendVisible(!m->LegendVisible());
}

void TfrmChart::SaveChart()
{
    QString fileName;
    if (!Prompts().SaveFileName(QStringLiteral("Save Chart"), QString(),
                                QStringLiteral("Bitmap files (*.bmp)|*.bmp|JPEG files (*.jpg)|*.jpg|PNG files (*.png)|*.png"),
                                fileName))
        return;
    GuardedCall([&] {
        const QString suffix = QFileInfo(fileName).suffix().toLower();
        // The suffix picks the format. "plot" becomes "plot.bmp" and is saved as a bitmap,
        // "plot.PNG" is lowercased and saved as PNG, and whatever is neither bmp nor png goes to
        // the JPEG branch.
        if (suffix.isEmpty()) {
            fileName += QStringLiteral(".bmp");
            FView->SaveBitmap(fileName);
        } else if (suffix == QStringLiteral("bmp")) {
            FView->SaveBitmap(fileName);
        } else if (suffix == QStringLiteral("png")) {
            FView->SavePng(fileName);
        } else {
            FView->SaveJpeg(fileName, 90);
        }
    });
}

void TfrmChart::btnExcelExportClick()
{
    QString fileName;
    if (!Prompts().SaveFileName(QStringLiteral("Export Chart Data"), QString(),
                                QStringLiteral("Excel files (*.xlsx)|*.xlsx|CSV files (*.csv)|*.csv"), fileName))
        return;
    // A name typed without a suffix gets the workbook one: "run1" becomes "run1.xlsx", while
    // "run1.csv" is kept.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".xlsx");
    // The file is opened only after GuardedCall reports success, so a failed export does not
    // launch the desktop's program.
    if (GuardedCall([&] { FRecorder->ExportData(fileName); }) && OpenExportedFiles)
        ShellOpenDocument(fileName);
}

void TfrmChart::closeEvent(QCloseEvent *event)
{
    // The callback comes first, while the window is still whole, so the owner can drop its pointer
    // and detach the recorder.
    if (OnClose)
        OnClose(this);
    QWidget::closeEvent(event);
}
