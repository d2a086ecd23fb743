/*
 * Connects the main window's instrument command and schematic link to modal dialogs that live on
 * the stack while they are open.
 */
#include "workstation/ui/InstrumentWindows.h"

#include "workstation/core/LiveSignal.h"
#include "workstation/ui/ControlPanelDlg.h"
#include "workstation/ui/MainForm.h"
#include "workstation/ui/OVIIPanel.h"
#include "workstation/ui/OvControlDlg.h"

#include <QAction>

void BindInstrumentWindows(TfrmOVMain *w)
{
    TWorkstation *ws = w->Workstation;
    w->Bind(w->actInstrument, [ws] { ws->actInstrumentExecute(); });
    ws->OnShowControlPanel = [w, ws] {
        if (!ws->DM)
            return;
        TfrmControlPanel dlg(ws->DM, w);
        // The handler refers to the local dlg, so it must be removed after exec returns; a signal
        // arriving later would reach a dead object.
        ws->LiveSignal->OnControlPanelSignal = [&dlg](const QString &packet, float raw) { dlg.ShowSignal(packet, raw); };
        dlg.exec();
        ws->LiveSignal->OnControlPanelSignal = nullptr;
    };
    w->OVIIinstrument->OnShowOvControl = [w, ws](TOVII *link) {
        TfrmOvControl dlg(link, ws->DM, w);
        dlg.exec();
    };
    w->OVIIinstrumentPanel->ManualControlAllowed = [w] {
        return w->ControlsIdle() && w->Workstation->State.InstrumentActive;
    };
}
