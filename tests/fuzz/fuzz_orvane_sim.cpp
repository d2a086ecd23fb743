// Fuzz target: any text as what reaches orvane-sim, line by line: a line starting with '#' is a
// control command (SimControl.h), any other a command line from the workstation.  Each control
// command answers one line, "ok ...", "error ...", or the status; each instrument command answers
// nothing (silent), the reset banner, or one status packet: four hex digits, a comma, a letter,
// two hex digits and CR, exactly as the workstation parses them (malformed only when asked for).

#include "fuzz_support.h"
#include "MercuryDetector.h"
#include "SimControl.h"

#include <QRegularExpression>
#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QRegularExpression packet(QStringLiteral("^[0-9A-F]{4},[A-Z][0-9A-F]{2}\r$"));
    static const QRegularExpression banner(QStringLiteral("^ORVANE READY V[0-9A-F]{2}\r$"));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    TMercuryDetector detector(1);
    TSimInstrument instrument(detector, TSimSettings{}, 1);
    TSimController control(instrument, detector, 18);
    double t = 0;
    int lines = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (++lines > 200)
            break; // a session's worth; longer inputs add nothing but time
        t += 0.5;
        if (line.startsWith(QLatin1Char('#'))) {
            const QString reply = control.Execute(line.mid(1));
            FuzzCheck(reply.isEmpty() == line.mid(1).trimmed().isEmpty(), "a reply to every command");
            FuzzCheck(reply.isEmpty() || reply.startsWith(QLatin1String("ok")) || reply.startsWith(QLatin1String("error")) ||
                          reply.startsWith(QLatin1String("status ")),
                      "ok, error or the status");
            FuzzCheck(!reply.contains(QLatin1Char('\n')), "one line");
            continue;
        }
        const QByteArray answer = instrument.Command(line, t);
        const QString a = QString::fromLatin1(answer);
        if (instrument.Settings().Silent) {
            FuzzCheck(answer.isEmpty(), "a silent instrument says nothing");
        } else if (instrument.Settings().MalformedRate == 0) {
            FuzzCheck(packet.match(a).hasMatch() || banner.match(a).hasMatch(), "a well-formed packet or the banner");
        } else {
            FuzzCheck(answer.endsWith('\r') && answer.size() <= 20, "a packet, maybe malformed, one line");
        }
        const QByteArray stream = instrument.StatusPacket(t + 0.25);
        if (!instrument.Settings().Silent && instrument.Settings().MalformedRate == 0)
            FuzzCheck(packet.match(QString::fromLatin1(stream)).hasMatch(), "a well-formed stream packet");
    }
    return 0;
}
