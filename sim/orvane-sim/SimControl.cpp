/*
 * Runs one line of control text and returns the reply. Instrument settings are changed in place,
 * the packet rate and quit flag are kept in the controller, and a name not handled here is offered
 * to the detector. Values are checked before they are stored, so an error reply from these
 * commands leaves the old setting in force.
 */
#include "SimControl.h"

#include <QRegularExpression>

bool TSimController::ParseType(const QString &text, int &byte)
{
    const QString t = text.trimmed().toLower();
    // The two names stand for bytes on either side of the test in Vantrel(): 100 is outside
    // 112..128 and 120 inside.
    if (t == QLatin1String("ov2")) {
        byte = 100;
        return true;
    }
    if (t == QLatin1String("vantrel") || t == QLatin1String("dud-vantrel")) {
        byte = 120;
        return true;
    }
    bool ok = false;
    // Base 0 lets the prefix choose the base: "112" and "0x70" are the same byte, while "010" is
    // octal and gives 8.
    const int v = t.toInt(&ok, 0);
    if (!ok || v < 0 || v > 255)
        return false;
    byte = v;
    return true;
}

bool TSimController::ParseVersion(const QString &text, int &byte)
{
    const QString t = text.trimmed().toLower();
    // The named values sit at the boundary: 10 is the lowest COAX byte and 9 the highest SPINOFF
    // one.
    if (t == QLatin1String("coax")) {
        byte = 10;
        return true;
    }
    if (t == QLatin1String("spinoff")) {
        byte = 9;
        return true;
    }
    bool ok = false;
    const int v = t.toInt(&ok, 0);
    if (!ok || v < 0 || v > 255)
        return false;
    byte = v;
    return true;
}

QString TSimController::Execute(const QString &line)
{
    const QStringList words = line.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QString();
    // Only the command name is lowered; arguments keep their case, so "silent ON" is refused.
    const QString name = words.first().toLower();
    const QStringList args = words.mid(1);
    const QString arg = args.value(0);
    // This is a reference to the instrument's own settings, so a change shows from its next packet
    // on.
    TSimSettings &s = FInstrument.Settings();
    bool ok = false;

    if (name == QLatin1String("silent")) {
        if (arg != QLatin1String("on") && arg != QLatin1String("off"))
            return QStringLiteral("error silent on|off");
        s.Silent = arg == QLatin1String("on");
        return QStringLiteral("ok silent %1").arg(arg);
    }
    if (name == QLatin1String("drop-bits")) {
        // Read as hex, unlike the decimal gas-absent: "80" drops bit 7 from the G and H echoes.
        const int v = arg.toInt(&ok, 16);
        if (!ok || v < 0 || v > 255)
            return QStringLiteral("error drop-bits needs a hex byte");
        s.DropBits = v;
        return QStringLiteral("ok drop-bits %1").arg(v, 2, 16, QLatin1Char('0'));
    }
    if (name == QLatin1String("malformed")) {
        const double v = arg.toDouble(&ok);
        if (!ok || v < 0 || v > 1)
            return QStringLiteral("error malformed needs a share 0..1");
        s.MalformedRate = v;
        return QStringLiteral("ok malformed %1").arg(v);
    }
    if (name == QLatin1String("gas-absent")) {
        const int v = arg.toInt(&ok);
        if (!ok || v < 0 || v > 3)
            return QStringLiteral("error gas-absent needs 0..3");
        s.AbsentGases = v;
        return QStringLiteral("ok gas-absent %1").arg(v);
    }
    if (name == QLatin1String("version")) {
        // The live setting can be passed directly because the parser writes it only on success.
        if (!ParseVersion(arg, s.VersionByte))
            return QStringLiteral("error version coax|spinoff|byte");
        return QStringLiteral("ok version %1").arg(s.VersionByte);
    }
    if (name == QLatin1String("type")) {
        if (!ParseType(arg, s.TypeByte))
            return QStringLiteral("error type ov2|vantrel|byte");
        return QStringLiteral("ok type %1").arg(s.TypeByte);
    }
    if (name == QLatin1String("rate")) {
        const double v = arg.toDouble(&ok);
        if (!ok || v < 0 || v > 1000)
            return QStringLiteral("error rate needs 0..1000 packets a second");
        FRate = v;
        return QStringLiteral("ok rate %1").arg(v);
    }
    if (name == QLatin1String("status"))
        return QStringLiteral("status %1 rate %2 %3").arg(FInstrument.Describe()).arg(FRate).arg(FDetector.Describe());
    if (name == QLatin1String("quit")) {
        // Only the flag is set here, so the reply is still returned to the caller.
        FQuit = true;
        return QStringLiteral("ok quit");
    }
    QString reply;
    // The detector comes last, so a name matched above never reaches it; its false result leads to
    // the unknown-command error.
    if (FDetector.Control(name, args, reply))
        return reply;
    return QStringLiteral("error unknown command %1").arg(name);
}
