#pragma once
// The frame every device window shares: the scan rate edit, the white counters panel with
// "Reset Ctrs", the optional "Use Chart Recorder" box and its chart recorder window, the Device
// Details dialog at creation and closing.  The logic lives in the window's TDeviceModel; a
// device window adds its own controls to Body() and shows the model's texts in RefreshValues().

#include "testbench/ui/ChartDlg.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QMdiArea;
class QPushButton;
class QVBoxLayout;
class TDeviceModel;
class TModbusConnection;
class TPlainEdit;
class TSpinNumberEdit;

class TDeviceWindow : public QWidget
{
    Q_OBJECT
public:
    // The window owns the model.  chartBox: the window has "Use Chart Recorder".
    TDeviceWindow(TDeviceModel *model, bool chartBox, QWidget *parent = nullptr);
    ~TDeviceWindow() override;

    TDeviceModel *Model() const { return FModel; }
    // Binds the window's client(s) to the bench's connection.
    void BindConnection(TModbusConnection *connection);
    // Creation: the Device Details dialog with the window's caption and default ID; on OK the
    // caption, the server address and "Device ID:" take the entries and polling starts.
    // False on Cancel: the caller destroys the window, which never polled.
    bool ExecuteSetup();
    // The same with the entries given (what OK in the dialog leads to).
    void ApplySetup(const QString &name, int id);

    // "Use Chart Recorder" clicked, and the chart recorder window closed by the user.
    void CheckBox1Click();
    void ChartWindowClose();
    TfrmChart *frmChart() const { return FChart; }

    // Frame controls.
    TSpinNumberEdit *RxSpinEdit1;
    QFrame *Panel1;
    TPlainEdit *edtID, *edtNumPolls, *edtNumResponse;
    QPushButton *btnResetCtrs;
    QCheckBox *CheckBox1 = nullptr;
    QLabel *lblResponses;

protected:
    // Where the device's own controls go.
    QVBoxLayout *Body() const { return FBody; }
    // Shows the model's value texts.
    virtual void RefreshValues() = 0;
    void Refresh();
    void closeEvent(QCloseEvent *event) override;
    QMdiArea *MdiArea() const;

private:
    TDeviceModel *FModel;
    QVBoxLayout *FBody;
    QPointer<TfrmChart> FChart;
};
