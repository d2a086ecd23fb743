/*
 * Turns register values into display texts and user input into register writes for a current
 * output module. Replies come back later through the two callbacks set in the constructor, which
 * store the result and call Changed. A holding register reply is matched to its cell by its start
 * register alone and only its first value is used, so each register is read by itself.
 */
#include "testbench/core/Q71R284Model.h"

#include "platform/core/Clock.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/core/Prompts.h"

#include <QPointer>

#include <algorithm>

// The channel is not checked, so callers must pass 1 to 4. SetRegisterText holds the inverse
// mapping and must change with this one.
Word Q71ChannelRegister(int channel)
{
    return Word(6 + 3 * (channel - 1));
}

double Q71Current(Word raw)
{
    // The cast makes the upper half of the range negative: 65535 counts as -1 and gives 3.9992 mA,
    // while 10000 gives 12 mA.
    return double(qint16(raw)) * 0.0008 + 4.0;
}

// A register value typed into the grid or the scale edit; anything else is refused rather than
// cut down to sixteen bits.
static Word RegisterValue(const QString &text)
{
    const int v = StrToInt(text.trimmed());
    if (v < 0 || v > 65535)
        throw EConvertError(QStringLiteral("%1 is not a register value (0 to 65535)").arg(v));
    return Word(v);
}

TQ71R284Model::TQ71R284Model(QObject *parent)
    : TDeviceModel(QStringLiteral("Q71R284"), 1, 0, 0, parent), FClient(new TModbusClient)
{
    FClient->setObjectName(QStringLiteral("mcQ71R284"));
    AddClient(FClient);
    FClient->OnHoldingRegistersRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word,
                                             const TRegValues &values) { HoldingRegistersRead(info, start, values); };
    FClient->OnCoilsRead = [this](TModbusClient *, const TTransactionInfo &info, Word start, Word,
                                  const TBitValues &values) { CoilsRead(info, start, values); };
}

void TQ71R284Model::Blank()
{
    for (auto &t : FChannel)
        t.clear();
}

void TQ71R284Model::RefreshAll()
{
    if (!ConnectionOpen())
        return;
    FRefreshEnabled = false;
    Changed();
    GuardedCall([&] {
        for (Word reg : {20, 21, 22, 23, 30, 31, 32, 33, 40, 6, 9, 12, 15})
            Track(FClient->ReadHoldingRegisters(reg, 1));
        Track(FClient->ReadCoils(0, Channels));
    });
    FRefreshEnabled = true;
    Changed();
}

void TQ71R284Model::SetCalText(int row, int column, const QString &text)
{
    if (row >= 1 && row <= Channels && (column == 1 || column == 2))
        FCal[row - 1][column - 1] = text;
}

void TQ71R284Model::ChannelBoxClicked(int tag, bool checked)
{
    if (tag < 1 || tag > Channels)
        return;
    FBox[tag - 1] = checked;
    if (checked) {
        FChTag = tag;
        for (int i = 0; i < Channels; ++i)
            if (i != tag - 1)
                FBox[i] = false;
    }
    Changed();
}

void TQ71R284Model::SetSliderPosition(int pos)
{
    // The position is the raw count that ApplyCurrent writes, so the clamp also keeps the Word
    // cast there lossless.
    FSlider = std::clamp(pos, 0, SliderMax);
    Changed();
}

QString TQ71R284Model::SliderText() const
{
    return FormatFloat(QStringLiteral("0.00"), FSlider * 0.0008 + 4.0);
}

void TQ71R284Model::ApplyCurrent()
{
    if (!ConnectionOpen() || FChTag == 0)
        return;
    // Fixed before the wait below, so the read-back goes to the written channel even if another
    // one is ticked meanwhile.
    const Word reg = Q71ChannelRegister(FChTag);
    FApplyEnabled = false;
    Changed();
    QPointer<TQ71R284Model> self(this);
    if (GuardedCall([&] { Track(FClient->WriteSingleRegister(reg, Word(FSlider))); })) {
        // The write goes out meanwhile; the read-back queues behind it.
        Delay(100);
        // The model may be destroyed during the delay, and then no member may be touched, not even
        // to enable the button again.
        if (!self)
            return;
        GuardedCall([&] { Track(FClient->ReadHoldingRegisters(reg, 1)); });
    }
    FApplyEnabled = true;
    Changed();
}

bool TQ71R284Model::Calibrate(int row)
{
    if (row < 1 || row > Channels)
        return false;
    return GuardedCall([&] {
        // Both texts are converted before the first write, so a bad second value cannot leave the
        // row half written. Row 1 goes to registers 20 and 30, row 4 to 23 and 33.
        const Word v4 = RegisterValue(FCal[row - 1][0]);
        const Word v20 = RegisterValue(FCal[row - 1][1]);
        Track(FClient->WriteSingleRegister(Word(19 + row), v4));
        Track(FClient->WriteSingleRegister(Word(29 + row), v20));
    });
}

bool TQ71R284Model::SetRelay(int row, bool on)
{
    if (row < 1 || row > Channels)
        return false;
    FRelay[row - 1] = on;
    return GuardedCall([&] { Track(FClient->WriteSingleCoil(Word(row - 1), on)); });
}

bool TQ71R284Model::SetScale()
{
    return GuardedCall([&] { Track(FClient->WriteSingleRegister(40, RegisterValue(FScale))); });
}

void TQ71R284Model::SetRegisterText(Word reg, const QString &text)
{
    // The range and remainder tests admit 6, 9, 12 and 15 alone: 12 gives (12 - 6) / 3 = 2, the
    // third channel.
    if (reg >= 6 && reg <= 15 && (reg - 6) % 3 == 0)
        FChannel[(reg - 6) / 3] = text;
    else if (reg >= 20 && reg <= 23)
        FCal[reg - 20][0] = text;
    else if (reg >= 30 && reg <= 33)
        FCal[reg - 30][1] = text;
    else if (reg == 40)
        FScale = text;
    ++FValueReads;
}

void TQ71R284Model::HoldingRegistersRead(const TTransactionInfo &info, Word start, const TRegValues &values)
{
    // A normal reply sets the text and srNone empties it; any other reply leaves the last text in
    // place.
    if (info.Reply == srNormalReply && !values.empty()) {
        CountReply();
        const bool channel = start >= 6 && start <= 15;
        SetRegisterText(start, channel ? FormatFloat(QStringLiteral("#.##"), Q71Current(values[0]))
                                       : QString::number(values[0]));
    } else if (info.Reply == srNone) {
        SetRegisterText(start, QString());
    }
    Changed();
}

void TQ71R284Model::CoilsRead(const TTransactionInfo &info, Word start, const TBitValues &values)
{
    if (info.Reply == srNormalReply) {
        CountReply();
        // Bits past the fourth relay are dropped, so a longer reply cannot write beyond the array.
        for (int i = 0; i < values.size() && start + i < Channels; ++i)
            FRelay[start + i] = values[i];
        ++FRelayReads;
    } else if (info.Reply == srNone) {
        std::fill(std::begin(FRelay), std::end(FRelay), false);
        ++FRelayReads;
    }
    Changed();
}
