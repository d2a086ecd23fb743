#pragma once
// The EL-FLOW mass-flow controller panel.  A new window first reads the capacity (33128, an IEEE
// single over two registers), the capacity unit (47), the set point (33) and the set-point slope
// (34), one per tick, then the measured flow (32) on every tick.  Set point and flow are 0..32000
// for 0..100 % of the capacity; a capacity of exactly 1 means the controller is driven in
// percent.  Set Flow writes register 33, the slope's "Set" register 34.

#include "testbench/core/DeviceModel.h"

// The capacity unit of index 0..9 ("ln min" ...), empty for any other index.
QString MfcUnitName(int index);
// What the caption gets for a unit: " (" + unit + soft hyphen + superscript one + ")".
QString MfcUnitSuffix(int index);
// Register value -> flow or set point in capacity units (or percent when the capacity is 1).
double MfcFlow(Word raw, float maxVol);
qint64 MfcSetPoint(Word raw, float maxVol);
// Set point -> register value (truncated); false when no capacity is known (0) or the result
// does not fit a register.
bool MfcRawSetPoint(double setPoint, float maxVol, Word &raw);

class TMfcModel : public TDeviceModel
{
    Q_OBJECT
public:
    explicit TMfcModel(QObject *parent = nullptr);
    TModbusClient *Client() const { return FClient; }

    // The read-sequence step: -4 capacity, -3 unit, -2 set point, -1 slope, 0 flow.
    int Tag() const { return FTag; }
    float MaxVol() const { return FMaxVol; }
    // The widget's set-point maximum: 100 in percent mode, else the rounded capacity.
    double SetPointMax() const { return FSetPointMax; }
    // ": " + capacity + unit suffix once the unit has been read, else empty.
    QString CaptionSuffix() const { return FCaptionSuffix; }
    // The set point read from the device, or written last.
    double SetPoint() const { return FSetPoint; }
    // Bumped on every set-point read, so the window copies it into the widget only then.
    int SetPointReads() const { return FSetPointReads; }
    // The measured flow; FlowShown false while the display is blank.
    float Flow() const { return FFlow; }
    bool FlowShown() const { return FFlowShown; }
    // "Setpoint slope" as read back, empty until read.
    QString SlopeText() const { return FSlopeText; }
    bool SetSlopeEnabled() const { return FSetSlopeEnabled; }

    // The widget's Set Flow (only while the connection is open).  Without a capacity there is
    // nothing to scale by: the write is refused with an error box.
    void SetFlow(double setPoint);
    // "Set" of the slope (only while the connection is open).
    void SetSlope(double slope);

protected:
    void IssuePoll() override;
    void Blank() override;
    void InitState() override;

private:
    void HoldingRegistersRead(const TTransactionInfo &info, Word start, Word count, const TRegValues &values);

    TModbusClient *FClient;
    int FTag = -4;
    float FMaxVol = 0;
    double FSetPointMax = 100;
    QString FCaptionSuffix;
    double FSetPoint = 20;
    int FSetPointReads = 0;
    float FFlow = 0;
    bool FFlowShown = false;
    QString FSlopeText;
    bool FSetSlopeEnabled = true;
};
