#include "workstation/core/ServiceTests.h"

#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"
#include "platform/core/StringGridModel.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/Workstation.h"
#include "workstation/instrument/OVII.h"

#include <QTimer>

const QStringList TServiceTests::DetectorTitles = {
    QStringLiteral("Lamp SN"), QStringLiteral("Reference"), QStringLiteral("E1"),    QStringLiteral("E10"),
    QStringLiteral("E100"),    QStringLiteral("E1000"),     QStringLiteral("R1"),    QStringLiteral("R10"),
    QStringLiteral("R100"),    QStringLiteral("R1000"),     QStringLiteral("Date / Time")};
const QStringList TServiceTests::SpikingTitles = {
    QStringLiteral("Date / Time"),         QStringLiteral("Remote trap ID"), QStringLiteral("Remote blank"),
    QStringLiteral("Spike mass expected"), QStringLiteral("Spike mass obtained"), QStringLiteral("Recovery %"),
    QStringLiteral("Unit"),                QStringLiteral("Pass")};
const QStringList TServiceTests::DetectorBytes = {
    QStringLiteral("!B30"), QStringLiteral("!B20"), QStringLiteral("!B60"), QStringLiteral("!BA0"), QStringLiteral("!BE0"),
    QStringLiteral("!B00"), QStringLiteral("!B40"), QStringLiteral("!B80"), QStringLiteral("!BC0")};

namespace {
const QString DetectorLog = QStringLiteral("DetectorTest.csv");
const QString LogStamp = QStringLiteral("dd mmm yyyy hh:nn");
} // namespace

TServiceTests::TServiceTests(TWorkstation &ws, QObject *parent) : QObject(parent), FWs(ws), FTimer(new QTimer(this))
{
    // The step is measured on the workstation's clock; the timer only looks often enough.
    FTimer->setInterval(TimerInterval(100));
    connect(FTimer, &QTimer::timeout, this, &TServiceTests::Tick);
    for (int c = 0; c < DetectorTitles.size(); ++c)
        ws.sgDetectorTest->SetCells(c + 1, 0, DetectorTitles[c]);
    for (int c = 0; c < SpikingTitles.size(); ++c)
        ws.sgSpikingTest->SetCells(c + 1, 0, SpikingTitles[c]);
}

TWorkstationState &TServiceTests::S() const
{
    return FWs.State;
}

bool TServiceTests::DetectorTestActive() const
{
    return S().DetectorTestActive;
}

void TServiceTests::SetControlsIdle(bool idle)
{
    FWs.Sequencer->SetControlsIdle(idle);
}

void TServiceTests::SendGainByte(const QString &command)
{
    // Through the busy rule's queue: a byte dropped while a packet is awaited would leave the
    // column measuring the previous setting.
    FWs.OVIIinstrument->SendWhenFree(command);
}

void TServiceTests::DetectorTestClick()
{
    TWorkstationState &s = S();
    if (s.DetectorTestActive)
        return;
    if (!s.InstrumentActive) {
        FWs.ShowInstrumentNotPresent();
        return;
    }
    if (OnSelectTab)
        OnSelectTab(0);
    QString serial = QStringLiteral("Original");
    if (!Prompts().InputQuery(QStringLiteral("Detector Test"), QStringLiteral("Lamp Serial Number: "), serial))
        return;
    // The prompt waited for the operator: the instrument may have gone meanwhile.
    if (!s.InstrumentActive) {
        FWs.ShowInstrumentNotPresent();
        return;
    }
    s.testNum = 1;
    SendGainByte(DetectorBytes[0]);
    FStepStartMs = MonotonicMs();
    FTimer->start();
    s.DetectorTestActive = true;
    TStringGridModel *grid = FWs.sgDetectorTest;
    grid->InsertRows(1, 1);
    grid->SetCells(1, 1, serial);
    grid->NumberColumn(0);
    SetControlsIdle(false);
}

void TServiceTests::Tick()
{
    TWorkstationState &s = S();
    if (!s.DetectorTestActive) {
        FTimer->stop();
        return;
    }
    // One step per ten seconds, each measured from the last step's due time so that a late
    // look does not push the following steps back.
    while (s.DetectorTestActive && MonotonicMs() - FStepStartMs >= DetectorStepMs) {
        FStepStartMs += DetectorStepMs;
        const int n = s.testNum;
        s.testNum = n + 1;
        if (n >= 1 && n <= 8)
            SendGainByte(DetectorBytes[n]);
        else
            FinishDetectorTest();
    }
}

void TServiceTests::DetectorTestSignal(float raw)
{
    TWorkstationState &s = S();
    if (!s.DetectorTestActive || s.testNum < 1 || s.testNum > 9)
        return;
    FWs.sgDetectorTest->SetCells(s.testNum + 1, 1, FloatToStrF(raw, ffFixed, 15, 1));
}

void TServiceTests::FinishDetectorTest()
{
    TWorkstationState &s = S();
    FTimer->stop();
    s.DetectorTestActive = false;
    TStringGridModel *grid = FWs.sgDetectorTest;
    grid->SetCells(11, 1, FormatDateTime(LogStamp, Now()));
    SaveLog(DetectorLog, grid);
    SetControlsIdle(true);
}

bool TServiceTests::SaveLog(const QString &fileName, TStringGridModel *grid)
{
    const int last = grid->RowCount() - 1;
    if (last > 1 && grid->Cells(1, last).isEmpty())
        grid->RemoveRows(last, 1);
    grid->NumberColumn(0);
    TCsvRange range;
    range.FromRow = 1;
    range.FromCol = 1;
    try {
        grid->SaveToCSV(FWs.Path(fileName), range);
        return true;
    } catch (const std::exception &e) {
        // The row stays on the page; the operator learns the log did not take it.
        Prompts().MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        return false;
    }
}

void TServiceTests::RunStateReset()
{
    TWorkstationState &s = S();
    if (!s.DetectorTestActive)
        return;
    // The row is incomplete: it goes, and the log keeps what it had.
    FTimer->stop();
    s.DetectorTestActive = false;
    s.testNum = 1;
    TStringGridModel *grid = FWs.sgDetectorTest;
    grid->RemoveRows(1, 1);
    grid->NumberColumn(0);
}
