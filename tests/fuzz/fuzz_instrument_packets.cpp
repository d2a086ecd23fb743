// Fuzz target: any bytes as the instrument's serial input after one command, through the
// packet decoder (TOVII::ParseInput), fed once whole and once in pieces split where the input
// says (as the line hands characters over in bursts).  Every packet reported is 8 characters,
// its signal the tenths of its first four hex digits when a comma follows them (else 0), its
// data byte two hex digits; the type reported follows the "?O" byte; nothing more is written
// than the command and its resends; and unless a resend flushed the input in between, the
// pieces give exactly the events the whole gives.
//
// Input: byte 0 picks the command, byte 1 seeds the split points; the rest is the input.

#include "fuzz_support.h"
#include "platform/core/ScriptedComPort.h"
#include "workstation/instrument/OVII.h"

#include <QStringList>

namespace {

// The type reported for the packet being decoded (none: -1).
int FTypeSeen = -1;

struct TRun
{
    QStringList Events;
    QByteArray Written;
};

// The value of hex digits, -1 for anything else.
int Hex(const QString &s)
{
    int v = 0;
    for (QChar c : s) {
        const char a = c.toLatin1();
        const int d = a >= '0' && a <= '9' ? a - '0' : a >= 'A' && a <= 'F' ? a - 'A' + 10 : a >= 'a' && a <= 'f' ? a - 'a' + 10 : -1;
        if (d < 0 || c.unicode() > 0x7F)
            return -1;
        v = v * 16 + d;
    }
    return s.isEmpty() ? -1 : v;
}

TRun Run(const QString &command, const QByteArray &input, quint32 seed, bool split)
{
    TRun run;
    auto *port = new TScriptedComPort;
    TOVII link(nullptr, port);
    link.OnSignalReady = [&](TOVII *, const QString &packet, float signal) {
        FuzzCheck(packet.size() == 8, "a packet is 8 characters");
        FuzzCheck(Hex(packet.mid(6, 2)) >= 0, "its data byte is hex");

        const int tenths = packet.at(4) == QLatin1Char(',') ? Hex(packet.left(4)) : 0;
        FuzzCheck(tenths >= 0 && signal == float(tenths) * 0.1f, "its signal is the tenths before the comma");
        if (command == QLatin1String("?O")) {
            const int b = Hex(packet.mid(6, 2));
            FuzzCheck(FTypeSeen == int(b >= 112 && b <= 128 ? gtDUDVantrel : gtOV2), "the type follows the \"?O\" byte");
            FTypeSeen = -1;
        }
        run.Events << QStringLiteral("packet %1 %2").arg(packet).arg(double(signal));
    };
    link.OnInstrumentType = [&](TOVII *, TOrvaneType type) {
        // Raised before the packet's own event, for the "?O" command only.
        FuzzCheck(command == QLatin1String("?O"), "a type only for \"?O\"");
        run.Events << QStringLiteral("type %1").arg(int(type));
        FTypeSeen = int(type);
    };
    link.OnVersionNumber = [&](TOVII *, const QString &v) { run.Events << QStringLiteral("version ") + v; };
    link.OnGasCheck = [&](TOVII *, int gas) {
        FuzzCheck(gas >= 0 && gas <= 3, "a gas word is 0..3");
        run.Events << QStringLiteral("gas %1").arg(gas);
    };
    link.OnNoData = [&](TOVII *) { run.Events << QStringLiteral("no data"); };
    link.OnOVAction = [&](TOVII *, TInstActions a, bool ok) { run.Events << QStringLiteral("action %1 %2").arg(a).arg(ok); };
    FuzzCheck(port->Open(), "the scripted line opens");
    link.SetCommand(command);
    port->ClearWritten();

    quint32 state = seed * 2654435761u + 1;
    qsizetype at = 0;
    while (at < input.size()) {
        qsizetype n = input.size() - at;
        if (split) {
            state = state * 1664525u + 1013904223u;
            n = std::min<qsizetype>(n, 1 + (state >> 24) % 16);
        }
        port->Feed(input.mid(at, n));
        at += n;
        // A pass ends early on a conversion error; the line's trigger would run the next one.
        for (int guard = 0; port->CharReady() && guard < 64; ++guard)
            link.ParseInput();
        QCoreApplication::sendPostedEvents();
    }
    run.Written = port->WrittenBytes();
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    FuzzApplication();
    static const char *const commands[] = {"?A", "?B", "?O", "?V", "!G3H", "!G3L", "!G40", "!G00",
                                           "!H01", "!H00", "!H2H", "!B12", "!B3F", "?D", "!Z00", "!GFF"};
    const QString command = QString::fromLatin1(commands[data[0] % 16]);
    const QByteArray input(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const TRun whole = Run(command, input, data[1], false);
    const TRun pieces = Run(command, input, data[1], true);
    for (const TRun *r : {&whole, &pieces}) {
        // Resends of an output command only: at most the command and five more.
        const QStringList lines = QString::fromLatin1(r->Written).split(QLatin1Char('\r'), Qt::SkipEmptyParts);
        FuzzCheck(lines.size() <= 5, "at most five resends");
        for (const QString &l : lines)
            FuzzCheck(l == command, "only the command is resent");
    }
    if (whole.Written.isEmpty() && pieces.Written.isEmpty())
        FuzzCheck(whole.Events == pieces.Events, "the pieces give what the whole gives");
    return 0;
}
