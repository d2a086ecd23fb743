/*
 * Gives the method setup dialog access to the workstation's current method. Reads and writes go
 * straight to the shared workstation state, so no copy is held here. UseMethod stores a method,
 * announces it and then programs the instrument if no run is in progress; RestoreMethod puts an
 * earlier method back in the state without sending anything to the instrument.
 */
#include "workstation/core/MethodSetupHost.h"

#include "platform/core/Prompts.h"
#include "workstation/core/GlobalProcedures.h"
#include "workstation/core/RunSequencer.h"
#include "workstation/core/Workstation.h"
#include "workstation/instrument/DMunit.h"

#include <QFileInfo>

namespace {
constexpr int ReplyWaitTicks = 54; // about 3 s
}

bool TWorkstationMethodHost::DudVantrel() const
{
    return FWs.OVIIinstrument->GType() == gtDUDVantrel;
}

bool TWorkstationMethodHost::RunActive() const
{
    return FWs.State.RunActive || FWs.Sequencer->Busy();
}

QString TWorkstationMethodHost::MethodsFolder() const
{
    return FWs.State.DataFolder + QStringLiteral("/Methods");
}

TMethodRec TWorkstationMethodHost::CurrentMethod() const
{
    return FWs.State.CurrentMethod;
}

QString TWorkstationMethodHost::CurrentMethodFile() const
{
    return FWs.State.CurrentMethodFile;
}

QString TWorkstationMethodHost::GainText() const
{
    return FWs.State.MethodGainText;
}

void TWorkstationMethodHost::SetCalibrationModified(bool modified)
{
    FWs.State.CalibrationModified = modified;
}

void TWorkstationMethodHost::UseMethod(const TMethodRec &method, const QString &fileName, const QString &gainText)
{
    TWorkstationState &s = FWs.State;
    s.CurrentMethod = method;
    s.MethodGainText = gainText;
    s.MethodLoaded = true;
    if (FWs.OnMethodLoaded)
        FWs.OnMethodLoaded();
    s.CurrentMethodFile = fileName;
    // The state already holds the new method here; only the instrument commands are skipped, so
    // mode and gain are not switched under a run or its count-down.
    if (RunActive())
        return;
    TOVII *link = FWs.OVIIinstrument;
    if (!link->FActive)
        return;
    // A status query may still be waiting for its packet: the busy rule would drop "!B".
    link->WaitUntilFree(ReplyWaitTicks);
    if (FWs.DM)
        FWs.DM->SetModeGain(method.Mode, method.Gain);
    else
        link->SetModeGain(method.Mode, method.Gain);
}

void TWorkstationMethodHost::RestoreMethod(const TMethodRec &method, const QString &gainText)
{
    TWorkstationState &s = FWs.State;
    // With method and gain text both unchanged there is nothing to undo, so OnMethodLoaded is not
    // called for nothing.
    if (s.CurrentMethod == method && s.MethodGainText == gainText)
        return;
    s.CurrentMethod = method;
    s.MethodGainText = gainText;
    if (s.MethodLoaded && FWs.OnMethodLoaded)
        FWs.OnMethodLoaded();
}

void TWorkstationMethodHost::LimitMethod(TMethodRec &method, const QString &fileName)
{
    // The method is corrected in place, and the returned texts name the changes; an empty list
    // means no warning is shown.
    const QStringList changes = ClampMethod(method, DudVantrel());
    if (!changes.isEmpty())
        Prompts().MessageDlg(MethodClampedText(QFileInfo(fileName).fileName(), changes), mtWarning, mbOK);
}
