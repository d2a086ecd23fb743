/*
 * Polls an oven controller, a monitor controller and a third unit in a fixed cycle, and cuts the
 * oven's set point to 0 when the monitor reads too hot. FTag picks the registers of the next poll;
 * replies arrive in the four read handlers, which store values and texts and call Changed. A
 * handler or button that needs registers read again just moves FTag back. Set-point changes and
 * dialogs stop the poll timer first and start it again at the end. Calls that can wait may outlive
 * the model, so they are followed by a QPointer check before members are used.
 */
#include "testbench/core/PreconcentratorModel.h"

#include "platform/core/Clock.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>

using namespace CalRegister;

namespace {
constexpr Word RegElementTemp = 1003;
constexpr Word RegProtectionTemp = 1004;

QString General(double v)
{
    return FloatToStrF(v, ffGeneral, 15, 0);
}

// What a CAL 3300 widget's LED shows for a reading (1 decimal, 4 significant digits).
QString LedText(double v)
{
    return FloatToStrF(double(float(v)), ffFixed, 4, 1);
}
} // namespace

TPreconcentratorModel::TPreconcentratorModel(QObject *parent)
    : TDeviceModel(QStringLiteral("Preconcentrator Setup (70.442 +70.318)"), 1, 500, 30000, parent),
      FOven(new TModbusClient), FMonitor(new TModbusClient), FUnit(new TModbusClient), FHandshake(this, FOven),
      FLogTimer(60000, this), FGrid(LogColumns, LogRows)
{
    FOven->setObjectName(QStringLiteral("mcCal1"));
    FMonitor->setObjectName(QStringLiteral("mcCal2"));
    FUnit->setObjectName(QStringLiteral("mcTVK"));
    AddClient(FOven);
    AddClient(FMonitor);
    AddClient(FUnit);
    FOven->SetServerAddress(Byte(OvenAddress));
    FUnit->SetServerAddress(Byte(UnitAddress));
    FOven->OnHoldingRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word,
                                           const TRegValues &values) { OvenRead(info, start, values); };
    FOven->OnSingleRegisterWrite = [this](TModbusClient *, const TTransactionInfo &info, Word, Word) {
        FHandshake.SingleRegisterWrite(info);
    };
    FMonitor->OnHoldingRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word, Word,
                                              const TRegValues &values) { MonitorRead(info, values); };
    FUnit->OnHoldingRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word,
                                           const TRegValues &values) { UnitHoldingRead(info, start, values); };
    FUnit->OnInputRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word,
                                         const TRegValues &values) { UnitInputRead(info, start, values); };
    FHandshake.OnChanged = [this] { Changed(); };
    FLogTimer.OnTimer = [this] { LogTimerTimer(); };
    FGrid.SetFixedRows(1);
    FGrid.SetFixedCols(0);
    FGrid.SetRow(0, {QStringLiteral("Date/Time"), QStringLiteral("Oven SP"), QStringLiteral("Oven Temp"),
                     QStringLiteral("Oven SP1.P"), QStringLiteral("Oven PL.1"), QStringLiteral("Monitor Temp"),
                     QStringLiteral("Watchdog Temp")});
}

// Only the monitor follows the entered address. The oven and the unit get their fixed addresses
// again after the base class has run, so this order must stay.
void TPreconcentratorModel::SetDeviceID(int id)
{
    TDeviceModel::SetDeviceID(id);
    FOven->SetServerAddress(Byte(OvenAddress));
    FUnit->SetServerAddress(Byte(UnitAddress));
}

QString TPreconcentratorModel::DeviceIDText() const
{
    return QString::number(DeviceID()) + QStringLiteral(",29 & 247");
}

// Starts the register cycle from its first startup tag. Logging goes back to row 1 without
// clearing the grid, so new rows overwrite the old ones from the top.
void TPreconcentratorModel::InitState()
{
    FARow = 1;
    FTag = -7;
    FRecording = false;
}

// Hides the readings but keeps the numbers behind them; the set point, PL.1 and SP1.P texts also
// stay.
void TPreconcentratorModel::Blank()
{
    FOvenShown = FMonitorShown = false;
    FOETText.clear();
    FOPTText.clear();
}

void TPreconcentratorModel::Close()
{
    FLogTimer.SetEnabled(false);
    TDeviceModel::Close();
}

QString TPreconcentratorModel::OvenText() const
{
    return FOvenShown ? LedText(FOvenValue) : QString();
}

QString TPreconcentratorModel::MonitorText() const
{
    return FMonitorShown ? LedText(FMonitorValue) : QString();
}

void TPreconcentratorModel::IssuePoll()
{
    // Negative tags read one startup register per poll. The auto-tune state is not asked for until
    // these are done.
    if (FTag < 0) {
        Track(FOven->ReadHoldingRegisters(CalStartupRegister(FTag), 1));
    } else {
        switch (FTag) {
        // The set point is read here, one poll before tag 1 reads the monitor. After a shutdown
        // the trip check in MonitorRead therefore normally sees the fresh set point first.
        case 0:
            Track(FOven->ReadHoldingRegisters(SetPoint, 1));
            Track(FOven->ReadHoldingRegisters(PL1, 1));
            Track(FUnit->ReadHoldingRegisters(RegProtectionTemp, 1));
            break;
        case 1:
            Track(FOven->ReadHoldingRegisters(ProcessValue, 1));
            Track(FMonitor->ReadHoldingRegisters(ProcessValue, 1));
            break;
        case 2: Track(FUnit->ReadInputRegisters(RegElementTemp, 1)); break;
        default:
            Track(FOven->ReadHoldingRegisters(SP1OnTime, 1));
            Track(FOven->ReadHoldingRegisters(SP1CycleTime, 1));
            break;
        }
        // While the handshake asks for it, the auto-tune register is read in addition to the
        // registers of the current tag.
        if (FHandshake.TuneTick())
            Track(FOven->ReadHoldingRegisters(AutoTune, 1));
    }
    // The tag moves on as soon as the requests are issued, not when they are answered, so it names
    // the next poll. It runs -7 up to 3 and then 1, 2, 3 again; a handler that sets it to 0 or -5
    // decides what the next poll reads.
    FTag = FTag < 3 ? FTag + 1 : 1;
}

void TPreconcentratorModel::TransactionProcessed(TModbusClient *client, const TTransactionInfo &info,
                                                 Byte command, bool custom)
{
    // A write's late completion must not start a second poll beside the one out.
    const auto out = Outstanding();
    // The hold applies when this transaction is not a tracked one while tracked ones are still
    // out. The register writes below are not passed to Track, so their completions fall in this
    // case. The flag must be set before the base class call, as CanRestartPollTimer reads it, and
    // is dropped right after.
    FHoldTimer = out.count(info.ID) == 0 && !out.empty();
    TDeviceModel::TransactionProcessed(client, info, command, custom);
    FHoldTimer = false;
}

void TPreconcentratorModel::UpdateSP1P()
{
    // A cycle time of 0 (or not read yet) has no percentage: the display stays blank.
    if (FTcSP1OnTime < 0 || FTcSP1PropTime <= 0)
        FSP1PText.clear();
    else
        FSP1PText = General(double(FTcSP1OnTime) / double(FTcSP1PropTime) * 100.0);
}

void TPreconcentratorModel::OvenRead(const TTransactionInfo &info, Word start, const TRegValues &values)
{
    if (info.Reply == srNormalReply && !values.empty()) {
        CountReply();
        const Word raw = values[0];
        switch (start) {
        case ProcessValue: {
            FOvenValue = CalTemperature(raw);
            FOvenShown = true;
            // When this returns false the method ends at once, without touching another member or
            // calling Changed.
            if (!FHandshake.ProcessValue(FOvenValue, FOvenSetPoint))
                return;
            break;
        }
        case SetPoint:
            // The raw value is kept unlimited because the trip check compares it with 0; only the
            // shown set point is capped at the upper limit.
            FOvenSetPointRaw = raw;
            FOvenSetPoint = std::min(CalTemperature(raw), double(FSettings.SetPointMax));
            ++FSettings.SetPointReads;
            break;
        case SP1OnTime:
            FTcSP1OnTime = raw;
            UpdateSP1P();
            break;
        case SP1CycleTime:
            FTcSP1PropTime = raw;
            UpdateSP1P();
            break;
        case PL1:
            FTcPL1 = raw;
            FPL1Text = QString::number(raw);
            break;
        // When the handshake reports true, the startup registers from tag -5 on are read again
        // before the normal cycle resumes.
        case AutoTune:
            if (FHandshake.TuneStateRead(raw))
                FTag = -5;
            break;
        default: FSettings.Take(start, raw); break;
        }
    } else if (info.Reply == srNone) {
        FOvenShown = false;
    }
    Changed();
}

void TPreconcentratorModel::MonitorRead(const TTransactionInfo &info, const TRegValues &values)
{
    if (info.Reply == srNormalReply && !values.empty()) {
        CountReply();
        FMonitorValue = CalTemperature(values[0]);
        FMonitorShown = true;
        // Compared on the register value: 325.0 is 3250 exactly, whatever the float says.
        if (values[0] >= TripRaw)
            FTripped = true;
        // An unread set point is -1, which is not 0, so a trip also shuts the oven down before its
        // set point is known. FSettingTemperature keeps a monitor reading that arrives during a
        // running set-point change from starting another one. Since FTripped stays set, a set
        // point raised later is cut again at the next monitor reading.
        if (FTripped && FOvenSetPointRaw != 0 && !FSettingTemperature) {
            ShutDownOven();
            // The shutdown waits inside SetTemperature and the model may be gone by now, so no
            // member may be used here, not even through Changed.
            return;
        }
    } else if (info.Reply == srNone) {
        FMonitorShown = false;
    }
    Changed();
}

// Replies for other registers are ignored. Without a reply the text is cleared, but FOvenProtTemp
// keeps the last value, which SetOPTClick offers as its starting value.
void TPreconcentratorModel::UnitHoldingRead(const TTransactionInfo &info, Word start, const TRegValues &values)
{
    if (start != RegProtectionTemp)
        return;
    if (info.Reply == srNormalReply && !values.empty()) {
        CountReply();
        FOvenProtTemp = values[0];
        FOPTText = QString::asprintf("%.0f", double(values[0]));
    } else if (info.Reply == srNone) {
        FOPTText.clear();
    }
    Changed();
}

void TPreconcentratorModel::UnitInputRead(const TTransactionInfo &info, Word start, const TRegValues &values)
{
    if (start != RegElementTemp)
        return;
    if (info.Reply == srNormalReply && !values.empty()) {
        CountReply();
        FOETText = QString::asprintf("%.0f", double(values[0]));
    } else if (info.Reply == srNone) {
        FOETText.clear();
    }
    Changed();
}

// Writes a new set point through the handshake with polling stopped, waits a second and then lets
// the cycle read it back. It does nothing when the connection is closed or another change is still
// running.
void TPreconcentratorModel::SetTemperature(double setPoint)
{
    if (!ConnectionOpen() || FSettingTemperature)
        return;
    QPointer<TPreconcentratorModel> self(this);
    // Set before any call that can run other handlers, so that a nested call returns at the guard
    // above.
    FSettingTemperature = true;
    PollTimer().SetEnabled(false);
    FOvenSetPoint = setPoint;
    Changed();
    DiscardPendingRequests(Connection());
    // Polling must be off when the handshake starts, whatever the calls above did to the timer.
    PollTimer().SetEnabled(false);
    FHandshake.WriteSetPoint(setPoint);
    if (!self)
        return;
    Delay(1000);
    if (!self)
        return;
    // Show (and log) what the controller holds: read 127 again before anything else.
    FOvenSetPointRaw = -1;
    // Tag 0 reads the set point back. If that read fails, the raw value stays -1 and a latched
    // trip tries the shutdown again.
    FTag = 0;
    FSettingTemperature = false;
    PollTimer().SetEnabled(true);
    // Start becomes available once a temperature has been set, unless a recording is running.
    if (!FRecording)
        FStartEnabled = true;
    Changed();
}

// FRecording is cleared before SetTemperature, which then enables Start again. The red mark is not
// reset anywhere in this class.
void TPreconcentratorModel::ShutDownOven()
{
    PollTimer().SetEnabled(false);
    FRecording = false;
    FMonitorRed = true;
    FOvenSetPoint = 0;
    SetTemperature(0);
}

void TPreconcentratorModel::TuneClick(double setPoint)
{
    QPointer<TPreconcentratorModel> self(this);
    // The caption tells whether this click starts or aborts a tune, and must be read before the
    // handshake's TuneClick. Only a start takes over the given set point; an abort leaves it and
    // reads the startup registers again from tag -5.
    if (FHandshake.TuneCaption() != QLatin1String("Abort Tune"))
        FOvenSetPoint = setPoint;
    const bool aborted = FHandshake.TuneClick(setPoint);
    if (!self)
        return;
    if (aborted)
        FTag = -5;
    Changed();
}

// Note the order of the limits: maximum first, then minimum. The caller's value changes only on
// success, and both ways of asking pass the same range check. An entry such as 12.5 fails the
// conversion to a whole number and is refused with a message.
bool TPreconcentratorModel::InputSpinValue(const QString &title, const QString &prompt, int &value, int max,
                                           int min)
{
    QString text = QString::number(value);
    bool ok = false;
    int v = value;
    if (OnInputSpinValue) {
        if (!OnInputSpinValue(title, prompt, v, max, min))
            return false;
        ok = true;
        text = QString::number(v);
    } else {
        if (!Prompts().InputQuery(title, prompt, text))
            return false;
        v = text.trimmed().toInt(&ok);
    }
    if (!ok || v < min || v > max) {
        Prompts().Error(QStringLiteral("'%1' is not a whole number from %2 to %3; nothing was written.")
                            .arg(text.trimmed())
                            .arg(min)
                            .arg(max));
        return false;
    }
    value = v;
    return true;
}

void TPreconcentratorModel::SetPL1Click()
{
    QPointer<TPreconcentratorModel> self(this);
    // No polls go out while the dialog is open. The timer is enabled again below, on Cancel and
    // after a refused entry too.
    PollTimer().SetEnabled(false);
    int value = FTcPL1;
    const bool ok = InputSpinValue(QStringLiteral("PL.1 Input"), QStringLiteral("Enter Value (0-100):"), value, 100, 0);
    if (!self)
        return;
    // Only a successful write sends the cycle back to tag 0, where PL.1 is read again, so the text
    // shows the controller's value and not the entered one.
    if (ok && ConnectionOpen() && FHandshake.Write(PL1, Word(value)))
        FTag = 0;
    PollTimer().SetEnabled(true);
    Changed();
}

void TPreconcentratorModel::SetOPTClick()
{
    QPointer<TPreconcentratorModel> self(this);
    PollTimer().SetEnabled(false);
    int value = FOvenProtTemp;
    const bool ok = InputSpinValue(QStringLiteral("Oven Protection Temp"), QStringLiteral("Enter Value (0-500):"),
                                   value, 500, 0);
    if (!self)
        return;
    // This register belongs to the unit, while the handshake was built on the oven's client, so
    // the write goes straight to FUnit under GuardedCall.
    if (ok && ConnectionOpen()
        && GuardedCall([&] { FUnit->WriteSingleRegister(RegProtectionTemp, Word(value)); }))
        FTag = 0;
    PollTimer().SetEnabled(true);
    Changed();
}

void TPreconcentratorModel::StartClick()
{
    FStartEnabled = false;
    FStopEnabled = true;
    FRecording = true;
    FLogTimer.SetEnabled(true);
    Changed();
}

void TPreconcentratorModel::StopClick()
{
    FStartEnabled = true;
    FStopEnabled = false;
    FRecording = false;
    FLogTimer.SetEnabled(false);
    Changed();
}

void TPreconcentratorModel::LogTimerTimer()
{
    // The grid starts with 120 rows, header included, so 119 entries fit; when FARow reaches 120
    // it grows to 121, and by one row per entry after that.
    if (FGrid.RowCount() <= FARow)
        FGrid.SetRowCount(FARow + 1);
    FSelectedRow = FARow;
    // The values must keep the column order of the header set in the constructor. A reading that
    // is not shown is logged as an empty cell.
    FGrid.SetRow(FARow, {FormatDateTime(QStringLiteral("dd/mm/yy hh:nn"), Now()),
                         QString::asprintf("%.2f", FOvenSetPoint), OvenText(), FSP1PText, FPL1Text, MonitorText(),
                         FOETText});
    ++FARow;
    Changed();
}

void TPreconcentratorModel::ClearClick()
{
    QPointer<TPreconcentratorModel> self(this);
    if (Prompts().MessageDlg(QStringLiteral("Are you sure you want to clear the data?"), mtWarning, mbYesNo) != mrYes)
        return;
    if (!self)
        return;
    FGrid.ClearNormalCells();
    FARow = 1;
    FSelectedRow = 1;
    Changed();
}

void TPreconcentratorModel::SaveClick()
{
    QString fileName;
    if (!Prompts().SaveFileName(QString(), QString(), QStringLiteral("Comma Delimited files (*.csv)|*.CSV"),
                                fileName, false))
        return;
    // The extension is added before the check for an existing file, so the question is about the
    // name really written: log becomes log.CSV, while run.1 stays as it is.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".CSV");
    if (QFileInfo::exists(fileName)
        && !Prompts().ConfirmYesNo(fileName + QStringLiteral(" already exists.\nDo you want to replace it?")))
        return;
    TCsvRange range;
    // FARow is the next free row, so the last logged one is just before it. After three entries
    // FARow is 4 and rows up to 3 are saved; with none, only header row 0 is left.
    range.ToRow = FARow - 1;
    GuardedCall([&] { FGrid.SaveToCSV(fileName, range); });
}
