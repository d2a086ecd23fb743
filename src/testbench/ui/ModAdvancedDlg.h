#pragma once
// The generic Modbus function tester ("Advanced Options"): pages for discrete and register
// access, server diagnostics and the automatic read and write cycles with their tables and the
// contents grid; a status line with the pending transaction count and a status bar with the
// connection and the remote server's address.  The logic lives in TRodEvadAdvanced; the window
// shows it, forwards its controls and focuses a field whose check failed.

#include "testbench/core/ModAdvanced.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTimer;
class TStringGridView;
class TfrmRegtrix;

class TfrmRodEvadAdvanced : public QWidget
{
    Q_OBJECT
public:
    // main: the test bench's main window, whose connection, log window and LogEnabled the
    // tester uses.
    explicit TfrmRodEvadAdvanced(TfrmRegtrix *main, QWidget *parent = nullptr);
    ~TfrmRodEvadAdvanced() override;

    TRodEvadAdvanced &Model() { return FModel; }
    TModbusClient *ModbusClient1() const { return FModel.ModbusClient1(); }

    // Tools > "Modbus Client Options...".
    void ClientOptionsExecute();
    // Refreshes everything shown from the model.
    void RefreshAll();
    // The panel below the pages (its timer calls this every 250 ms).
    void RefreshPending();

    // Menu.
    QMenuBar *MainMenu1;
    QMenu *mnuFile, *mnuTools;
    QAction *miExit, *miClientOptions, *miViewLog, *miDiscardPending;
    // Pages.
    QTabWidget *PageControl1;
    QWidget *tsDiscreteAccess, *tsRegisterAccess, *tsServerDiagnostics, *tsAutoMode;
    // "Discrete Access".
    QLineEdit *edtCoilReadStart, *edtCoilReadCount;
    QPushButton *btnReadCoils, *btnReadDiscreteInputs;
    QLineEdit *edtCoilWriteStart, *edtCoilWriteCount;
    QListWidget *lstCoils;
    QPushButton *btnWriteSingleCoil, *btnWriteMultipleCoils;
    QCheckBox *chkBroadcastCoils;
    // "Register Access".
    QLineEdit *edtRegReadStart, *edtRegReadCount;
    QPushButton *btnReadHoldingRegisters, *btnReadInputRegisters;
    QLineEdit *edtRegWriteStart, *edtRegWriteCount;
    QTableWidget *lstRegisters;
    QPushButton *btnWriteSingleRegister, *btnWriteMultipleRegisters;
    QCheckBox *chkBroadcastRegisters;
    QLineEdit *edtMaskAddr, *edtAndMask, *edtOrMask;
    QPushButton *btnMaskWrite;
    // "Server Diagnostics".
    QComboBox *cbxDiagnosticAction;
    QPushButton *btnDiagnostics, *btnReadExceptionStatus, *btnReportServerID;
    // "Auto Mode".
    QTabWidget *pcAutoMode;
    TStringGridView *AdvStringGrid2, *AdvStringGrid3, *advAdvancedGrid;
    QComboBox *cbxReadCycleTime, *cbxWriteCycleTime;
    QPushButton *btnRead, *btnWrite, *btnSaveSequence, *btnLoadSequence, *btnSaveContents;
    // Below the pages.
    QLabel *pnlPending;
    QStatusBar *StatusBar1;
    QLabel *sbConnection, *sbServerAddress;
    QTimer *tmrPending;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *BuildDiscretePage();
    QWidget *BuildRegisterPage();
    QWidget *BuildDiagnosticsPage();
    QWidget *BuildAutoModePage();
    // Runs a request; a field whose check failed gets the focus.
    void Request(const std::function<int()> &send, const QList<QLineEdit *> &fields);
    void CoilFieldsDone();
    void RegisterFieldsDone();
    void RefreshCoilList();
    void RefreshRegisterList();
    void RefreshStatusBar();
    void CloseWindow();

    TfrmRegtrix *FMain;
    TRodEvadAdvanced FModel;
    bool FShown = false;
    bool FFilling = false;
    bool FChecking = false;
};
