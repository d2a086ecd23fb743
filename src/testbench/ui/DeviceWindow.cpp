/*
 * Provides the common frame of the device windows and links it to a device model. User input goes
 * to the model, and the model's OnChanged leads to Refresh(), which fills the counters and then
 * calls the derived window's RefreshValues(). Polling begins in ApplySetup() and its timer is
 * switched off when the window closes. The optional chart window is made on demand, and its
 * recorder is attached to the model only while that window is in use.
 */
#include "testbench/ui/DeviceWindow.h"

#include "platform/ui/PlainEdit.h"
#include "platform/ui/SpinNumberEdit.h"
#include "testbench/core/DeviceModel.h"
#include "testbench/ui/ChartDlg.h"
#include "testbench/ui/DeviceSetupDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

TDeviceWindow::TDeviceWindow(TDeviceModel *model, bool chartBox, QWidget *parent) : QWidget(parent), FModel(model)
{
    // Makes the model a child object, deleted after the destructor's body has run, so the
    // destructor can still use it.
    FModel->setParent(this);
    setWindowTitle(model->DesignCaption());

    RxSpinEdit1 = new TSpinNumberEdit;
    // The range must come before the value: a spin box clamps to its current range, which starts
    // as 0 to 99. Both are set before valueChanged is connected, so these first values are not
    // sent to the model.
    RxSpinEdit1->setRange(0, model->MaxScanRate());
    RxSpinEdit1->setValue(model->DefaultScanRate());
    RxSpinEdit1->SetMaxLength(5);
    RxSpinEdit1->SetCheckOnExit(true);
    RxSpinEdit1->setSingleStep(100);

    Panel1 = new QFrame;
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    Panel1->setPalette(pal);
    Panel1->setFrameShape(QFrame::StyledPanel);
    QFont bold = Panel1->font();
    bold.setBold(true);
    Panel1->setFont(bold);
    edtID = new TPlainEdit(QStringLiteral("##"));
    edtNumPolls = new TPlainEdit(QStringLiteral("##"));
    edtNumResponse = new TPlainEdit(QStringLiteral("##"));
    for (auto *e : {edtID, edtNumPolls, edtNumResponse})
        e->setMinimumWidth(60);
    btnResetCtrs = new QPushButton(QStringLiteral("Reset Ctrs"));
    lblResponses = new QLabel(QStringLiteral("Valid Slave Responses:"));
    auto *pl = new QGridLayout(Panel1);
    pl->setContentsMargins(6, 4, 6, 4);
    pl->setVerticalSpacing(1);
    pl->addWidget(new QLabel(QStringLiteral("Device ID:")), 0, 0);
    pl->addWidget(edtID, 0, 1);
    pl->addWidget(new QLabel(QStringLiteral("Number of Polls:")), 1, 0);
    pl->addWidget(edtNumPolls, 1, 1);
    pl->addWidget(lblResponses, 2, 0);
    pl->addWidget(edtNumResponse, 2, 1);
    pl->addWidget(btnResetCtrs, 0, 2, 3, 1, Qt::AlignVCenter);

    auto *scan = new QHBoxLayout;
    auto *scanLabel = new QLabel(QStringLiteral("Scan rate:"));
    scanLabel->setBuddy(RxSpinEdit1);
    scan->addWidget(scanLabel);
    scan->addWidget(RxSpinEdit1);
    scan->addWidget(new QLabel(QStringLiteral("(msec)")));
    if (chartBox) {
        CheckBox1 = new QCheckBox(QStringLiteral("Use Chart Recorder"));
        scan->addSpacing(12);
        scan->addWidget(CheckBox1);
        // Uses clicked, not toggled, so the setChecked(false) in ChartWindowClose() does not lead
        // back into CheckBox1Click().
        connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    }
    scan->addStretch();

    FBody = new QVBoxLayout;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(FBody, 1);
    layout->addLayout(scan);
    layout->addWidget(Panel1);

    connect(RxSpinEdit1, &QSpinBox::valueChanged, this, [this](int v) { FModel->SetScanRate(v); });
    connect(btnResetCtrs, &QPushButton::clicked, this, [this] { FModel->ResetCounters(); });
    // Refresh() is only hooked up here, not called: RefreshValues() is pure virtual until the
    // derived part exists, so derived constructors make the first call.
    FModel->OnChanged = [this] { Refresh(); };
}

TDeviceWindow::~TDeviceWindow()
{
    // Cleared before Close(), because the derived part is already destroyed and a change reported
    // now would end in the pure virtual RefreshValues().
    FModel->OnChanged = nullptr;
    FModel->Close();
    if (FChart) {
        // The chart window outlives this destructor until its deferred deletion, so it must not
        // keep a callback into this object.
        FChart->OnClose = nullptr;
        // The chart recorder belongs to this window and goes with it.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(FChart->parentWidget()))
            sub->deleteLater();
        else
            FChart->deleteLater();
    }
}

void TDeviceWindow::BindConnection(TModbusConnection *connection)
{
    FModel->SetConnection(connection);
}

bool TDeviceWindow::ExecuteSetup()
{
    QString name = windowTitle();
    int id = FModel->DefaultDeviceID();
    if (!ExecuteDeviceSetup(name, id))
        return false;
    ApplySetup(name, id);
    return true;
}

void TDeviceWindow::ApplySetup(const QString &name, int id)
{
    setWindowTitle(name);
    // The ID is set before Start(), so polling begins with the chosen address.
    FModel->SetDeviceID(id);
    FModel->Start();
}

void TDeviceWindow::Refresh()
{
    edtID->setText(FModel->DeviceIDText());
    edtNumPolls->setText(FModel->PollsText());
    edtNumResponse->setText(FModel->RepliesText());
    RefreshValues();
}

QMdiArea *TDeviceWindow::MdiArea() const
{
    // Climbs the parent chain; a window outside any MDI area gets null, and its chart then opens
    // as a window of its own.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QMdiArea *>(w))
            return area;
    return nullptr;
}

void TDeviceWindow::CheckBox1Click()
{
    // Reached on a click with no chart window yet. The new one is linked both ways: its closing
    // calls back here, and the model gets its recorder.
    if (!FChart) {
        FChart = new TfrmChart;
        FChart->setWindowTitle(QStringLiteral("Chart Recorder") + QStringLiteral(" - ") + windowTitle());
        FChart->OnClose = [this](TfrmChart *) { ChartWindowClose(); };
        FModel->SetChartRecorder(FChart->Recorder());
        if (QMdiArea *area = MdiArea()) {
            QMdiSubWindow *sub = area->addSubWindow(FChart);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->setWindowIcon(window()->windowIcon());
        } else {
            FChart->setAttribute(Qt::WA_DeleteOnClose);
        }
    }
    if (CheckBox1->isChecked()) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(FChart->parentWidget())) {
            // Showing the subwindow lays the chart out anew, so its own size is noted first.
            const QSize wanted = FChart->size();
            const bool first = !sub->isVisible();
            sub->show();
            // The difference between subwindow and chart is the frame. If the subwindow is 300
            // wide, the chart in it 290 and the wanted width 544, the result is 300 - 290 + 544 =
            // 554.
            if (first)
                sub->resize(sub->size() - FChart->size() + wanted);
        } else {
            FChart->show();
        }
    } else {
        TfrmChart *chart = FChart;
        // Everything is detached before the close: with the callback gone ChartWindowClose() does
        // not run, and the model lets go of the recorder before the closing window is deleted.
        chart->OnClose = nullptr;
        FChart = nullptr;
        FModel->SetChartRecorder(nullptr);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(chart->parentWidget()))
            sub->close();
        else
            chart->close();
    }
}

void TDeviceWindow::ChartWindowClose()
{
    // Runs from the chart's closeEvent(), when the user closes it; the deletion that follows is
    // left to the delete-on-close attribute.
    CheckBox1->setChecked(false);
    FModel->SetChartRecorder(nullptr);
    FChart = nullptr;
}

void TDeviceWindow::closeEvent(QCloseEvent *event)
{
    // A closed window may still exist for a while, so its polling is stopped here and not left to
    // the destructor.
    FModel->PollTimer().SetEnabled(false);
    QWidget::closeEvent(event);
}
