#pragma once
// The main window as the operator first sees it, for the tests of its commands: shown offscreen
// in a temporary data folder (the current directory while the test runs), started without a
// port or a method, prints going to PDF files through a scripted print seam.  A test class
// inherits it next to QObject and calls StartMainWindow from initTestCase and StopMainWindow from
// cleanupTestCase.

#include "TestSupport.h"

#include "platform/core/ScriptedComPort.h"
#include "platform/ui/PrintDialogs.h"
#include "workstation/instrument/DMunit.h"
#include "workstation/ui/MainForm.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TMainWindowBench
{
protected:
    QTemporaryDir dir;
    QString oldCurrent;
    std::unique_ptr<TPromptsGuard> prompts;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TfrmOVMain> w;
    TScriptedPrintDialogs printing;

    TWorkstation &Ws() { return *w->Workstation; }
    TWorkstationState &S() { return w->Workstation->State; }
    TScriptedPrompts &P() { return **prompts; }

    void StartMainWindow(const QSize &size)
    {
        QLocale::setDefault(QLocale::c());
        oldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        SetPrintDialogs(&printing);
        prompts = std::make_unique<TPromptsGuard>();
        dm = std::make_unique<TDM>();
        w = std::make_unique<TfrmOVMain>(dm.get(), new TScriptedComPort);
        // Shown and started (no port chosen, no method), so the charts have their real sizes.
        P().ExpectPort("", false);
        P().ExpectMessage("Method File Access Error", mtWarning, mrOk);
        w->resize(size);
        w->show();
        QVERIFY(WaitFor([&] { return w->StartUpDone(); }, 10000));
        QCOMPARE(P().PendingExpectations(), 0);
    }

    void StopMainWindow()
    {
        P().ExpectMessage("Exit OVv3", mtConfirmation, mrYes);
        w->close();
        w.reset();
        dm.reset();
        prompts.reset();
        SetPrintDialogs(nullptr);
        QDir::setCurrent(oldCurrent);
    }
};
