/*
 * Opens the method set-up dialog modally, filled beforehand with defaults, a chosen file or the
 * workstation's current method. Each dialog is built on a host wrapping the workstation; the host
 * is declared first so that it outlives the dialog. Selecting a method asks for the file, then
 * hands over to ShowMethodSetup.
 */
#include "workstation/ui/MethodMenu.h"

#include "platform/core/Prompts.h"
#include "workstation/core/MethodSetupHost.h"
#include "workstation/core/Workstation.h"
#include "workstation/ui/MethodSetupDlg.h"
#include "workstation/ui/Reports.h"

namespace {

// The dialog's "&Print": the method report on the printer, the printer set-up first.
void BindPrint(TfrmMethodSetup &dlg)
{
    // Capturing the dialog by reference works because the handler is stored in that same dialog.
    dlg.OnPrint = [&dlg](const TMethodRec &method, const QString &fileName) {
        TfrmMethodRpt(&dlg).PrintReport(true, fileName, method);
    };
}

} // namespace

void MethodCreateExecute(TWorkstation &ws, QWidget *parent)
{
    TWorkstationMethodHost host(ws);
    TfrmMethodSetup dlg(host, parent);
    BindPrint(dlg);
    dlg.SetDefaultMethod();
    dlg.exec();
}

void MethodSelectExecute(TWorkstation &ws, QWidget *parent)
{
    TWorkstationMethodHost host(ws);
    QString fileName;
    if (!Prompts().OpenFileName(TMethodSetupRules::OpenTitle, host.MethodsFolder(),
                                TMethodSetupRules::Filter(host.DudVantrel()), fileName))
        return;
    // Reached only once a file is chosen, so cancelling the prompt leaves the flag unchanged.
    ws.State.CalibrationModified = false;
    ShowMethodSetup(ws, parent, fileName);
}

bool ShowMethodSetup(TWorkstation &ws, QWidget *parent, const QString &fileName)
{
    TWorkstationMethodHost host(ws);
    TfrmMethodSetup dlg(host, parent);
    BindPrint(dlg);
    // False means either a failed load, with no dialog shown, or a dialog not accepted.
    if (!dlg.LoadFile(fileName))
        return false;
    return dlg.exec() == QDialog::Accepted;
}

void MethodSettingsExecute(TWorkstation &ws, QWidget *parent)
{
    // A loaded method with an empty name is refused too.
    if (!ws.State.MethodLoaded || ws.State.CurrentMethod.Method_Name.isEmpty()) {
        Prompts().ShowMessage(QStringLiteral("Please select a Method and try again"));
        return;
    }
    TWorkstationMethodHost host(ws);
    TfrmMethodSetup dlg(host, parent);
    BindPrint(dlg);
    dlg.FillFromCurrent();
    dlg.exec();
}
