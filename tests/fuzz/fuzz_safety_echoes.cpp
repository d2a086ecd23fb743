// Fuzz target: any bytes as the instrument's answers to a trap heater switched off by the trap
// safety (TOVII::SendSafe: "!G0L", "!G7L", "!H00" and whole output bytes), fed in pieces while
// the manual-control window waits for the echo's letter (WaitForEcho), as it does after each
// command.  Nothing but the heat-off is written, at most once more than the packets that came;
// the heat-off ends confirmed, still waiting, or (the instrument lost) told as not confirmed:
// confirmed exactly when the first echo of its letter that was taken showed the bits it clears
// clear, never confirmed by another letter; and the wait reports an echo only when the input
// held one of that letter (the letter, two hex digits and the packet's end), and whenever one
// was taken while it waited.
//
// Input: byte 0 picks the command, byte 1 seeds the split points; the rest is the input.

#include "fuzz_support.h"
#include "platform/core/Clock.h"
#include "platform/core/ScriptedComPort.h"
#include "workstation/instrument/OVII.h"
#include "workstation/instrument/OvControlModel.h"

#include <functional>

namespace {

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether the input holds a packet's tail with this echo letter: the letter, two hex digits and
// the carriage return (commas between them are skipped by the decoder, so they are left out).
bool HoldsEcho(const QByteArray &input, char letter)
{
    QByteArray text = input;
    text.replace(",", "");
    for (qsizetype i = 0; i + 3 < text.size(); ++i)
        if (text[i] == letter && IsHex(text[i + 1]) && IsHex(text[i + 2]) && text[i + 3] == '\r')
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    FuzzApplication();
    static TManualClock clock;
    static const bool clockSet = (SetClock(&clock), true);
    (void)clockSet;

    static const char *const commands[] = {"!G0L", "!G7L", "!H00", "!G00", "!G40", "!H7L"};
    const QString command = QString::fromLatin1(commands[data[0] % 6]);
    const char letter = command.at(1).toLatin1();
    QChar l;
    int mask = 0;
    FuzzCheck(TOVII::SafetyBits(command, l, mask), "a safety command");
    const QByteArray input(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    auto *port = new TScriptedComPort;
    TOVII link(nullptr, port);
    link.SetPortName(QStringLiteral("/dev/scripted"));
    port->OnWritten = [port](const QByteArray &b) {
        if (b == "!Z00\r")
            port->Feed("OV RESET V1.0\r");
    };
    link.SetPortOpen(true);
    FuzzCheck(port->IsOpen(), "the link opens on the instrument's reset");
    QCoreApplication::sendPostedEvents();
    port->OnWritten = nullptr;
    port->ClearWritten();

    struct TTaken
    {
        char Letter;
        int Byte;
        bool Waiting;
    };
    QList<TTaken> taken;
    QStringList notConfirmed;
    int noData = 0;
    bool waiting = false;
    link.OnSignalReady = [&](TOVII *, const QString &packet, float) {
        bool ok = false;
        taken.append({packet.at(5).toLatin1(), packet.mid(6, 2).toInt(&ok, 16), waiting});
    };
    link.OnSafetyNotConfirmed = [&](TOVII *, const QString &c) { notConfirmed << c; };
    link.OnNoData = [&](TOVII *) { ++noData; };

    FuzzCheck(link.SendSafe(command), "a free link sends the heat-off at once");

    // The pieces arrive one per turn of the event loop, as the line delivers them.
    quint32 state = quint32(data[1]) * 2654435761u + 1;
    qsizetype at = 0;
    std::function<void()> feed = [&] {
        if (at >= input.size())
            return;
        state = state * 1664525u + 1013904223u;
        const qsizetype n = std::min<qsizetype>(input.size() - at, 1 + (state >> 24) % 16);
        port->Feed(input.mid(at, n));
        at += n;
        QMetaObject::invokeMethod(port, feed, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(port, feed, Qt::QueuedConnection);
    waiting = true;
    const bool echoed = link.WaitForEcho(QLatin1Char(letter), TOvControlModel::ReplyTicks);
    waiting = false;
    for (int guard = 0; (at < input.size() || port->CharReady()) && guard < 100000; ++guard)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    FuzzCheck(at == input.size(), "the whole input was fed");

    const QStringList lines = QString::fromLatin1(port->WrittenBytes()).split(QLatin1Char('\r'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        FuzzCheck(line == command, "only the heat-off is written");
    FuzzCheck(lines.size() <= 1 + input.count('\r'), "at most once more than the packets that came");

    if (echoed)
        FuzzCheck(HoldsEcho(input, letter), "an echo reported is one the input held");
    for (const TTaken &t : taken)
        if (t.Waiting && t.Letter == letter)
            FuzzCheck(echoed, "an echo taken while the window waits is reported");

    const TTaken *first = nullptr;
    for (const TTaken &t : taken)
        if (t.Letter == letter) {
            first = &t;
            break;
        }
    if (!notConfirmed.isEmpty()) {
        FuzzCheck(notConfirmed == QStringList{command}, "the heat-off not confirmed is told once");
        FuzzCheck(noData > 0, "only when the instrument is lost");
        FuzzCheck(link.SafetyCommands().isEmpty(), "and it no longer waits");
    } else if (link.SafetyCommands().isEmpty()) {
        FuzzCheck(first && (first->Byte & mask) == 0, "confirmed by the first echo taken, with the bits clear");
    } else {
        FuzzCheck(link.SafetyCommands() == QStringList{command}, "the heat-off still waits");
        FuzzCheck(!first, "while no echo of its letter was taken");
    }
    return 0;
}
