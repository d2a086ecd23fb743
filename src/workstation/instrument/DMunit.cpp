#include "workstation/instrument/DMunit.h"
#include "platform/core/Clock.h"

#include "workstation/instrument/OVII.h"

#include <QTimer>

TDM::TDM(QObject *parent) : QObject(parent)
{
    Trap1SafetyTimer = new QTimer(this);
    Trap1SafetyTimer->setObjectName(QStringLiteral("Trap1SafetyTimer"));
    Trap1SafetyTimer->setInterval(TimerInterval(10000));
    Trap2SafetyTimer = new QTimer(this);
    Trap2SafetyTimer->setObjectName(QStringLiteral("Trap2SafetyTimer"));
    Trap2SafetyTimer->setInterval(TimerInterval(15000));
}

void TDM::SendOvCommand(const QString &command)
{
    if (FLink && FLink->FActive)
        FLink->SetCommand(command);
}

void TDM::SetModeGain(int mode, int gain)
{
    if (FLink && FLink->FActive)
        FLink->SetModeGain(mode, gain);
}

void TDM::SetCaption(const QString &text)
{
    if (OnCaption)
        OnCaption(text);
}
