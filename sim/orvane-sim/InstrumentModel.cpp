/*
 * Plays the serial side of the analyser: a command line changes the output bytes or the echo
 * letter, and a status packet reports the signal with that letter and its byte. The detector hears
 * of an output change before the signal for the answering packet is read, so the answer already
 * reflects the new state. Fault settings act on what is sent, while the stored outputs stay as
 * commanded.
 */
#include "InstrumentModel.h"

#include <algorithm>
#include <cmath>

// The detector is held by reference and must outlive this object; the settings are copied, so
// later changes go through Settings(). The altered seed keeps this generator out of step with a
// detector given the same seed.
TSimInstrument::TSimInstrument(TDetectorModel &detector, const TSimSettings &settings, quint32 seed)
    : FDetector(detector), FSettings(settings), FRandom(seed ^ 0x5EED)
{
}

QByteArray TSimInstrument::FormatPacket(double signal, QChar letter, int byte)
{
    // The upper limit becomes 65535, or FFFF, the most four hex digits hold; a signal of 50.0
    // becomes 500, sent as 01F4.
    const int tenths = int(std::lround(std::clamp(signal, 0.0, 6553.5) * 10.0));
    return QStringLiteral("%1,%2%3\r")
        .arg(tenths, 4, 16, QLatin1Char('0'))
        .arg(letter)
        .arg(byte & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper()
        .toLatin1();
}

int TSimInstrument::GasByte() const
{
    // The two gas bits trade places with the type: with gas 1 absent an OV2 answers 04 and a
    // Vantrel 08.
    const int gas1 = FSettings.Vantrel() ? 4 : 8;
    const int gas2 = FSettings.Vantrel() ? 8 : 4;
    int b = 0;
    if (!(FSettings.AbsentGases & 1))
        b |= gas1;
    if (!(FSettings.AbsentGases & 2))
        b |= gas2;
    return b;
}

int TSimInstrument::EchoByte() const
{
    switch (FLetter.unicode()) {
    // With DropBits 01 an output byte of 41 echoes as 40, yet the detector still sees 41.
    case 'G': return FG & ~FSettings.DropBits;
    case 'H': return FH & ~FSettings.DropBits;
    case 'B': return FB;
    case 'A': return GasByte();
    case 'V': return FSettings.VersionByte;
    case 'O': return FSettings.TypeByte;
    default: return 0;
    }
}

// "!Gnh"/"!GnL" switch output n; "!Gxx" sets all eight.
bool TSimInstrument::SetOutput(const QString &line, int &byte)
{
    if (line.size() != 4)
        return false;
    // The last character picks the form, which is unambiguous because H and L are not hex digits.
    // "!G7H" sets 0x80 and keeps the other bits; a refused line leaves the byte as it was.
    const QChar op = line.at(3).toUpper();
    if (op == QLatin1Char('H') || op == QLatin1Char('L')) {
        const int bit = line.at(2).digitValue();
        if (bit < 0 || bit > 7)
            return false;
        byte = op == QLatin1Char('H') ? (byte | (1 << bit)) : (byte & ~(1 << bit));
        return true;
    }
    bool ok = false;
    const int v = line.mid(2, 2).toInt(&ok, 16);
    if (!ok)
        return false;
    byte = v;
    return true;
}

QByteArray TSimInstrument::Command(const QString &raw, double t)
{
    const QString line = raw.trimmed();
    if (line.compare(QLatin1String("!Z00"), Qt::CaseInsensitive) == 0) {
        FG = FH = FB = 0;
        FLetter = QLatin1Char('G');
        FDetector.OutputsChanged(FG, FH, FB, t);
        if (FSettings.Silent)
            return {};
        return QStringLiteral("ORVANE READY V%1\r").arg(FSettings.VersionByte, 2, 16, QLatin1Char('0')).toUpper().toLatin1();
    }
    const QString upper = line.toUpper();
    bool outputs = false;
    if (upper.startsWith(QLatin1String("!G"))) {
        // The echo letter changes even if the line is refused, so the answer then shows the
        // unchanged byte.
        outputs = SetOutput(upper, FG);
        FLetter = QLatin1Char('G');
    } else if (upper.startsWith(QLatin1String("!H"))) {
        outputs = SetOutput(upper, FH);
        FLetter = QLatin1Char('H');
    } else if (upper.startsWith(QLatin1String("!B")) && upper.size() == 4) {
        bool ok = false;
        const int v = upper.mid(2, 2).toInt(&ok, 16);
        if (ok) {
            FB = v;
            outputs = true;
        }
        FLetter = QLatin1Char('B');
    } else if (upper == QLatin1String("?A") || upper == QLatin1String("?B") || upper == QLatin1String("?V")
               || upper == QLatin1String("?O") || upper == QLatin1String("?D")) {
        // "?D" has no case in EchoByte, so its packets carry 00.
        FLetter = upper.at(1);
    }
    if (outputs)
        FDetector.OutputsChanged(FG, FH, FB, t);
    // An unrecognised line is answered too, with the previous echo letter.
    return StatusPacket(t);
}

QByteArray TSimInstrument::Malformed(const QByteArray &good)
{
    // Successive bad packets cycle through four kinds, so a reader meets each in turn.
    switch (FMalformedKind++ % 4) {
    case 0: return good.left(4) + good.mid(5);          // no comma: 7 characters
    case 1: return good.left(8) + "0\r";                // 9 characters
    case 2: return "0X" + good.mid(2);                  // not hex
    default: return good.left(3) + good.mid(4);         // 3 characters before the comma
    }
}

QByteArray TSimInstrument::StatusPacket(double t)
{
    if (FSettings.Silent)
        return {};
    const QByteArray good = FormatPacket(FDetector.Signal(t), FLetter, EchoByte());
    // Draws lie below 1, so a rate of 1 spoils every packet; a rate of 0 makes no draw.
    if (FSettings.MalformedRate > 0 && std::uniform_real_distribution<double>(0, 1)(FRandom) < FSettings.MalformedRate)
        return Malformed(good);
    return good;
}

QString TSimInstrument::Describe() const
{
    return QStringLiteral("type %1 version %2 gas-absent %3 drop-bits %4 silent %5 malformed %6 G %7 H %8 B %9 echo %10")
        .arg(FSettings.TypeByte)
        .arg(FSettings.VersionByte)
        .arg(FSettings.AbsentGases)
        .arg(FSettings.DropBits, 2, 16, QLatin1Char('0'))
        .arg(FSettings.Silent ? 1 : 0)
        .arg(FSettings.MalformedRate)
        .arg(FG, 2, 16, QLatin1Char('0'))
        .arg(FH, 2, 16, QLatin1Char('0'))
        .arg(FB, 2, 16, QLatin1Char('0'))
        .arg(FLetter);
}
