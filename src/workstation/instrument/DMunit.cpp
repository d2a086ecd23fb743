/*
 * Sets up the shared accessory line with its clients and the two trap safety timers, and relays
 * commands and status text for the windows. The timers are only configured here, not started, and
 * the instrument link is borrowed, so the relays check it on each call.
 */
#include "workstation/instrument/DMunit.h"
#include "platform/core/Clock.h"

#include "workstation/instrument/OVII.h"

#include "modbus/ModbusClient.h"
#include "modbus/ModbusConnection.h"

#include <QTimer>

TDM::TDM(QObject *parent) : QObject(parent)
{
    Trap1SafetyTimer = new QTimer(this);
    Trap1SafetyTimer->setObjectName(QStringLiteral("Trap1SafetyTimer"));
    Trap1SafetyTimer->setInterval(TimerInterval(10000));
    Trap2SafetyTimer = new QTimer(this);
    Trap2SafetyTimer->setObjectName(QStringLiteral("Trap2SafetyTimer"));
    Trap2SafetyTimer->setInterval(TimerInterval(15000));

    mbConnection = new TModbusConnection(this);
    mbConnection->setObjectName(QStringLiteral("mbConnection"));
    mbConnection->SetCustomBaudRate(9600);
    mbConnection->SetPort(QStringLiteral("COM2"));
    auto client = [this](const char *name, Byte address) {
        auto *c = new TModbusClient(this);
        c->setObjectName(QLatin1String(name));
        c->SetServerAddress(address);
        // All four clients share one connection and differ by server address.
        c->SetConnection(mbConnection);
        return c;
    };
    mcDorlin1RF = client("mcDorlin1RF", 10);
    mcDorlin1DF = client("mcDorlin1DF", 11);
    mcDorlin1TC = client("mcDorlin1TC", 20);
    mcMfcSF = client("mcMfcSF", 12);
}

void TDM::SendOvCommand(const QString &command)
{
    if (FLink && FLink->FActive)
        FLink->SendWhenFree(command);
}

void TDM::SetModeGain(int mode, int gain)
{
    if (!FLink || !FLink->FActive)
        return;
    // Only builds the text, which is empty for a mode or gain out of range. Sending it through the
    // queue avoids TOVII::SetModeGain, which is refused on a busy link and waits for the reply.
    const QString command = TOVII::ModeGainCommand(mode, gain);
    if (!command.isEmpty())
        FLink->SendWhenFree(command);
}

void TDM::SetCaption(const QString &text)
{
    if (OnCaption)
        OnCaption(text);
}
