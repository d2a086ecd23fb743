#pragma once
// The instrument link as the main window shows it: the signal panel, the three status lights
// and a schematic of the instrument.  The schematic is plain for now (a labelled outline of the
// gas unit or the DUD Vantrel unit and the pipes in their colours); the pictures replace the
// outline later without touching the protocol.

#include "workstation/instrument/OVII.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class TStatusLight;

class TOVIIPanel : public QWidget, public TOVIISchematic
{
    Q_OBJECT
public:
    explicit TOVIIPanel(QWidget *parent = nullptr);
    ~TOVIIPanel() override;

    // Shows link (not owned); nullptr detaches.
    void SetLink(TOVII *link);

    QLabel *SignalPanel() const { return pnlSignal; }
    TStatusLight *StatusLight(TOVIILight light) const { return FLights[light]; }
    QString GasUnitCommandShown() const { return FGasUnitCommand; }

    // TOVIISchematic
    void SignalTextChanged(const QString &text) override;
    void LightChanged(TOVIILight light, bool lit) override;
    void TypeChanged(TOrvaneType type) override;
    void GasUnitCommand(const QString &command) override;
    void SamplingChanged(TSamplingCondition sampling) override;
    void FlowPathChanged(int bitmapNo, bool argonOn) override;

    QSize sizeHint() const override { return QSize(185, 268); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPointer<TOVII> FLink;
    QLabel *pnlSignal = nullptr;
    TStatusLight *FLights[3] = {nullptr, nullptr, nullptr};
    TOrvaneType FType = gtOV2;
    TSamplingCondition FSampling = scNotSampling;
    QString FGasUnitCommand = QStringLiteral("!G3L");
    int FBitmapNo = 0;
    bool FArgonOn = true;
};
