/*
 * Ties the workstation together: the constructor creates the instrument link, grids, charts,
 * sequencer and analyses and connects them through callbacks around one shared State. FormCreate
 * then reads settings and logs, StartUp connects the instrument and loads the method and the day's
 * files, and FormCloseQuery saves the settings and switches the outputs off. In between, the
 * link's events keep State up to date and pass the signal on, while the sequencer is driven by the
 * dispatcher timer. Several methods wait for the operator or the instrument, so the flags
 * FStartingUp, FConnecting and FClosing keep them from being entered again or closed under.
 */
#include "workstation/core/Workstation.h"

#include "platform/core/ChartModel.h"
#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/Exceptions.h"
#include "platform/core/IniFile.h"
#include "platform/core/Prompts.h"
#include "platform/core/ShellOpen.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/Accessories.h"
#include "workstation/dialogs/DorlinCalc.h"
#include "workstation/core/LiveSignal.h"
#include "workstation/core/PlcLink.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/SeriesAnalysis.h"
#include "workstation/core/ServiceTests.h"
#include "workstation/core/Settings.h"
#include "workstation/core/Calibration.h"
#include "workstation/core/SampleAnalysis.h"
#include "workstation/data/MyRecords.h"
#include "workstation/instrument/DMunit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

const QString SelectPortCaption = QStringLiteral("Select Port");
const QString CrLf = QStringLiteral("\r\n");
constexpr int ReplyWaitTicks = 54; // about 3 s

} // namespace

// The order of creation matters: the link, grids and charts come first because LiveSignal and the
// sequencer are handed pointers to them, and the analyses follow because they plug into the
// sequencer. Objects given this as parent are deleted by Qt with the workstation.
TWorkstation::TWorkstation(TDM *dm, TComPort *port, QObject *parent) : QObject(parent), DM(dm)
{
    InstalledHelpFolder = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orvane/Help"));
    OVIIinstrument = new TOVII(this, port);
    // Port number 0 stands for no port; Read_IniFile puts in the one from the settings.
    OVIIinstrument->SetPortNumber(0);
    OVIIinstrument->OnOVAction = [this](TOVII *, TInstActions a, bool ok) { OVIIinstrumentOVAction(a, ok); };
    OVIIinstrument->OnNoData = [this](TOVII *) { OVIIinstrumentNoData(); };
    OVIIinstrument->OnVersionNumber = [this](TOVII *, const QString &v) { OVIIinstrumentVersionNumber(v); };
    OVIIinstrument->OnInstrumentType = [this](TOVII *, TOrvaneType t) { OVIIinstrumentInstrumentType(t); };
    OVIIinstrument->OnGasCheck = [this](TOVII *, int g) { OVIIinstrumentGasCheck(g); };
    OVIIinstrument->OnSignalReady = [this](TOVII *, const QString &p, float s) { OVIIinstrumentSignalReady(p, s); };
    OVIIinstrument->OnSafetyNotConfirmed = [this](TOVII *, const QString &c) { OVIIinstrumentSafetyNotConfirmed(c); };
    if (DM)
        DM->SetInstrument(OVIIinstrument);

    // Only prepared here. FormCreate starts it once State is filled, so no tick runs on an unset
    // state.
    TimerDispatcher = new QTimer(this);
    TimerDispatcher->setInterval(TimerInterval(1000));
    connect(TimerDispatcher, &QTimer::timeout, this, &TWorkstation::TimerDispatcherTimer);

    sgResults = new TStringGridModel(24, 50, this);
    sgCalibration = new TStringGridModel(10, 25, this);
    // Column 0 holds the row numbers, so the 12 columns here carry the 11 detector titles and the
    // 9 columns of the next two grids carry 8 titles each.
    sgDetectorTest = new TStringGridModel(12, 50, this);
    sgSpikingTest = new TStringGridModel(9, 50, this);
    sgSeriesReports = new TStringGridModel(9, 50, this);

    SignalChart = new TChartModel(this);
    SignalChart->SetTitle(QStringLiteral("Recent Signal History"));
    TChartAxis x;
    x.Title = QStringLiteral("Time (min)");
    SignalChart->SetBottomAxis(x);
    TChartAxis y;
    y.Title = QStringLiteral("Signal");
    SignalChart->SetLeftAxis(y);
    SignalChart->AddSeries(QStringLiteral("Signal"), skLine, 0xFFFF0000);

    CalibrationChart = new TChartModel(this);
    CalibrationChart->SetTitle(QStringLiteral("Calibration"));
    x.Title = QStringLiteral("Mass (pg)");
    CalibrationChart->SetBottomAxis(x);
    y.Title = QStringLiteral("Peak Height");
    CalibrationChart->SetLeftAxis(y);
    CalibrationChart->AddSeries(QStringLiteral("Points"), skPoint, 0xFF0000FF);
    CalibrationChart->AddSeries(QStringLiteral("Fit"), skLine, 0xFFFF0000);

    LiveSignal = new TLiveSignal(State, OVIIinstrument, SignalChart, sgResults, this);
    Sequencer = new TRunSequencer(State, OVIIinstrument, LiveSignal, SignalChart, sgResults, sgCalibration, this);
    // These callbacks let the methods below reach the sequencer and LiveSignal.
    OnBuildDefaultSteps = [this] { Sequencer->BuildDefaultSteps(); };
    OnMethodLoaded = [this] { Sequencer->RetimeSteps(); };
    OnSignalProcessing = [this](const QString &p, float s) { LiveSignal->OVIIinstrumentSignalReady(p, s); };
    OnAbortSequence = [this] { Sequencer->AbortSequence(); };
    // OnSetControlsIdle is looked up at the time of the call, so a window may set it after
    // construction.
    Sequencer->OnControlsIdle = [this](bool idle) {
        if (OnSetControlsIdle)
            OnSetControlsIdle(idle);
    };
    SampleAnalysis = new TSampleAnalysis(*this, this);
    // The sequencer reports results, spiking and series progress through these hand-offs. It does
    // not own the objects, which is why the destructor takes some of them out again.
    Sequencer->HandOffs.Results = SampleAnalysis;
    ServiceTests = new TServiceTests(*this, this);
    Sequencer->HandOffs.Spiking = ServiceTests;
    SeriesAnalysis = new TSeriesAnalysis(*this, this);
    Sequencer->HandOffs.Series = SeriesAnalysis;
    LiveSignal->OnDetectorTestSignal = [this](float raw) { ServiceTests->DetectorTestSignal(raw); };
    // The accessories on the data module's line (none without a data module).
    if (DM) {
        Accessories = new TAccessories(*DM, State, this);
        Sequencer->HandOffs.Accessories = Accessories;
        OnInitialiseModbus = [this] { Accessories->InitialiseModbus(); };
        // Evaluated at each question, since both the option and the state of the line can change
        // while the program runs.
        SampleAnalysis->SampleMfcAvailable = [this] { return State.MBusMfcUsed && Accessories->LineOpen(); };
        Accessories->OnCounterValue = [this](double counter) { MfcCounterValueCallBack(counter); };
    }
    // Stands in whenever no calibration is set, so the sequencer and the sample analysis have an
    // object to ask.
    FNoCalibration = new TNoCalibration(State);
    SetCalibration(nullptr);
}

// Null means no calibration and selects FNoCalibration. Both users are updated together; setting
// only one would let runs and analysis work with different calibrations.
void TWorkstation::SetCalibration(TCalibration *calibration)
{
    FCalibration = calibration ? calibration : FNoCalibration;
    Sequencer->HandOffs.Calibration = FCalibration;
    SampleAnalysis->SetCalibration(FCalibration);
}

// The child objects still exist during this body and are deleted afterwards by the QObject base.
// The hand-offs are cleared first, so the sequencer cannot call an object that has already gone.
TWorkstation::~TWorkstation()
{
    TimerDispatcher->stop();
    Sequencer->HandOffs.Accessories = nullptr;
    Sequencer->HandOffs.Calibration = nullptr;
    Sequencer->HandOffs.Spiking = nullptr;
    Sequencer->HandOffs.Series = nullptr;
    // Called on SampleAnalysis directly, because this class's own SetCalibration would turn null
    // back into FNoCalibration, which is deleted on the next line.
    SampleAnalysis->SetCalibration(nullptr);
    delete FNoCalibration;
    // The data module is not owned and may have been given another instrument since; only a
    // pointer to this one is withdrawn.
    if (DM && DM->Instrument() == OVIIinstrument)
        DM->SetInstrument(nullptr);
}

QString TWorkstation::Path(const QString &relative) const
{
    return State.DataFolder + QLatin1Char('/') + relative;
}

// ------------------------------------------------------------------------------------------
// Creation, start-up, exit

void TWorkstation::FormCreate(const QString &dataFolder)
{
    // Made absolute once, so that file names built by Path do not depend on the current directory.
    // The trailing slash goes because Path adds its own; a bare "/" is kept.
    QString folder = QDir::cleanPath(QDir(dataFolder).absolutePath());
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // The contents are replaced, not the object, so references to State handed out by the
    // constructor stay valid. DataFolder has to be set again before Read_IniFile, which finds the
    // settings file and the default method through it.
    State = TWorkstationState();
    State.DataFolder = folder;
    State.SampleNotes = QStringList{QStringLiteral("None")};
    // The folders the workstation files into; saving must not fail for want of one.
    for (const char *sub : {"Methods", "Results", "Calibration", "Plots", "Reports", "Help"})
        QDir(folder).mkpath(QString::fromLatin1(sub));

    if (OnBuildDefaultSteps)
        OnBuildDefaultSteps();
    sgResults->NumberColumn(0);
    sgCalibration->NumberColumn(0);
    Read_IniFile();
    LoadLog(sgDetectorTest, QStringLiteral("DetectorTest.csv"));
    LoadLog(sgSpikingTest, QStringLiteral("SpikingTest.csv"));
    LoadLog(sgSeriesReports, QStringLiteral("SeriesTest.csv"));
    State.CalibrationType = -1;
    // Started last, so the first tick finds settings, steps and logs in place.
    TimerDispatcher->start();
}

void TWorkstation::LoadLog(TStringGridModel *grid, const QString &fileName)
{
    const QString file = Path(fileName);
    if (QFileInfo::exists(file)) {
        // The same origin as in TServiceTests::SaveLog: titles and row numbers are not part of the
        // file. A missing file is no error, and the rows are numbered in any case.
        TCsvRange range;
        range.FromRow = 1;
        range.FromCol = 1;
        try {
            grid->LoadFromCSV(file, range);
        } catch (const std::exception &) {
            // An unreadable log leaves its grid empty.
        }
    }
    grid->NumberColumn(0);
}

void TWorkstation::StartUp()
{
    // StartUp waits in delays and prompts, during which it could be called again. The flag also
    // makes FormCloseQuery refuse until the end.
    if (FStartingUp)
        return;
    FStartingUp = true;
    LoadColumnWidths();
    // Without force the port is asked for only when the settings gave none.
    SelectInstrumentPort(false);
    if (State.UsePlcLink) {
        if (OnStartPlcLink)
            OnStartPlcLink(); // the window first, so it shows the initialisation
        InitialisePlcLink();
    }
    if ((State.DorlinUsed || State.MBusMfcUsed) && OnInitialiseModbus)
        OnInitialiseModbus();

    // The instrument type is known only after the connection, so the method is matched to it here:
    // a Vantrel with "Default.msf" from the settings gets "Methods/Default.ssf", and an OV2 with
    // an .ssf file gets "Methods/Default.msf".
    const QString ext = QFileInfo(State.CurrentMethodFile).suffix().toLower();
    if (OVIIinstrument->GType() == gtOV2 && ext != QLatin1String("msf"))
        State.CurrentMethodFile = Path(QStringLiteral("Methods/Default.msf"));
    else if (OVIIinstrument->GType() == gtDUDVantrel && ext != QLatin1String("ssf"))
        State.CurrentMethodFile = Path(QStringLiteral("Methods/Default.ssf"));
    LoadCurrentMethod();

    // Only the day counts, not the time: files last used at 08:00 are still offered at 17:00 of
    // the same day, but not the next morning.
    if (DateOf(State.lastDate) == Date() && (!State.resultFile.isEmpty() || !State.calFile.isEmpty())) {
        if (Prompts().MessageDlg(QStringLiteral("Do you want to load the last Result and/or Calibration file?"),
                                 mtConfirmation, mbYesNo) == mrYes) {
            if (!State.resultFile.isEmpty())
                OpenResultFileIntoGrid(State.resultFile);
            if (!State.calFile.isEmpty())
                LoadCalibrationFile(State.calFile);
            if (FView)
                FView->SetCaption(AppTitle + QStringLiteral(" - ") + State.resultFile);
        } else {
            // With the names empty, new work does not go on in the old files;
            // MethodCalibrationAndResultFile asks for a result file when it finds none.
            State.resultFile.clear();
            State.calFile.clear();
        }
    } else {
        State.resultFile.clear();
        State.calFile.clear();
    }

    // Without a method there is no mode and gain to send.  The gas query sent at the end of the
    // connection is usually still waiting for its packet: wait for it rather than lose "!B".
    if (OVIIinstrument->FActive && State.MethodLoaded) {
        OVIIinstrument->WaitUntilFree(ReplyWaitTicks);
        OVIIinstrument->SetModeGain(State.CurrentMethod.Mode, State.CurrentMethod.Gain);
    }
    // Cleared last, so the window can be closed only once the mode and gain have been sent.
    FStartingUp = false;
}

bool TWorkstation::FormCloseQuery()
{
    // A start-up or a connection is waiting for the instrument: closing under it would pull the
    // window away from a sequence that is still running.
    if (FStartingUp || FConnecting || FClosing)
        return false;
    if (Prompts().MessageDlg(QStringLiteral("Exit OVv3"), mtConfirmation, mbYesNo) != mrYes)
        return false;
    // The waits and messages below leave room for a second close request, which the check at the
    // top then refuses.
    FClosing = true;
    // No run step may be sent any more, or it could switch outputs on again after "!G00".
    TimerDispatcher->stop();
    try {
        // An exception here skips the column widths too; both writes share the one message below.
        Write_IniFile();
        SaveColumnWidths();
    } catch (const Exception &e) {
        // The settings are lost, but the operator must still be able to leave.
        Prompts().Error(e.Message());
    }
    if (State.InstrumentActive) {
        // The outputs go off even when a command is still waiting for its packet: the link's
        // busy rule would drop "!G00" and leave heaters and valves as they are.
        const qint64 until = MonotonicMs() + 500;
        // Looks every 20 ms, for at most half a second, whether the awaited packet has come; a
        // closed port ends the wait at once.
        while (OVIIinstrument->FBusy && OVIIinstrument->PortOpen() && MonotonicMs() < until)
            Delay(20);
        // Cleared by force when the packet did not come, because the link would otherwise drop the
        // next command.
        OVIIinstrument->FBusy = false;
        OVIIinstrument->SetCommand(QStringLiteral("!G00"));
        if (OVIIinstrument->PortOpen()) {
            if (FView)
                FView->ShowShutDown();
            // Closed only after "!G00" was handed over; the other way round the outputs would stay
            // as they were.
            OVIIinstrument->SetPortOpen(false);
        }
    }
    FClosing = false;
    return true;
}

void TWorkstation::FormDestroy()
{
    TimerDispatcher->stop();
}

void TWorkstation::TimerDispatcherTimer()
{
    Sequencer->TimerDispatcherTimer();
}

void TWorkstation::SendTrapCleanCommand(const QString &command)
{
    // The gas query arms the question in OVIIinstrumentGasCheck. That is done before sending, so
    // the reply finds the flag set. Other commands leave it as it is.
    if (command == QLatin1String("?A"))
        State.GasAbsent1stTime = true;
    OVIIinstrument->SendWhenFree(command);
}

// One bit for each gas, the same coding as the gas check's argument: gas 2 alone gives 2, both
// give 3, none gives 0.
int TWorkstation::GasAbsentWord() const
{
    return (State.PlcGas1Alarm ? 1 : 0) + (State.PlcGas2Alarm ? 2 : 0);
}

// ------------------------------------------------------------------------------------------
// Settings

QString TWorkstation::IniFileName() const
{
    return Path(OvIni::FileName);
}

void TWorkstation::Read_IniFile()
{
    const TIniFile ini(IniFileName());
    ReadSettings(ini, State, Date());
    // The link gets the port by name only; opening it is left to StartUp.
    OVIIinstrument->SetPortName(State.InstrumentPort);
    if (Accessories)
        Accessories->ApplySettings();
    // A method file that was moved or deleted falls back to the default. The instrument type is
    // not known yet, so StartUp may still exchange it for the Vantrel default.
    if (!QFileInfo::exists(State.CurrentMethodFile))
        State.CurrentMethodFile = Path(QStringLiteral("Methods/Default.msf"));
    if (FView)
        FView->SettingsApplied();
}

void TWorkstation::Write_IniFile()
{
    // The link holds the port actually in use, so its name is taken back before saving.
    State.InstrumentPort = OVIIinstrument->PortName();
    TIniFile ini(IniFileName());
    WriteSettings(ini, State, Now());
}

// Replaces the widths set at construction with the operator's. The section names must stay the
// same as in SaveColumnWidths.
void TWorkstation::LoadColumnWidths()
{
    const TIniFile ini(IniFileName());
    sgResults->LoadColSizes(ini, OvIni::ResGridColumns);
    sgCalibration->LoadColSizes(ini, OvIni::CalGridColumns);
    sgDetectorTest->LoadColSizes(ini, OvIni::TestGridColumns);
    sgSpikingTest->LoadColSizes(ini, OvIni::SpikeGridColumns);
    sgSeriesReports->LoadColSizes(ini, OvIni::SeriesGridColumns);
}

void TWorkstation::SaveColumnWidths()
{
    TIniFile ini(IniFileName());
    // Groups the writes of the five grids into one update of the file.
    ini.BeginUpdate();
    sgResults->SaveColSizes(ini, OvIni::ResGridColumns);
    sgCalibration->SaveColSizes(ini, OvIni::CalGridColumns);
    sgDetectorTest->SaveColSizes(ini, OvIni::TestGridColumns);
    sgSpikingTest->SaveColSizes(ini, OvIni::SpikeGridColumns);
    sgSeriesReports->SaveColSizes(ini, OvIni::SeriesGridColumns);
    ini.EndUpdate();
}

// ------------------------------------------------------------------------------------------
// The instrument

QString TWorkstation::InstrumentNotPresentText() const
{
    return QStringLiteral("Instrument Not Present on COM ") + OVIIinstrument->PortDisplayName() + CrLf
           + QStringLiteral("Please Do the following:") + CrLf + QStringLiteral("\n")
           + QStringLiteral("1 - Check the Serial, Link.") + CrLf
           + QStringLiteral("2 - Make sure the Instrument is powered on.") + CrLf
           + QStringLiteral("3 - Press Reset when ready.");
}

void TWorkstation::ShowInstrumentNotPresent()
{
    Prompts().MessageDlg(InstrumentNotPresentText(), mtWarning, mbOK);
}

void TWorkstation::OrvaneComPortExecute()
{
    if (FConnecting)
        return;
    if (FView)
        FView->SetStatus(QStringLiteral("Instrument Reset"));
    // Tells OVIIinstrumentNoData that the operator asked for this reset: if the instrument stays
    // silent, the port choice is offered again. The first signal packet clears it.
    State.InstrumentReset = true;
    // Type and version are set back to their starting values, so that the connection has to find
    // them out again. The instrument may have been exchanged.
    OVIIinstrument->SetGType(gtOV2);
    State.VantrelFlag = false;
    State.versionChecked = false;
    SelectInstrumentPort(true);
}

void TWorkstation::SelectInstrumentPort(bool force)
{
    if (FConnecting)
        return;
    if (force || !OVIIinstrument->PortAssigned()) {
        QString port = OVIIinstrument->PortName();
        // Cancelling or a blank name leaves the port as it was and makes no connection.
        if (!Prompts().ChoosePort(SelectPortCaption, port) || port.trimmed().isEmpty())
            return;
        OVIIinstrument->SetPortName(port);
        State.InstrumentPort = OVIIinstrument->PortName();
    }
    FConnecting = true; // the search window's wait must not let a second selection start
    if (FView)
        FView->ShowInstrumentSearch();
    Delay(2000);
    // ConnectInstrument returns at once while this flag is set, so it must be released first; that
    // method then sets it for itself.
    FConnecting = false;
    ConnectInstrument();
    if (FView)
        FView->CloseInstrumentSearch();
}

// Steps 1 and 2 of the connection: false when the port could not be opened.
bool TWorkstation::OpenInstrumentLink()
{
    // A port that is already open only has its communication reset. Opening can fail with an
    // exception, which the caller handles by asking for another port.
    try {
        if (OVIIinstrument->PortOpen())
            OVIIinstrument->SetResetCommunications(true);
        else
            OVIIinstrument->SetPortOpen(true);
    } catch (const EComPortError &) {
        return false;
    }
    // The answers come as events during the delays: OVIIinstrumentVersionNumber sets
    // versionChecked, and the type is asked for only if that happened within the first half
    // second.
    OVIIinstrument->CheckVersion();
    Delay(500);
    if (State.versionChecked)
        OVIIinstrument->WhoAreYou();
    Delay(500);
    // True says that the port is open, not that an instrument answered; callers look at
    // versionChecked for that.
    return true;
}

void TWorkstation::ConnectInstrument()
{
    // Also entered from OVIIinstrumentNoData, which can fire while a connection is still waiting
    // in a delay.
    if (FConnecting)
        return;
    FConnecting = true;
    bool opened = OpenInstrumentLink();
    if (opened && State.versionChecked) {
        OVIIinstrument->WhoAreYou();
        Delay(500);
        // Asks for the gas state. With the flag off the reply updates the alarms but opens no
        // question, so connecting is not interrupted.
        OVIIinstrument->SetCommand(QStringLiteral("?A"));
        State.GasAbsent1stTime = false;
        // The step table made in FormCreate predates the type reply, so it is built again for a
        // Vantrel.
        if (OVIIinstrument->GType() == gtDUDVantrel && OnBuildDefaultSteps)
            OnBuildDefaultSteps();
    }
    // A port that cannot be opened: say so and let the operator choose another, until one
    // opens or the choice is cancelled.
    while (!opened) {
        // The search window must not cover the message and the port choice.
        if (FView)
            FView->CloseInstrumentSearch();
        Prompts().MessageDlg(QStringLiteral("Instrument COM Port Error") + CrLf
                                 + QStringLiteral("The Specified comport does not exist"),
                             mtInformation, mbOK);
        QString port = OVIIinstrument->PortName();
        // Giving up ends the loop with the port still closed; the rest of the program then runs
        // without an instrument.
        if (!Prompts().ChoosePort(SelectPortCaption, port) || port.trimmed().isEmpty())
            break;
        OVIIinstrument->SetPortName(port);
        State.InstrumentPort = OVIIinstrument->PortName();
        opened = OpenInstrumentLink();
        if (opened) {
            OVIIinstrument->SetCommand(QStringLiteral("?A"));
            State.GasAbsent1stTime = false;
        }
    }
    FConnecting = false;
}

// ------------------------------------------------------------------------------------------
// The link's events

void TWorkstation::OVIIinstrumentOVAction(TInstActions action, bool success)
{
    // Other actions of the link need nothing here.
    if (action != iaDeltaDSR)
        return;
    if (FView)
        FView->CloseInstrumentSearch();
    if (!success) {
        // Set before the message, so that whatever runs while it is open already sees the
        // instrument as gone.
        State.InstrumentActive = false;
        ShowInstrumentNotPresent();
        OVIIinstrument->FActive = false;
    }
}

// Called when the link gets no data. Everything tied to a run is reset first, then there are two
// ways on: with no port assigned, or after a reset by the operator, another port is offered;
// otherwise the loss is reported and the port is closed.
void TWorkstation::OVIIinstrumentNoData()
{
    State.InstrumentActive = false;
    // The run is over: the same reset as an abort (controls idle, count-down, sums, repeats).
    Sequencer->ResetRunState();
    // The awaited packet will not come any more, and a link left busy would drop the following
    // commands.
    OVIIinstrument->FBusy = false;
    if (FView)
        FView->SetStatus(QStringLiteral("Communication Error"));
    if (State.UsePlcLink) {
        // Stays set until the next signal packet, which clears it in OVIIinstrumentSignalReady.
        State.PlcCommAlarm = true;
        RefreshPlcAlarms();
    }
    if (!OVIIinstrument->PortAssigned() || State.InstrumentReset) {
        QString port = OVIIinstrument->PortName();
        if (Prompts().ChoosePort(SelectPortCaption, port) && !port.trimmed().isEmpty()) {
            OVIIinstrument->SetPortName(port);
            State.InstrumentPort = OVIIinstrument->PortName();
            // Cleared before the new attempt, so that a port which stays silent as well ends in
            // the report below and not in another port choice.
            State.InstrumentReset = false;
            State.versionChecked = false;
            ConnectInstrument();
        }
        return;
    }
    if (FView)
        FView->CloseInstrumentSearch();
    // Dialogs that belong to a run have lost their purpose and should not stay open behind the
    // message.
    if (OnCloseRunDialogs)
        OnCloseRunDialogs();
    ShowInstrumentNotPresent();
    OVIIinstrument->SetPortOpen(false);
    OVIIinstrument->FActive = false;
}

void TWorkstation::OVIIinstrumentVersionNumber(const QString &version)
{
    // OpenInstrumentLink and ConnectInstrument go on with the type query only when this is set.
    State.versionChecked = true;
    if (version == QLatin1String("COAX")) {
        // The "COAX" version has half the signal range, 998 against 1996. In both cases the axis
        // reaches a little higher, so a full signal stays inside the chart.
        State.AxisLeftMax = 1100;
        State.MaxSignal = 998;
    } else {
        State.AxisLeftMax = 2100;
        State.MaxSignal = 1996;
    }
}

void TWorkstation::OVIIinstrumentInstrumentType(TOrvaneType type)
{
    if (DM)
        DM->SetTrapSafetyIntervals(type);
    // Decides which command bytes are sent later, for example in TServiceTests::StartSpikeRun.
    State.VantrelFlag = type == gtDUDVantrel;
}

// gas is 0 when nothing is absent, 1 or 2 for that gas and 3 for both, so a value of 3 raises both
// flags. The flags follow each report, while the question to the operator comes only when
// GasAbsent1stTime was armed beforehand.
void TWorkstation::OVIIinstrumentGasCheck(int gas)
{
    // The alarm flags are kept whether or not the PLC link serves them: the trap clean reads them.
    State.PlcGas1Alarm = gas == 1 || gas == 3;
    State.PlcGas2Alarm = gas == 2 || gas == 3;
    if (State.UsePlcLink)
        RefreshPlcAlarms();
    // The gases are back, so a question put off during a trap clean has become pointless.
    if (gas == 0)
        State.GasQuestionPending = false;
    if (!State.GasAbsent1stTime)
        return;
    // Disarmed before the message opens; further gas reports arriving while it waits would
    // otherwise each open another one.
    State.GasAbsent1stTime = false;
    if (gas == 0)
        return;
    const QString text = gas == 1   ? QStringLiteral("      Gas1 Absent.")
                         : gas == 2 ? QStringLiteral("      Gas2 Absent.")
                                    : QStringLiteral("Gas1 and Gas2 are absent.");
    // While the trap clean is shown the question is only noted, not asked.
    if (State.TrapCleanShown) {
        State.GasQuestionPending = true;
        return;
    }
    if (Prompts().MessageDlg(text + CrLf + QStringLiteral("Do you want to continue?"), mtInformation, mbYesNo) != mrYes) {
        if (OnAbortSequence)
            OnAbortSequence();
        // Refusing arms the question again, so the next report of an absent gas asks once more.
        // After "Yes" it stays quiet until something arms it.
        State.GasAbsent1stTime = true;
    }
}

void TWorkstation::OVIIinstrumentSignalReady(const QString &packet, float signal)
{
    // A received packet is the proof that the instrument is there; the checks before a test or the
    // control panel rely on this flag.
    State.InstrumentActive = true;
    // The data alarm ends with the first packet: the PLC sees it go.
    const bool dataAlarm = State.PlcCommAlarm;
    State.PlcCommAlarm = false;
    // Refreshed only when the alarm was set before, not with each packet.
    if (dataAlarm && State.UsePlcLink)
        RefreshPlcAlarms();
    if (FView)
        FView->CloseInstrumentSearch();
    State.InstrumentReset = false;
    // Stored before the callback, so that the processing already finds the new value in State.
    State.SignalValue = signal;
    if (OnSignalProcessing)
        OnSignalProcessing(packet, signal);
}

QString TWorkstation::HeatOffNotConfirmedText(const QString &command)
{
    return QStringLiteral("Heat Off Not Confirmed") + CrLf + QStringLiteral("The instrument did not confirm \"")
           + command + QStringLiteral("\" before the link was lost.") + CrLf
           + QStringLiteral("Make sure the trap heater is off.");
}

void TWorkstation::OVIIinstrumentSafetyNotConfirmed(const QString &command)
{
    if (FView)
        FView->SetStatus(QStringLiteral("Heat Off Not Confirmed"));
    Prompts().MessageDlg(HeatOffNotConfirmedText(command), mtWarning, mbOK);
}

void TWorkstation::actInstrumentExecute()
{
    if (!State.InstrumentActive) {
        ShowInstrumentNotPresent();
        return;
    }
    if (OnShowControlPanel)
        OnShowControlPanel();
}

// ------------------------------------------------------------------------------------------
// Methods, results, calibration

bool TWorkstation::LoadCurrentMethod()
{
    try {
        QString gain;
        // If loading throws, CurrentMethod keeps the previous method, but MethodLoaded turns
        // false. StartUp and MethodCalibrationAndResultFile look at that flag before they use the
        // method.
        State.CurrentMethod = LoadMethod(State.CurrentMethodFile, OVIIinstrument->GType() == gtDUDVantrel, &gain);
        State.MethodGainText = gain;
        State.MethodLoaded = true;
    } catch (const std::exception &) {
        State.MethodLoaded = false;
        Prompts().MessageDlg(QStringLiteral("Method File Access Error"), mtWarning, mbOK);
        return false;
    }
    // Out-of-range fields would index past the gain, mode and filter tables or end a step
    // table early: they are limited here, and the operator is told which.
    const QStringList changes = ClampMethod(State.CurrentMethod, OVIIinstrument->GType() == gtDUDVantrel);
    if (!changes.isEmpty()) {
        // The text came from the file and would still name the old gain after a correction.
        State.MethodGainText = GainTextOf(State.CurrentMethod.Gain);
        Prompts().MessageDlg(MethodClampedText(State.CurrentMethod.Method_Name, changes), mtWarning, mbOK);
    }
    // Comes after the limiting, because the sequencer retimes its steps in this callback and must
    // see the corrected values.
    if (OnMethodLoaded)
        OnMethodLoaded();
    return true;
}

void TWorkstation::OpenResultFileIntoGrid(const QString &fileName)
{
    // The reload at start-up reads the binary file only (no legacy import).
    if (!QFileInfo::exists(fileName)) {
        OpenResultFile(fileName); // says "File does not Exist"
        return;
    }
    // The old rows go only when the new file exists; a missing file leaves the grid untouched.
    SampleAnalysis->ClearGrid();
    SampleAnalysis->LoadResultFileIntoGrid(fileName, false);
}

void TWorkstation::LoadCalibrationFile(const QString &fileName)
{
    const TCalibrationFile cal = LoadCalibration(fileName, *sgCalibration);
    State.NextCalRow = cal.NextCalRow;
    // The load stays silent, but a file that exists and could not be read whole (damaged, or
    // no calibration at all) must not be the one the next point rewrites: that write would
    // keep only what was read.  The next point asks for a file name instead.
    if (!cal.Complete && QFileInfo::exists(fileName) && State.calFile == fileName)
        State.calFile.clear();
    // A unit that was read but is empty means pg. If none was read, the current unit stays.
    if (cal.UnitRead)
        State.calibrationUnit = cal.Unit.isEmpty() ? QStringLiteral("pg") : cal.Unit;
    // A negative index means that the file gave no measuring mode, so the current mode and its
    // flag are kept together.
    if (cal.MeasureModeIndex >= 0) {
        State.MeasureModeIndex = cal.MeasureModeIndex;
        State.MeasureFlag = cal.MeasureFlag;
    }
    if (OnCalibrationLoaded)
        OnCalibrationLoaded();
}

// ------------------------------------------------------------------------------------------
// Help and the report list

QString TWorkstation::HelpErrorText(int code)
{
    // Covers the failure codes of ShellOpenDocument, which are 32 and below. Codes without a text
    // here, such as 4, give an empty string, and ShowHelp then shows nothing.
    switch (code) {
    case 0: return QStringLiteral("The operating system is out of memory or resources");
    case 2: return QStringLiteral("The help file was not found.");
    case 3: return QStringLiteral("The Manuals path was not found.");
    case 5: return QStringLiteral("The operating system denied access to the help file.");
    case 8: return QStringLiteral("There was not enough memory to complete the operation.");
    case 11: return QStringLiteral("The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).");
    case 26: return QStringLiteral("A sharing violation occurred.");
    case 27: return QStringLiteral("The help filename association is incomplete or invalid.");
    case 28: return QStringLiteral("The DDE transaction could not be completed because the request timed out.");
    case 29: return QStringLiteral("The DDE transaction failed.");
    case 30: return QStringLiteral("The DDE transaction could not be completed because other DDE transactions were being processed.");
    case 31:
        return QStringLiteral("There is no application associated with the extension '.pdf'.") + CrLf
               + QStringLiteral("Please install a free PDF reader to read the manual.");
    case 32: return QStringLiteral("The specified dynamic-link library was not found.");
    default: return QString();
    }
}

void TWorkstation::ShowHelp()
{
    const QDir help(Path(QStringLiteral("Help")));
    const QString pattern = State.ManualPattern + QStringLiteral(".pdf");
    QString target;
    // A manual put into the data folder wins; the one that came with the program follows.
    for (const QString &folder : {help.path(), InstalledHelpFolder}) {
        if (folder.isEmpty())
            continue;
        const QDir dir(folder);
        // ManualPattern may contain wildcards. With several matches the first by name is opened.
        const QStringList found = dir.entryList({pattern}, QDir::Files, QDir::Name);
        if (!found.isEmpty()) {
            target = dir.filePath(found.first());
            break;
        }
    }
    // No manual: the pattern itself goes to the shell, which then cannot find it.
    if (target.isEmpty())
        target = help.filePath(pattern);
    const int code = ShellOpenDocument(target);
    if (code <= 32) {
        const QString text = HelpErrorText(code);
        if (!text.isEmpty())
            Prompts().ShowMessage(text);
    }
}

// Creates the folder if needed at each call, so it may have been deleted while the program runs.
// ready, which may be null, receives false when it could not be made; the path is returned all the
// same.
QString TWorkstation::ReportsFolder(bool *ready) const
{
    // The one folder reports are saved in and listed from, by its absolute path: saving never
    // depends on (or changes) the current directory.
    const QString folder = QDir(State.DataFolder).absoluteFilePath(QStringLiteral("Reports"));
    const bool made = QDir().mkpath(folder);
    if (ready)
        *ready = made;
    return folder;
}

QStringList TWorkstation::ReportFiles() const
{
    // The saved reports only: the folder may hold anything else an operator put there.
    return QDir(ReportsFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

void TWorkstation::OpenReportFile(const QString &fileName)
{
    if (ShellOpenDocument(QDir(ReportsFolder()).filePath(fileName)) <= 32)
        Prompts().ShowMessage(QStringLiteral("Unable to open ") + fileName);
}

// ------------------------------------------------------------------------------------------
// The PLC link

TPlcLink *TWorkstation::Plc()
{
    // Created at the first request, and the callback runs once for it. RefreshPlcAlarms and
    // PlcSeriesResult look at FPlcLink directly, so an update alone does not create a link.
    if (!FPlcLink) {
        FPlcLink = new TPlcLink(State, PlcFolder, this);
        if (OnPlcLinkCreated)
            OnPlcLinkCreated(FPlcLink);
    }
    return FPlcLink;
}

void TWorkstation::InitialisePlcLink()
{
    try {
        Plc()->MbusInitialise();
    } catch (const std::exception &e) {
        // The line stays closed; the map is loaded and the window usable.
        Prompts().Error(QString::fromUtf8(e.what()));
    }
}

void TWorkstation::SetUsePlcLink(bool on)
{
    // Set before the link starts, so alarm changes during the initialisation are already passed
    // on.
    State.UsePlcLink = on;
    // Off leaves the line open: only the updates stop.
    if (on) {
        if (OnStartPlcLink)
            OnStartPlcLink();
        InitialisePlcLink();
    }
}

// The callers change the alarm flags in State first and then call this; the value 0 is no
// measurement. Without a link nothing happens.
void TWorkstation::RefreshPlcAlarms()
{
    if (FPlcLink)
        FPlcLink->UpdateModbusItems(0, QStringLiteral("Alarms"));
}

void TWorkstation::PlcSeriesResult(float total, const QString &sampleName)
{
    // Both conditions are needed: after switching off, the link object still exists but must get
    // no more results.
    if (State.UsePlcLink && FPlcLink)
        FPlcLink->UpdateModbusItems(total, sampleName);
}

// ------------------------------------------------------------------------------------------
// The sample MFC's counter

void TWorkstation::MfcCounterValueCallBack(double counter)
{
    // A calibration point metered through the MFC (the auto-calibration) is the calibration's.
    if (State.MethodFileName == QLatin1String("Calibration")) {
        if (OnCalibrationCounterValue)
            OnCalibrationCounterValue(counter);
        return;
    }
    // Only a run metered through the MFC takes its volume from the counter; for a remote or
    // spiking run the value is ignored.
    if (State.MethodFileName != QLatin1String("FlowTimeMFC"))
        return;
    // The volume that passed (ml -> litres); with no counter value the run has no volume, rather
    // than the flow the dialog put there.
    const QString volume = counter < 0 ? QStringLiteral("N/A") : Format(QStringLiteral("%6.2f"), {counter / 1000.0});
    // A counter of 1250 ml gives 1.25 here and "1.25 (l)" in the grid cell. A negative counter
    // stands for no value and gives "N/A" without a unit in both places.
    State.SampleVolume = volume;
    const int row = State.CurrentResultRow;
    // Row 0 holds the titles, and the current row may lie beyond the grid; in both cases only
    // State gets the volume.
    if (row > 0 && row < sgResults->RowCount())
        sgResults->SetCells(ResultCol::VolMass, row, counter < 0 ? volume : volume + QStringLiteral(" (l)"));
}

// ------------------------------------------------------------------------------------------
// The kit calculator

void TWorkstation::OpenDorlinCalc(TDorlinCalc &calc) const
{
    const TIniFile ini(IniFileName());
    calc.Load(ini);
    // Without accessories the calculator opens with its saved entries and keeps its own bounds.
    if (Accessories) {
        const TAccessoryState &a = Accessories->A;
        calc.SetBounds(a.TCSetPointMin, a.TCSetPointMax, a.RFFullScale, a.DFFullScale);
    }
}

bool TWorkstation::ApplyDorlinCalc(TDorlinCalc &calc, QString &message)
{
    double dilutedOutput = 0;
    // Refused entries end here with the reason in message; State, the accessories and the settings
    // file are still unchanged.
    if (!calc.Apply(dilutedOutput, message))
        return false;
    State.Accessories.DilutedOput = calc.DilutedOput.Value;
    if (Accessories) {
        // The output is stored before the set points are passed on, and both are skipped when
        // there are no accessories.
        Accessories->A.DilutedOutput = dilutedOutput;
        Accessories->ApplyDorlinSetPoints(calc.Flow.Text(), calc.DilutionFlow.Text(), calc.Temp.Text());
    }
    TIniFile ini(IniFileName());
    ini.BeginUpdate();
    calc.Save(ini);
    ini.EndUpdate();
    return true;
}

// What has to be in place before an analysis: a method, a calibration and a result file, checked
// in that order. The first one missing is reported and ends the check; only the result file can be
// supplied on the spot.
bool TWorkstation::MethodCalibrationAndResultFile()
{
    if (!State.MethodLoaded || State.CurrentMethod.Method_Name.isEmpty()) {
        Prompts().MessageDlg(QStringLiteral("Please Load a method and try again"), mtInformation, mbOK);
        return false;
    }
    if (!FCalibration || !FCalibration->Calibrated()) {
        Prompts().MessageDlg(QStringLiteral("System not calibrated"), mtInformation, mbOK);
        return false;
    }
    if (State.resultFile.isEmpty() && !SampleAnalysis->AskResultFileName())
        return false;
    // The file name itself decides, so a dialog that was confirmed without leaving a name still
    // counts as no file.
    return !State.resultFile.isEmpty();
}
