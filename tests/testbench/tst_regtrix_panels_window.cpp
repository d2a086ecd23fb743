// The MFC, Ostrel, Pressure Transmitter and R482K907 windows offscreen against a scripted
// register device on a pseudo-terminal: their controls and texts, what they show from the
// replies, and the writes their controls make.  With OV_SHOW_SECONDS set, showPanels keeps the
// four windows up that long for a screen capture.

#include "PtyPeer.h"
#include "TestSupport.h"
#include "modbus/ModbusConnection.h"
#include "platform/ui/LedNumber.h"
#include "platform/ui/PlainEdit.h"
#include "platform/ui/SpinNumberEdit.h"
#include "testbench/core/MfcModel.h"
#include "testbench/core/PanelModels.h"
#include "testbench/core/R482K907Model.h"
#include "testbench/ui/MfcDlg.h"
#include "testbench/ui/OstrelDlg.h"
#include "testbench/ui/PressureTransDlg.h"
#include "testbench/ui/R482K907Dlg.h"
#include "widgets/ui/ELflowMfc.h"
#include "widgets/ui/FloatSpinEdit.h"
#include "widgets/ui/Odometer.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <map>
#include <mutex>

// A peer thread answers register reads from two maps and records each single-register write as
// text, while the test thread looks at the windows. TPanelLine joins such a device to an open
// connection, SetUp binds a window to it with a manual poll timer, and Tick runs one poll to its
// end. The tests therefore preset registers, tick, compare what the controls show, then operate a
// control and take the recorded writes. The maps and the write list are shared by both threads and
// sit behind one mutex.
struct TPanelDevice
{
    // As the first member it is destroyed last, after the mutex and the maps its thread uses,
    // hence the explicit Stop in the destructor.
    TPtyPeer Peer;
    // The peer's thread answers from the members below: it stops before they go.
    ~TPanelDevice() { Peer.Stop(); }
    // Guards the maps and the write list against the peer's thread. The tests fill the maps
    // without it, so that has to happen before a window is bound and the first request goes out.
    std::mutex Lock;
    std::map<int, Word> Holding, Inputs;
    QStringList Writes;

    TPanelDevice()
    {
        Peer.Start([this](const QByteArray &f) -> QList<TPeerAction> {
            // The shortest request handled is 8 bytes: address, function, two 16-bit fields and
            // the CRC. A shorter frame gets no answer.
            if (f.size() < 8)
                return {};
            const int fn = quint8(f[1]);
            // Both fields arrive high byte first. Writing 16 to register 1000 carries 03 E8 00 10:
            // a is 3 * 256 + 232 = 1000 and b is 16. For a read, b is the number of registers.
            const int a = (quint8(f[2]) << 8) | quint8(f[3]), b = (quint8(f[4]) << 8) | quint8(f[5]);
            std::lock_guard<std::mutex> g(Lock);
            // The reply repeats the address it was asked under, so one device can answer for the
            // units 4, 5, 6 and 246 alike.
            QByteArray reply = f.left(2);
            if (fn == 3 || fn == 4) {
                auto &regs = fn == 3 ? Holding : Inputs;
                reply.append(char(2 * b));
                // Indexing the map creates a missing register with 0, so a register the test has
                // not preset reads as 0.
                for (int i = 0; i < b; ++i)
                    reply.append(char(regs[a + i] >> 8)).append(char(regs[a + i] & 0xFF));
            } else if (fn == 6) {
                Holding[a] = Word(b);
                Writes << QStringLiteral("%1=%2").arg(a).arg(b);
                // A single write is confirmed by echoing its register and value.
                reply.append(f.mid(2, 4));
            } else {
                // Other functions are met with silence, not with an exception reply.
                return {};
            }
            return {TPeerAction{0, WithCrc(reply)}};
        });
    }
    // Hands over the writes recorded so far and empties the list, so each check sees what came
    // since the one before.
    QStringList TakeWrites()
    {
        std::lock_guard<std::mutex> g(Lock);
        QStringList w = Writes;
        Writes.clear();
        return w;
    }
};

// The device is declared before the connection: its path exists when the port is opened, and the
// connection is destroyed while the device is still there.
struct TPanelLine
{
    TPanelDevice Device;
    TModbusConnection Conn;
    TPanelLine()
    {
        Conn.SetPort(Device.Peer.Path());
        Conn.SetParity(psNone);
        Conn.SetMinimumSilentInterval(5);
        Conn.SetReceiveTimeout(300);
        Conn.Open();
    }
};

// The timer is made manual before the window gets its connection and id, so that no poll starts by
// itself and the poll counts in the tests stay exact.
template <typename W> static void SetUp(W &w, TModbusConnection &c, const QString &name, int id)
{
    w.Model()->PollTimer().SetManual(true);
    w.BindConnection(&c);
    w.ApplySetup(name, id);
}

// Runs one poll and reports whether it was completed. False means the timer was not armed within 3
// s, did not fire, or the counter did not move in time.
template <typename W> static bool Tick(W &w)
{
    // A write just answered re-arms the poll timer only once its reply has been handled, which a
    // loaded machine delays: wait for it before firing.
    if (!WaitFor([&] { return w.Model()->PollTimer().Enabled(); }, 3000))
        return false;
    // The counter is read before firing, otherwise a quick reply could be counted first and the
    // wait would look for one poll too many.
    const int polls = w.Model()->PollsCounter();
    return w.Model()->PollTimer().Fire() && WaitFor([&] { return w.Model()->PollsCounter() == polls + 1; }, 3000);
}

// The windows are mostly never shown, and isVisible would then be false for every label.
// isVisibleTo asks whether a label would appear if its window did, which leaves out the ones
// hidden on purpose.
static QStringList LabelTexts(const QWidget &w)
{
    QStringList texts;
    for (auto *l : w.findChildren<QLabel *>())
        if (l->isVisibleTo(&w))
            texts << l->text();
    return texts;
}

class TestRegtrixPanelsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void ostrelAndPressure()
    {
        TPanelLine line;
        // 65526 is -10 as a signed 16-bit number, and in tenths that shows as "-1".
        line.Device.Holding[1070] = 65526;
        // The pressure is a 32-bit float over two input registers, high word first: 3F80 0000 is
        // 1.0.
        line.Device.Inputs[8] = 0x3F80;
        line.Device.Inputs[9] = 0x0000;
        TfrmOstrel o;
        QCOMPARE(o.windowTitle(), QString("Ostrel"));
        QCOMPARE(o.ledRGM->Caption(), QString("Temperature"));
        QCOMPARE(o.RxSpinEdit1->value(), 500);
        QCOMPARE(o.RxSpinEdit1->maximum(), 30000);
        // The pointer stays null in this window, while the MFC window does have the chart
        // recorder's check box.
        QVERIFY(!o.CheckBox1);
        SetUp(o, line.Conn, "Oven T", 5);
        QCOMPARE(o.windowTitle(), QString("Oven T"));
        QCOMPARE(o.edtID->text(), QString("5"));
        QVERIFY(Tick(o));
        QCOMPARE(o.ledRGM->Text(), QString("-1"));
        QCOMPARE(o.edtNumResponse->text(), QString("1"));

        TfrmPressureTransmitter p;
        QCOMPARE(p.windowTitle(), QString("Pressure Transmitter"));
        QCOMPARE(p.ledRGM->Caption(), QString("Pressure (bar)"));
        SetUp(p, line.Conn, "Pressure Transmitter", 6);
        QVERIFY(Tick(p));
        QCOMPARE(p.ledRGM->Text(), QString("1.00000"));
        QCOMPARE(p.edtNumPolls->text(), QString("1"));
    }

    // The set-up reads give the caption its unit, the widget its maximum and set point and the
    // slope edit its read-back; Set Flow and the slope's Set write the scaled values.
    void mfcWindow()
    {
        TPanelLine line;
        const float capacity = 2.0f;
        std::uint32_t bits;
        // Copying the bytes gives the float's bit pattern without breaking the aliasing rules.
        // 2.0f is 40000000 hex, so 33128 gets 4000 hex and 33129 gets 0.
        std::memcpy(&bits, &capacity, 4);
        line.Device.Holding[33128] = Word(bits >> 16);
        line.Device.Holding[33129] = Word(bits & 0xFFFF);
        line.Device.Holding[47] = 0;
        // Flow values are scaled so that 32000 stands for the full capacity: 16000 of 32000 at a
        // capacity of 2 is a set point of 1.0, and 24000 in register 32 is a flow of 1.5.
        line.Device.Holding[33] = 16000;
        line.Device.Holding[34] = 400;
        line.Device.Holding[32] = 24000;
        TfrmMfc w;
        QCOMPARE(w.windowTitle(), QString("MFC"));
        QVERIFY(w.CheckBox1);
        QCOMPARE(w.CheckBox1->text(), QString("Use Chart Recorder"));
        QVERIFY(w.ELflowMfc1->AllowSetPoint());
        QVERIFY(w.ELflowMfc1->ControlsEnabled());
        // Until the device has answered, the widget shows its own starting values, which the five
        // polls below replace.
        QCOMPARE(w.ELflowMfc1->SetPoint(), 20.0);
        QCOMPARE(w.ELflowMfc1->SetPointMax(), 100.0);
        QCOMPARE(w.ELflowMfc1->DecimalPlaces(), 2);
        QCOMPARE(w.SetpointSlope->maximum(), 30000);
        QCOMPARE(w.SetpointSlope->value(), 0);
        QCOMPARE(w.SetpointSlope->MaxLength(), 5);
        QCOMPARE(w.btnSetSlope->text(), QString("Set"));
        QVERIFY(w.lbledtSlope->isReadOnly());
        const QStringList labels = LabelTexts(w);
        QVERIFY2(labels.contains("Setpoint slope [1unit=0.1sec)"), qPrintable(labels.join('|')));
        QVERIFY(labels.contains("(Default should be set to 400)"));

        SetUp(w, line.Conn, "MFC", 4);
        for (int i = 0; i < 5; ++i)
            QVERIFY(Tick(w));
        QCOMPARE(w.windowTitle(), QString::fromUtf8("MFC: 2 (ln min\u00AD\u00B9)"));
        QCOMPARE(w.ELflowMfc1->SetPointMax(), 2.0);
        QCOMPARE(w.ELflowMfc1->SetPoint(), 1.0);
        QCOMPARE(w.lbledtSlope->text(), QString("400"));
        QCOMPARE(w.ELflowMfc1->Value(), 1.5f);
        QCOMPARE(w.ELflowMfc1->VpLEDNumber1->Text(), QString("1.50"));

        w.SetpointSlope->setValue(400);
        w.btnSetSlope->click();
        // The button goes off with the click and is on again once the write is answered and a
        // further poll is done.
        QVERIFY(!w.btnSetSlope->isEnabled());
        // Each try of the wait empties the list, which suits a single expected write. With two, a
        // try between them would take the first alone and the lists would never match.
        QVERIFY(WaitFor([&] { return line.Device.TakeWrites() == QStringList{"34=400"}; }));
        QVERIFY(Tick(w));
        QVERIFY(w.btnSetSlope->isEnabled());

        // 1.5 of a capacity of 2 is three quarters of 32000, so 24000 is written.
        w.ELflowMfc1->SetSetPoint(1.5);
        w.ELflowMfc1SetFlow();
        QVERIFY(WaitFor([&] { return line.Device.TakeWrites() == QStringList{"33=24000"}; }));

        // The chart recorder gets (time, flow) on "Measure" and the set point on "Setpoint".
        w.CheckBox1->click();
        QVERIFY(w.frmChart());
        QVERIFY(Tick(w));
        QVERIFY(w.frmChart()->windowTitle().startsWith("Chart Recorder - MFC: 2"));
    }

    // "5" writes 16, "Reset" 0, "16" 32768; the soak button latches, renames itself and locks
    // the interval; the odometer shows the cycles.
    void r482k907Window()
    {
        TPanelLine line;
        TfrmR482K907 w;
        QCOMPARE(w.windowTitle(), QString("R482K907"));
        // This window has no scan rate to set, so neither the spin edit nor its "Scan rate:" label
        // may appear.
        QVERIFY(w.RxSpinEdit1->isHidden());
        QCOMPARE(w.lblResponses->text(), QString("Valid Responses:"));
        QCOMPARE(w.rgValveCmd->title(), QString("Valve"));
        // The button's id gives the value written to register 1000: id 0 closes everything with 0,
        // and id n sets bit n - 1, so 5 gives 16 and 16 gives 32768.
        QCOMPARE(w.rgValveButtons->buttons().size(), 17);
        QCOMPARE(w.rgValveButtons->button(0)->text(), QString("Reset"));
        QCOMPARE(w.rgValveButtons->button(16)->text(), QString("16"));
        QCOMPARE(w.SpinEdit1->minimum(), 10);
        QCOMPARE(w.SpinEdit1->maximum(), 3600);
        QCOMPARE(w.SpinEdit1->singleStep(), 5);
        QCOMPARE(w.SpinEdit1->value(), 30);
        QCOMPARE(w.Odometer1->DigitCount(), quint8(4));
        QCOMPARE(w.Odometer1->RedDigitCount(), quint8(0));
        QCOMPARE(w.Odometer1->AnimationType(), atAsynchronous);
        QCOMPARE(w.Odometer1->FrameInterval(), quint8(30));
        QCOMPARE(w.btnSoakTest->text(), QString("Start Soak Test"));
        // The soak test cannot be started before the window has a connection and an id; after
        // ApplySetup the button is on.
        QVERIFY(!w.btnSoakTest->isEnabled());
        const QStringList labels = LabelTexts(w);
        QVERIFY(labels.contains("Interval:"));
        QVERIFY(labels.contains("seconds"));
        QVERIFY(labels.contains("Counter"));
        QVERIFY(!labels.contains("Scan rate:"));

        // With a manual timer the soak steps come from Fire, so the test does not sit through the
        // 15 s interval.
        w.Board()->SoakTimer().SetManual(true);
        w.BindConnection(&line.Conn);
        w.ApplySetup("R482K907", 246);
        QCOMPARE(w.edtID->text(), QString("246"));
        QVERIFY(w.btnSoakTest->isEnabled());
        w.rgValveButtons->button(5)->click();
        // Each write is waited for before the next click, which keeps the recorded order and the
        // count certain.
        QVERIFY(WaitFor([&] { return w.edtNumPolls->text() == "1"; }));
        w.rgValveButtons->button(0)->click();
        QVERIFY(WaitFor([&] { return w.edtNumPolls->text() == "2"; }));
        w.rgValveButtons->button(16)->click();
        QVERIFY(WaitFor([&] { return w.edtNumPolls->text() == "3"; }));
        QCOMPARE(line.Device.TakeWrites(), (QStringList{"1000=16", "1000=0", "1000=32768"}));
        QCOMPARE(w.edtNumResponse->text(), QString("3"));

        w.SpinEdit1->setValue(15);
        w.btnSoakTest->click();
        QVERIFY(w.btnSoakTest->isChecked());
        QCOMPARE(w.btnSoakTest->text(), QString("Stop Soak Test"));
        QVERIFY(!w.SpinEdit1->isEnabled());
        // The edit holds seconds and the timer milliseconds, so 15 becomes 15000.
        QCOMPARE(w.Board()->SoakTimer().Interval(), 15000);
        // From "16" the next step is Reset and one cycle is counted.
        QVERIFY(w.Board()->SoakTimer().Fire());
        QVERIFY(WaitFor([&] { return w.edtNumPolls->text() == "4"; }));
        QCOMPARE(w.rgValveButtons->checkedId(), 0);
        QCOMPARE(w.Odometer1->Value(), quint32(1));
        // The second step goes on from Reset to valve 1, which writes 1.
        QVERIFY(w.Board()->SoakTimer().Fire());
        QVERIFY(WaitFor([&] { return w.edtNumPolls->text() == "5"; }));
        QCOMPARE(w.rgValveButtons->checkedId(), 1);
        QCOMPARE(line.Device.TakeWrites(), (QStringList{"1000=0", "1000=1"}));
        w.btnSoakTest->click();
        QVERIFY(!w.btnSoakTest->isChecked());
        QCOMPARE(w.btnSoakTest->text(), QString("Start Soak Test"));
        QVERIFY(w.SpinEdit1->isEnabled());
        QVERIFY(!w.Board()->SoakTimer().Enabled());
    }

    // The four windows side by side, for a look at them.
    void showPanels()
    {
        TPanelLine line;
        line.Device.Holding[1070] = 215;
        // 3F81A9FC hex is the float nearest to 1.013.
        line.Device.Inputs[8] = 0x3F81;
        line.Device.Inputs[9] = 0xA9FC;
        // 33129 is left out and reads as 0, which still makes the capacity 2.0.
        line.Device.Holding[33128] = 0x4000;
        line.Device.Holding[47] = 0;
        line.Device.Holding[33] = 16000;
        line.Device.Holding[34] = 400;
        line.Device.Holding[32] = 15990;
        QWidget host;
        host.resize(980, 640);
        // The host owns the four windows and is declared after the line, so they are deleted
        // before the connection they are bound to.
        auto *mfc = new TfrmMfc(&host);
        auto *ostrel = new TfrmOstrel(&host);
        auto *pressure = new TfrmPressureTransmitter(&host);
        auto *valves = new TfrmR482K907(&host);
        SetUp(*mfc, line.Conn, "MFC", 4);
        SetUp(*ostrel, line.Conn, "Ostrel", 5);
        SetUp(*pressure, line.Conn, "Pressure Transmitter", 6);
        // The valve window is worked by its buttons and not by Tick, so it is bound here by hand.
        valves->BindConnection(&line.Conn);
        valves->ApplySetup("R482K907", 246);
        for (int i = 0; i < 5; ++i)
            QVERIFY(Tick(*mfc));
        QVERIFY(Tick(*ostrel));
        QVERIFY(Tick(*pressure));
        valves->rgValveButtons->button(5)->click();
        QVERIFY(WaitFor([&] { return valves->edtNumPolls->text() == "1"; }));
        // Two columns of 490 fill the host's width of 980, and rows of 330 and 300 fit in its
        // height of 640.
        mfc->setGeometry(0, 0, 490, 330);
        valves->setGeometry(490, 0, 490, 330);
        ostrel->setGeometry(0, 330, 490, 300);
        pressure->setGeometry(490, 330, 490, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(ostrel->ledRGM->Text(), QString("21.5"));
        QCOMPARE(pressure->ledRGM->Text(), QString("1.01300"));
        // An unset variable reads as 0, so an ordinary run ends here without waiting.
        const int seconds = qEnvironmentVariableIntValue("OV_SHOW_SECONDS");
        if (seconds > 0) {
            host.move(10, 10);
            QTest::qWait(seconds * 1000);
        }
    }
};

// These tests create widgets, so they need the full QApplication that QTEST_MAIN sets up.
QTEST_MAIN(TestRegtrixPanelsWindow)
#include "tst_regtrix_panels_window.moc"
