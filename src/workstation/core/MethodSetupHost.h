#pragma once
// The workstation as the method setup dialog sees it: the connected instrument type, whether a
// run is in progress, the current method, its file and gain text, and what OK and Cancel do to
// them (the step tables retimed, the mode and gain sent to the instrument).  GUI-free.

#include "workstation/dialogs/MethodSetupRules.h"

class TWorkstation;

class TWorkstationMethodHost : public TMethodSetupHost
{
public:
    explicit TWorkstationMethodHost(TWorkstation &ws) : FWs(ws) {}

    bool DudVantrel() const override;
    // A run, or the count-down that starts one.
    bool RunActive() const override;
    QString MethodsFolder() const override;
    TMethodRec CurrentMethod() const override;
    QString CurrentMethodFile() const override;
    QString GainText() const override;
    void SetCalibrationModified(bool modified) override;
    // CurrentMethod, its gain text and file; the step tables retimed; "!B" with the method's
    // mode and gain once the link is free, when the instrument is active and no run is in
    // progress.
    void UseMethod(const TMethodRec &method, const QString &fileName, const QString &gainText) override;
    void RestoreMethod(const TMethodRec &method, const QString &gainText) override;
    // The ranges the run sequencer relies on (the same limits as a method loaded at start-up),
    // with the same warning.
    void LimitMethod(TMethodRec &method, const QString &fileName) override;

private:
    TWorkstation &FWs;
};
