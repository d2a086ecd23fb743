/*
 * Builds the main window around a TWorkstation and carries events both ways. User actions run
 * through the handler table filled by Bind and mostly end in a call on the workstation or one of
 * its parts; those report back through the view interfaces and callbacks set in the constructor.
 * ActionEnabled alone decides whether a bound action is usable, from its handler, its permission
 * and whether a run is going on. Modal dialogs live on the stack, with a member pointing at some
 * of them while they run, so readings can reach them. Order matters in the constructor:
 * workstation, widgets, views, calibration page, then FormCreate.
 */
#include "workstation/ui/MainForm.h"
#include "platform/core/Clock.h"
#include "platform/core/Prompts.h"

#include "platform/core/StringGridModel.h"
#include "platform/ui/ChartView.h"
#include "platform/ui/StringGridView.h"
#include <qcustomplot.h>
#include "workstation/core/LiveSignal.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/ServiceTests.h"
#include "workstation/core/Calibration.h"
#include "workstation/ui/MethodMenu.h"
#include "workstation/ui/BaselineCheckDlg.h"
#include "workstation/ui/NewFileNameDlg.h"
#include "workstation/ui/SequenceDlg.h"
#include "workstation/ui/ExportCommands.h"
#include "workstation/ui/PlcLinkWindow.h"
#include "workstation/core/Accessories.h"
#include "platform/ui/LedNumber.h"
#include "platform/ui/MarkPictures.h"
#include "widgets/ui/ELflowMfc.h"
#include "widgets/ui/FloatSpinEdit.h"
#include "workstation/core/PlcLink.h"
#include "workstation/ui/ResDetailsDlg.h"
#include "workstation/core/GridExports.h"
#include "workstation/ui/SmallDialogs.h"
#include "workstation/ui/TempVolDlg.h"
#include "workstation/ui/TrapTempVolDlg.h"
#include "workstation/ui/TrapCleanDlg.h"
#include "workstation/ui/AutoCalDlg.h"
#include "workstation/ui/DorlinCalcDlg.h"
#include "workstation/ui/Reports.h"
#include "workstation/ui/SeriesDlg.h"
#include "workstation/instrument/DMunit.h"
#include "workstation/ui/OVIIPanel.h"
#include "workstation/ui/InstrumentWindows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Read-only box for values the program writes; the user can select and copy but not edit.
QLineEdit *ValueBox(QWidget *parent, const QString &name, int width = 80)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFixedWidth(width);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// A menu that stays open while its check items are clicked (the column chooser).
class TStickyMenu : public QMenu
{
public:
    using QMenu::QMenu;

protected:
    // A check item is triggered here and the event is kept from QMenu, which would close the menu
    // on release. Items that cannot be checked, such as "Unhide All", go to the base class and
    // close it as usual.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        QAction *a = actionAt(e->position().toPoint());
        if (a && a->isEnabled() && a->isCheckable()) {
            a->trigger();
            return;
        }
        QMenu::mouseReleaseEvent(e);
    }
};

} // namespace

TfrmOVMain::TfrmOVMain(TDM *dm, TComPort *port, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmOVMain"));
    setWindowTitle(TWorkstation::AppTitle);
    // Must exist before the panels are built, since they take its grids and charts. As a child of
    // the window it outlives the destructor's body, which is why that body detaches it.
    Workstation = new TWorkstation(dm, port, this);
    OVIIinstrument = Workstation->OVIIinstrument;
    // The callback writes to PanelStatus, which is created further down, so no caption may arrive
    // before then.
    if (dm)
        dm->OnCaption = [this](const QString &t) { SetStatus(t); };

    // Comes before BuildPager, which puts btnAppMenu into its top row.
    BuildMenu();
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BuildPager());
    Panels = new QStackedWidget(central);
    Panels->setObjectName(QStringLiteral("Panels"));
    pnlResults = BuildResultsPanel();
    pnlCalibration = BuildCalibrationPanel();
    pnlService = BuildServicePanel();
    pnlSeries = BuildSeriesPanel();
    for (QWidget *w : {pnlResults, pnlCalibration, pnlService, pnlSeries})
        Panels->addWidget(w);
    layout->addWidget(Panels, 1);
    setCentralWidget(central);

    PanelStatus = new QLabel(this);
    PanelStatus->setObjectName(QStringLiteral("PanelStatus"));
    PanelStatus->setToolTip(QStringLiteral("Current Status"));
    PanelStatus->setFrameShape(QFrame::Panel);
    PanelStatus->setFrameShadow(QFrame::Sunken);
    CountDownPanel = new QLabel(QStringLiteral("0:00"), this);
    CountDownPanel->setObjectName(QStringLiteral("CountDownPanel"));
    CountDownPanel->setToolTip(QStringLiteral("Flow Time Count Down"));
    CountDownPanel->setFrameShape(QFrame::Panel);
    CountDownPanel->setFrameShadow(QFrame::Sunken);
    CountDownPanel->setMinimumWidth(80);
    CountDownPanel->setAlignment(Qt::AlignCenter);
    pbRunProgress = new QProgressBar(this);
    pbRunProgress->setObjectName(QStringLiteral("pbRunProgress"));
    pbRunProgress->setToolTip(QStringLiteral("Run Progress"));
    pbRunProgress->setRange(0, 1);
    pbRunProgress->setValue(0);
    pbRunProgress->setTextVisible(false);
    pbRunProgress->setFixedWidth(160);
    statusBar()->addWidget(PanelStatus, 1);
    statusBar()->addPermanentWidget(pbRunProgress);
    statusBar()->addPermanentWidget(CountDownPanel);
    statusBar()->setSizeGripEnabled(false);

    // The handlers that exist; every other action stays disabled.
    Bind(actOrvaneComPort, [this] { actOrvaneComPortExecute(); });
    Bind(actOrvaneHelp, [this] { actOrvaneHelpExecute(); });
    Bind(actAbout, [this] { actAboutExecute(); });
    Bind(actExit, [this] { actExitExecute(); });
    Bind(actSeriesRefresh, [this] { btnRefreshClick(); });
    Bind(actAbort, [this] { btnAbortClick(); });
    Bind(actAnalyse, [this] { btnAnalyseClick(); });
    Bind(actResultsNew, [this] { btnResultsNewClick(); });
    Bind(actResultsOpen, [this] { btnResultsOpenClick(); });
    Bind(actResultsSaveAs, [this] { btnResultsSaveAsClick(); });
    Bind(actColumnChooser, [this] { ColumnMenu->popup(QCursor::pos()); });
    // The calibration page.
    Bind(actCalNew, [this] { CalibrationPage->btnCalNewClick(); });
    // CalibrationPage is created near the end of this constructor. These handlers capture the
    // window and read the member when they run, so they may be bound before it exists.
    Bind(actCalOpen, [this] { CalibrationPage->btnCalOpenClick(); });
    Bind(actCalSaveAs, [this] { CalibrationPage->btnCalSaveAsClick(); });
    Bind(actCalAddSyringe, [this] { CalibrationPage->btnAddWithSyringeClick(); });
    Bind(actCalAddTrap, [this] { CalibrationPage->btnAddWithTrapClick(); });
    Bind(actCalDelete, [this] { CalibrationPage->btnCalDeleteClick(); });
    Bind(actCalIgnore, [this] { CalibrationPage->btnCalIgnoreClick(); });
    Bind(actCalRestore, [this] { CalibrationPage->btnCalRestoreClick(); });
    Bind(actAutoCal, [this] { CalibrationPage->btnAutoCalClick(); });
    Bind(actDetectorTest, [this] { Workstation->ServiceTests->DetectorTestClick(); });
    Bind(actSpiking, [this] { Workstation->ServiceTests->SpikingClick(); });
    Bind(actSeries, [this] { Workstation->SeriesAnalysis->SeriesClick(); });
    // The request is overwritten only on OK; after a cancel it stays as it came and false is
    // returned.
    Workstation->SeriesAnalysis->OnEditSeries = [this](TSeriesRequest &r) {
        TfrmZelSeries dlg(this);
        dlg.ReportsFolder = Workstation->ReportsFolder();
        dlg.Fill(r);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        r = dlg.Request();
        return true;
    };
    Workstation->SeriesAnalysis->OnTubePrompt = [this](int tube, const QString &prompt, const TSeriesRequest &r) {
        TfrmSeriesConfirmation dlg(r, tube, prompt, this);
        return dlg.exec() == QDialog::Accepted;
    };
    Workstation->ServiceTests->OnSelectTab = [this](int tab) { TabSet1->setCurrentIndex(tab); };
    Workstation->ServiceTests->OnAskTrapID = [this](QString &id) { return AskTrapID(this, id); };
    Workstation->ServiceTests->OnSpikeStandard = [this](TSpikeStandard &standard) {
        TTempVolumeForm dlg(standard.Temperature, standard.Volume, standard.MassPg, this);
        dlg.Label1->setText(TServiceTests::SpikeInstruction);
        FSyringeDlg = &dlg; // closed with the run dialogs when the instrument goes
        return dlg.exec() == QDialog::Accepted;
    };
    Bind(actCalibratorSetup, [this] { CalibratorSetupExecute(); });
    Bind(actMethodCreate, [this] { MethodCreateExecute(*Workstation, this); });
    Bind(actMethodSelect, [this] { MethodSelectExecute(*Workstation, this); });
    Bind(actMethodSettings, [this] { MethodSettingsExecute(*Workstation, this); });
    // The printed reports: the method's (printed or previewed), the calibration's (previewed),
    // the series' (saved and previewed at its end).
    Bind(actMethodPrint, [this] { MethodPrintExecute(*Workstation, this, true); });
    Bind(actMethodPrintPreview, [this] { MethodPrintExecute(*Workstation, this, false); });
    Bind(actCalPrint, [this] { CalibrationPrintExecute(*Workstation, *CalibrationPage, this); });
    Workstation->SeriesAnalysis->OnSeriesReport = [this](const TSeriesReport &r) {
        SeriesReportExecute(*Workstation, r, this);
        btnRefreshClick();
    };
    BindAccessories();
    BindInstrumentWindows(this); // "Instrument", the schematic's "Manual Control..."
    // The PLC link: its window exists once, created with the link; the Enable item switches it.
    Workstation->OnStartPlcLink = [this] { PlcWindow(); };
    Workstation->OnPlcLinkCreated = [this](TPlcLink *link) {
        if (CalibrationPage)
            CalibrationPage->SetAlarms(link);
    };
    Bind(actPLCModbusLink, [this] { PlcWindow()->ShowModbusSettings(); });
    // The click has already toggled the item when the handler runs, so isChecked gives the new
    // state. The settings command is allowed or barred along with the link.
    Bind(miEnablePLCModbusLink, [this] {
        const bool on = miEnablePLCModbusLink->isChecked();
        SetActionAllowed(actPLCModbusLink, on);
        Workstation->SetUsePlcLink(on);
    });
    // Exports, prints and the charts' menu.
    Exports = new TExportCommands(*Workstation, this);
    // Asked at the moment of an export, so the grid follows the page and tab in view then, not
    // those at start-up.
    Exports->CurrentPage = [this] { return Pager->currentIndex(); };
    Exports->ServiceTab = [this] { return TabSet1->currentIndex(); };
    // The export items were made in BuildPager without being kept as members, so they are found
    // again by object name. Renaming one there would leave it without a handler.
    for (QAction *a : ExportMenu->actions()) {
        const QString n = a->objectName();
        if (n == QLatin1String("actExportExcel"))
            Bind(a, [this] { Exports->ExportExcel(); });
        else if (n == QLatin1String("actExportCSV"))
            Bind(a, [this] { Exports->ExportCsv(); });
        else if (n == QLatin1String("actExportPDF"))
            Bind(a, [this] { Exports->ExportPdf(); });
        else if (n == QLatin1String("actExportXML"))
            Bind(a, [this] { Exports->ExportXml(); });
    }
    for (QAction *a : {actResultsPrint, actServicePrint, actSeriesPrint})
        Bind(a, [this] { Exports->PrintGrid(); });
    Bind(actViewSignal, [this] { ViewSignal(Workstation->State.SelectedGridRow); });
    // Row 0 holds the column titles and has no signal to view.
    connect(sgResultsView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid() && i.row() > 0)
            ViewSignal(i.row());
    });
    // The actions that are barred during a run. Those bound above were enabled without regard to
    // this list; SetControlsIdle(true) below works them out again.
    FIdleActions = {actCalNew, actCalOpen, actCalAddSyringe, actCalDelete, actCalIgnore, actCalRestore,
                    actCalAddTrap, actAutoCal, actAnalyse, actSeries, actResultsNew, actResultsOpen,
                    actMethodCreate, actMethodSelect, actDetectorTest, actInstrument, actSpiking};
    // Runs after the bindings so that only actions left without a handler are switched off.
    // Actions that carry a menu are spared, as they work by opening it.
    for (QAction *a : findChildren<QAction *>())
        if (!HasHandler(a) && a->menu() == nullptr)
            a->setEnabled(false);
    for (QAction *a : ColumnMenu->actions())
        a->setEnabled(true); // they act on the grid, not through a bound handler
    // The charts' menus act on the charts themselves (after the sweep above, which would take
    // their items for unbound actions).
    Exports->NewChartMenu(chtSignal, Workstation->SignalChart, this);
    Exports->NewChartMenu(chtCalibration, Workstation->SignalChart, this);

    // The size is set first because the position is worked out from the window's own centre. On an
    // available area of 1920 x 1040 at the origin the corner lands at (457, 172).
    resize(1005, 695);
    if (QScreen *s = QApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    // The window becomes the view only now, when the widgets that the view calls write to exist.
    Workstation->SetView(this);
    Workstation->LiveSignal->SetView(this);
    Workstation->Sequencer->SetView(this);
    Workstation->SampleAnalysis->SetView(this);
    Workstation->OnCloseRunDialogs = [this] { CloseRunDialogs(); };
    // Before FormCreate: the start-up may load the last calibration into it.
    CalibrationPage = new TCalibrationPage(*Workstation, this);
    CalibrationPage->SetView(this);
    Workstation->SetCalibration(CalibrationPage);
    Workstation->OnCalibrationCounterValue = [this](double counter) {
        if (CalibrationPage)
            CalibrationPage->AutoCalCounterValue(counter);
    };
    // Fills the calibration boxes from the new page; before the page existed this call would have
    // returned at once.
    CalibrationChanged();
    SetControlsIdle(true);
    // Runs after the views, the callbacks and the calibration page are in place, as it may already
    // report through them.
    Workstation->FormCreate(QDir::currentPath());
    FileListBoxEx1->addItems(Workstation->ReportFiles());
    // A tab bar sends no currentChanged when the index stays the same, so PagerChange may not run
    // here. The tool-bar page and the panel are therefore set directly.
    Pager->setCurrentIndex(0);
    PagerPages->setCurrentIndex(0);
    Panels->setCurrentWidget(pnlResults);
}

// Child objects, the workstation among them, are destroyed after this body. FormDestroy runs
// first, while the views are still attached; then the views and the callbacks listed here are
// taken away, so that a late call does not reach a window that is half gone.
TfrmOVMain::~TfrmOVMain()
{
    FormDestroy();
    Workstation->SetView(nullptr);
    Workstation->LiveSignal->SetView(nullptr);
    Workstation->Sequencer->SetView(nullptr);
    Workstation->SampleAnalysis->SetView(nullptr);
    Workstation->OnCloseRunDialogs = nullptr;
    Workstation->ServiceTests->OnSelectTab = nullptr;
    Workstation->SeriesAnalysis->OnEditSeries = nullptr;
    Workstation->SeriesAnalysis->OnTubePrompt = nullptr;
    Workstation->SeriesAnalysis->OnSeriesReport = nullptr;
    Workstation->ServiceTests->OnAskTrapID = nullptr;
    Workstation->ServiceTests->OnSpikeStandard = nullptr;
    Workstation->OnCalibrationCounterValue = nullptr;
    Workstation->OnStartPlcLink = nullptr;
    Workstation->OnPlcLinkCreated = nullptr;
    // Asks for the link only if there is one, so closing does not create it. The view is detached
    // before the link's window is deleted.
    if (TPlcLink *link = Workstation->PlcLinkIfCreated())
        link->SetView(nullptr);
    delete FPlcWindow;
    FPlcWindow = nullptr;
    // It leaves the workstation (which goes with the other children) as it found it.
    delete CalibrationPage;
    CalibrationPage = nullptr;
    // The schematic panel is destroyed later, with the other child widgets, so it lets go of the
    // instrument link here.
    OVIIinstrumentPanel->SetLink(nullptr);
}

// Each action has a single connection that looks up its handler when it is triggered. The handler
// can thus be bound later or replaced, and an action without one does nothing.
QAction *TfrmOVMain::NewAction(const QString &name, const QString &text, const QString &hint)
{
    auto *a = new QAction(text, this);
    a->setObjectName(name);
    if (!hint.isEmpty())
        a->setToolTip(hint);
    connect(a, &QAction::triggered, this, [this, a] {
        const auto h = FHandlers.find(a);
        if (h != FHandlers.end())
            (*h)();
    });
    return a;
}

// An action needs a handler and must not be barred through FAllowed; one never mentioned there
// counts as allowed. On top of that, members of FIdleActions need an idle instrument. For example,
// actAutoCal is off during a run even with the calibrator in use, and stays off after the run if
// the calibrator is not.
bool TfrmOVMain::ActionEnabled(QAction *action) const
{
    if (!HasHandler(action) || !FAllowed.value(action, true))
        return false;
    // Abort is the reverse of the others: usable only during a run.
    if (action == actAbort)
        return !FIdle;
    return !FIdleActions.contains(action) || FIdle;
}

// A second call for the same action replaces its handler. The enabled state is worked out anew,
// because having a handler is one of its conditions.
void TfrmOVMain::Bind(QAction *action, std::function<void()> handler)
{
    FHandlers.insert(action, std::move(handler));
    action->setEnabled(ActionEnabled(action));
}

// The permission is stored, not just applied, so that the end of a run does not switch on an
// action that was barred meanwhile.
void TfrmOVMain::SetActionAllowed(QAction *action, bool allowed)
{
    FAllowed.insert(action, allowed);
    action->setEnabled(ActionEnabled(action));
}

// ------------------------------------------------------------------------------------------
// Building the window

void TfrmOVMain::BuildMenu()
{
    actOrvaneComPort = NewAction(QStringLiteral("actOrvaneComPort"), QStringLiteral("Orvane Com port"));
    actDorlinComPort = NewAction(QStringLiteral("actDorlinComPort"), QStringLiteral("Modbus Com port"));
    actPLCModbusLink = NewAction(QStringLiteral("actPLCModbusLink"), QStringLiteral("PLC Modbus Link"));
    actMethodCreate = NewAction(QStringLiteral("actMethodCreate"), QStringLiteral("&Create..."));
    actMethodSelect = NewAction(QStringLiteral("actMethodSelect"), QStringLiteral("&Select..."));
    actMethodSettings = NewAction(QStringLiteral("actMethodSettings"), QStringLiteral("Settin&gs"));
    actMethodPrint = NewAction(QStringLiteral("actMethodPrint"), QStringLiteral("&Print"));
    actMethodPrintPreview = NewAction(QStringLiteral("actMethodPrintPreview"), QStringLiteral("&Print Preview"));
    actResetInstrument = NewAction(QStringLiteral("actResetInstrument"), QStringLiteral("Reset Instrument"));
    actCalibratorSetup = NewAction(QStringLiteral("actCalibratorSetup"), QStringLiteral("Calibrator Setup"));
    miEnableSampleMFC = NewAction(QStringLiteral("miEnableSampleMFC"), QStringLiteral("Sample MFC"));
    miEnableCalibrator = NewAction(QStringLiteral("miEnableCalibrator"), QStringLiteral("Calibrator"));
    miEnablePLCModbusLink = NewAction(QStringLiteral("miEnablePLCModbusLink"), QStringLiteral("PLC Modbus Link"));
    // Only a user's click emits triggered. Setting the check mark from the program, as
    // SettingsApplied does, leaves the handlers alone.
    for (QAction *a : {miEnableSampleMFC, miEnableCalibrator, miEnablePLCModbusLink})
        a->setCheckable(true);
    actOrvaneHelp = NewAction(QStringLiteral("actOrvaneHelp"), QStringLiteral("Orvane Help"));
    actHomePage = NewAction(QStringLiteral("actHomePage"), QStringLiteral("Home Page"));
    actAbout = NewAction(QStringLiteral("actAbout"), QStringLiteral("About"));
    actExit = NewAction(QStringLiteral("actExit"), QStringLiteral("E&xit"));

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ApplicationMenu"));
    QMenu *setup = menu->addMenu(QStringLiteral("&Setup"));
    // Kept, like mnuTools, so that SetControlsIdle can shut the whole submenu during a run.
    mnuSetup = setup;
    setup->addActions({actOrvaneComPort, actDorlinComPort, actPLCModbusLink});
    QMenu *method = menu->addMenu(QStringLiteral("&Method"));
    method->addActions({actMethodCreate, actMethodSelect, actMethodSettings, actMethodPrint, actMethodPrintPreview});
    QMenu *tools = menu->addMenu(QStringLiteral("&Tools"));
    mnuTools = tools;
    tools->addActions({actResetInstrument, actCalibratorSetup});
    QMenu *enable = tools->addMenu(QStringLiteral("Enable"));
    enable->addActions({miEnableSampleMFC, miEnableCalibrator, miEnablePLCModbusLink});
    QMenu *help = menu->addMenu(QStringLiteral("&Help"));
    help->addActions({actOrvaneHelp, actHomePage, actAbout});
    QMenu *close = menu->addMenu(QStringLiteral("&Close"));
    close->addAction(actExit);

    btnAppMenu = new QToolButton(this);
    btnAppMenu->setObjectName(QStringLiteral("btnAppMenu"));
    btnAppMenu->setText(QStringLiteral("Menu"));
    btnAppMenu->setMenu(menu);
    btnAppMenu->setPopupMode(QToolButton::InstantPopup);
    btnAppMenu->setAutoRaise(true);
}

// The page must already have a layout. The button takes its text, tool tip and enabled state from
// the action; it is returned so that callers can set how its menu opens.
QToolButton *TfrmOVMain::PageButton(QWidget *page, QAction *action)
{
    auto *b = new QToolButton(page);
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(72, 56);
    b->setAutoRaise(true);
    page->layout()->addWidget(b);
    return b;
}

QWidget *TfrmOVMain::BuildPager()
{
    auto *pager = new QWidget(this);
    pager->setObjectName(QStringLiteral("AdvToolBarPager1"));
    pager->setFixedHeight(108);
    auto *v = new QVBoxLayout(pager);
    v->setContentsMargins(4, 2, 4, 2);
    v->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->addWidget(btnAppMenu);
    Pager = new QTabBar(pager);
    Pager->setObjectName(QStringLiteral("Pager"));
    // The order of these tabs is relied on elsewhere: PagerChange uses the indexes 0 to 3, and the
    // pages below are added to PagerPages in the same order.
    for (const char *t : {"Results", "Calibration", "Service", "Series Analysis"})
        Pager->addTab(QString::fromLatin1(t));
    top->addWidget(Pager);
    top->addStretch(1);
    v->addLayout(top);
    PagerPages = new QStackedWidget(pager);
    v->addWidget(PagerPages, 1);

    // Adds the page to PagerPages as it is made, so the order of the calls fixes the page indexes.
    auto newPage = [this] {
        auto *w = new QWidget(PagerPages);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(2, 2, 2, 2);
        h->setSpacing(2);
        PagerPages->addWidget(w);
        return w;
    };
    auto separator = [](QWidget *page) {
        auto *line = new QFrame(page);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        page->layout()->addWidget(line);
    };
    // The cast holds because newPage gives each page a QHBoxLayout.
    auto stretch = [](QWidget *page) { static_cast<QHBoxLayout *>(page->layout())->addStretch(1); };

    // Results
    QWidget *p = newPage();
    actResultsNew = NewAction(QStringLiteral("actResultsNew"), QStringLiteral("&New"));
    actResultsSaveAs = NewAction(QStringLiteral("actResultsSaveAs"), QStringLiteral("&Save As"));
    actResultsOpen = NewAction(QStringLiteral("actResultsOpen"), QStringLiteral("&Open"));
    actResultsExport = NewAction(QStringLiteral("actResultsExport"), QStringLiteral("&Export"));
    // One menu serves the export buttons of three pages. Its commands look at the current page
    // when they run, so the items need no copies.
    ExportMenu = new QMenu(this);
    for (const char *e : {"Excel", "CSV", "PDF", "XML"})
        ExportMenu->addAction(NewAction(QStringLiteral("actExport%1").arg(QString::fromLatin1(e)), QString::fromLatin1(e)));
    actResultsExport->setMenu(ExportMenu);
    actResultsPrint = NewAction(QStringLiteral("actResultsPrint"), QStringLiteral("&Print"));
    actColumnChooser = NewAction(QStringLiteral("actColumnChooser"), QStringLiteral("Columns"), QStringLiteral("Choose the columns shown"));
    // Has to follow the creation of actColumnChooser, to which it attaches the menu.
    BuildColumnMenu();
    actAnalyse = NewAction(QStringLiteral("actAnalyse"), QStringLiteral("&Analyse"));
    actAbort = NewAction(QStringLiteral("actAbort"), QStringLiteral("Abort"));
    actSeries = NewAction(QStringLiteral("actSeries"), QStringLiteral("Series"), QStringLiteral("Analyse Sample in Series"));
    // The export action has a menu and no handler of its own, so its button opens the menu on a
    // plain click. PageButton is given the actions in display order.
    for (QAction *a : {actResultsNew, actResultsSaveAs, actResultsOpen, actResultsExport, actResultsPrint})
        PageButton(p, a)->setPopupMode(a == actResultsExport ? QToolButton::InstantPopup : QToolButton::DelayedPopup);
    PageButton(p, actColumnChooser)->setPopupMode(QToolButton::InstantPopup);
    separator(p);
    for (QAction *a : {actAnalyse, actAbort, actSeries})
        PageButton(p, a);
    stretch(p);

    // Calibration
    p = newPage();
    actCalIgnore = NewAction(QStringLiteral("actCalIgnore"), QStringLiteral("Ignore"));
    actCalDelete = NewAction(QStringLiteral("actCalDelete"), QStringLiteral("Delete"));
    actCalAddSyringe = NewAction(QStringLiteral("actCalAddSyringe"), QStringLiteral("Add with Syringe"));
    actCalRestore = NewAction(QStringLiteral("actCalRestore"), QStringLiteral("Restore"));
    actAutoCal = NewAction(QStringLiteral("actAutoCal"), QStringLiteral("Auto Cal"));
    actCalAddTrap = NewAction(QStringLiteral("actCalAddTrap"), QStringLiteral("Add with Trap"));
    actCalPrint = NewAction(QStringLiteral("actCalPrint"), QStringLiteral("&Print"));
    actCalNew = NewAction(QStringLiteral("actCalNew"), QStringLiteral("&New"));
    actCalSaveAs = NewAction(QStringLiteral("actCalSaveAs"), QStringLiteral("&Save As"));
    actCalOpen = NewAction(QStringLiteral("actCalOpen"), QStringLiteral("&Open"));
    for (QAction *a : {actCalIgnore, actCalDelete, actCalAddSyringe, actCalRestore, actAutoCal, actCalAddTrap})
        PageButton(p, a);
    separator(p);
    for (QAction *a : {actCalPrint, actCalNew, actCalSaveAs, actCalOpen})
        PageButton(p, a);
    stretch(p);

    // Service
    p = newPage();
    // The buttons go into the group box, which therefore gets its own layout before PageButton is
    // called with it.
    auto *test = new QGroupBox(QStringLiteral("Test"), p);
    auto *th = new QHBoxLayout(test);
    th->setContentsMargins(2, 2, 2, 2);
    actSpiking = NewAction(QStringLiteral("actSpiking"), QStringLiteral("Spiking"));
    actDetectorTest = NewAction(QStringLiteral("actDetectorTest"), QStringLiteral("Detector Test"));
    actInstrument = NewAction(QStringLiteral("actInstrument"), QStringLiteral("Instrument"));
    actServicePrint = NewAction(QStringLiteral("actServicePrint"), QStringLiteral("&Print"));
    actServiceExport = NewAction(QStringLiteral("actServiceExport"), QStringLiteral("&Export"));
    actServiceExport->setMenu(ExportMenu);
    for (QAction *a : {actSpiking, actDetectorTest, actInstrument, actServicePrint, actServiceExport})
        PageButton(test, a)->setPopupMode(a == actServiceExport ? QToolButton::InstantPopup : QToolButton::DelayedPopup);
    p->layout()->addWidget(test);
    stretch(p);

    // Series Analysis
    p = newPage();
    actSeriesPrint = NewAction(QStringLiteral("actSeriesPrint"), QStringLiteral("&Print"));
    actSeriesRefresh = NewAction(QStringLiteral("actSeriesRefresh"), QStringLiteral("Refresh"));
    actSeriesExport = NewAction(QStringLiteral("actSeriesExport"), QStringLiteral("&Export"));
    actSeriesExport->setMenu(ExportMenu);
    for (QAction *a : {actSeriesPrint, actSeriesRefresh, actSeriesExport})
        PageButton(p, a)->setPopupMode(a == actSeriesExport ? QToolButton::InstantPopup : QToolButton::DelayedPopup);
    // "XML" writes the results grid only: it is offered on the Results page alone.
    connect(ExportMenu, &QMenu::aboutToShow, this, [this] {
        // Decided each time the menu opens, because the same menu is shared by pages with
        // different grids.
        for (QAction *a : ExportMenu->actions())
            if (a->objectName() == QLatin1String("actExportXML"))
                a->setEnabled(Pager->currentIndex() == pgResults);
    });
    stretch(p);

    connect(Pager, &QTabBar::currentChanged, this, [this](int i) { PagerChange(i); });
    return pager;
}

QWidget *TfrmOVMain::BuildResultsPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlResults"));
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(4, 4, 4, 4);

    pnlInstrument = new QWidget(panel);
    pnlInstrument->setObjectName(QStringLiteral("pnlInstrument"));
    // The width without the calibrator's readings. Showing them sets 367, the extra 98 pixels
    // making room for the 92 wide group.
    pnlInstrument->setFixedWidth(269);
    auto *ih = new QHBoxLayout(pnlInstrument);
    ih->setContentsMargins(0, 0, 0, 0);
    auto *iv = new QVBoxLayout;
    auto *form = new QFormLayout;
    gainEdit = ValueBox(pnlInstrument, QStringLiteral("gainEdit"));
    form->addRow(QStringLiteral("Gain"), gainEdit);
    cbMeasuringBaseline = new QCheckBox(QStringLiteral("Measuring Baseline"), pnlInstrument);
    cbMeasuringBaseline->setObjectName(QStringLiteral("cbMeasuringBaseline"));
    // This box and the one for the signal are indicators: disabled for the user and ticked by
    // MeasuringChanged.
    cbMeasuringBaseline->setEnabled(false);
    ebBaseline = ValueBox(pnlInstrument, QStringLiteral("ebBaseline"));
    form->addRow(cbMeasuringBaseline, ebBaseline);
    cbMeasuringSignal = new QCheckBox(QStringLiteral("Measuring Signal Height"), pnlInstrument);
    cbMeasuringSignal->setObjectName(QStringLiteral("cbMeasuringSignal"));
    cbMeasuringSignal->setEnabled(false);
    ebPeak = ValueBox(pnlInstrument, QStringLiteral("ebPeak"));
    form->addRow(cbMeasuringSignal, ebPeak);
    iv->addLayout(form);
    auto *frame = new QFrame(pnlInstrument);
    frame->setFixedSize(260, 268);
    auto *fl = new QHBoxLayout(frame);
    fl->setContentsMargins(0, 0, 0, 0);
    OVIIinstrumentPanel = new TOVIIPanel(frame);
    fl->addWidget(OVIIinstrumentPanel, 0, Qt::AlignCenter);
    // The panel and the window share the workstation's link; the destructor takes it back.
    OVIIinstrumentPanel->SetLink(OVIIinstrument);
    iv->addWidget(frame);
    gbSampleMFC = new QGroupBox(QStringLiteral("Sample MFC"), pnlInstrument);
    gbSampleMFC->setObjectName(QStringLiteral("gbSampleMFC"));
    auto *mh = new QHBoxLayout(gbSampleMFC);
    mh->setContentsMargins(4, 2, 4, 2);
    ELflowMfcSF = new TELflowMfc(gbSampleMFC);
    ELflowMfcSF->setObjectName(QStringLiteral("ELflowMfcSF"));
    ELflowMfcSF->SetControlsFont(TELflowMfc::WorkstationControlsFont());
    ELflowMfcSF->SetSetPointMax(100);
    ELflowMfcSF->SetSetPoint(20);
    ELflowMfcSF->SetAllowSetPoint(false);
    ELflowMfcSF->SetControlsEnabled(false);
    ELflowMfcSF->SetDefaultSP(25);
    ELflowMfcSF->SetServerAddress(12);
    ELflowMfcSF->SetMfcLabelVisible(false);
    ELflowMfcSF->SetDecimalPlaces(2);
    ELflowMfcSF->SetOnColor(QColor(0, 255, 0));
    mh->addWidget(ELflowMfcSF);
    auto *sv = new QVBoxLayout;
    edtSampleFlow = new TFloatSpinEdit(gbSampleMFC);
    edtSampleFlow->setObjectName(QStringLiteral("edtSampleFlow"));
    edtSampleFlow->SetMinValue(0);
    edtSampleFlow->SetMaxValue(1);
    edtSampleFlow->SetIncrement(0.01);
    edtSampleFlow->setText(QStringLiteral("0.20"));
    edtSampleFlow->setFixedWidth(70);
    btnSetSFlow = new QPushButton(QStringLiteral("Set Flow"), gbSampleMFC);
    btnSetSFlow->setObjectName(QStringLiteral("btnSetSFlow"));
    sv->addWidget(edtSampleFlow);
    sv->addWidget(btnSetSFlow);
    mh->addLayout(sv);
    // Hidden until the settings or the Enable menu say that the sample MFC is used; the
    // calibrator's group starts the same way.
    gbSampleMFC->hide();
    iv->addWidget(gbSampleMFC);
    iv->addStretch(1);
    ih->addLayout(iv);

    gbDigitalDorlin = new QGroupBox(QStringLiteral("Digital Dorlin"), pnlInstrument);
    gbDigitalDorlin->setObjectName(QStringLiteral("gbDigitalDorlin"));
    gbDigitalDorlin->setFixedWidth(92);
    auto *dv = new QVBoxLayout(gbDigitalDorlin);
    dv->setContentsMargins(4, 6, 4, 6);
    // Makes one caption with its LED below and returns the LED; the order of the calls is the
    // order on the screen.
    auto led = [&](const QString &name, const QString &label) {
        // The group is narrow: a caption that does not fit goes on two lines rather than clipped.
        auto *caption = new QLabel(label, gbDigitalDorlin);
        caption->setWordWrap(true);
        dv->addWidget(caption);
        auto *l = new TLEDNumber(gbDigitalDorlin);
        l->setObjectName(name);
        l->SetColumns(4); // "20.00" at most: wider digits, a readable point
        l->SetLitColor(QColor(0, 255, 0));
        dv->addWidget(l);
        return l;
    };
    ledDilutionFlow = led(QStringLiteral("ledDilutionFlow"), QStringLiteral("Dilution flow"));
    ledReservoirFlow = led(QStringLiteral("ledReservoirFlow"), QStringLiteral("Reservoir flow"));
    ledTemperature = led(QStringLiteral("ledTemperature"), QStringLiteral("Temperature"));
    dv->addStretch(1);
    gbDigitalDorlin->hide();
    ih->addWidget(gbDigitalDorlin, 0, Qt::AlignTop);
    h->addWidget(pnlInstrument);

    auto *split = new QSplitter(Qt::Vertical, panel);
    chtSignal = new TChartView(split);
    chtSignal->setObjectName(QStringLiteral("chtSignal"));
    chtSignal->SetModel(Workstation->SignalChart);
    sgResultsView = new TStringGridView(split);
    sgResultsView->setObjectName(QStringLiteral("sgResults"));
    sgResultsView->SetGrid(Workstation->sgResults);
    sgResultsView->setContextMenuPolicy(Qt::CustomContextMenu);
    ResultsPopup = new QMenu(sgResultsView);
    actViewSignal = NewAction(QStringLiteral("actViewSignal"), QStringLiteral("View Signal"));
    ResultsPopup->addAction(actViewSignal);
    connect(sgResultsView, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // A right click on the titles row offers the column chooser, one anywhere else the signal
        // menu.
        const QModelIndex i = sgResultsView->indexAt(p);
        if (i.isValid() && i.row() == 0)
            ColumnMenu->popup(sgResultsView->viewport()->mapToGlobal(p));
        else
            ResultsPopup->popup(sgResultsView->viewport()->mapToGlobal(p));
    });
    connect(sgResultsView, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) { ResultsGridClicked(i); });
    // Follows the current row however it changes: mouse, arrow keys or SelectResultRow. A Qt view
    // gets a new selection model when its model is set, so this connection has to come after
    // SetGrid. The titles row is not passed on.
    connect(sgResultsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && current.row() > 0)
                    Workstation->SampleAnalysis->SetSelectedRow(current.row());
            });
    split->addWidget(chtSignal);
    split->addWidget(sgResultsView);
    split->setSizes({300, 250});
    h->addWidget(split, 1);
    return panel;
}

QWidget *TfrmOVMain::BuildCalibrationPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlCalibration"));
    auto *v = new QVBoxLayout(panel);
    auto *top = new QHBoxLayout;
    chtCalibration = new TChartView(panel);
    chtCalibration->setObjectName(QStringLiteral("chtCalibration"));
    chtCalibration->SetModel(Workstation->CalibrationChart);
    top->addWidget(chtCalibration, 1);
    auto *boxes = new QFormLayout;
    cbxMassUnit = new QComboBox(panel);
    cbxMassUnit->setObjectName(QStringLiteral("cbxCalUnit"));
    cbxMassUnit->addItems(TCalibrationPage::MassUnitItems());
    cbxFitType = new QComboBox(panel);
    cbxFitType->setObjectName(QStringLiteral("cbxCalFitType"));
    cbxFitType->addItems(TCalibrationPage::FitTypeItems());
    cbxMeasureMode = new QComboBox(panel);
    cbxMeasureMode->setObjectName(QStringLiteral("cbxCalMeasureMode"));
    cbxMeasureMode->addItems(TCalibrationPage::MeasureModeItems());
    // activated is sent for a user's choice only, so filling the boxes in CalibrationChanged does
    // not write the settings back to the page.
    connect(cbxMassUnit, &QComboBox::activated, this, [this](int i) { CalibrationPage->SetMassUnit(i); });
    connect(cbxFitType, &QComboBox::activated, this, [this](int i) { CalibrationPage->SetFitType(i); });
    connect(cbxMeasureMode, &QComboBox::activated, this, [this](int i) { CalibrationPage->SetMeasureMode(i); });
    auto *settings = new QGroupBox(QStringLiteral("Settings"), panel);
    auto *sf = new QFormLayout(settings);
    sf->addRow(QStringLiteral("Mass Unit:"), cbxMassUnit);
    sf->addRow(QStringLiteral("Fit Type:"), cbxFitType);
    sf->addRow(QStringLiteral("Measurement:"), cbxMeasureMode);
    edtSlope = ValueBox(panel, QStringLiteral("edtCalibrationSlope"), 120);
    edtIntercept = ValueBox(panel, QStringLiteral("edtCalibrationYIntercept"), 120);
    edtCorrelation = ValueBox(panel, QStringLiteral("edtCalibrationCC"), 120);
    edtRSquared = ValueBox(panel, QStringLiteral("edtCalibrationR2"), 120);
    // Left empty here, as its wording comes from the calibration page; CalibrationChanged sets it.
    lblCorrelation = new QLabel(panel);
    lblCorrelation->setObjectName(QStringLiteral("lblCalibrationCC"));
    auto *result = new QGroupBox(QStringLiteral("Calibration"), panel);
    auto *rf = new QFormLayout(result);
    rf->addRow(QStringLiteral("Slope:"), edtSlope);
    rf->addRow(QStringLiteral("Y Intercept:"), edtIntercept);
    rf->addRow(lblCorrelation, edtCorrelation);
    rf->addRow(QStringLiteral("R Squared:"), edtRSquared);
    boxes->addRow(settings);
    boxes->addRow(result);
    top->addLayout(boxes);
    v->addLayout(top, 3);
    sgCalibrationView = new TStringGridView(panel);
    sgCalibrationView->setObjectName(QStringLiteral("sgCalibration"));
    sgCalibrationView->SetGrid(Workstation->sgCalibration);
    // Delete, Ignore and Restore act on the row selected in the grid or through a chart point.
    connect(sgCalibrationView, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) {
        if (i.isValid() && i.row() > 0)
            CalibrationPage->SelectRow(i.row());
    });
    // Covers the keyboard and selections made by the program, where clicked is not sent; it too
    // has to follow SetGrid.
    connect(sgCalibrationView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && current.row() > 0)
                    CalibrationPage->SelectRow(current.row());
            });
    // The points lie on or near the fit line: drawn over it, a click on one finds the point.
    QCustomPlot *plot = chtCalibration->Plot();
    // The first plottable is the one raised, and it exists only after SetModel has filled the
    // chart. The new layer must be added before setLayer can name it.
    if (QCPAbstractPlottable *points = plot->plottableCount() > 0 ? plot->plottable(0) : nullptr) {
        plot->addLayer(QStringLiteral("calibrationPoints"), plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
        points->setLayer(QStringLiteral("calibrationPoints"));
    }
    connect(chtCalibration, &TChartView::pointClicked, this,
            [this](int series, int point) { CalibrationPage->PointClicked(series, point); });
    v->addWidget(sgCalibrationView, 2);
    return panel;
}

QWidget *TfrmOVMain::BuildServicePanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlService"));
    auto *v = new QVBoxLayout(panel);
    // The tab order matches the grids below: 0 detector test, 1 spiking. Other code selects these
    // tabs by index.
    TabSet1 = new QTabBar(panel);
    TabSet1->setObjectName(QStringLiteral("TabSet1"));
    TabSet1->addTab(QStringLiteral("Detector Test Results"));
    TabSet1->addTab(QStringLiteral("Spiking Results"));
    ServiceGrids = new QStackedWidget(panel);
    sgDetectorTestView = new TStringGridView(ServiceGrids);
    sgDetectorTestView->setObjectName(QStringLiteral("sgDetectorTest"));
    sgDetectorTestView->SetGrid(Workstation->sgDetectorTest);
    sgSpikingTestView = new TStringGridView(ServiceGrids);
    sgSpikingTestView->setObjectName(QStringLiteral("sgSpikingTest"));
    sgSpikingTestView->SetGrid(Workstation->sgSpikingTest);
    sgSpikingTestView->SetColumnImages(8, {CrossPicture(), TickPicture()});
    ServiceGrids->addWidget(sgDetectorTestView);
    ServiceGrids->addWidget(sgSpikingTestView);
    v->addWidget(ServiceGrids, 1);
    v->addWidget(TabSet1);
    connect(TabSet1, &QTabBar::currentChanged, this, [this](int i) { TabSet1Change(i); });
    return panel;
}

QWidget *TfrmOVMain::BuildSeriesPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlSeries"));
    auto *h = new QHBoxLayout(panel);
    auto *v = new QVBoxLayout;
    sgSeriesReportsView = new TStringGridView(panel);
    sgSeriesReportsView->setObjectName(QStringLiteral("sgSeriesReports"));
    sgSeriesReportsView->SetGrid(Workstation->sgSeriesReports);
    v->addWidget(sgSeriesReportsView, 1);
    TabSet2 = new QTabBar(panel);
    TabSet2->setObjectName(QStringLiteral("TabSet2"));
    TabSet2->addTab(QStringLiteral("Results"));
    v->addWidget(TabSet2);
    h->addLayout(v, 3);
    auto *files = new QVBoxLayout;
    files->addWidget(new QLabel(QStringLiteral("Reports"), panel));
    FileListBoxEx1 = new QListWidget(panel);
    FileListBoxEx1->setObjectName(QStringLiteral("FileListBoxEx1"));
    files->addWidget(FileListBoxEx1, 1);
    h->addLayout(files, 1);
    connect(TabSet2, &QTabBar::currentChanged, this, [this](int i) { TabSet2Change(i); });
    connect(FileListBoxEx1, &QListWidget::itemDoubleClicked, this, [this] { FileListBoxEx1DblClick(); });
    return panel;
}

// ------------------------------------------------------------------------------------------
// Handlers

void TfrmOVMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // Qt sends a show event each time the window is shown again, for example after being hidden;
    // the start-up must run just the first time.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TfrmOVMain::FormShow()
{
    // The start-up runs once the window is on the screen, from the event loop.
    QMetaObject::invokeMethod(this, [this] { StartUp(); }, Qt::QueuedConnection);
}

void TfrmOVMain::StartUp()
{
    Workstation->StartUp();
    // Set only when the start-up has returned, so it stays false while any dialog of the start-up
    // is still open.
    FStartUpDone = true;
}

void TfrmOVMain::closeEvent(QCloseEvent *e)
{
    // Once closing has been agreed the answer is kept, so another close event does not ask again.
    // A refusal is not kept, and the next attempt asks anew.
    if (FCloseAllowed || Workstation->FormCloseQuery()) {
        FCloseAllowed = true;
        e->accept();
    } else {
        e->ignore();
    }
}

void TfrmOVMain::FormDestroy()
{
    Workstation->FormDestroy();
    // Comes second, so a search box that the workstation opens or leaves open during its shutdown
    // is still removed.
    CloseInstrumentSearch();
}

// Switches the tool-bar page and the panel together. SelectedGridRow is shared by the results and
// calibration grids, so entering either page loads it from that page's grid. Service and Series
// Analysis leave both the row and the window title as they were.
void TfrmOVMain::PagerChange(int page)
{
    PagerPages->setCurrentIndex(page);
    switch (page) {
    case 0: {
        Panels->setCurrentWidget(pnlResults);
        const int row = sgResultsView->SelectedRow();
        // Without a selection, or with the titles row selected, the first data row is taken: a
        // selected row of 4 stays 4, while 0 becomes 1.
        Workstation->State.SelectedGridRow = row > 0 ? row : 1;
        SetCaption(TWorkstation::AppTitle + QStringLiteral(" - ") + Workstation->State.resultFile);
        break;
    }
    case 1: {
        Panels->setCurrentWidget(pnlCalibration);
        const int row = sgCalibrationView->SelectedRow();
        Workstation->State.SelectedGridRow = row > 0 ? row : 1;
        SetCaption(TWorkstation::AppTitle + QStringLiteral(" - ") + Workstation->State.calFile);
        break;
    }
    case 2: Panels->setCurrentWidget(pnlService); break;
    case 3: Panels->setCurrentWidget(pnlSeries); break;
    default: break;
    }
}

void TfrmOVMain::TabSet1Change(int tab)
{
    // Any index other than 1 shows the detector test grid.
    ServiceGrids->setCurrentIndex(tab == 1 ? 1 : 0);
}

void TfrmOVMain::TabSet2Change(int tab)
{
    if (tab == 0)
        sgSeriesReportsView->raise();
}

void TfrmOVMain::FileListBoxEx1DblClick()
{
    // The list can be without a current item, so it is checked before its text is used.
    if (QListWidgetItem *item = FileListBoxEx1->currentItem())
        Workstation->OpenReportFile(item->text());
}

void TfrmOVMain::btnRefreshClick()
{
    // Cleared first, since addItems appends and would list each report twice.
    FileListBoxEx1->clear();
    FileListBoxEx1->addItems(Workstation->ReportFiles());
}

void TfrmOVMain::actOrvaneComPortExecute()
{
    Workstation->OrvaneComPortExecute();
}

void TfrmOVMain::actOrvaneHelpExecute()
{
    Workstation->ShowHelp();
}

void TfrmOVMain::actAboutExecute()
{
    ShowAbout(this);
}

void TfrmOVMain::actExitExecute()
{
    close();
}

void TfrmOVMain::btnAbortClick()
{
    Workstation->Sequencer->btnAbortClick();
}

void TfrmOVMain::btnAnalyseClick()
{
    Workstation->SampleAnalysis->btnAnalyseClick();
}

void TfrmOVMain::btnResultsNewClick()
{
    Workstation->SampleAnalysis->btnResultsNewClick();
}

void TfrmOVMain::btnResultsOpenClick()
{
    Workstation->SampleAnalysis->btnResultsOpenClick();
}

void TfrmOVMain::btnResultsSaveAsClick()
{
    Workstation->SampleAnalysis->btnResultsSaveAsClick();
}

void TfrmOVMain::BuildColumnMenu()
{
    ColumnMenu = new TStickyMenu(QStringLiteral("Hide Column"), this);
    ColumnMenu->setObjectName(QStringLiteral("ColumnMenu"));
    ColumnMenu->addSection(QStringLiteral("Hide Column"));
    // Items and grid columns are matched by position: item 0 belongs to column 1, item 1 to column
    // 2. Column 0 is not offered, and the order of the list must follow the grid.
    const QStringList items = ResultColumnChooserItems();
    for (int i = 0; i < items.size(); ++i) {
        QAction *a = ColumnMenu->addAction(items.at(i));
        a->setCheckable(true);
        const int col = i + 1;
        // toggled reports a change of the tick from any source, with a tick meaning hidden. That
        // is why UnhideAllClick has to block the signal.
        connect(a, &QAction::toggled, this, [this, col](bool hidden) { ColumnItemClick(col, hidden); });
        ColumnItems << a;
    }
    ColumnMenu->addSeparator();
    actUnhideAll = ColumnMenu->addAction(QStringLiteral("Unhide All"));
    actUnhideAll->setObjectName(QStringLiteral("actUnhideAll"));
    connect(actUnhideAll, &QAction::triggered, this, [this] { UnhideAllClick(); });
    actColumnChooser->setMenu(ColumnMenu);
}

void TfrmOVMain::ColumnItemClick(int col, bool hidden)
{
    Workstation->SampleAnalysis->SetColumnHidden(col, hidden);
}

// The grid is restored in one call, then the ticks are cleared to match. With the signals blocked,
// clearing them does not call ColumnItemClick once more for each column.
void TfrmOVMain::UnhideAllClick()
{
    Workstation->SampleAnalysis->UnhideAll();
    for (QAction *a : ColumnItems) {
        const QSignalBlocker block(a);
        a->setChecked(false);
    }
}

void TfrmOVMain::ResultsGridClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The titles row is the column headers' drop-down: the column chooser.
    if (index.row() == 0) {
        const QRect cell = sgResultsView->visualRect(index);
        ColumnMenu->popup(sgResultsView->viewport()->mapToGlobal(cell.bottomLeft()));
        return;
    }
    // This row is what "View Signal" in the menu shows later.
    Workstation->State.SelectedGridRow = index.row();
}

// The guard is needed because exec runs an event loop in which a second request can arrive.
// FTrapClean points at the dialog just while it runs, so StopTrapClean can end it from outside.
void TfrmOVMain::RunTrapClean()
{
    if (FTrapClean)
        return;
    TWorkstationState &s = Workstation->State;
    // Over the window that asked for it (the sequence input dialog is modal).
    QWidget *owner = QApplication::activeModalWidget();
    TfrmTrapClean dlg(s.VantrelFlag, owner ? owner : this);
    TTrapCleanSequence *seq = dlg.Sequence;
    seq->OnSend = [this](const QString &c) { Workstation->SendTrapCleanCommand(c); };
    // The status goes through DM when there is one; otherwise it is written straight to the status
    // bar.
    seq->OnStatus = [this](const QString &t) {
        if (Workstation->DM)
            Workstation->DM->SetCaption(t);
        else
            SetStatus(t);
    };
    // Both questions are answered from the workstation at the time of asking, so the sequence sees
    // changes that happen while it runs.
    seq->GasQuestionPending = [this] { return Workstation->State.GasQuestionPending; };
    seq->GasWord = [this] { return Workstation->GasAbsentWord(); };
    seq->firstTime = true;
    // Both the pointer and the shown flag are set before exec and cleared after it, so they are
    // true to the dialog's lifetime as seen by other code.
    FTrapClean = &dlg;
    s.TrapCleanShown = true;
    dlg.exec();
    FTrapClean = nullptr;
    Workstation->State.TrapCleanShown = false;
}

// ------------------------------------------------------------------------------------------
// The accessories

void TfrmOVMain::BindAccessories()
{
    TAccessories *acc = Workstation->Accessories;
    // Without accessories their menu items stay unbound and are switched off by the constructor's
    // sweep, which runs later.
    if (!acc)
        return;
    Bind(actDorlinComPort, [acc] { acc->SCKPortExecute(); });
    Bind(miEnableCalibrator, [this, acc] {
        // Showing the readings widens the instrument column. Calibrator setup and auto calibration
        // depend on the calibrator, so they are allowed or barred with it. AccessoryItemsChanged
        // comes last and sets the tick from what the accessories now hold.
        const bool on = miEnableCalibrator->isChecked();
        acc->SetKitChecked(on);
        gbDigitalDorlin->setVisible(on);
        pnlInstrument->setFixedWidth(on ? 367 : 269);
        SetActionAllowed(actCalibratorSetup, on);
        SetActionAllowed(actAutoCal, on);
        AccessoryItemsChanged();
    });
    Bind(miEnableSampleMFC, [this, acc] {
        const bool on = miEnableSampleMFC->isChecked();
        acc->SetMfcChecked(on);
        gbSampleMFC->setVisible(on);
        AccessoryItemsChanged();
    });
    connect(btnSetSFlow, &QPushButton::clicked, this, [acc, this] { acc->SetSampleFlow(edtSampleFlow->Value()); });
    // Handed over as text, exactly as it stands in the box.
    Workstation->SampleAnalysis->SampleMfcFlowText = [this] { return edtSampleFlow->text(); };
    // A reading goes to the main window's LED and, while the calculator is open, to its display
    // too. The enum's number is passed on as it is, so it must agree with ShowReading: 1
    // reservoir, 2 dilution, otherwise temperature.
    acc->OnReading = [this](TAccessoryDisplay d, const QString &text) {
        TLEDNumber *l = d == adReservoirFlow ? ledReservoirFlow : d == adDilutionFlow ? ledDilutionFlow : ledTemperature;
        l->SetText(text);
        if (FDorlinCalc)
            FDorlinCalc->ShowReading(int(d), text);
    };
    // Only the two flows have an alarm colour here; anything but the reservoir flow colours the
    // dilution LED.
    acc->OnFlowColour = [this](TAccessoryDisplay d, bool lime) {
        (d == adReservoirFlow ? ledReservoirFlow : ledDilutionFlow)->SetLitColor(lime ? QColor(0, 255, 0) : QColor(255, 0, 0));
    };
    // The auto calibration dialog has its own copy of the flow display, updated alongside the main
    // one while the dialog is open.
    acc->OnSampleFlow = [this](double v) {
        ELflowMfcSF->SetValue(float(v));
        if (FAutoCal)
            FAutoCal->ELflowMfcSF->SetValue(float(v));
    };
    // An empty caption marks "no reading"; EditAutoCalibration tests for it before copying the
    // value.
    acc->OnSampleBlank = [this] {
        ELflowMfcSF->SetCaption(QString());
        if (FAutoCal)
            FAutoCal->ELflowMfcSF->SetCaption(QString());
    };
    // Reports the value back to the accessories whenever the main display updates itself.
    ELflowMfcSF->OnUpdate = [acc](TELflowMfc *w) { acc->SampleFlowShown(w->Value()); };
    acc->OnSampleColour = [this](bool lime) {
        // The second entry is null while the auto calibration dialog is closed and is skipped in
        // the loop.
        for (TELflowMfc *w : {ELflowMfcSF, FAutoCal ? FAutoCal->ELflowMfcSF : nullptr}) {
            if (!w)
                continue;
            w->Alarmed = !lime;
            w->SetOnColor(lime ? QColor(0, 255, 0) : QColor(255, 0, 0));
        }
    };
    acc->OnCheckedChanged = [this] { AccessoryItemsChanged(); };
    // Uses the same box as the instrument search, with other texts, so showing or closing it for
    // one purpose affects the other.
    acc->OnBusyBox = [this](bool show) {
        if (show) {
            ShowInstrumentSearch();
            if (FSearch)
                FSearch->SetTexts(QStringLiteral("Initialising Modbus..."), QStringLiteral("Modbus...."));
        } else {
            CloseInstrumentSearch();
        }
    };
}

// Puts the ticks of the two Enable items back in line with the accessories; without accessories
// both are cleared. The signals are blocked so that this update does not set off further ones.
void TfrmOVMain::AccessoryItemsChanged()
{
    TAccessories *acc = Workstation->Accessories;
    const TWorkstationState &s = Workstation->State;
    const QSignalBlocker b1(miEnableCalibrator), b2(miEnableSampleMFC);
    miEnableCalibrator->setChecked(acc && acc->KitChecked());
    miEnableSampleMFC->setChecked(acc && acc->MfcChecked());
    // Both devices use this port, so the command is barred only when neither is in use.
    SetActionAllowed(actDorlinComPort, s.DorlinUsed || s.MBusMfcUsed);
}

// Creates the window on the first request and returns the same one afterwards. Creating it also
// calls Plc on the workstation, so this is the way to start the link together with its window. It
// is deleted in the destructor.
TfrmModbusConnection *TfrmOVMain::PlcWindow()
{
    if (!FPlcWindow) {
        FPlcWindow = new TfrmModbusConnection(*Workstation->Plc(), this);
        FPlcWindow->setWindowTitle(QStringLiteral("PLC Modbus Link"));
    }
    return FPlcWindow;
}

void TfrmOVMain::ViewSignal(int row)
{
    // The row is checked against the grid's bounds before its cell is read. With a RowCount of 5,
    // rows 1 to 4 can pass.
    const TWorkstationState &s = Workstation->State;
    // Only a row that holds a stored result (its Date/Time) has a trace to show.
    if (row < 1 || row >= Workstation->sgResults->RowCount()
        || Workstation->sgResults->Cells(ResultCol::DateTime, row).trimmed().isEmpty())
        return;
    ShowResultDetails(s.resultFile, row, s.CurrentResultRow, Exports, this);
}

void TfrmOVMain::StopTrapClean()
{
    if (FTrapClean)
        FTrapClean->StopTrapClean();
}

// The trap clean is stopped first, as it can lie open over the sequence dialog that started it.
// Rejecting a dialog ends its exec, and the waiting function then returns false as after a cancel.
void TfrmOVMain::CloseRunDialogs()
{
    StopTrapClean();
    for (QDialog *dlg : {FSequenceDlg.data(), FSyringeDlg.data(), FTrapStandardDlg.data(), static_cast<QDialog *>(FAutoCal.data())}) {
        if (!dlg)
            continue;
        // The sequence dialog runs a timer, which is stopped before the dialog is closed so that
        // it does not fire again on the way out.
        if (auto *sequence = qobject_cast<TSequenceInputDlg *>(dlg))
            sequence->Timer->stop();
        dlg->reject();
    }
}

// ------------------------------------------------------------------------------------------
// TSampleAnalysisView

bool TfrmOVMain::AskNewFileName(const QString &caption, const QString &folder, const QString &extension, QString &name)
{
    // The leading :: is needed because the member of the same name hides the free function.
    return ::AskNewFileName(this, caption, folder, extension, name);
}

// The details are replaced as a whole on OK and left untouched on cancel. A trap clean can be
// started from inside the dialog, which stays open beneath it.
bool TfrmOVMain::EditSequenceDetails(TSequenceDetails &details)
{
    TSequenceInputDlg dlg(this);
    dlg.Fill(details);
    dlg.OnTrapClean = [this] { RunTrapClean(); };
    FSequenceDlg = &dlg;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    details = dlg.Details();
    return true;
}

// massText is filled only on OK. The dialog is registered so that CloseRunDialogs can reject it
// while this call waits.
bool TfrmOVMain::EditSyringeStandard(double &temperature, double &volume, double &mass, QString &massText)
{
    TTempVolumeForm dlg(temperature, volume, mass, this);
    FSyringeDlg = &dlg;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    massText = dlg.CalculatedMass();
    return true;
}

bool TfrmOVMain::EditTrapStandard(TTrapStandard &standard)
{
    TfrmTrapTempVol dlg(this);
    FTrapStandardDlg = &dlg;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // The fields are copied one by one after OK; on cancel the caller's standard is unchanged.
    standard.Choice = dlg.Choice();
    standard.TrapID = dlg.TrapID();
    standard.Temperature = dlg.TrapTemp();
    standard.Volume = dlg.TrapVol();
    standard.Mass = dlg.TrapMass();
    return true;
}

// Runs the dialog with the live flow display mirrored into it. unitIndex selects the unit at the
// start and is changed on OK only.
bool TfrmOVMain::EditAutoCalibration(int &unitIndex)
{
    TWorkstationState &s = Workstation->State;
    TAccessories *acc = Workstation->Accessories;
    TfrmAutoCal dlg(s.AutoCalList, s.AutoCalMassesInNg, this);
    dlg.SelectUnit(unitIndex);
    dlg.pnlMfc->setVisible(acc && acc->MfcChecked());
    // The last reading until the next poll brings one.
    if (!ELflowMfcSF->Caption().isEmpty())
        dlg.ELflowMfcSF->SetValue(ELflowMfcSF->Value());
    dlg.SetSampleFlowText(edtSampleFlow->text());
    // These are read whenever the dialog asks, so it gets current values; without accessories both
    // give 0.
    dlg.DilutedOutput = [acc] { return acc ? acc->A.DilutedOutput : 0.0; };
    dlg.SampleFlowSetPoint = [acc] { return acc ? acc->A.SFSetPoint : 0.0; };
    // Goes through the menu's action, so the calculator opens only if that action is enabled, and
    // it opens over this dialog as the active modal window.
    dlg.OnDorlin = [this] { actCalibratorSetup->trigger(); };
    // Puts the flow into the main window's box and presses its button, so a flow set here takes
    // the same path as one set there.
    dlg.OnSetFlow = [this](const QString &flow) {
        edtSampleFlow->setText(flow);
        btnSetSFlow->click();
    };
    dlg.OnTrapCleanAndNew = [this] {
        SetStatus(QStringLiteral("Trap Clean In Progress"));
        // The new calibration file comes before the cleaning. If no file results, false is
        // returned and no trap clean starts.
        CalibrationPage->btnCalNewClick();
        // Without a file the calibration's points would be written nowhere.
        if (Workstation->State.calFile.isEmpty())
            return false;
        RunTrapClean();
        return true;
    };
    // Set just around exec: readings are forwarded through this pointer, and it must not outlast
    // the local dialog.
    FAutoCal = &dlg;
    const bool ok = dlg.exec() == QDialog::Accepted;
    FAutoCal = nullptr;
    if (ok)
        unitIndex = dlg.UnitIndex();
    return ok;
}

// Opens the calculator after checking that the calibrator is enabled. LowLevel is read once, at
// construction, and fixes the dialog's layout for its lifetime.
void TfrmOVMain::CalibratorSetupExecute()
{
    TAccessories *acc = Workstation->Accessories;
    if (!acc || !acc->KitChecked()) {
        Prompts().MessageDlg(QStringLiteral("Please Enable Dorlin component"), mtError, mbOK);
        return;
    }
    // Over a modal dialog the calculator must belong to it, or it could open behind a window that
    // blocks it.
    QWidget *owner = QApplication::activeModalWidget();
    TfrmDorlinCalc dlg(Workstation->State.Accessories.LowLevel, owner ? owner : this);
    // Fills Calc first, then Loaded shows the result; the other way round the boxes would keep the
    // values from before.
    Workstation->OpenDorlinCalc(dlg.Calc);
    dlg.Loaded();
    dlg.OnApply = [this](TDorlinCalc &calc, QString &message) { return Workstation->ApplyDorlinCalc(calc, message); };
    // From here on the accessory readings also reach the calculator's LEDs, until the pointer is
    // cleared after exec.
    FDorlinCalc = &dlg;
    dlg.exec();
    FDorlinCalc = nullptr;
}

void TfrmOVMain::CalibrationChanged()
{
    if (!CalibrationPage)
        return;
    // Set from the page, so the boxes must not report these changes as if the user had made them.
    const QSignalBlocker b1(cbxMassUnit), b2(cbxFitType), b3(cbxMeasureMode);
    cbxMassUnit->setCurrentIndex(CalibrationPage->MassUnitIndex());
    cbxFitType->setCurrentIndex(int(CalibrationPage->FitType()));
    // Any index other than 1 is shown as the first mode.
    cbxMeasureMode->setCurrentIndex(Workstation->State.MeasureModeIndex == 1 ? 1 : 0);
    lblCorrelation->setText(CalibrationPage->CorrelationLabel());
    edtSlope->setText(CalibrationPage->SlopeText().trimmed());
    edtIntercept->setText(CalibrationPage->InterceptText().trimmed());
    edtCorrelation->setText(CalibrationPage->CorrelationText().trimmed());
    edtRSquared->setText(CalibrationPage->R2Text().trimmed());
}

// Rows outside the data, the titles row included, are ignored. A change of the current row comes
// back through the selection model and calls CalibrationPage->SelectRow; a row that is already
// current sends nothing.
void TfrmOVMain::SelectCalibrationRow(int row)
{
    if (row > 0 && row < Workstation->sgCalibration->RowCount())
        sgCalibrationView->setCurrentIndex(Workstation->sgCalibration->index(row, 1));
}

// As with the calibration grid, the change comes back through the selection model, here to
// SetSelectedRow.
void TfrmOVMain::SelectResultRow(int row)
{
    if (row > 0 && row < Workstation->sgResults->RowCount())
        sgResultsView->setCurrentIndex(Workstation->sgResults->index(row, 1));
}

// ------------------------------------------------------------------------------------------
// TWorkstationView

void TfrmOVMain::ShowInstrumentSearch()
{
    // A box that is already open is brought to the front again, so there is one at most.
    if (!FSearch)
        FSearch = new TInstrumentSearch(this);
    FSearch->show();
    FSearch->raise();
}

void TfrmOVMain::CloseInstrumentSearch()
{
    if (!FSearch)
        return;
    FSearch->hide();
    FSearch->close();
    // Deleted from the event loop, since the call may come while the box is still handling an
    // event of its own. The pointer is cleared at once, so the next request makes a new box.
    FSearch->deleteLater();
    FSearch = nullptr;
}

void TfrmOVMain::ShowShutDown()
{
    // Counts the notices shown; the free function called next is named with :: because this member
    // hides it.
    ++FShutDowns;
    ::ShowShutDown(this);
}

void TfrmOVMain::SetCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void TfrmOVMain::SetStatus(const QString &text)
{
    PanelStatus->setText(text);
}

// Qt keeps override cursors on a stack, so each on needs its own off. After two calls with true
// and one with false the wait cursor is still shown. The count ignores an off without an on, which
// could otherwise remove a cursor set elsewhere.
void TfrmOVMain::SetHourglass(bool on)
{
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++FHourglass;
    } else if (FHourglass > 0) {
        QApplication::restoreOverrideCursor();
        --FHourglass;
    }
}

// Brings the menus and the instrument panel in line with the settings. Setting the check marks
// does not emit triggered, so the menu handlers do not run; what they do to the window is
// therefore repeated here.
void TfrmOVMain::SettingsApplied()
{
    const TWorkstationState &s = Workstation->State;
    miEnablePLCModbusLink->setChecked(s.UsePlcLink);
    SetActionAllowed(actPLCModbusLink, s.UsePlcLink);
    gbDigitalDorlin->setVisible(s.DorlinUsed);
    // The same two widths that the menu's handler uses; a change has to be made in both places.
    pnlInstrument->setFixedWidth(s.DorlinUsed ? 367 : 269);
    SetActionAllowed(actCalibratorSetup, s.DorlinUsed);
    SetActionAllowed(actAutoCal, s.DorlinUsed);
    miEnableCalibrator->setChecked(s.DorlinUsed);
    gbSampleMFC->setVisible(s.MBusMfcUsed);
    miEnableSampleMFC->setChecked(s.MBusMfcUsed);

    SetActionAllowed(actDorlinComPort, s.DorlinUsed || s.MBusMfcUsed);
}

// ------------------------------------------------------------------------------------------
// TRunView

void TfrmOVMain::SignalTextsChanged()
{
    const TWorkstationState &s = Workstation->State;
    gainEdit->setText(s.GainEditText);
    ebBaseline->setText(s.BaselineText);
    ebPeak->setText(s.PeakText);
}

void TfrmOVMain::MeasuringChanged(bool baseline, bool signal)
{
    cbMeasuringBaseline->setChecked(baseline);
    cbMeasuringSignal->setChecked(signal);
}

void TfrmOVMain::SetCountDown(const QString &text)
{
    CountDownPanel->setText(text);
}

void TfrmOVMain::SetRunProgress(int elapsedSeconds, int totalSeconds)
{
    // An empty bar while nothing runs.
    pbRunProgress->setRange(0, std::max(totalSeconds, 1));
    // The upper limit is at least 1 because Qt shows a range of 0 to 0 as a moving busy bar. With
    // 30 of 120 seconds the bar is a quarter full; with a total of 0 it is empty.
    pbRunProgress->setValue(totalSeconds > 0 ? elapsedSeconds : 0);
}

void TfrmOVMain::SetControlsIdle(bool idle)
{
    // Stored before the loop, because ActionEnabled reads it. The Setup and Tools menus are shut
    // as a whole during a run, so their items need no place in FIdleActions.
    FIdle = idle;
    for (QAction *a : FIdleActions)
        a->setEnabled(ActionEnabled(a));
    actAbort->setEnabled(ActionEnabled(actAbort));
    mnuSetup->setEnabled(idle);
    mnuTools->setEnabled(idle);
    // The mass unit box is given back only if it was usable when the run began.
    if (!idle && cbxMassUnit->isEnabled()) {
        // Notes that the run took the box away. A second busy call finds it disabled and leaves
        // the note standing, so the next idle call gives it back. A box that was already disabled
        // before the run gets no note and stays disabled.
        FMassUnitHeld = true;
        cbxMassUnit->setEnabled(false);
    } else if (idle && FMassUnitHeld) {
        FMassUnitHeld = false;
        cbxMassUnit->setEnabled(true);
    }
}

// exec blocks the caller but keeps events running, so fresh signal values arrive through
// UpdateBaselineCheck and CloseBaselineCheck can end the dialog. FBaselineCheck is valid just for
// that time. True means the dialog was accepted.
bool TfrmOVMain::ShowBaselineCheck(float target, float signal)
{
    TBaseLineCheckFrm dlg(this);
    dlg.SetValues(target, signal);
    FBaselineCheck = &dlg;
    const int result = dlg.exec();
    FBaselineCheck = nullptr;
    return result == QDialog::Accepted;
}

void TfrmOVMain::UpdateBaselineCheck(float target, float signal)
{
    // Values that arrive when no check is open are dropped.
    if (FBaselineCheck)
        FBaselineCheck->SetValues(target, signal);
}

void TfrmOVMain::CloseBaselineCheck()
{
    if (FBaselineCheck)
        FBaselineCheck->CloseByProgram();
}

// ------------------------------------------------------------------------------------------
// Splash

TfrmSplash::TfrmSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(420, 240);
    auto *label = new QLabel(QStringLiteral("Loading..."), this);
    QFont f = label->font();
    f.setPointSize(f.pointSize() + 3);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    label->adjustSize();
    label->move(20, height() - label->height() - 16);
    // Done after setFixedSize, as the splash's own centre enters into the position.
    if (QScreen *s = QApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    auto *timer = new QTimer(this);
    timer->setInterval(TimerInterval(3000));
    // Stopping the timer in its first timeout makes it fire once; FFired then records that the
    // splash has had its time. The splash does not close itself here.
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->stop();
        FFired = true;
    });
    timer->start();
}

void TfrmSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(0, 60, 110));
    g.setColorAt(1, QColor(0, 140, 160));
    p.fillRect(rect(), g);
    p.setPen(Qt::white);
    QFont f = font();
    f.setPointSize(28);
    f.setBold(true);
    p.setFont(f);
    // The two texts are centred in different parts of the 240 pixel height: this one in 0 to 200,
    // so around 100, and the smaller line below in 70 to 240, so around 155. They stay apart for
    // that reason.
    p.drawText(rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, QStringLiteral("OVv3"));
    f.setPointSize(10);
    f.setBold(false);
    p.setFont(f);
    p.drawText(rect().adjusted(0, 70, 0, 0), Qt::AlignCenter, QStringLiteral("Orvane mercury analyser workstation"));
}
