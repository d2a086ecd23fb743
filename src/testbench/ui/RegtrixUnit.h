#pragma once
// Regtrix's main window: an MDI parent with the bench's one Modbus connection, the main menu
// and tool bar, the log window and the chart recorder commands.  Device windows are MDI
// children; the MDI area's list of children is the only register of open windows.

#include "testbench/core/RegtrixBench.h"
#include "testbench/core/RegtrixSettings.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class TDeviceWindow;
class TfrmChart;
class TfrmLog;
class TfrmRodEvadAdvanced;

class TfrmRegtrix : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmRegtrix(QWidget *parent = nullptr);
    ~TfrmRegtrix() override;

    TRegtrixBench &Bench() { return FBench; }
    TModbusConnection &ModbusConnection1() { return FBench.ModbusConnection1(); }
    QMdiArea *MdiArea() const { return FMdiArea; }
    TfrmLog *frmLog() const { return FLog; }
    bool LogEnabled() const { return FBench.LogEnabled(); }

    // A device window kind: the New command creates it, binds its client(s) to the connection,
    // runs the Device Details dialog and shows it (or destroys it on Cancel).  Commands without
    // a factory stay disabled.
    using TDeviceFactory = std::function<TDeviceWindow *()>;
    void SetDeviceFactory(QAction *action, TDeviceFactory factory);
    // The New command of a kind; returns the new window, or nullptr when cancelled.
    TDeviceWindow *NewDeviceWindow(const TDeviceFactory &factory);
    // The generic tester's command (opens its window; the caller shows the log first).
    void SetAdvancedTesting(std::function<void()> open);
    // "&Advanced Testing": a new generic tester, shown, asking for its remote server's address.
    TfrmRodEvadAdvanced *AdvancedTestingExecute();
    // The tester most recently opened, while it is open.
    TfrmRodEvadAdvanced *frmRodEvadAdvanced() const;

    // The per-user settings file (the program passes RegtrixSettingsFile(); without one nothing
    // is remembered): its connection settings go into the closed connection, so that the
    // connection dialog offers them; a damaged file leaves the defaults and says so in one line
    // of the log (and on standard error).  The file is written after OK in the connection dialog
    // and at exit.
    void UseSettingsFile(const QString &fileName);
    QString SettingsFile() const { return FSettingsFile; }
    // The command line's line: the settings applied and the connection opened as the connection
    // options command opens it (a failure in the error box).
    void OpenAtStart(const TRegtrixSettings &settings);
    // The status bar's connection text ("/dev/ttyUSB0 19200 8E1" or "No connection").
    QLabel *lblConnection = nullptr;

    // Commands.
    void ConnectionOptionsExecute();
    void ViewLogExecute();
    void ClearLogExecute();
    void DiscardPendingExecute();
    TfrmChart *NewChartRecorderExecute();
    void AboutExecute();
    // Shows the log window (placed beside the main window) and sets LogEnabled; hides it and
    // clears LogEnabled.
    void ShowLog();
    void HideLog();
    // The chart the "Chart" menu acts on: the active chart recorder window, else the most
    // recently active one; nullptr while none is open.
    TfrmChart *ActiveChart() const;
    // The About box's title text.
    QString AboutTitleText() const;
    // Enables the chart and window commands as the open child windows require.
    void UpdateActions();

    // The main menu's commands (named as the menu reads, without accelerators).
    QAction *actNewMFC, *actNewCal, *actNewOstrel, *actNewAcromag, *actNewAcromag913, *actNew70318,
        *actNew70318MK2, *actNewR482K907, *actNewStepperBoard, *actNewPressureTransmitter, *actNewQ71R284,
        *actPreconcentratorSetup, *actNewAdam4017, *actExit;
    QAction *actConnectionOptions, *actViewLog, *actClearLog, *actDiscardPending, *actAdvancedTesting,
        *actCustomize;
    QAction *actNewChartRecorder, *actChart3D, *actChartEdit, *actChartCopy, *actChartPrint, *actChartAxes,
        *actChartGrids, *actChartLegend, *actChartSave;
    QAction *actWindowClose, *actWindowCascade, *actWindowTileHorizontally, *actWindowTileVertically,
        *actWindowMinimizeAll, *actWindowArrange, *actWindowRestoreAll;
    QAction *actAbout;
    QToolBar *ActionToolBar1;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildActions();
    QAction *Action(const QString &text, const QList<QKeySequence> &shortcuts = {});
    QAction *ToolButton(QAction *command, const QString &caption, const QColor &color);
    QMdiSubWindow *AddChild(QWidget *w, bool toolWindow);
    void TileWindows(bool horizontally);
    void ArrangeIcons();
    void CustomizeExecute();
    void SaveSettings();
    void ConnectionChanged();

    TRegtrixBench FBench;
    QMdiArea *FMdiArea;
    TfrmLog *FLog;
    QHash<QAction *, TDeviceFactory> FFactories;
    std::function<void()> FAdvancedTesting;
    QPointer<TfrmRodEvadAdvanced> FRodEvadAdvanced;
    QString FSettingsFile;
};
