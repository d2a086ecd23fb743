#pragma once
// The Q71R284 four-channel 4 to 20 mA current output module: channel currents in holding 6, 9,
// 12 and 15, calibration values in 20..23 (4 mA) and 30..33 (20 mA), the scale in 40 and four
// relays in coils 0..3.  The module is not polled: "Refresh" queues reads of everything, and a
// write of a channel current is read back.

#include "testbench/core/DeviceModel.h"

// The register of channel 1..4.
Word Q71ChannelRegister(int channel);
// The current in mA of a channel register (signed counts: 0 = 4 mA, 20000 = 20 mA).
double Q71Current(Word raw);

class TQ71R284Model : public TDeviceModel
{
    Q_OBJECT
public:
    static constexpr int Channels = 4;
    static constexpr int SliderMax = 20000;

    explicit TQ71R284Model(QObject *parent = nullptr);
    TModbusClient *Client() const { return FClient; }

    // "&Refresh": nothing while the connection is closed.
    bool RefreshEnabled() const { return FRefreshEnabled; }
    void RefreshAll();

    // Channel 1..4 displays ("#.##" mA, empty when blanked or at exactly 0 mA).
    QString ChannelText(int channel) const { return FChannel[channel - 1]; }
    // The calibration grid: rows 1..4, column 1 the 4 mA value, column 2 the 20 mA value.
    QString CalText(int row, int column) const { return FCal[row - 1][column - 1]; }
    void SetCalText(int row, int column, const QString &text);
    QString ScaleText() const { return FScale; }
    void SetScaleText(const QString &text) { FScale = text; }
    bool Relay(int row) const { return FRelay[row - 1]; }
    // Bumped whenever a reply sets the relay boxes, so the window can follow without writing.
    int RelayReads() const { return FRelayReads; }
    // Bumped whenever a reply sets or blanks a calibration cell or the scale.
    int ValueReads() const { return FValueReads; }

    // The channel boxes: ticking one selects its channel and unticks the others; unticking
    // leaves the selection as it was.
    bool ChannelBox(int tag) const { return FBox[tag - 1]; }
    void ChannelBoxClicked(int tag, bool checked);
    int ChTag() const { return FChTag; }

    // The slider (0..20000) and the current it stands for ("0.00" mA).
    int SliderPosition() const { return FSlider; }
    void SetSliderPosition(int pos);
    QString SliderText() const;

    // "Apply Current": nothing while the connection is closed or no channel is selected.
    bool ApplyEnabled() const { return FApplyEnabled; }
    void ApplyCurrent();
    // "Calibrate" in row 1..4: both values of the row, or neither when one is not a register
    // value (error box).
    bool Calibrate(int row);
    // The relay box of row 1..4 changed by the user.
    bool SetRelay(int row, bool on);
    // Scale "Set".
    bool SetScale();

protected:
    void IssuePoll() override {}
    void Blank() override;

private:
    void HoldingRegistersRead(const TTransactionInfo &info, Word start, const TRegValues &values);
    void CoilsRead(const TTransactionInfo &info, Word start, const TBitValues &values);
    void SetRegisterText(Word reg, const QString &text);

    TModbusClient *FClient;
    bool FRefreshEnabled = true;
    bool FApplyEnabled = true;
    QString FChannel[Channels];
    QString FCal[Channels][2];
    QString FScale;
    bool FRelay[Channels] = {false, false, false, false};
    bool FBox[Channels] = {false, false, false, false};
    int FChTag = 0;
    int FSlider = 0;
    int FRelayReads = 0;
    int FValueReads = 0;
};
