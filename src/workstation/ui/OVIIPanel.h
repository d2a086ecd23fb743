#pragma once
// The instrument link as the main window shows it: the signal panel, the three status lights
// and the schematic of the instrument: the OV2's gas unit with the nine pipe pieces of its
// sample, gas and by-pass lines, or the DUD Vantrel unit.  Its context menu opens the
// manual-control window ("Manual Control...") while no run is in progress and the link is
// active.

#include "workstation/instrument/OVII.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class TBend;
class TConnector;
class TGasUnit;
class THose;
class TMGVantrel;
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

    TGasUnit *GasUnit = nullptr;
    TMGVantrel *Vantrel = nullptr;
    THose *HoseSample2 = nullptr;
    TBend *BendSample23 = nullptr;
    THose *HoseSample3 = nullptr;
    THose *HoseGas1 = nullptr;
    TBend *BendGas12 = nullptr;
    THose *HoseGas2 = nullptr;
    THose *HoseSMGas1 = nullptr;
    TBend *BendSMGas12 = nullptr;
    THose *HoseSMGas2 = nullptr;
    QList<TConnector *> Pipes() const;

    // "Manual Control...": enabled when ManualControlAllowed says so (the main window: no run
    // in progress) and the link is active.
    QMenu *ContextMenu = nullptr;
    QAction *actManualControl = nullptr;
    std::function<bool()> ManualControlAllowed;
    bool ManualControlEnabled() const;

    // TOVIISchematic
    void SignalTextChanged(const QString &text) override;
    void LightChanged(TOVIILight light, bool lit) override;
    void TypeChanged(TOrvaneType type) override;
    void GasUnitCommand(const QString &command) override;
    void SamplingChanged(TSamplingCondition sampling) override;
    void FlowPathChanged(int bitmapNo, bool argonOn) override;

    QSize sizeHint() const override { return QSize(185, 268); }

protected:
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    QPointer<TOVII> FLink;
    QLabel *pnlSignal = nullptr;
    TStatusLight *FLights[3] = {nullptr, nullptr, nullptr};
    QString FGasUnitCommand = QStringLiteral("!G3L");
};
