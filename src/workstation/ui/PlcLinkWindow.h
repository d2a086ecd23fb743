#pragma once
// "PLC Modbus Link": the window of the PLC link (TPlcLink): the serial page, the item map with
// the calibration alarm limits, and the transaction log.  It only shows the link and forwards the
// operator's changes; the link keeps working while the window is hidden.

#include "workstation/core/PlcLink.h"

#include <QDialog>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TInstrumentSearch;

class TfrmModbusConnection : public QDialog, public TPlcLinkView
{
    Q_OBJECT
public:
    explicit TfrmModbusConnection(TPlcLink &link, QWidget *parent = nullptr);
    ~TfrmModbusConnection() override;

    TPlcLink &Link;

    // The settings dialog: the serial page from the connection, shown modally; OK applies it
    // (the errors of that path become "Failed to open Modbus connection" in the error box).
    void ShowModbusSettings();
    // The serial page to and from settings; validation (focus and message on a bad field).
    void LoadSerialPage(const TPlcSerialSettings &s);
    TPlcSerialSettings SerialPage() const;
    bool ValidateSerialPage();
    void btnOKClick();
    void btnRTUDefaultsClick();

    // The item map's commands.
    void AddItem(TItemKind kind);
    void EditSelected();
    void RemoveSelected();
    void RemoveAll();
    int SelectedRow() const;
    void RefreshItems();
    void RefreshLimits();

    // The menus.
    void ServerOptionsExecute();

    // TPlcLinkView
    void ShowBusyBox(const QString &caption, const QString &text) override;
    void CloseBusyBox() override;

    QTabWidget *PageControl;
    QWidget *tsSerial, *tsItems, *tsLog;
    QComboBox *cbxPort, *cbxBaudRate;
    QLineEdit *edtCustomBaudRate, *edtSilentInterval, *edtSendTimeout;
    QButtonGroup *rgDataBits, *rgParity, *rgStopBits, *rgFlowControl, *rgThreadPriority;
    QCheckBox *chkDTR, *chkRTS;
    QPushButton *btnAdd, *btnEdit, *btnRemove, *btnRemoveAll;
    QMenu *AddMenu;
    QTreeWidget *ServerItemsListView;
    QLineEdit *edtSlopeMin, *edtSlopeMax, *edtInterceptMin, *edtInterceptMax, *edtCCMin, *edtCCMax;
    QPlainTextEdit *Memo;
    QPushButton *btnRTUDefaults, *btnOK, *btnCancel;
    QAction *miExit, *miServerOptions, *miDiscard, *miClearLog, *miLogToFile;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateLineBoxes();
    void RefreshRow(int row);
    void PageChanging(int index);
    int FPage = 0;
    bool FReverting = false;
    TInstrumentSearch *FBusy = nullptr;
};
