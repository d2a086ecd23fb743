// The operator's manual's pictures: OV against orvane-sim and Regtrix against modbus-sim, driven
// through the steps the manual describes, each picture the window as the screen shows it.  Run
// under a display (scripts/manual-screenshots runs it on Xvfb):
//
//   ov-manual-shots OUTDIR [ov|regtrix]
//
// The instrument runs 8 times faster than real time with a short method, as the end-to-end
// tests do; the pictures show what an operator sees at the same steps.

#include "ModalDriver.h"
#include "ModbusSimProcess.h"
#include "OrvaneSimProcess.h"

#include "modbus/editor/ModbusConnectionEditor.h"
#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/ScriptedPrompts.h"
#include "platform/ui/PortChooserDialog.h"
#include "testbench/core/RegtrixSettings.h"
#include "testbench/ui/Acromag913Dlg.h"
#include "testbench/ui/AcromagDlg.h"
#include "testbench/ui/Adam4017Dlg.h"
#include "testbench/ui/DeviceSetupDlg.h"
#include "testbench/ui/MfcDlg.h"
#include "testbench/ui/RegtrixUnit.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/WorkstationState.h"
#include "workstation/data/MyRecords.h"
#include "workstation/instrument/DMunit.h"
#include "workstation/ui/MainForm.h"
#include "workstation/ui/MethodSetupDlg.h"
#include "workstation/ui/NewFileNameDlg.h"
#include "workstation/ui/SequenceDlg.h"
#include "workstation/ui/TempVolDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Drives the real windows of both programs against simulators and writes what they show as PNG
// files into OutDir. Each of the two classes runs its program from start to close, and the shared
// helpers wait, take pictures and fill in dialogs. Modal dialogs block the command that opens
// them, so their handler is always set up before the command is triggered. Waiting keeps the event
// loop turning, which the windows need to go on working. Problems are counted in Failures, which
// decides the exit status.
QString OutDir;
int Failures = 0;

// Reports and counts but does not stop, so one lost picture does not cost the later ones.
void Fail(const QString &what)
{
    std::fprintf(stderr, "ov-manual-shots: %s\n", qPrintable(what));
    ++Failures;
}

// Returns as soon as done() holds, at once if it already does, and false after about ms
// milliseconds. The limit is real time from QElapsedTimer, not the scaled clock that OV runs on.
bool WaitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The condition never holds, so this runs the event loop for the full time instead of sleeping,
// and the windows keep updating.
void Pause(int ms)
{
    WaitUntil([] { return false; }, ms);
}

// Pending events are handled first, so that changes just made to the widget are in the picture.
// grab() renders the widget itself, without the window manager's frame.
void Save(QWidget *w, const QString &name)
{
    QApplication::processEvents();
    const QString path = QDir(OutDir).filePath(name);
    if (!w->grab().save(path))
        Fail(QStringLiteral("could not write %1").arg(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// Acts on the next modal window of type T once it is up.
template <typename T> void WhenShown(std::function<void(T *)> act)
{
    // Call this before triggering the command that opens the window. The timer is tied to w, so
    // act is not called if the window has gone within the 200 ms.
    OnNextModal<T>([act](T *w) {
        QTimer::singleShot(200, w, [w, act] { act(w); }); // drawn before it is taken
    });
}

// insert() puts the text through the field's validator as typing would, which setText() does not.
void Type(QLineEdit *e, const QString &text)
{
    e->clear();
    e->insert(text);
}

// ------------------------------------------------------------------------------------------
// OV

class TOvShots
{
public:
    bool Run()
    {
        // Fixes number and date formats, so that the pictures do not depend on the settings of the
        // machine they are made on.
        QLocale::setDefault(QLocale::c());
        const QString previous = QDir::currentPath();
        // The method file is written and the working folder changed before the main window exists,
        // so that OV starts with them in place.
        QDir().mkpath(dir.filePath("Methods"));
        TMethodRec m = DefaultMethod(false, Now());
        m.C_mode = TCmode{2, 1, 4};
        m.R_mode = TRmode{2, 1, 6, 1};
        SaveMethodFile(dir.filePath("Methods/Default.msf"), m);
        QDir::setCurrent(dir.path());
        // The factor must equal the simulator's --time-scale of 8, or the program and the
        // instrument would disagree about how long a run takes.
        clock = std::make_unique<TScaledClock>(8.0);
        SetClock(clock.get());
        sim = std::make_unique<TOrvaneSimProcess>(dir.path());
        if (!sim->Start({"--rate", "20", "--seed", "3", "--time-scale", "8"})) {
            Fail("orvane-sim did not start");
            return false;
        }
        sim->Control("peak-width 0.5");
        SetPrompts(&prompts);
        // The answer is queued before the data module and main window are created, as prompts are
        // answered from this list and not by a person.
        prompts.ExpectPort(sim->Link());

        {
            // Shown without exec(), so it does not block, and it is gone at the end of the block
            // before the main window opens.
            TPortChooserDialog port;
            port.SetPort(sim->Link());
            port.show();
            Save(&port, "ov-port.png");
        }

        dm = std::make_unique<TDM>();
        w = std::make_unique<TfrmOVMain>(dm.get());
        w->resize(1240, 820);
        w->show();
        if (!WaitUntil([&] { return w->StartUpDone(); }, 30000)) {
            Fail("OV did not start");
            return false;
        }
        // These 2.5 s are real time, about 20 s on the scaled clock.
        Pause(2500); // some signal on the chart
        Save(w.get(), "ov-results-start.png");

        MethodSettings();
        Calibration();
        Sample();
        w->Pager->setCurrentIndex(2);
        Save(w.get(), "ov-service.png");
        w->Pager->setCurrentIndex(3);
        Save(w.get(), "ov-series.png");

        // The confirmation must be expected before close(), which asks for it.
        prompts.ExpectMessage(QStringLiteral("Exit OVv3"), mtConfirmation, mrYes);
        w->close();
        // The window goes before the data module it was built on. The prompts are looked through
        // after both, so that those raised while closing are checked too.
        w.reset();
        dm.reset();
        for (const TPromptRecord &r : prompts.Records())
            if (!r.Expected)
                Fail(QStringLiteral("unexpected prompt: %1").arg(r.Describe()));
        SetPrompts(nullptr);
        // The working folder and the clock are put back while the temporary folder and the scaled
        // clock still exist.
        QDir::setCurrent(previous);
        SetClock(nullptr);
        return true;
    }

private:
    void MethodSettings()
    {
        // Dismissed after the picture, so the method's settings are not confirmed.
        WhenShown<TfrmMethodSetup>([](TfrmMethodSetup *d) {
            Save(d, "ov-method-setup.png");
            static_cast<QDialog *>(d)->reject();
        });
        w->actMethodSettings->trigger();
    }

    // Two syringe standards, the first into new result and calibration files.
    void Calibration()
    {
        w->Pager->setCurrentIndex(1);
        // Two file name dialogs follow one another. The handler for the second is set from within
        // the first one's, after its OK, so the two names cannot be swapped.
        WhenShown<TfrmNewFilename>([](TfrmNewFilename *d) {
            Save(d, "ov-new-file.png");
            Type(d->edtFileName, QStringLiteral("Training"));
            d->btnOK->click();
            WhenShown<TfrmNewFilename>([](TfrmNewFilename *d) {
                Type(d->edtFileName, QStringLiteral("Syringe"));
                d->btnOK->click();
            });
        });
        for (const char *volume : {"10", "20"}) {
            const bool first = QLatin1String(volume) == QLatin1String("10");
            // In the first round this waits alongside the file name handler, and the window's type
            // decides which of them acts. The second round asks for no file names.
            WhenShown<TTempVolumeForm>([this, volume, first](TTempVolumeForm *d) {
                Type(d->TemperatureEdit, QStringLiteral("20"));
                Type(d->VolumeEdit, QString::fromLatin1(volume));
                QApplication::processEvents();
                if (first)
                    Save(d, "ov-syringe.png");
                // The simulator is told the mass the form has worked out before OK starts the run,
                // so the instrument has the matching amount ready.
                sim->Control(QStringLiteral("collect ") + d->CalculatedMass());
                d->btnOK->click();
            });
            w->actCalAddSyringe->trigger();
            // Counts on the run being marked active by the time trigger() returns; otherwise the
            // wait would end at once.
            if (!WaitUntil([&] { return !w->Workstation->State.RunActive; }, 60000))
                Fail("a calibration run did not end");
            Pause(300);
            Save(w.get(), first ? "ov-calibration-one-point.png" : "ov-calibration.png");
        }
    }

    // A "Remote" sample of 100 pg on the calibration's result file.
    void Sample()
    {
        w->Pager->setCurrentIndex(0);
        sim->Control(QStringLiteral("collect 100 remote"));
        WhenShown<TSequenceInputDlg>([](TSequenceInputDlg *d) {
            Type(d->SampleNameEdit, QStringLiteral("River"));
            Type(d->SampleIDEdit, QStringLiteral("R1"));
            const int i = d->SampleMethodCB->findText(QStringLiteral("Remote"));
            d->SampleMethodCB->setCurrentIndex(i);
            // setCurrentIndex() does not send activated(), which QComboBox keeps for a choice made
            // by the user, so it is sent by hand for the dialog to react.
            emit d->SampleMethodCB->activated(i);
            d->UnitCB->setCurrentIndex(0);
            emit d->UnitCB->activated(0);
            // click() has no effect on a disabled button, so the dialog gets up to 10 s to enable
            // Analyse.
            WaitUntil([d] { return d->BtnAnalyse->isEnabled(); }, 10000);
            Save(d, "ov-sequence.png");
            d->BtnAnalyse->click();
        });
        w->actAnalyse->trigger();
        WaitUntil([&] { return w->Workstation->State.RunActive && w->Workstation->Sequencer->RunElapsedSeconds() > 15; },
                  30000);
        Save(w.get(), "ov-running.png");
        if (!WaitUntil([&] { return !w->Workstation->State.RunActive; }, 60000))
            Fail("the sample's run did not end");
        Pause(300);
        Save(w.get(), "ov-results.png");
    }

    // Members are destroyed in reverse order: window, data module, prompts, simulator, clock,
    // folder. What is used thus outlives its user, also when Run returns early.
    QTemporaryDir dir;
    std::unique_ptr<TScaledClock> clock;
    std::unique_ptr<TOrvaneSimProcess> sim;
    TScriptedPrompts prompts;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TfrmOVMain> w;
};

// ------------------------------------------------------------------------------------------
// Regtrix

class TRegtrixShots
{
public:
    bool Run()
    {
        QLocale::setDefault(QLocale::c());
        sim = std::make_unique<TModbusSimProcess>(dir.path());
        if (!sim->Start({"--profile", "bench"})) {
            Fail("modbus-sim did not start: " + sim->Error());
            return false;
        }
        SetPrompts(&prompts);
        main = std::make_unique<TfrmRegtrix>();
        main->show();
        Save(main.get(), "regtrix-no-connection.png");

        WhenShown<TfrmModbusConnectionEdit>([this](TfrmModbusConnectionEdit *d) {
            d->cbxPort->setCurrentText(sim->Link());
            // Uses the enumerators as list positions, so the order of the entries in both boxes
            // must follow the enumerations.
            d->cbxBaudRate->setCurrentIndex(int(br19200));
            d->cbxParity->setCurrentIndex(int(psNone));
            QApplication::processEvents();
            Save(d, "regtrix-connection.png");
            // The time-out is on another page, which is opened after the picture so that the
            // picture shows the port settings.
            d->PageControl->setCurrentWidget(d->tsTransaction);
            d->edtReceiveTimeout->setText(QStringLiteral("300"));
            d->btnOK->click();
        });
        main->actConnectionOptions->trigger();
        if (!main->ModbusConnection1().Active())
            Fail("the line did not open");

        // The numbers are the station addresses of these devices in the simulator's bench profile.
        NewWindow(main->actNewAdam4017, 1);
        NewWindow(main->actNewAcromag, 2);
        NewWindow(main->actNewAcromag913, 3);
        Pause(2500); // a few polls each
        main->actWindowTileHorizontally->trigger();
        Pause(1500);
        Save(main.get(), "regtrix-tile-horizontally.png");
        main->actWindowTileVertically->trigger();
        Pause(1500);
        Save(main.get(), "regtrix-tile-vertically.png");

        // The earlier windows are closed so that the MFC window stands alone in its picture.
        main->MdiArea()->closeAllSubWindows();
        Pause(200);
        NewWindow(main->actNewMFC, 4);
        // Waits for a superscript minus (U+207B) in the active window's title. While no window is
        // active the condition is simply false, so a null pointer is not followed.
        WaitUntil([&] { return main->MdiArea()->activeSubWindow()
                               && main->MdiArea()->activeSubWindow()->windowTitle().contains(QChar(0x207B)); },
                  10000);
        Pause(1000);
        Save(main.get(), "regtrix-mfc.png");
        main->close();
        main.reset();
        SetPrompts(nullptr);
        return true;
    }

private:
    // Uses OnNextModal directly, as no picture is taken here and the dialog need not be drawn
    // first.
    void NewWindow(QAction *command, int id)
    {
        OnNextModal<TfrmDeviceSetup>([id](TfrmDeviceSetup *d) {
            d->SpinEdit1->setValue(id);
            d->btnOK->click();
        });
        command->trigger();
    }

    QTemporaryDir dir;
    std::unique_ptr<TModbusSimProcess> sim;
    TScriptedPrompts prompts;
    std::unique_ptr<TfrmRegtrix> main;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: ov-manual-shots OUTDIR [ov|regtrix]\n");
        return 2;
    }
    OutDir = QDir(args[0]).absolutePath(); // the OV part works in a folder of its own
    QDir().mkpath(OutDir);
    // Empty when no second argument is given, and then both parts run.
    const QString only = args.value(1);
    if (only.isEmpty() || only == QLatin1String("regtrix")) {
        TRegtrixShots r;
        // The result is not needed, as a failing step has already been counted by Fail. The block
        // destroys this part's windows and simulator before the OV part starts.
        r.Run();
    }
    if (only.isEmpty() || only == QLatin1String("ov")) {
        TOvShots o;
        o.Run();
    }
    return Failures == 0 ? 0 : 1;
}
