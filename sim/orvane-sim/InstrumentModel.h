#pragma once
// The analyser as its serial line sees it: commands in, status packets out.
//
// Every command line is answered at once by one packet (the link is busy until it gets one);
// between commands the instrument keeps sending packets that repeat the echo of the last
// command.  A packet is four hex digits of the signal in tenths, a comma, the echo letter, two
// hex digits of the data byte and CR: "01F4,G40\r".  "!Z00" is answered by a banner that
// contains "V" instead.

#include "DetectorModel.h"

#include <QByteArray>
#include <QString>
#include <random>

struct TSimSettings
{
    int TypeByte = 100;     // answer to "?O": 112..128 is a DUD Vantrel, anything else an OV2
    int VersionByte = 10;   // answer to "?V": 10 or more is a COAX detector, below a SPINOFF
    int AbsentGases = 0;    // 1 gas 1 absent, 2 gas 2 absent, 3 both
    int DropBits = 0;       // bits left out of the G and H echoes (a fault)
    bool Silent = false;    // sends nothing at all (a fault)
    double MalformedRate = 0; // share of packets sent malformed (a fault), 0..1

    bool Vantrel() const { return TypeByte >= 112 && TypeByte <= 128; }
};

class TSimInstrument
{
public:
    TSimInstrument(TDetectorModel &detector, const TSimSettings &settings, quint32 seed = 1);

    // A command line (without its CR) arrived at instrument time t: the bytes to send back now.
    QByteArray Command(const QString &line, double t);
    // The next packet of the stream at time t (empty while silent).
    QByteArray StatusPacket(double t);

    TSimSettings &Settings() { return FSettings; }
    const TSimSettings &Settings() const { return FSettings; }
    int GByte() const { return FG; }
    int HByte() const { return FH; }
    int GainMode() const { return FB; }
    QChar EchoLetter() const { return FLetter; }
    int GasByte() const;
    QString Describe() const;

    // The packet text for a signal, a letter and a byte (signal clipped to 0..6553.5).
    static QByteArray FormatPacket(double signal, QChar letter, int byte);

private:
    bool SetOutput(const QString &line, int &byte);
    int EchoByte() const;
    QByteArray Malformed(const QByteArray &good);

    TDetectorModel &FDetector;
    TSimSettings FSettings;
    int FG = 0;
    int FH = 0;
    int FB = 0;
    QChar FLetter = QLatin1Char('G');
    std::mt19937 FRandom;
    int FMalformedKind = 0;
};
