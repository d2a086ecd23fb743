#pragma once
// Regtrix against modbus-sim's bench devices, the way the device-window tests need it: the
// simulator on its own pseudo-terminal, the main window up and its connection opened through the
// options dialog (no parity, since a pseudo-terminal refuses it), and device windows created
// through their New commands and the Device Details dialog.  A test class inherits it next to
// QObject and calls StartBench from init and StopBench from cleanup.

#include "ModalDriver.h"
#include "ModbusSimProcess.h"
#include "modbus/editor/ModbusConnectionEditor.h"
#include "testbench/ui/DeviceSetupDlg.h"
#include "testbench/ui/RegtrixUnit.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TBenchSession
{
protected:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TModbusSimProcess> sim;
    std::unique_ptr<TfrmRegtrix> main;

    void StartBench()
    {
        QLocale::setDefault(QLocale::c());
        dir = std::make_unique<QTemporaryDir>();
        sim = std::make_unique<TModbusSimProcess>(dir->path());
        QVERIFY2(sim->Start({"--profile", "bench"}), qPrintable(sim->Error()));
        main = std::make_unique<TfrmRegtrix>();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        OpenConnection();
        QVERIFY(main->ModbusConnection1().Active());
    }

    void StopBench()
    {
        main.reset();
        sim.reset();
        dir.reset();
    }

    void OpenConnection()
    {
        const QString link = sim->Link();
        OnNextModal<TfrmModbusConnectionEdit>([link](TfrmModbusConnectionEdit *d) {
            d->cbxPort->setCurrentText(link);
            d->cbxParity->setCurrentIndex(int(psNone));
            d->PageControl->setCurrentWidget(d->tsTransaction);
            d->edtReceiveTimeout->setText("300");
            d->btnOK->click();
        });
        main->actConnectionOptions->trigger();
    }

    // The window the command opens for device `id`, or nullptr when none opened.
    template <typename W> W *NewWindow(QAction *command, int id)
    {
        OnNextModal<TfrmDeviceSetup>([id](TfrmDeviceSetup *d) {
            d->SpinEdit1->setValue(id);
            d->btnOK->click();
        });
        const int before = int(main->MdiArea()->subWindowList().size());
        command->trigger();
        const auto list = main->MdiArea()->subWindowList();
        if (list.size() == before)
            return nullptr;
        return qobject_cast<W *>(list.last()->widget());
    }
};
