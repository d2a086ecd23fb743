/*
 * Plays a serial line from memory for protocol tests: input waits in FInput, output collects in
 * FWritten, and triggers reach the code under test through the TComPort base. Feed, HangUp and
 * Write do nothing on a closed port, so a test opens it first. Closing drops unread input but
 * keeps the written bytes and the counters.
 */
#include "platform/core/ScriptedComPort.h"

TScriptedComPort::TScriptedComPort(QObject *parent) : TComPort(parent) {}

void TScriptedComPort::Feed(const QByteArray &bytes)
{
    if (!FOpen || bytes.isEmpty())
        return;
    FInput += bytes;
    InputArrived();
}

void TScriptedComPort::SetModemLines(const TModemLines &lines)
{
    FLines = lines;
    if (FOpen && FModemSupported)
        ModemLinesNow(lines);
}

void TScriptedComPort::HangUp(const QString &reason)
{
    if (FOpen)
        HangUpDetected(reason);
}

QStringList TScriptedComPort::Lines() const
{
    // "AT\rOK\r" splits into "AT", "OK" and an empty tail, which is dropped; an unterminated last
    // line stays.
    QStringList out = QString::fromLatin1(FWritten).split(QLatin1Char('\r'));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

void TScriptedComPort::FireTimer(int handle)
{
    if (!FArmedMs.contains(handle))
        return;
    // Disarmed before the trigger runs, so a handler that starts the same timer again keeps it
    // armed.
    FArmedMs.remove(handle);
    TimerTriggerExpired(handle);
}

bool TScriptedComPort::Open()
{
    if (FOpen)
        return true;
    if (!FOpenError.isEmpty()) {
        SetError(FOpenError);
        return false;
    }
    SetError(QString());
    FOpen = true;
    ++FOpenCount;
    FInput.clear();
    if (!FModemSupported)
        Refuse(QStringLiteral("modem lines"));
    ResetModemBaseline();
    return true;
}

void TScriptedComPort::Close()
{
    FOpen = false;
    FInput.clear();
}

qint64 TScriptedComPort::Write(const QByteArray &data)
{
    if (!FOpen)
        return -1;
    FWritten += data;
    if (OnWritten)
        OnWritten(data);
    return data.size();
}

char TScriptedComPort::GetChar()
{
    if (FInput.isEmpty())
        return 0;
    // A received zero byte looks like an empty buffer here; InBuffUsed tells the two apart.
    const char c = FInput.at(0);
    FInput.remove(0, 1);
    return c;
}

void TScriptedComPort::FlushInBuffer()
{
    ++FFlushCount;
    FInput.clear();
}
