/*
 * Builds the bench's main window and turns its commands into child windows of one MDI area. The
 * constructor creates the log and the actions first, then registers a factory for each device
 * command; a New command later looks its factory up, binds the window to the shared Modbus
 * connection, runs its setup and puts it in a frame. Enabled and checked states are not tracked
 * change by change: UpdateActions works them out afresh from the open children and the log's
 * visibility. Connection settings pass between the settings file and the connection through a
 * TRegtrixSettings value. On the way out the children must go before the bench that holds their
 * connection.
 */
#include "testbench/ui/RegtrixUnit.h"

#include "modbus/editor/ModbusConnectionEditor.h"
#include "platform/core/ChartModel.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "testbench/core/DeviceModel.h"
#include "testbench/ui/AcromagDlg.h"
#include "testbench/ui/CalDlg.h"
#include "testbench/ui/Acromag913Dlg.h"
#include "testbench/ui/Adam4017Dlg.h"
#include "testbench/ui/ChartDlg.h"
#include "testbench/ui/LogDlg.h"
#include "testbench/ui/MfcDlg.h"
#include "testbench/ui/ModAdvancedDlg.h"
#include "testbench/ui/OstrelDlg.h"
#include "testbench/ui/PressureTransDlg.h"
#include "testbench/ui/Q71R284Dlg.h"
#include "testbench/ui/R482K907Dlg.h"
#include "testbench/ui/StepperBoardDlg.h"
#include "testbench/ui/TarvekDlg.h"
#include "testbench/ui/PreconcentratorSetupDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// A glyph for a tool button: a rounded tile in the command's colour with its initials.
QIcon Glyph(const QString &caption, const QColor &color)
{
    // The ampersand goes first, or an accelerator would count as an initial. "Acromag &913" gives
    // "A9", "&New Adam 4017+" gives "NA4", and a fourth word would add nothing.
    QString letters;
    for (const QString &word : QString(caption).remove(QLatin1Char('&')).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (letters.size() < 3)
            letters += word.at(0);
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(color.darker(150));
    // The half-pixel inset centres the one-pixel outline on whole pixels: the edges run from 1.5
    // to 30.5, so the stroke stays inside the 32-pixel pixmap.
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    QFont f = p.font();
    f.setBold(true);
    // Three initials need the smaller size to stay within the tile.
    f.setPixelSize(letters.size() > 2 ? 10 : 13);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, letters.toUpper());
    return QIcon(pm);
}

// The frame of a child window.  Its title bar shows the child's caption as the screen can show
// it (a unit's soft hyphen, which text layout leaves out, as the minus it stands for); the
// child keeps its caption as given.
class TChildFrame : public QMdiSubWindow
{
public:
    using QMdiSubWindow::QMdiSubWindow;
    // AddChild calls this once for the caption the child already has; later changes come through
    // eventFilter.
    void ShowTitle()
    {
        if (widget())
            setWindowTitle(VisibleText(widget()->windowTitle()));
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // The base class filter copies the child's raw caption to the frame on a title change, so
        // it must run first; ShowTitle then replaces that text. Reversed, the raw caption would
        // win.
        const bool done = QMdiSubWindow::eventFilter(object, event);
        if (object == widget() && event->type() == QEvent::WindowTitleChange)
            ShowTitle();
        // The base class's verdict is passed on unchanged, so the extra title work never swallows
        // an event.
        return done;
    }
};

} // namespace

// The order matters here. BuildActions connects commands to FMdiArea and assigns the action
// pointers, which hold no valid value before it, so the area comes before it and the
// SetDeviceFactory calls, the size calculation and UpdateActions come after it.
TfrmRegtrix::TfrmRegtrix(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Regtrix"));
    setWindowIcon(Glyph(QStringLiteral("Regtrix"), QColor(200, 0, 0)));
    FMdiArea = new QMdiArea;
    // An MDI area shows no scroll bars by default. TileWindows relies on them to reach windows
    // that it places beyond the visible edge.
    FMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(FMdiArea);

    FLog = new TfrmLog(this);
    FLog->hide();
    // When the log reports itself hidden, logging is switched off too, so the bench's flag follows
    // the window even if HideLog was not the way it was hidden.
    FLog->OnHidden = [this] { FBench.SetLogEnabled(false); };
    FBench.OnLog = [this](const QString &text) { FLog->Add(text); };

    BuildActions();
    // The main menu bar is red from the window's creation.
    menuBar()->setAutoFillBackground(true);
    menuBar()->setStyleSheet(QStringLiteral("QMenuBar { background-color: red; }"));

    // Each factory returns a new window without a parent. NewDeviceWindow owns it from then on,
    // and either deletes it or hands it to a frame.
    SetDeviceFactory(actNewAcromag, [] { return new TfrmAcromag; });
    SetDeviceFactory(actNewAcromag913, [] { return new TfrmAcromag913; });
    SetDeviceFactory(actNewAdam4017, [] { return new TfrmAdam4017; });
    SetDeviceFactory(actNewOstrel, [] { return new TfrmOstrel; });
    SetDeviceFactory(actNewPressureTransmitter, [] { return new TfrmPressureTransmitter; });
    SetDeviceFactory(actNewR482K907, [] { return new TfrmR482K907; });
    SetDeviceFactory(actNewMFC, [] { return new TfrmMfc; });
    SetDeviceFactory(actNewCal, [] { return new TfrmCal; });
    SetDeviceFactory(actNewStepperBoard, [] { return new TfrmStepperBoard; });
    SetDeviceFactory(actNewQ71R284, [] { return new TfrmQ71R284; });
    SetDeviceFactory(actNew70318, [] { return new TfrmTarvek; });
    SetDeviceFactory(actNew70318MK2, [] { return new TfrmTarvek2; });
    SetDeviceFactory(actPreconcentratorSetup, [] { return new TfrmPreconcentrator; });
    SetAdvancedTesting([this] { AdvancedTestingExecute(); });

    connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] { UpdateActions(); });

    lblConnection = new QLabel(this);
    lblConnection->setObjectName(QStringLiteral("lblConnection"));
    lblConnection->setToolTip(QStringLiteral("The Modbus line"));
    statusBar()->addWidget(lblConnection, 1);
    // The callback covers later changes; the direct call after it fills the label, which starts
    // out empty.
    FBench.OnConnectionChanged = [this] { ConnectionChanged(); };
    ConnectionChanged();

    // Client area 1027 x 657, centred on the screen.
    resize(1027, 657 + menuBar()->sizeHint().height() + ActionToolBar1->sizeHint().height());
    // There may be no primary screen, and then the window system places the window. Otherwise the
    // two centres are made to coincide: on an available width of 1920 starting at 0 the centres
    // are 959 and 513, so the left edge lands at 446.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    UpdateActions();
}

// The explicit loop is needed because C++ destroys the members, FBench among them, before the
// QWidget base class deletes its child widgets. Left to the base class, the device windows would
// outlive the connection they are bound to.
TfrmRegtrix::~TfrmRegtrix()
{
    // Also called in closeEvent; repeated here because the window can be destroyed without ever
    // being closed.
    FBench.SetDestroying();
    // Children first, while the connection they are bound to still exists.
    for (QMdiSubWindow *sub : FMdiArea->subWindowList())
        delete sub;
}

QAction *TfrmRegtrix::Action(const QString &text, const QList<QKeySequence> &shortcuts)
{
    auto *a = new QAction(text, this);
    a->setShortcuts(shortcuts);
    // Application-wide context lets the keys work while another window of the program, such as the
    // log, is the active one.
    a->setShortcutContext(Qt::ApplicationShortcut);
    return a;
}

// The tool bar gets an action of its own instead of the command itself. It can then carry a
// shorter caption and a glyph, and CustomizeExecute can hide it without removing the command from
// its menu. Only the enabled state is mirrored, and only from command to button; a checkable
// command would not show its tick here.
QAction *TfrmRegtrix::ToolButton(QAction *command, const QString &caption, const QColor &color)
{
    auto *a = new QAction(Glyph(caption, color), caption, this);
    // Two-word captions wrap under the glyph so that the whole bar fits the window.
    QString shown = QString(caption).remove(QLatin1Char('&'));
    // The length is taken without the ampersand, and only the first space becomes a line break:
    // "Pressure Transmitter" splits in two, "New Adam 4017+" becomes "New" over "Adam 4017+", and
    // "Acromag 913" with 11 characters stays on one line.
    if (shown.size() > 12 && shown.contains(QLatin1Char(' ')))
        shown.replace(shown.indexOf(QLatin1Char(' ')), 1, QLatin1Char('\n'));
    // Only the icon text is wrapped. The action's text keeps the plain caption, which
    // CustomizeExecute uses for its check boxes.
    a->setIconText(shown);
    a->setEnabled(command->isEnabled());
    // Forwarding to trigger means that a click runs the same handler as the menu entry, and does
    // nothing while the command is disabled.
    connect(a, &QAction::triggered, command, &QAction::trigger);
    connect(command, &QAction::changed, a, [a, command] { a->setEnabled(command->isEnabled()); });
    ActionToolBar1->addAction(a);
    return a;
}

// Creates the commands, then the menus, then the tool bar, since the later steps take the action
// pointers made by the earlier ones. A new device kind needs an action, a place in the kinds list,
// a factory in the constructor and, if wanted, a ToolButton call.
void TfrmRegtrix::BuildActions()
{
    using K = QKeySequence;
    // File
    actNewMFC = Action(QStringLiteral("New &MFC Component"), {K(Qt::ALT | Qt::Key_M)});
    actNewCal = Action(QStringLiteral("New &Cal Component"), {K(Qt::ALT | Qt::Key_C)});
    actNewOstrel = Action(QStringLiteral("New Ostrel"));
    actNewAcromag = Action(QStringLiteral("New &Acromag"), {K(Qt::ALT | Qt::Key_A)});
    actNewAcromag913 = Action(QStringLiteral("Ne&w Acromag 913"), {K(Qt::ALT | Qt::Key_9)});
    actNew70318 = Action(QStringLiteral("&New 70.318"), {K(Qt::ALT | Qt::Key_1)});
    actNew70318MK2 = Action(QStringLiteral("New &70.318 MK2"), {K(Qt::ALT | Qt::Key_5)});
    actNewR482K907 = Action(QStringLiteral("New &R482K907"), {K(Qt::ALT | Qt::Key_S)});
    actNewStepperBoard = Action(QStringLiteral("New Stepper &Board"), {K(Qt::ALT | Qt::Key_B)});
    actNewPressureTransmitter = Action(QStringLiteral("New &Pressure Transmitter"));
    actNewQ71R284 = Action(QStringLiteral("New &Q71R284"));
    actPreconcentratorSetup = Action(QStringLiteral("P&reconcentrator Setup"), {K(Qt::ALT | Qt::Key_X)});
    actNewAdam4017 = Action(QStringLiteral("New A&dam 4017+"));
    actExit = Action(QStringLiteral("&Exit"), {K(Qt::ALT | Qt::Key_E)});
    // This list sets the order of the File menu and gives each entry its handler; an action left
    // out of it would get neither.
    const QList<QAction *> kinds{actNewMFC,      actNewCal,          actNewOstrel,       actNewAcromag,
                                 actNewAcromag913, actNew70318,      actNew70318MK2,     actNewR482K907,
                                 actNewStepperBoard, actNewPressureTransmitter, actNewQ71R284,
                                 actPreconcentratorSetup, actNewAdam4017};
    for (QAction *a : kinds) {
        a->setEnabled(false); // until the kind's window exists
        // The factory is looked up when the command runs, not when it is connected, so it can be
        // registered or replaced after this point.
        connect(a, &QAction::triggered, this, [this, a] {
            if (FFactories.contains(a))
                NewDeviceWindow(FFactories.value(a));
        });
    }
    // Leaving through close sends the window through closeEvent, which saves the settings.
    connect(actExit, &QAction::triggered, this, &QWidget::close);

    // Tools
    actConnectionOptions = Action(QStringLiteral("Modbus Connection &Options..."),
                                  {K(Qt::ALT | Qt::Key_O), K(Qt::CTRL | Qt::Key_O)});
    actViewLog = Action(QStringLiteral("&View Log"), {K(Qt::ALT | Qt::Key_V), K(Qt::CTRL | Qt::Key_V)});
    actViewLog->setCheckable(true);
    actClearLog = Action(QStringLiteral("&Clear the Transaction Log Window"));
    actDiscardPending = Action(QStringLiteral("&Discard Pending Modbus Transactions"));
    actAdvancedTesting = Action(QStringLiteral("&Advanced Testing"), {K(Qt::ALT | Qt::Key_D), K(Qt::CTRL | Qt::Key_A)});
    actAdvancedTesting->setEnabled(false);
    actCustomize = Action(QStringLiteral("C&ustomize"));
    connect(actConnectionOptions, &QAction::triggered, this, [this] { ConnectionOptionsExecute(); });
    connect(actViewLog, &QAction::triggered, this, [this] { ViewLogExecute(); });
    connect(actClearLog, &QAction::triggered, this, [this] { ClearLogExecute(); });
    connect(actDiscardPending, &QAction::triggered, this, [this] { DiscardPendingExecute(); });
    connect(actAdvancedTesting, &QAction::triggered, this, [this] {
        // Calling an empty std::function throws, hence the test. The log is opened before the
        // tester, so that logging is already on when the tester's window appears.
        if (FAdvancedTesting) {
            if (!FBench.LogEnabled())
                ShowLog();
            FAdvancedTesting();
        }
    });
    connect(actCustomize, &QAction::triggered, this, [this] { CustomizeExecute(); });

    // Chart
    actNewChartRecorder = Action(QStringLiteral("&New Chart Recorder"), {K(Qt::CTRL | Qt::Key_N)});
    actChart3D = Action(QStringLiteral("&3D"));
    actChart3D->setCheckable(true);
    actChartEdit = Action(QStringLiteral("&Edit..."));
    actChartCopy = Action(QStringLiteral("&Copy"));
    actChartPrint = Action(QStringLiteral("&Print..."));
    actChartAxes = Action(QStringLiteral("&Axes"));
    actChartAxes->setCheckable(true);
    actChartGrids = Action(QStringLiteral("&Grids"));
    actChartGrids->setCheckable(true);
    actChartLegend = Action(QStringLiteral("&Legend"));
    actChartLegend->setCheckable(true);
    actChartSave = Action(QStringLiteral("&Save..."));
    connect(actNewChartRecorder, &QAction::triggered, this, [this] { NewChartRecorderExecute(); });
    // The chart is looked up at each click, so no handler keeps a pointer to a window that may
    // since have been closed. A click on a checkable action flips its tick by itself;
    // UpdateActions then sets the tick from the chart's real state.
    auto onChart = [this](QAction *a, void (TfrmChart::*fn)()) {
        connect(a, &QAction::triggered, this, [this, fn] {
            if (TfrmChart *c = ActiveChart())
                (c->*fn)();
            UpdateActions();
        });
    };
    onChart(actChart3D, &TfrmChart::Toggle3D);
    onChart(actChartEdit, &TfrmChart::EditChart);
    onChart(actChartCopy, &TfrmChart::CopyChart);
    onChart(actChartPrint, &TfrmChart::PrintChart);
    onChart(actChartAxes, &TfrmChart::ToggleAxes);
    onChart(actChartGrids, &TfrmChart::ToggleGrids);
    onChart(actChartLegend, &TfrmChart::ToggleLegend);
    onChart(actChartSave, &TfrmChart::SaveChart);

    // Window
    actWindowClose = Action(QStringLiteral("C&lose"));
    actWindowCascade = Action(QStringLiteral("&Cascade"));
    actWindowTileHorizontally = Action(QStringLiteral("Tile &Horizontally"));
    actWindowTileVertically = Action(QStringLiteral("&Tile Vertically"));
    actWindowMinimizeAll = Action(QStringLiteral("&Minimize All"));
    actWindowArrange = Action(QStringLiteral("&Arrange"));
    actWindowRestoreAll = Action(QStringLiteral("&Restore All"));
    connect(actWindowClose, &QAction::triggered, FMdiArea, &QMdiArea::closeActiveSubWindow);
    connect(actWindowCascade, &QAction::triggered, FMdiArea, &QMdiArea::cascadeSubWindows);
    // True stacks the windows one above the other, false puts them side by side.
    connect(actWindowTileHorizontally, &QAction::triggered, this, [this] { TileWindows(true); });
    connect(actWindowTileVertically, &QAction::triggered, this, [this] { TileWindows(false); });
    // Minimised windows are lined up afterwards by ArrangeIcons, which skips those that are not
    // minimised and so has to come second.
    connect(actWindowMinimizeAll, &QAction::triggered, this, [this] {
        for (QMdiSubWindow *s : FMdiArea->subWindowList())
            s->showMinimized();
        ArrangeIcons();
    });
    connect(actWindowArrange, &QAction::triggered, this, [this] { ArrangeIcons(); });
    connect(actWindowRestoreAll, &QAction::triggered, this, [this] {
        for (QMdiSubWindow *s : FMdiArea->subWindowList())
            s->showNormal();
    });

    // Help
    actAbout = Action(QStringLiteral("&About"));
    connect(actAbout, &QAction::triggered, this, [this] { AboutExecute(); });

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    for (QAction *a : kinds)
        file->addAction(a);
    file->addSeparator();
    file->addAction(actExit);
    QMenu *tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->addActions({actConnectionOptions, actViewLog, actClearLog, actDiscardPending, actAdvancedTesting});
    tools->addSeparator();
    tools->addAction(actCustomize);
    QMenu *chart = menuBar()->addMenu(QStringLiteral("&Chart"));
    chart->addAction(actNewChartRecorder);
    chart->addSeparator();
    chart->addActions({actChart3D, actChartEdit, actChartCopy, actChartPrint, actChartAxes, actChartGrids,
                       actChartLegend, actChartSave});
    QMenu *window = menuBar()->addMenu(QStringLiteral("&Window"));
    window->addActions({actWindowClose, actWindowCascade, actWindowTileHorizontally, actWindowTileVertically,
                        actWindowMinimizeAll, actWindowArrange, actWindowRestoreAll});
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(actAbout);
    // Refreshing as a menu opens catches changes that reach this window by no other signal, such
    // as an axis switched off from within a chart.
    for (QMenu *m : {file, tools, chart, window, help})
        connect(m, &QMenu::aboutToShow, this, [this] { UpdateActions(); });

    // The bar must exist before the first ToolButton call, which adds to it. The device buttons
    // start disabled like their commands and are enabled through the changed signal once
    // SetDeviceFactory runs.
    ActionToolBar1 = addToolBar(QStringLiteral("Tools"));
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ActionToolBar1->setIconSize(QSize(22, 22));
    // Seventeen commands with captions under their glyphs fit the window's width in a small font.
    QFont small = ActionToolBar1->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    ActionToolBar1->setFont(small);
    ToolButton(actConnectionOptions, QStringLiteral("&Connection"), QColor(0, 90, 170));
    ActionToolBar1->addSeparator();
    ToolButton(actNewMFC, QStringLiteral("&MFC"), QColor(30, 120, 60));
    ToolButton(actNewCal, QStringLiteral("C&al"), QColor(170, 60, 30));
    ToolButton(actNewOstrel, QStringLiteral("Ostrel"), QColor(150, 90, 20));
    ToolButton(actNewAcromag, QStringLiteral("Ac&romag"), QColor(70, 70, 160));
    ToolButton(actNewAcromag913, QStringLiteral("Acromag &913"), QColor(90, 60, 150));
    ToolButton(actNew70318, QStringLiteral("&70.318"), QColor(20, 110, 120));
    ToolButton(actNew70318MK2, QStringLiteral("70.318 MK2"), QColor(20, 90, 100));
    ToolButton(actNewR482K907, QStringLiteral("&R482K907"), QColor(120, 100, 20));
    ToolButton(actNewStepperBoard, QStringLiteral("Stepper &Board"), QColor(100, 100, 100));
    ToolButton(actNewPressureTransmitter, QStringLiteral("&Pressure Transmitter"), QColor(40, 100, 160));
    ToolButton(actNewQ71R284, QStringLiteral("&Q71R284"), QColor(140, 40, 100));
    ToolButton(actPreconcentratorSetup, QStringLiteral("Prec&oncentrator Setup"), QColor(160, 80, 40));
    ToolButton(actNewAdam4017, QStringLiteral("&New Adam 4017+"), QColor(40, 130, 90));
    ToolButton(actAdvancedTesting, QStringLiteral("A&dvanced"), QColor(60, 60, 60));
    ActionToolBar1->addSeparator();
    ToolButton(actExit, QStringLiteral("&Exit"), QColor(150, 20, 20));
}

// A second call for the same action replaces its factory. Enabling the command also enables its
// tool button through the link made in ToolButton.
void TfrmRegtrix::SetDeviceFactory(QAction *action, TDeviceFactory factory)
{
    FFactories.insert(action, std::move(factory));
    action->setEnabled(true);
}

// An empty function disables the command again.
void TfrmRegtrix::SetAdvancedTesting(std::function<void()> open)
{
    FAdvancedTesting = std::move(open);
    actAdvancedTesting->setEnabled(bool(FAdvancedTesting));
}

// The frame takes ownership of the widget, and closing the frame deletes both, so callers must not
// keep plain pointers to a child beyond that. The frame is returned hidden: callers show it and
// then correct its size.
QMdiSubWindow *TfrmRegtrix::AddChild(QWidget *w, bool toolWindow)
{
    auto *frame = new TChildFrame;
    frame->setWidget(w);
    // The caption was set before the frame was watching the widget, so no title event will arrive
    // for it.
    frame->ShowTitle();
    // The argument is already a QMdiSubWindow, so the area adopts it as it is and does not wrap it
    // again; the returned pointer is the frame.
    QMdiSubWindow *sub = FMdiArea->addSubWindow(frame);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(windowIcon());
    if (toolWindow)
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The destroyed signal is sent from within the destructor. Queuing the call delays the count
    // of open windows until the child is really gone; a direct call could still find it in the
    // area's list.
    connect(sub, &QObject::destroyed, this, [this] { UpdateActions(); }, Qt::QueuedConnection);
    return sub;
}

// The connection is bound before the setup dialog runs, and the frame is made only after the
// dialog is accepted, so a cancelled window never shows up among the open children.
TDeviceWindow *TfrmRegtrix::NewDeviceWindow(const TDeviceFactory &factory)
{
    TDeviceWindow *w = factory();
    w->BindConnection(&ModbusConnection1());
    if (!w->ExecuteSetup()) {
        delete w; // destroyed without ever polling
        return nullptr;
    }
    // Taken before AddChild, because framing and showing the window may give it another size.
    const QSize wanted = w->size();
    QMdiSubWindow *sub = AddChild(w, true);
    sub->show();
    // The difference between the frame and its content is the width of the borders and title bar.
    // With a frame of 420 x 330 around a content of 412 x 300 and a wanted size of 500 x 400, the
    // frame becomes 508 x 430.
    sub->resize(sub->size() - w->size() + wanted); // the window's own size inside the frame
    UpdateActions();
    return w;
}

// Unlike NewDeviceWindow this binds nothing to the shared connection and shows the window before
// asking for options. The window stays open and is returned whatever the options dialog yields.
TfrmRodEvadAdvanced *TfrmRegtrix::AdvancedTestingExecute()
{
    auto *w = new TfrmRodEvadAdvanced(this);
    const QSize wanted = w->size();
    QMdiSubWindow *sub = AddChild(w, false);
    sub->show();
    sub->resize(sub->size() - w->size() + wanted);
    // A guarded pointer that turns null when the window is deleted. It holds just the newest
    // tester: close that one and frmRodEvadAdvanced returns nullptr, even if an older tester is
    // still open.
    FRodEvadAdvanced = w;
    UpdateActions();
    // The engineer names the remote server first.
    w->ClientOptionsExecute();
    return w;
}

TfrmRodEvadAdvanced *TfrmRegtrix::frmRodEvadAdvanced() const
{
    return FRodEvadAdvanced.data();
}

TfrmChart *TfrmRegtrix::NewChartRecorderExecute()
{
    auto *chart = new TfrmChart;
    const QSize wanted = chart->size();
    QMdiSubWindow *sub = AddChild(chart, false);
    // Set after AddChild, so the new child is in the count, which covers windows of every kind:
    // with two device windows open, the first chart is "Chart Recorder 3". The frame picks the
    // caption up through its event filter.
    chart->setWindowTitle(QStringLiteral("Chart Recorder") + QLatin1Char(' ') +
                          QString::number(FMdiArea->subWindowList().size()));
    sub->show();
    sub->resize(sub->size() - chart->size() + wanted);
    UpdateActions();
    return chart;
}

TfrmChart *TfrmRegtrix::ActiveChart() const
{
    if (QMdiSubWindow *active = FMdiArea->activeSubWindow())
        if (auto *c = qobject_cast<TfrmChart *>(active->widget()))
            return c;
    // The history runs from the earliest activation to the latest, hence the backward walk. After
    // activating chart A, chart B and then a device window, the walk passes the device window and
    // returns chart B.
    const QList<QMdiSubWindow *> history = FMdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        if (auto *c = qobject_cast<TfrmChart *>((*it)->widget()))
            return c;
    return nullptr;
}

// Changes no window, only the actions, so it may be called at any time and as often as needed. The
// handlers are connected to triggered, which setChecked does not emit, so setting a tick here
// never runs the command behind it.
void TfrmRegtrix::UpdateActions()
{
    const QList<QMdiSubWindow *> children = FMdiArea->subWindowList();
    const bool any = !children.isEmpty();
    for (QAction *a : {actWindowClose, actWindowCascade, actWindowTileHorizontally, actWindowTileVertically,
                       actWindowMinimizeAll, actWindowArrange, actWindowRestoreAll})
        a->setEnabled(any);
    TfrmChart *chart = ActiveChart();
    for (QAction *a : {actChart3D, actChartEdit, actChartCopy, actChartPrint, actChartAxes, actChartGrids,
                       actChartLegend, actChartSave})
        a->setEnabled(chart != nullptr);
    // With no chart open the ticks keep their last state on the disabled entries.
    if (chart) {
        const TChartModel *m = chart->Recorder()->Chart();
        actChart3D->setChecked(m->View3D());
        // Axes and grids are each one entry for two chart axes; the tick shows only when both have
        // the property, so one hidden axis clears it.
        actChartAxes->setChecked(m->BottomAxis().Visible && m->LeftAxis().Visible);
        actChartGrids->setChecked(m->BottomAxis().Grid && m->LeftAxis().Grid);
        actChartLegend->setChecked(m->LegendVisible());
    }
    actViewLog->setChecked(FLog->isVisible());
}

void TfrmRegtrix::ConnectionOptionsExecute()
{
    GuardedCall([this] {
        FBench.ConnectionOptions([this](TModbusConnection *c, const QString &caption) {
            // Saving happens inside the callback, while the dialog's result is at hand; a
            // cancelled dialog writes nothing.
            const bool ok = EditConnectionOptions(c, caption);
            if (ok)
                SaveSettings(); // what was chosen, whether or not the line then opens
            return ok;
        });
    });
    ConnectionChanged(); // settings changed on an open line need no reopening
}

void TfrmRegtrix::UseSettingsFile(const QString &fileName)
{
    // Kept even if loading fails, so the next SaveSettings writes to this name and replaces a file
    // that could not be read.
    FSettingsFile = fileName;
    TRegtrixSettings s = TRegtrixSettings::FromConnection(ModbusConnection1());
    QString warning;
    // On failure s may be partly filled, so the early return leaves the connection and the
    // tester's folder untouched.
    if (!LoadRegtrixSettings(fileName, s, warning)) {
        // Written whether or not the log is shown: it explains the defaults in the dialog.
        FLog->Add(warning);
        std::fprintf(stderr, "regtrix: %s\n", qPrintable(warning));
        return;
    }
    s.ApplyTo(ModbusConnection1());
    // An empty folder means that none was remembered, and the tester keeps the one it has.
    if (!s.TesterFolder.isEmpty())
        TRodEvadAdvanced::SetFileFolder(s.TesterFolder);
    ConnectionChanged();
}

// The values are read back from the connection each time, so changes must be applied to it before
// this call. A failed write is reported in the log and on standard error but not to the caller,
// and so does not hold up closing the window.
void TfrmRegtrix::SaveSettings()
{
    if (FSettingsFile.isEmpty())
        return;
    TRegtrixSettings s = TRegtrixSettings::FromConnection(ModbusConnection1());
    // The folder belongs to the tester, not to the connection, so FromConnection cannot supply it.
    s.TesterFolder = TRodEvadAdvanced::FileFolder();
    QString error;
    if (!SaveRegtrixSettings(FSettingsFile, s, error)) {
        const QString line = QStringLiteral("Regtrix settings: %1").arg(error);
        FLog->Add(line);
        std::fprintf(stderr, "regtrix: %s\n", qPrintable(line));
    }
}

// SaveSettings comes after ApplyTo because it reads the connection, and before opening so that the
// settings are remembered even if the line fails to open. The status text is refreshed in either
// case.
void TfrmRegtrix::OpenAtStart(const TRegtrixSettings &settings)
{
    GuardedCall([&] {
        settings.ApplyTo(ModbusConnection1());
        SaveSettings();
        FBench.OpenConnection();
    });
    ConnectionChanged();
}

void TfrmRegtrix::ConnectionChanged()
{
    lblConnection->setText(ConnectionStatusText(ModbusConnection1()));
}

void TfrmRegtrix::ShowLog()
{
    const QRect main = frameGeometry();
    // Placed before it is shown, so that it does not appear in one spot and jump to another. Frame
    // sizes are used so that borders count in the placement.
    FLog->move(LogWindowLeft(main.left(), main.width(), FLog->frameGeometry().width()), main.top());
    FLog->show();
    FBench.SetLogEnabled(true);
    actViewLog->setChecked(true);
}

void TfrmRegtrix::HideLog()
{
    // Hiding may already clear the flag through OnHidden; setting it again does no harm and makes
    // the result independent of that callback.
    FLog->hide();
    FBench.SetLogEnabled(false);
    actViewLog->setChecked(false);
}

void TfrmRegtrix::ViewLogExecute()
{
    // The window's visibility decides, not the action's tick: a click has already flipped the tick
    // by the time this runs. ShowLog and HideLog then set it to match.
    if (FLog->isVisible())
        HideLog();
    else
        ShowLog();
}

void TfrmRegtrix::ClearLogExecute()
{
    FLog->Clear();
}

void TfrmRegtrix::DiscardPendingExecute()
{
    FBench.DiscardPendingTransactions();
}

QString TfrmRegtrix::AboutTitleText() const
{
    return AboutTitle(QApplication::applicationName(), QApplication::applicationVersion());
}

void TfrmRegtrix::AboutExecute()
{
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("About Regtrix"));
    box.setIconPixmap(Glyph(QStringLiteral("Regtrix"), QColor(200, 0, 0)).pixmap(48, 48));
    // The title is put inside HTML, so it is escaped to keep a character such as "<" from being
    // read as markup.
    box.setText(QStringLiteral("<b>%1</b>").arg(AboutTitleText().toHtmlEscaped()));
    box.setInformativeText(QStringLiteral("Modbus device test bench for the Orvane analyser and its accessories."));
    box.exec();
}

void TfrmRegtrix::TileWindows(bool horizontally)
{
    QList<QMdiSubWindow *> windows;
    // Minimised and hidden windows keep their place and take no share of the area.
    for (QMdiSubWindow *s : FMdiArea->subWindowList())
        if (!s->isMinimized() && s->isVisible())
            windows << s;
    if (windows.isEmpty())
        return;
    const QRect area = FMdiArea->viewport()->rect();
    const int n = int(windows.size());
    // Each window its share of the area, but never less than its content needs (an LED display
    // squashed to a line reads nothing): windows that do not fit run on past the area's edge,
    // and the area scrolls to them.
    int offset = 0;
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *w = windows[i];
        // A maximised window has to be restored first, or it would go on filling the area.
        w->showNormal();
        // The larger of the minimum set on the window and the minimum its content asks for, in
        // each direction.
        const QSize least = w->minimumSize().expandedTo(w->minimumSizeHint());
        if (horizontally) { // one above the other, each as wide as the area
            // Taking the difference of two rounded positions spreads the remainder, so the shares
            // add up to the area exactly: a height of 100 for three windows gives 33, 33 and 34.
            const int share = area.height() * (i + 1) / n - area.height() * i / n;
            const int height = std::max(share, least.height());
            w->setGeometry(0, offset, std::max(area.width(), least.width()), height);
            // Advances by the height really used, so windows never overlap. In an area 600 high,
            // with three shares of 200 and a first window that needs 260, the tops are 0, 260 and
            // 460 and the last one ends at 660.
            offset += height;
        } else { // side by side
            const int share = area.width() * (i + 1) / n - area.width() * i / n;
            const int width = std::max(share, least.width());
            w->setGeometry(offset, 0, width, std::max(area.height(), least.height()));
            offset += width;
        }
    }
}

// Fills rows from the bottom left corner, moving up a row when the next icon would cross the right
// edge. With icons of 160 x 30 in an area of 500 x 400, three sit at a top of 370 and the fourth
// starts a new row at 340.
void TfrmRegtrix::ArrangeIcons()
{
    const QRect area = FMdiArea->viewport()->rect();
    int x = 0, y = area.height();
    for (QMdiSubWindow *s : FMdiArea->subWindowList()) {
        if (!s->isMinimized())
            continue;
        const QSize size = s->size();
        // The test for x above 0 keeps an icon wider than the area in the row it starts, instead
        // of leaving an empty row below it.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        s->move(x, y - size.height());
        x += size.width();
    }
}

// The choices apply to the tool bar of the running window; SaveSettings does not write them.
void TfrmRegtrix::CustomizeExecute()
{
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Customize"));
    auto *layout = new QVBoxLayout(&dlg);
    QList<QPair<QAction *, QCheckBox *>> boxes;
    // These are the buttons' own actions made by ToolButton, so hiding one leaves the menu command
    // and its shortcuts working.
    for (QAction *a : ActionToolBar1->actions()) {
        if (a->isSeparator())
            continue;
        auto *box = new QCheckBox(QString(a->text()).remove(QLatin1Char('&')));
        box->setChecked(a->isVisible());
        layout->addWidget(box);
        boxes << qMakePair(a, box);
    }
    auto *captions = new QCheckBox(QStringLiteral("Show captions under the glyphs"));
    captions->setChecked(ActionToolBar1->toolButtonStyle() == Qt::ToolButtonTextUnderIcon);
    layout->addWidget(captions);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // Nothing has been changed up to this point, so Cancel needs no undoing. The check boxes
    // belong to the dialog and go with it.
    if (dlg.exec() != QDialog::Accepted)
        return;
    for (auto &[a, box] : boxes)
        a->setVisible(box->isChecked());
    ActionToolBar1->setToolButtonStyle(captions->isChecked() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

void TfrmRegtrix::closeEvent(QCloseEvent *event)
{
    // Saved first, while the bench is still in normal operation and the log can take a failure
    // message.
    SaveSettings();
    FBench.SetDestroying();
    FLog->hide();
    QMainWindow::closeEvent(event);
}
