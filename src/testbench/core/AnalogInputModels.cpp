/*
 * Polls three kinds of input module over Modbus and turns the register replies into display text.
 * IssuePoll sends a read and tracks its transaction; the client's callback then lands in
 * InputRegistersRead, which formats the values and reports the change. The two current modules
 * share a base that keeps the latest channel texts and appends them to a log grid. The pulse
 * counter has no log but a second timer, whose end stops polling and shuts late replies out of the
 * display.
 */
#include "testbench/core/AnalogInputModels.h"

#include "platform/core/Formatting.h"

#include <QLocale>

// Maps the full unsigned range to 4 to 20 mA: 0 gives 4 and 65535 gives 20.
long double Adam4017Milliamps(Word raw)
{
    return static_cast<long double>(raw) * 16.0L / 65535.0L + 4.0L;
}

// The cast makes raw values from 32768 up negative: 20000 gives 20 mA, while 65535 counts as -1
// and gives 3.9992 mA.
long double Acromag913Milliamps(Word raw)
{
    return static_cast<long double>(std::int16_t(raw)) * 0.0008L + 4.0L;
}

QString ReadingTimeText(TDateTime when)
{
    const QDateTime dt = DateTimeToQDateTime(when);
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The long time format, without the time zone some locales append.
    timeFormat.remove(QLatin1Char('t')).replace(QStringLiteral("  "), QStringLiteral(" "));
    // A format such as "h:mm:ss AP t" is left with a blank at its end once the t is gone, and
    // trimmed() takes it off.
    return locale.toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(dt.time(), timeFormat.trimmed());
}

// --- the grid windows --------------------------------------------------------------------------

TAnalogInputModel::TAnalogInputModel(const QString &caption, int channels, QObject *parent)
    : TDeviceModel(caption, 1, 500, 60000, parent), FClient(new TModbusClient), FGrid(channels + 1, 2)
{
    AddClient(FClient);
    // Row 0 is the header and column 0 the time, so channel n sits in column n + 1.
    FGrid.SetFixedRows(1);
    FGrid.SetFixedCols(0);
    FGrid.SetCells(0, 0, QStringLiteral("Date"));
    for (int ch = 0; ch < channels; ++ch)
        FGrid.SetCells(ch + 1, 0, QStringLiteral("CH%1").arg(ch));
    // The length of this list is what Channels() returns; later code changes the texts in place
    // and keeps the length.
    for (int ch = 0; ch < channels; ++ch)
        FChannelText << QString();
}

void TAnalogInputModel::Blank()
{
    for (QString &t : FChannelText)
        t.clear();
}

// Only the write position goes back. Old rows stay until the next AppendLogRow, which writes row 1
// and sets the row count to 3.
void TAnalogInputModel::InitState()
{
    FRow = 1;
}

// The shorter list sets the limit: surplus texts are dropped, and channels without a new text keep
// their old one.
void TAnalogInputModel::SetChannels(const QStringList &texts)
{
    for (int i = 0; i < texts.size() && i < FChannelText.size(); ++i)
        FChannelText[i] = texts[i];
}

// Keeps one empty row below the last reading. With FRow at 1 the reading goes to row 1, FRow
// becomes 2 and the grid gets 3 rows.
void TAnalogInputModel::AppendLogRow()
{
    if (FGrid.RowCount() <= FRow)
        FGrid.SetRowCount(FRow + 1);
    FGrid.SetCells(0, FRow, ReadingTimeText(Now()));
    for (int ch = 0; ch < FChannelText.size(); ++ch)
        FGrid.SetCells(ch + 1, FRow, FChannelText[ch]);
    ++FRow;
    FGrid.SetRowCount(FRow + 1);
}

void TAnalogInputModel::Clear()
{
    FGrid.ClearNormalCells();
    // Two rows are the starting state: the header and the empty row that FRow points to.
    FGrid.SetRowCount(2);
    FRow = 1;
    Changed();
}

void TAnalogInputModel::SaveToCsv(const QString &fileName) const
{
    FGrid.SaveToCSV(fileName);
}

// --- ADAM 4017+ --------------------------------------------------------------------------------

TAdam4017Model::TAdam4017Model(QObject *parent) : TAnalogInputModel(QStringLiteral("ADAM 4017+"), 8, parent)
{
    FClient->setObjectName(QStringLiteral("mcAdam4017"));
    FClient->OnInputRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word count,
                                           const TRegValues &values) { InputRegistersRead(info, start, count, values); };
}

void TAdam4017Model::IssuePoll()
{
    Track(FClient->ReadInputRegisters(0, 8));
}

// Only a normal reply adds a log row, and only a missing one blanks the texts. After any other
// reply the last texts stay, but Changed() still runs.
void TAdam4017Model::InputRegistersRead(const TTransactionInfo &info, Word, Word, const TRegValues &values)
{
    if (info.Reply == srNormalReply) {
        CountReply();
        QStringList texts;
        for (Word raw : values)
            texts << FormatReading(Adam4017Milliamps(raw));
        SetChannels(texts);
        AppendLogRow();
    } else if (info.Reply == srNone) {
        Blank();
    }
    Changed();
}

// --- Acromag 913 -------------------------------------------------------------------------------

TAcromag913Model::TAcromag913Model(QObject *parent) : TAnalogInputModel(QStringLiteral("Acromag 913"), 4, parent)
{
    FClient->setObjectName(QStringLiteral("mcAcromag"));
    FClient->OnInputRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word count,
                                           const TRegValues &values) { InputRegistersRead(info, start, count, values); };
}

// Eight registers from 2 on cover all four channels: CH0 to CH3 come from registers 2, 4, 6 and 8.
void TAcromag913Model::IssuePoll()
{
    Track(FClient->ReadInputRegisters(2, 8));
}

void TAcromag913Model::InputRegistersRead(const TTransactionInfo &info, Word, Word, const TRegValues &values)
{
    if (info.Reply == srNormalReply) {
        CountReply();
        QStringList texts;
        // Channels sit at every other register; the ones between are read and ignored.
        for (int i = 0; i < values.size() && texts.size() < Channels(); i += 2)
            texts << FormatReading(Acromag913Milliamps(values[i]));
        SetChannels(texts);
        AppendLogRow();
    } else if (info.Reply == srNone) {
        Blank();
    }
    Changed();
}

// --- Acromag 942 -------------------------------------------------------------------------------

TAcromag942Model::TAcromag942Model(QObject *parent)
    : TDeviceModel(QStringLiteral("Acromag 942"), 1, 500, 30000, parent), FClient(new TModbusClient),
      FEventTimer(60000, this)
{
    FClient->setObjectName(QStringLiteral("mcAcromag"));
    AddClient(FClient);
    FClient->OnInputRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word count,
                                           const TRegValues &values) { InputRegistersRead(info, start, count, values); };
    FEventTimer.OnTimer = [this] { EventTimerTimer(); };
}

void TAcromag942Model::Blank()
{
    FCountText.clear();
}

void TAcromag942Model::IssuePoll()
{
    // EventCounterReset turns this off; the next poll sent turns it on again.
    FResetEnabled = true;
    Track(FClient->ReadInputRegisters(10, 1));
}

void TAcromag942Model::InputRegistersRead(const TTransactionInfo &info, Word, Word, const TRegValues &values)
{
    // Erasing tells whether this poll was out when the window ended and forgets it in the same
    // step. Such a reply is still counted, but it neither sets nor blanks the text.
    const bool ended = FEndedPolls.erase(info.ID) != 0;
    if (info.Reply == srNormalReply) {
        CountReply();
        // The register counts in halves: a raw 7 is shown as 3.5.
        if (!ended && !values.isEmpty())
            FCountText = FormatReading(static_cast<long double>(values[0]) / 2.0L);
    } else if (info.Reply == srNone && !ended) {
        Blank();
    }
    Changed();
}

// Both timers stand still while the reset is written. The state leaves csStopped before the poll
// timer starts, so CanRestartPollTimer allows polling to go on through the window.
void TAcromag942Model::EventCounterReset()
{
    if (!ConnectionOpen())
        return;
    FResetEnabled = false;
    PollTimer().SetEnabled(false);
    FEventTimer.SetEnabled(false);
    // A failed write is not reported: the counting window runs anyway.
    Track(FClient->WriteSingleRegister(15, 1));
    FEndedPolls.clear();
    FState = csCounting;
    FEventTimer.SetEnabled(true);
    FEventRateEnabled = false;
    PollTimer().SetEnabled(true);
    Changed();
}

void TAcromag942Model::SetEventRate(double ms)
{
    FEventTimer.SetInterval(int(Round(ms)));
}

// The state becomes csStopped, so CanRestartPollTimer refuses when a late reply arrives. The IDs
// still outstanding go into FEndedPolls, where InputRegistersRead looks them up.
void TAcromag942Model::EventTimerTimer()
{
    PollTimer().SetEnabled(false);
    FEventTimer.SetEnabled(false);
    FEventRateEnabled = true;
    FState = csStopped;
    // Whatever is still out was read after the window's end: it must not move the count shown.
    const auto out = Outstanding();
    FEndedPolls.insert(out.begin(), out.end());
    MarkOutstandingStale();
    Changed();
}

void TAcromag942Model::SetScanRate(double ms)
{
    // Done before the base call, so that CanRestartPollTimer already allows polling there. A
    // running count stays a running count.
    if (FState == csStopped)
        FState = csFreeRunning;
    TDeviceModel::SetScanRate(ms);
}

void TAcromag942Model::Close()
{
    // Without this the window could still end, and change the state, after the connection was
    // closed.
    FEventTimer.SetEnabled(false);
    TDeviceModel::Close();
}
