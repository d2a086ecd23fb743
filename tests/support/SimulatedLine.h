#pragma once
// The instrument link on a scripted line that the simulator's instrument model answers: each
// command line gets its packet at once ("!Z00" its banner).  A test may hold the answers back
// (the instrument is slow), release them, or send a packet of its own.  Header only: a test that
// includes it links orvane_sim_core.

#include "InstrumentModel.h"
#include "TestSupport.h"

#include "platform/core/ScriptedComPort.h"
#include "workstation/instrument/OVII.h"

#include <QCoreApplication>
#include <QStringList>

struct TSimulatedLine
{
    TScriptedComPort *Port = new TScriptedComPort;
    TDetectorModel Detector{5};
    TSimInstrument Instrument{Detector, {}};
    TOVII Link{nullptr, Port};
    QStringList Received;      // every command line the instrument got, in order
    bool Hold = false;         // answers wait in Held until Release()
    QList<QByteArray> Held;

    explicit TSimulatedLine(TOrvaneType type = gtOV2)
    {
        if (type == gtDUDVantrel)
            Instrument.Settings().TypeByte = 120;
        Link.SetPortName(QStringLiteral("/dev/scripted"));
        Port->OnWritten = [this](const QByteArray &bytes) {
            for (const QByteArray &line : bytes.split('\r')) {
                if (line.isEmpty())
                    continue;
                Received << QString::fromLatin1(line);
                const QByteArray reply = Instrument.Command(QString::fromLatin1(line), 0);
                if (Hold)
                    Held << reply;
                else
                    Port->Feed(reply);
            }
        };
    }
    // Opens the line (the reset) and asks the type, as the workstation's connection does.
    void Open()
    {
        Link.SetPortOpen(true);
        Link.WhoAreYou();
        Settle();
        Received.clear();
    }
    void Release()
    {
        Hold = false;
        for (const QByteArray &r : std::exchange(Held, {}))
            Port->Feed(r);
        Settle();
    }
    // The instrument's next stream packet (it repeats the echo of its last command).
    void Stream()
    {
        Port->Feed(Instrument.StatusPacket(0));
        Settle();
    }
    // A command through the busy rule, and its packet decoded.
    bool Send(const QString &command)
    {
        Link.SetCommand(command);
        Settle();
        return !Link.FBusy;
    }
    static void Settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
};
