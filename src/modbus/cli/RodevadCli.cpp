/*
 * Turns one command line into one Modbus request that can be repeated over a serial port, prints
 * what comes back and ends with a process exit status. Parse must succeed before Run: it applies
 * the options to the connection and client and leaves a closure in FRequest. Run installs the
 * event handlers, opens the port and enters the Qt event loop, where Issue starts a request and
 * Finished records its outcome and starts the next one. Quit ends that loop and keeps the status
 * Run returns. Monitor mode builds no request and prints frames as the connection reports them.
 */
#include "RodevadCli.h"

#include "modbus/RodEvadError.h"
#include "modbus/SerialDevice.h"
#include "platform/core/Clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A usage problem, reported as "rodevad: <text>" with exit status 2.
struct TUsageError
{
    QString Text;
};

// Throws instead of exiting, so a problem found deep inside a helper or lambda unwinds to the
// catch at the end of Parse, which prints it. [[noreturn]] lets callers go on without a value for
// the bad case. Inside the class the name is hidden by the member Usage(), which returns the help
// text, so members must write ::Usage to raise an error.
[[noreturn]] void Usage(const QString &text)
{
    throw TUsageError{text};
}

// Decimal, or hexadecimal with 0x; never octal.
long long ParseNumber(const QString &text, const QString &what, long long min, long long max)
{
    // The prefix picks the base explicitly: "0x10" gives 16, while "010" gives 10.
    bool ok = false;
    long long v = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = text.mid(2).toLongLong(&ok, 16);
    else
        v = text.toLongLong(&ok, 10);
    // The conversion fails on an empty text, on stray characters such as "12a" and on a value
    // beyond 64 bits, so those end here and not at the range check.
    if (!ok)
        Usage(QStringLiteral("%1 must be a number, not \"%2\"").arg(what, text));
    // Both bounds are inclusive. Callers narrow the result straight away, so the bounds they pass
    // must fit the target type. The message quotes the text as typed, which keeps hexadecimal
    // input recognisable.
    if (v < min || v > max)
        Usage(QStringLiteral("%1 must be between %2 and %3, not %4").arg(what).arg(min).arg(max).arg(text));
    return v;
}

// The range makes the cast lossless: 65535 and 0xFFFF are accepted, while 65536 and -1 end in a
// usage error before they could wrap.
Word ParseWord(const QString &text, const QString &what)
{
    return Word(ParseNumber(text, what, 0, 65535));
}

// Processor time used by the whole process, worker thread included. PrintSummary subtracts the
// reading Run took at the start, so the absolute value has no meaning of its own.
double CpuSeconds()
{
    // Zero-initialised, so a failed call would yield 0 and not garbage.
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // Adds user and system time, with the microseconds scaled to seconds: 1 s 250000 us of user
    // time and 0 s 500000 us of system time give 1 + 0.75 = 1.75.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Ties the word typed after "diagnostics" to the action handed to the client.
struct TDiagName
{
    const char *Name;
    TDiagnosticAction Action;
};

// Parse compares these names exactly, case included. The help text repeats them by hand, so a new
// entry has to be added in both places.
const TDiagName KDiagNames[] = {
    {"return-query-data", daReturnQueryData},
    {"restart-comms", daRestartCommsOption},
    {"restart-comms-clear-log", daRestartCommsOptionAndClearEventLog},
    {"diagnostic-register", daReturnDiagnosticRegister},
    {"listen-only", daForceListenOnlyMode},
    {"clear-counters", daClearCountersAndDiagnosticRegister},
    {"bus-message-count", daReturnBusMessageCount},
    {"bus-comm-error-count", daReturnBusCommErrorCount},
    {"bus-exception-error-count", daReturnBusExceptionErrorCount},
    {"server-message-count", daReturnServerMessageCount},
    {"server-no-reply-count", daReturnServerNoReplyCount},
    {"server-nak-count", daReturnServerNegativeAcknowledgeCount},
    {"server-busy-count", daReturnServerBusyCount},
    {"bus-overrun-count", daReturnBusCharacterOverrunCount},
    {"clear-overrun", daClearOverrunCounterAndFlag},
};

// Two lower-case digits per byte, separated by spaces: the bytes 1 and 171 become "01 ab". An
// empty array gives an empty string, which callers replace with a text of their own where that
// matters.
QString Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

// Names a function code for the monitor's output. Codes without an entry get the neutral word
// "function", so the result can be printed without a null check.
const char *FunctionName(Byte f)
{
    // An exception reply carries the request's code with the top bit set. Masking it gives both
    // the same name: 0x83 & 0x7F is 3, "read holding registers". The caller adds the word
    // "exception" itself.
    switch (f & 0x7F) {
    case 1: return "read coils";
    case 2: return "read discrete inputs";
    case 3: return "read holding registers";
    case 4: return "read input registers";
    case 5: return "write single coil";
    case 6: return "write single register";
    case 7: return "read exception status";
    case 8: return "diagnostics";
    case 15: return "write multiple coils";
    case 16: return "write multiple registers";
    case 17: return "report server id";
    case 20: return "read file record";
    case 21: return "write file record";
    case 22: return "mask write register";
    case 23: return "read/write multiple registers";
    default: return "function";
    }
}

} // namespace

// The defaults in parentheses and the exit codes are plain text here, not taken from the objects
// that hold them, so a changed default, option or status needs a change in this text too.
QString TRodevadCli::Usage()
{
    return QStringLiteral(
        "Usage: rodevad [options] PORT COMMAND [ARGUMENTS...]\n"
        "\n"
        "PORT is a device path (/dev/ttyUSB0, a pseudo-terminal link) or COM<n> (/dev/ttyS<n-1>).\n"
        "Addresses are the protocol's own, counted from 0; numbers are decimal or 0x hexadecimal.\n"
        "\n"
        "Commands:\n"
        "  read-coils START COUNT               function 1\n"
        "  read-inputs START COUNT              function 2 (discrete inputs)\n"
        "  read-holding START COUNT             function 3\n"
        "  read-input-registers START COUNT     function 4\n"
        "  write-coil ADDRESS 0|1               function 5\n"
        "  write-register ADDRESS VALUE         function 6\n"
        "  read-exception-status                function 7\n"
        "  diagnostics ACTION                   function 8 (return-query-data, restart-comms,\n"
        "                                       restart-comms-clear-log, diagnostic-register, listen-only,\n"
        "                                       clear-counters, bus-message-count, bus-comm-error-count,\n"
        "                                       bus-exception-error-count, server-message-count,\n"
        "                                       server-no-reply-count, server-nak-count, server-busy-count,\n"
        "                                       bus-overrun-count, clear-overrun)\n"
        "  write-coils START VALUE...           function 15 (each VALUE 0 or 1)\n"
        "  write-registers START VALUE...       function 16\n"
        "  report-server-id                     function 17\n"
        "  read-file FILE:START:COUNT...        function 20\n"
        "  write-file FILE:START:VALUE[,VALUE...]...  function 21\n"
        "  mask-write ADDRESS AND OR            function 22\n"
        "  read-write READSTART READCOUNT WRITESTART VALUE...  function 23\n"
        "  custom FUNCTION [HEXDATA]            any function code with raw request data\n"
        "  monitor                              print every frame on the line\n"
        "\n"
        "Line options:\n"
        "  -b, --baud RATE          line speed (19200)\n"
        "  -d, --data-bits 7|8      data bits (8)\n"
        "  -P, --parity none|even|odd  parity (even; pseudo-terminals need none)\n"
        "  -s, --stop-bits 1|2      stop bits (1)\n"
        "  -m, --mode rtu|ascii     transmission mode (rtu)\n"
        "  -F, --flow none|rts-toggle|rts-cts|dtr-dsr  flow control (none)\n"
        "Modbus options:\n"
        "  -a, --address N          station address, 0 = broadcast (1)\n"
        "  -o, --timeout MS         receive time-out (1000)\n"
        "  -r, --retries N          attempts per request, 1 = no repetition (1)\n"
        "      --silent-interval N  end-of-frame gap: characters in RTU, ms in ASCII (4)\n"
        "      --min-silent MS      lower bound of the end-of-frame gap (50)\n"
        "      --refetch MS         pause after every attempt (0)\n"
        "      --turnaround MS      pause after a broadcast (100)\n"
        "      --echo               the line echoes what is sent (2-wire RS-485)\n"
        "      --frame-end length|silence  how a reply ends: at the length its request\n"
        "                           predicts, once its check holds (length), or after the\n"
        "                           silent interval only (silence) (length)\n"
        "      --late-guard MS      after a request without a reply, wait for this much quiet\n"
        "                           before the next one, 0 = never (the time-out)\n"
        "      --promiscuous        custom: accept a reply from any station\n"
        "Polling:\n"
        "  -n, --count N            repeat the request N times, 0 = until Ctrl-C (1)\n"
        "  -l, --interval MS        pause between requests (0)\n"
        "  -q, --quiet              print only outcomes other than a normal reply, and the summary\n"
        "  -x, --hex                show register values in hexadecimal\n"
        "  -h, --help               this text\n"
        "\n"
        "Exit status: 0 when every request ended in a normal reply, 1 when one did not,\n"
        "2 for a usage error, 3 when the port cannot be used.\n");
}

// The streams are kept by reference, since a QTextStream cannot be copied, and must outlive this
// object. The client is tied to the connection here, so the settings Parse makes on either one
// apply to the same line.
TRodevadCli::TRodevadCli(QTextStream &out, QTextStream &err) : Out(out), Err(err)
{
    Client.SetConnection(&Conn);
}

// Returns true when Run may follow. On false, help tells the two cases apart: true means the help
// text was printed, false means an error has already been written to Err. Options are applied to
// Conn and Client as they are read, so after a failure some of them are already set and the object
// should not be run.
bool TRodevadCli::Parse(const QStringList &args, bool &help)
{
    help = false;
    try {
        QStringList positional;
        // Yields the value of the option at i. A separate value is taken by advancing i through
        // the reference, so the loop does not see it again, and it may itself begin with a dash.
        // The test is for null, not empty: "--baud=" attaches an empty text, which is then refused
        // as a number and does not swallow the next argument.
        auto valueOf = [&](int &i, const QString &name, const QString &attached) {
            if (!attached.isNull())
                return attached;
            if (i + 1 >= args.size())
                ::Usage(QStringLiteral("option %1 needs a value").arg(name));
            return args.at(++i);
        };
        // Set by a bare "--": from there on, arguments that begin with a dash are positional as
        // well.
        bool optionsDone = false;
        for (int i = 0; i < args.size(); ++i) {
            const QString a = args.at(i);
            // Positional arguments are only collected here, so options may stand before, between
            // or after PORT, COMMAND and its arguments. A single "-" counts as positional.
            if (optionsDone || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
                positional << a;
                continue;
            }
            if (a == QLatin1String("--")) {
                optionsDone = true;
                continue;
            }
            // Splits off an attached value: "--baud=9600" and "-b9600" both leave "9600" in
            // attached. Without one it stays null, which valueOf takes as the sign to look at the
            // next argument.
            QString name = a, attached;
            if (a.startsWith(QLatin1String("--"))) {
                const int eq = a.indexOf(QLatin1Char('='));
                if (eq > 0) {
                    name = a.left(eq);
                    attached = a.mid(eq + 1);
                }
            } else if (a.size() > 2) {
                name = a.left(2);
                attached = a.mid(2);
            }
            // Matches either spelling. nullptr as the short name marks an option with a long form
            // only, and is tested first so that no string is built from it.
            auto is = [&](const char *shortName, const char *longName) {
                return (shortName && name == QLatin1String(shortName)) || name == QLatin1String(longName);
            };
            // Help ends the parse at once, so a missing port or command is no error here. A faulty
            // option that stands earlier on the line is still reported instead.
            if (is("-h", "--help")) {
                help = true;
                Out << Usage();
                Out.flush();
                return false;
            } else if (is("-b", "--baud")) {
                // When BaudRateOf answers brCustom, the number itself is handed over through the
                // separate setter; otherwise the enumerator is enough.
                const long long rate = ParseNumber(valueOf(i, name, attached), QStringLiteral("the baud rate"), 1, 4000000);
                const TBaudRate br = BaudRateOf(std::uint32_t(rate));
                if (br == brCustom)
                    Conn.SetCustomBaudRate(std::uint32_t(rate));
                else
                    Conn.SetBaudRate(br);
            } else if (is("-d", "--data-bits")) {
                // ParseNumber has already limited the value to 7 or 8, so whatever is not 7 must
                // be 8. The stop bits below rely on the same reasoning.
                Conn.SetDataBits(ParseNumber(valueOf(i, name, attached), QStringLiteral("data bits"), 7, 8) == 7 ? db7 : db8);
            } else if (is("-P", "--parity")) {
                const QString v = valueOf(i, name, attached).toLower();
                if (v == QLatin1String("none") || v == QLatin1String("n"))
                    Conn.SetParity(psNone);
                else if (v == QLatin1String("even") || v == QLatin1String("e"))
                    Conn.SetParity(psEven);
                else if (v == QLatin1String("odd") || v == QLatin1String("o"))
                    Conn.SetParity(psOdd);
                else
                    ::Usage(QStringLiteral("parity must be none, even or odd, not \"%1\"").arg(v));
            } else if (is("-s", "--stop-bits")) {
                Conn.SetStopBits(ParseNumber(valueOf(i, name, attached), QStringLiteral("stop bits"), 1, 2) == 2 ? sb2 : sb1);
            } else if (is("-m", "--mode")) {
                const QString v = valueOf(i, name, attached).toLower();
                if (v == QLatin1String("rtu"))
                    Conn.SetTransmissionMode(tmRTU);
                else if (v == QLatin1String("ascii"))
                    Conn.SetTransmissionMode(tmASCII);
                else
                    ::Usage(QStringLiteral("mode must be rtu or ascii, not \"%1\"").arg(v));
            } else if (is("-F", "--flow")) {
                const QString v = valueOf(i, name, attached).toLower();
                if (v == QLatin1String("none"))
                    Conn.SetFlowControl(fcNone);
                else if (v == QLatin1String("rts-toggle"))
                    Conn.SetFlowControl(fcRtsToggle);
                else if (v == QLatin1String("rts-cts"))
                    Conn.SetFlowControl(fcRtsCts);
                else if (v == QLatin1String("dtr-dsr"))
                    Conn.SetFlowControl(fcDtrDsr);
                else
                    ::Usage(QStringLiteral("flow control must be none, rts-toggle, rts-cts or dtr-dsr, not \"%1\"").arg(v));
            } else if (is("-a", "--address")) {
                // Address 0 turns the standard commands into broadcasts, which get no completion
                // event. Issue and Pipelined test for it.
                Client.SetServerAddress(Byte(ParseNumber(valueOf(i, name, attached), QStringLiteral("the address"), 0, 255)));
            } else if (is("-o", "--timeout")) {
                // The upper bound is the largest 32-bit unsigned value, so the cast cannot cut
                // anything off.
                Conn.SetReceiveTimeout(std::uint32_t(ParseNumber(valueOf(i, name, attached), QStringLiteral("the time-out"), 0, 4294967295LL)));
            } else if (is("-r", "--retries")) {
                // Counts attempts, not repetitions, hence the lower bound of 1.
                Conn.SetMaxRetries(std::uint32_t(ParseNumber(valueOf(i, name, attached), QStringLiteral("retries"), 1, 4294967295LL)));
            } else if (is(nullptr, "--silent-interval")) {
                Conn.SetSilentInterval(std::uint32_t(ParseNumber(valueOf(i, name, attached), QStringLiteral("the silent interval"), 0, 100000)));
            } else if (is(nullptr, "--min-silent")) {
                Conn.SetMinimumSilentInterval(std::uint32_t(ParseNumber(valueOf(i, name, attached), QStringLiteral("the minimum silent interval"), 0, 100000)));
            } else if (is(nullptr, "--refetch")) {
                Conn.SetRefetchDelay(std::uint32_t(ParseNumber(valueOf(i, name, attached), QStringLiteral("the refetch delay"), 0, 3600000)));
            } else if (is(nullptr, "--turnaround")) {
                Conn.SetTurnaroundDelay(std::uint32_t(ParseNumber(valueOf(i, name, attached), QStringLiteral("the turnaround delay"), 0, 3600000)));
            } else if (is(nullptr, "--echo")) {
                Conn.SetEchoQueryBeforeReply(true);
            } else if (is(nullptr, "--frame-end")) {
                const QString v = valueOf(i, name, attached).toLower();
                if (v == QLatin1String("length"))
                    Conn.SetFrameEndByLength(true);
                else if (v == QLatin1String("silence"))
                    Conn.SetFrameEndByLength(false);
                else
                    ::Usage(QStringLiteral("the frame end must be length or silence, not \"%1\"").arg(v));
            } else if (is(nullptr, "--late-guard")) {
                Conn.SetLateReplyGuard(std::uint32_t(ParseNumber(valueOf(i, name, attached), QStringLiteral("the late-reply guard"), 0,
                                                                 TModbusConnection::MaxLateReplyGuard)));
            } else if (is(nullptr, "--promiscuous")) {
                // Only remembered here, because "custom" may stand before this option on the line.
                // The custom branch reads it after the loop has seen every argument.
                FPromiscuous = true;
            } else if (is("-n", "--count")) {
                // 0 stands for no limit and is tested separately wherever the count is compared.
                FCount = ParseNumber(valueOf(i, name, attached), QStringLiteral("the count"), 0, 1000000000000LL);
            } else if (is("-l", "--interval")) {
                // The upper bound is one day in milliseconds, which fits the int a single-shot
                // timer takes.
                FInterval = int(ParseNumber(valueOf(i, name, attached), QStringLiteral("the interval"), 0, 86400000));
            } else if (is("-q", "--quiet")) {
                FQuiet = true;
            } else if (is("-x", "--hex")) {
                FHex = true;
            } else {
                ::Usage(QStringLiteral("unknown option %1 (rodevad --help lists them)").arg(a));
            }
        }
        // An empty list lacks the port, and a list of one lacks the command, so the message can
        // name the part that is missing.
        if (positional.size() < 2)
            ::Usage(positional.isEmpty() ? QStringLiteral("no port given (rodevad --help shows how)")
                                         : QStringLiteral("no command given (rodevad --help lists them)"));
        FPort = positional.at(0);
        FCommand = positional.at(1);
        FArgs = positional.mid(2);
        Conn.SetPort(FPort);

        // Builds the request issuer for the command; the library checks ranges when it runs.
        const QStringList &A = FArgs;
        // Checks the number of arguments before a branch indexes A, so A[0], A[1] and so on are in
        // range from there on. needAtLeast does the same for commands with an open-ended list.
        auto need = [&](int n, const char *form) {
            if (A.size() != n)
                ::Usage(QStringLiteral("%1 takes %2").arg(FCommand, QLatin1String(form)));
        };
        auto needAtLeast = [&](int n, const char *form) {
            if (A.size() < n)
                ::Usage(QStringLiteral("%1 takes %2").arg(FCommand, QLatin1String(form)));
        };
        const QString &c = FCommand;
        // The four reads take the same two arguments and differ only in the client method their
        // closure calls.
        if (c == QLatin1String("read-coils") || c == QLatin1String("read-inputs") || c == QLatin1String("read-holding") ||
            c == QLatin1String("read-input-registers")) {
            need(2, "START COUNT");
            const Word start = ParseWord(A[0], QStringLiteral("START"));
            const Word count = ParseWord(A[1], QStringLiteral("COUNT"));
            // The closures below copy the parsed values: FRequest runs from Issue, long after
            // Parse has returned, and once per repetition, so a reference to a local would dangle.
            if (c == QLatin1String("read-coils"))
                FRequest = [=, this] { Client.ReadCoils(start, count); };
            else if (c == QLatin1String("read-inputs"))
                FRequest = [=, this] { Client.ReadDiscreteInputs(start, count); };
            else if (c == QLatin1String("read-holding"))
                FRequest = [=, this] { Client.ReadHoldingRegisters(start, count); };
            else
                FRequest = [=, this] { Client.ReadInputRegisters(start, count); };
        } else if (c == QLatin1String("write-coil")) {
            need(2, "ADDRESS 0|1");
            const Word addr = ParseWord(A[0], QStringLiteral("ADDRESS"));
            const bool v = ParseNumber(A[1], QStringLiteral("the coil value"), 0, 1) == 1;
            FRequest = [=, this] { Client.WriteSingleCoil(addr, v); };
        } else if (c == QLatin1String("write-register")) {
            need(2, "ADDRESS VALUE");
            const Word addr = ParseWord(A[0], QStringLiteral("ADDRESS"));
            const Word v = ParseWord(A[1], QStringLiteral("VALUE"));
            FRequest = [=, this] { Client.WriteSingleRegister(addr, v); };
        } else if (c == QLatin1String("read-exception-status")) {
            need(0, "no arguments");
            FRequest = [this] { Client.ReadExceptionStatus(); };
        } else if (c == QLatin1String("diagnostics")) {
            need(1, "one ACTION");
            // Stays null when no name matches, which is how an unknown action is recognised after
            // the scan.
            const TDiagName *found = nullptr;
            for (const TDiagName &d : KDiagNames)
                if (A[0] == QLatin1String(d.Name))
                    found = &d;
            if (!found)
                ::Usage(QStringLiteral("unknown diagnostics action \"%1\" (rodevad --help lists them)").arg(A[0]));
            const TDiagnosticAction action = found->Action;
            FRequest = [=, this] { Client.Diagnostics(action); };
        } else if (c == QLatin1String("write-coils")) {
            needAtLeast(2, "START VALUE...");
            const Word start = ParseWord(A[0], QStringLiteral("START"));
            // Values begin at index 1, after START, and their number decides how many coils are
            // written: "write-coils 10 1 0 1" starts at 10 with the bits 1, 0, 1.
            TBitValues bits;
            for (int i = 1; i < A.size(); ++i)
                bits << (ParseNumber(A[i], QStringLiteral("a coil value"), 0, 1) == 1);
            FRequest = [=, this] { Client.WriteMultipleCoils(start, bits); };
        } else if (c == QLatin1String("write-registers")) {
            needAtLeast(2, "START VALUE...");
            const Word start = ParseWord(A[0], QStringLiteral("START"));
            TRegValues regs;
            for (int i = 1; i < A.size(); ++i)
                regs << ParseWord(A[i], QStringLiteral("a register value"));
            FRequest = [=, this] { Client.WriteMultipleRegisters(start, regs); };
        } else if (c == QLatin1String("report-server-id")) {
            need(0, "no arguments");
            FRequest = [this] { Client.ReportServerID(); };
        } else if (c == QLatin1String("read-file") || c == QLatin1String("write-file")) {
            const bool write = c == QLatin1String("write-file");
            needAtLeast(1, write ? "FILE:START:VALUE[,VALUE...]..." : "FILE:START:COUNT...");
            // Held by a shared pointer so that the list lives as long as the closure and its
            // copies do. Each repetition passes the same list object to the client.
            auto list = std::make_shared<TModbusFileRecordList>();
            for (const QString &spec : A) {
                // Each argument describes one record. "4:0:10" reads file 4 from 0 with a count of
                // 10; "4:0:7,8" writes the values 7 and 8 there. Any other number of parts is
                // refused before p is indexed.
                const QStringList p = spec.split(QLatin1Char(':'));
                if (p.size() != 3)
                    ::Usage(QStringLiteral("\"%1\" is not %2").arg(spec, write ? QStringLiteral("FILE:START:VALUE[,VALUE...]")
                                                                                 : QStringLiteral("FILE:START:COUNT")));
                const Word file = ParseWord(p[0], QStringLiteral("FILE"));
                const Word start = ParseWord(p[1], QStringLiteral("START"));
                // Turns the list's refusal of a record into a usage error. A TUsageError thrown by
                // ParseWord or ParseNumber in here is of an unrelated type and passes straight
                // through to the outer catch.
                try {
                    if (write) {
                        TRegValues values;
                        for (const QString &v : p[2].split(QLatin1Char(',')))
                            values << ParseWord(v, QStringLiteral("a register value"));
                        list->Add(file, start, values);
                    } else {
                        list->Add(file, start, int(ParseNumber(p[2], QStringLiteral("COUNT"), 0, 10000)));
                    }
                } catch (const ERodEvadError &e) {
                    ::Usage(e.Message());
                }
            }
            if (write)
                FRequest = [=, this] { Client.WriteFileRecord(*list); };
            else
                FRequest = [=, this] { Client.ReadFileRecord(*list); };
        } else if (c == QLatin1String("mask-write")) {
            need(3, "ADDRESS AND OR");
            // The station combines the masks as (current AND and-mask) OR (or-mask AND NOT
            // and-mask). With 0x1234 in the register, AND 0xFF00 and OR 0x0056 leave 0x1256: the
            // high byte is kept and the low byte replaced.
            const Word addr = ParseWord(A[0], QStringLiteral("ADDRESS"));
            const Word andMask = ParseWord(A[1], QStringLiteral("AND"));
            const Word orMask = ParseWord(A[2], QStringLiteral("OR"));
            FRequest = [=, this] { Client.MaskWriteSingleRegister(addr, andMask, orMask); };
        } else if (c == QLatin1String("read-write")) {
            // Three fixed arguments and at least one value to write, so the values start at index
            // 3. The number of registers written follows from how many are given.
            needAtLeast(4, "READSTART READCOUNT WRITESTART VALUE...");
            const Word rs = ParseWord(A[0], QStringLiteral("READSTART"));
            const Word rc = ParseWord(A[1], QStringLiteral("READCOUNT"));
            const Word ws = ParseWord(A[2], QStringLiteral("WRITESTART"));
            TRegValues regs;
            for (int i = 3; i < A.size(); ++i)
                regs << ParseWord(A[i], QStringLiteral("a register value"));
            FRequest = [=, this] { Client.ReadWriteMultipleRegisters(rs, rc, ws, regs); };
        } else if (c == QLatin1String("custom")) {
            if (A.isEmpty() || A.size() > 2)
                ::Usage(QStringLiteral("custom takes FUNCTION [HEXDATA]"));
            const Byte function = Byte(ParseNumber(A[0], QStringLiteral("FUNCTION"), 0, 255));
            // value(1) returns an empty string when HEXDATA is absent, where A[1] would be out of
            // range. An empty text passes the check below and gives a request without data.
            QString hex = A.value(1);
            // Spaces and colons may separate the bytes: "01 02" and "01:02" both become "0102".
            hex.remove(QLatin1Char(' ')).remove(QLatin1Char(':'));
            // Checked beforehand because QByteArray::fromHex skips characters that are not
            // hexadecimal digits and would quietly send something other than what was typed.
            if (hex.size() % 2 != 0 || !QRegularExpression(QStringLiteral("^[0-9A-Fa-f]*$")).match(hex).hasMatch())
                ::Usage(QStringLiteral("HEXDATA must be pairs of hexadecimal digits, not \"%1\"").arg(A.value(1)));
            const QByteArray data = QByteArray::fromHex(hex.toLatin1());
            const bool promiscuous = FPromiscuous;
            FRequest = [=, this] { Client.InitCustomTransaction(function, data, promiscuous); };
        } else if (c == QLatin1String("monitor")) {
            need(0, "no arguments");
            // Leaves FRequest empty. Run tests FMonitor and does not call Issue in this mode, so
            // the empty closure is not invoked.
            FMonitor = true;
            Conn.SetConnectionMode(cmMonitor);
        } else {
            ::Usage(QStringLiteral("unknown command \"%1\" (rodevad --help lists them)").arg(c));
        }
    } catch (const TUsageError &e) {
        // Only reports the problem. The exit status for a refused command line is left to the
        // caller, which sees false with help unset.
        Err << "rodevad: " << e.Text << "\n";
        Err.flush();
        return false;
    } catch (const ERodEvadError &e) {
        // A setting the library refuses with its own exception is shown in the same form as a
        // usage problem found here.
        Err << "rodevad: " << e.Message() << "\n";
        Err.flush();
        return false;
    }
    return true;
}

// Formats a register value or mask as -x asks: 255 prints as "0x00ff", padded to four digits, or
// as "255".
QString TRodevadCli::Number(Word value) const
{
    return FHex ? QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0')) : QString::number(value);
}

// Needs a successful Parse. It blocks until the event loop ends and returns the process exit
// status. The handlers are set before the port is opened, so nothing that arrives early is missed.
int TRodevadCli::Run()
{
    // Everything the client reports is printed as it comes.
    Client.OnCoilsRead = Client.OnDiscreteInputsRead = [this](TModbusClient *, const TTransactionInfo &i, Word start,
                                                               Word count, const TBitValues &v) {
        // Outcomes other than a normal reply print nothing here and in the handlers below;
        // PrintOutcome describes them once OnTransactionProcessed has led to Finished. start + k
        // is computed as int, so an address near 65535 does not wrap.
        if (!FQuiet && i.Reply == srNormalReply)
            for (int k = 0; k < count; ++k)
                Out << "[" << (start + k) << "]:\t" << int(v.at(k)) << "\n";
    };
    // Both register reads go through Number and so follow -x, unlike coil values, which print as 0
    // or 1.
    Client.OnHoldingRegistersRead = Client.OnInputRegistersRead = [this](TModbusClient *, const TTransactionInfo &i,
                                                                         Word start, Word count, const TRegValues &v) {
        if (!FQuiet && i.Reply == srNormalReply)
            for (int k = 0; k < count; ++k)
                Out << "[" << (start + k) << "]:\t" << Number(v.at(k)) << "\n";
    };
    Client.OnSingleCoilWrite = [this](TModbusClient *, const TTransactionInfo &i, Word addr, bool v) {
        if (!FQuiet && i.Reply == srNormalReply)
            Out << "coil [" << addr << "] written: " << int(v) << "\n";
    };
    Client.OnSingleRegisterWrite = [this](TModbusClient *, const TTransactionInfo &i, Word addr, Word v) {
        if (!FQuiet && i.Reply == srNormalReply)
            Out << "register [" << addr << "] written: " << Number(v) << "\n";
    };
    Client.OnMultipleCoilsWrite = [this](TModbusClient *, const TTransactionInfo &i, Word start, Word count, const TBitValues &) {
        if (!FQuiet && i.Reply == srNormalReply)
            Out << count << " coils written from [" << start << "]\n";
    };
    Client.OnMultipleRegistersWrite = [this](TModbusClient *, const TTransactionInfo &i, Word start, Word count, const TRegValues &) {
        if (!FQuiet && i.Reply == srNormalReply)
            Out << count << " registers written from [" << start << "]\n";
    };
    Client.OnSingleRegisterMaskWrite = [this](TModbusClient *, const TTransactionInfo &i, Word addr, Word andMask, Word orMask) {
        if (!FQuiet && i.Reply == srNormalReply)
            Out << "register [" << addr << "] masked: AND " << Number(andMask) << " OR " << Number(orMask) << "\n";
    };
    Client.OnMultipleRegistersReadWrite = [this](TModbusClient *, const TTransactionInfo &i, Word rs, Word rc,
                                                 const TRegValues &rv, Word, Word wc, const TRegValues &) {
        // One transaction reports both halves: the write as a count, the read as values addressed
        // from the read start.
        if (!FQuiet && i.Reply == srNormalReply) {
            Out << wc << " registers written\n";
            for (int k = 0; k < rc; ++k)
                Out << "[" << (rs + k) << "]:\t" << Number(rv.at(k)) << "\n";
        }
    };
    Client.OnExceptionStatusRead = [this](TModbusClient *, const TTransactionInfo &i, const TExceptionStatusValues &v) {
        if (!FQuiet && i.Reply == srNormalReply) {
            Out << "exception status (bit 0 first):";
            for (bool b : v)
                Out << " " << int(b);
            Out << "\n";
        }
    };
    Client.OnDiagnostics = [this](TModbusClient *, const TTransactionInfo &i, TDiagnosticAction a, Word result) {
        if (!FQuiet && i.Reply == srNormalReply)
            Out << DiagnosticActionName(a) << ": " << Number(result) << "\n";
    };
    Client.OnServerIdentificationReport = [this](TModbusClient *, const TTransactionInfo &i, int count,
                                                 const TServerIdentificationData &d) {
        if (!FQuiet && i.Reply == srNormalReply) {
            QString text;
            // Bytes outside 0x20 to 0x7E show as a dot, so control characters in the
            // identification cannot disturb the terminal: 0x41 0x00 appears as "A.". The test
            // holds whether char is signed or not, since a byte from 0x80 up fails one of its two
            // halves.
            for (char ch : d)
                text += ch >= 0x20 && ch < 0x7F ? QChar::fromLatin1(ch) : QLatin1Char('.');
            Out << "server id (" << count << " bytes): " << Hex(d) << "  \"" << text << "\"\n";
        }
    };
    // Serves both file events, as reading and writing report the same kind of record list.
    auto files = [this](TModbusClient *, const TTransactionInfo &i, TModbusFileRecordList *list) {
        if (FQuiet || i.Reply != srNormalReply)
            return;
        for (int k = 0; k < list->Count(); ++k) {
            const TModbusFileRecord *r = list->Items(k);
            Out << "file " << r->FileID() << " [" << r->StartReg() << "]:";
            for (Word v : r->Values())
                Out << " " << Number(v);
            Out << "\n";
        }
    };
    Client.OnFileRecordRead = files;
    Client.OnFileRecordWrite = files;
    Client.OnCustomTransactionComplete = [this](TModbusClient *, TModbusTransaction *t, Byte) {
        // Raw requests show more than the other commands: an exception or unmatched reply is
        // printed too, because its bytes are of interest here. PrintOutcome then adds what was
        // wrong with it.
        if (FQuiet || (t->Info.Reply != srNormalReply && t->Info.Reply != srExceptionReply &&
                       t->Info.Reply != srUnmatchedReply))
            return;
        const TModbusBuffer &r = t->ReplyBuffer();
        const int check = ModbusFrame::ErrorCheckSize(Conn.TransmissionMode());
        // Cuts the address and function bytes off the front and the error check off the end. A
        // reply of 7 bytes with a 2-byte check leaves 7 - 2 - 2 = 3 bytes of data, starting at
        // index 2.
        const QByteArray data = r.ToByteArray().mid(2, r.Size() - 2 - check);
        Out << "reply from station " << t->Info.Address << ", function 0x" << QString::number(r.StartPtr()[1], 16)
            << ": " << (data.isEmpty() ? QStringLiteral("(no data)") : Hex(data)) << "\n";
    };
    // Drives the polling: the handlers above only print, while this one leads to Finished, which
    // counts the transaction and decides whether another follows.
    Client.OnTransactionProcessed = [this](TModbusClient *, const TTransactionInfo &i, Byte command, bool) {
        Finished(i, command);
    };

    // A line that fails under the worker (the port hung up, an adapter unplugged) closes the
    // connection: no completion will ever come, so the program ends here with the port's code.
    Conn.OnFatalThreadException = [this](TModbusConnection *, const std::exception &e) {
        // what() gives plain bytes, read here in the local encoding, as system error texts are.
        Err << "rodevad: the line failed: " << QString::fromLocal8Bit(e.what()) << "\n";
        Err.flush();
        // Shows what was gathered before the failure. A single request has no summary, as in
        // Finished.
        if (FMonitor)
            Out << "--- " << FFrames << " frames captured\n";
        else if (FCount != 1)
            PrintSummary();
        // Has no effect on the status if one was already chosen, because Quit keeps the first.
        Quit(ecPort);
    };

    // Characters that came outside a reply: counted for the summary, shown unless quiet.
    Conn.OnInputDiscard = [this](TModbusConnection *, const TFrameData &d) {
        // The count covers every character, while the printed bytes stop at 64 so that a burst of
        // noise stays on one line of reasonable length.
        FDiscarded += d.size();
        if (!FQuiet && !FMonitor)
            Out << "discarded " << d.size() << " characters outside a reply: " << Hex(d.left(64)) << (d.size() > 64 ? " ..." : "")
                << "\n";
    };

    // The worker reads the monitor's events without a lock: they are assigned while the line
    // is still closed, as the library requires.
    if (FMonitor) {
        // Keeps the raw characters because OnInvalidFrameDiscard brings none. The flag says that
        // FLastFrame has not been accounted for yet; the two handlers below clear it, each for its
        // own verdict on the frame.
        Conn.OnFrameReceive = [this](TModbusConnection *, const TFrameData &d) {
            FLastFrame = d;
            FLastFrameFresh = true;
        };
        // A decoded frame uses up the stored one, so a later idle time-out does not report it
        // again as invalid.
        Conn.OnInspectCapturedFrame = [this](TModbusConnection *, Byte address, Byte command, const TFrameData &data) {
            FLastFrameFresh = false;
            ++FFrames;
            Out << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "  station " << address
                << "  function " << command << " (" << FunctionName(command) << (command & 0x80 ? ", exception" : "")
                << ")  data: " << (data.isEmpty() ? QStringLiteral("(none)") : Hex(data)) << "\n";
            Out.flush();
            // Decodable frames alone raise FFrames, so invalid ones are printed but do not bring
            // the end nearer.
            if (FCount > 0 && FFrames >= FCount)
                Quit(ecOk);
        };
        Conn.OnInvalidFrameDiscard = [this](TModbusConnection *) {
            if (!FLastFrameFresh)
                return; // an idle receive time-out
            // Cleared before printing, so the same characters are reported once even if further
            // time-outs follow.
            FLastFrameFresh = false;
            Out << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")) << "  invalid frame ("
                << FLastFrame.size() << " characters): " << Hex(FLastFrame.left(64)) << (FLastFrame.size() > 64 ? " ..." : "")
                << "\n";
            Out.flush();
        };
    }

    try {
        Conn.Open();
    } catch (const Exception &e) {
        // The exception names only the step that failed, so the likely cause is looked up
        // afterwards, from the plainest to the most specific: no such path, no permission, then
        // the message itself. The two texts compared below must equal the library's messages
        // letter for letter; otherwise why stays empty and the bare message is printed.
        const QString path = SerialDevice::DevicePath(FPort);
        QString why;
        const QFileInfo info(path);
        if (!info.exists())
            why = QStringLiteral("%1 does not exist").arg(path);
        else if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0)
            why = QStringLiteral("no permission to read and write %1").arg(path);
        else if (e.Message() == QLatin1String("Could not open serial port"))
            why = QStringLiteral("%1 is in use or is not a serial port").arg(path);
        else if (e.Message() == QLatin1String("Failed to update device control block"))
            why = QStringLiteral("%1 refuses these line settings (pseudo-terminals take only 8 data bits without parity: -P none)").arg(path);
        Err << "rodevad: " << e.Message() << (why.isEmpty() ? QString() : QStringLiteral(": ") + why) << "\n";
        Err.flush();
        // Leaves before the event loop starts and without going through Quit, so the status is
        // returned directly.
        return ecPort;
    }

    if (FMonitor) {
        // This notice goes to Err, so output redirected from Out holds the captured frames and not
        // the greeting.
        if (!FQuiet)
            Err << "rodevad: monitoring " << FPort << ", Ctrl-C to stop\n";
        Err.flush();
    } else {
        // Started after the port is open, so the time spent opening it counts neither as latency
        // nor as processor time. Issue and Finished read this clock, so it must run before the
        // first request.
        FClock.start();
        FCpuStart = CpuSeconds();
        // The first request waits for the event loop because a Quit made before exec would not end
        // it, and Issue may call Quit when the library refuses the request. The second Issue
        // therefore also checks that no exit status has been set by the first.
        QTimer::singleShot(0, this, [this] {
            Issue();
            // Back-to-back polling keeps the next request queued behind the one on the line, so
            // the line never waits for this thread to hear of a completion and ask again.
            if (Pipelined() && FExitCode < 0 && (FCount == 0 || FCount > 1))
                Issue();
        });
    }
    // A status set before this point means the work is already over. Entering the loop then would
    // wait for an exit request that has already been made and lost.
    if (FExitCode < 0)
        QCoreApplication::exec();
    Conn.Close();
    Out.flush();
    Err.flush();
    // Still negative if something other than Quit ended the loop, which counts as success.
    return FExitCode < 0 ? ecOk : FExitCode;
}

// Tells whether a second request may be queued behind the one on the line. That needs no pause
// between requests and a completion event for each. A standard command to address 0 has no such
// event and is finished by the timer in Issue, so it goes one at a time; custom requests are left
// to their event at that address too.
bool TRodevadCli::Pipelined() const
{
    return FInterval == 0 && (Client.ServerAddress() != 0 || FCommand == QLatin1String("custom"));
}

// Starts one request and returns without waiting for it. Its end arrives in Finished, through
// OnTransactionProcessed or, for a broadcast, through the timer set here.
void TRodevadCli::Issue()
{
    // Catches a Ctrl-C that came during the pause between requests, when no transaction is under
    // way whose end could notice it.
    if (FInterrupted) {
        PrintSummary();
        Quit(FAnyFailure ? ecNotNormal : ecOk);
        return;
    }
    const qint64 issuedAt = FClock.nsecsElapsed();
    // Stored before the request runs, so its completion finds the time in place. Completions take
    // times from the front, which relies on requests finishing in the order they were issued.
    FIssueTimes.push_back(issuedAt);
    // Negative until the first request; PrintSummary measures the total time from here.
    if (FFirstIssue < 0)
        FFirstIssue = issuedAt;
    // Counts requests started, where FDone counts those finished. With pipelining it runs up to
    // two ahead.
    ++FIssued;
    try {
        // Values that Parse let through may be refused here, since the library checks its ranges
        // when the request is built. Repeating would not help, so the program ends with the usage
        // status.
        FRequest();
    } catch (const ERodEvadError &e) {
        Err << "rodevad: " << e.Message() << "\n";
        Quit(ecUsage);
        return;
    }
    if (Client.ServerAddress() == 0 && FCommand != QLatin1String("custom")) {
        // A broadcast has no reply and fires no event: it is done when the line is free again.
        const qint64 wait = qint64(Conn.TurnaroundDelay()) + qint64(Conn.RefetchDelay()) + 20;
        // With a turnaround of 100 ms and no refetch delay the wait is 100 + 0 + 20 = 120 ms. The
        // made-up result counts as a normal reply after one attempt, so a broadcast does not turn
        // the exit status into a failure, and command 0 tells Finished that it was one.
        QTimer::singleShot(int(wait), this, [this] {
            TTransactionInfo info;
            info.Reply = srNormalReply;
            info.Retries = 1;
            Finished(info, 0);
        });
    }
}

// Books one finished transaction, prints its outcome and then either ends the program or starts
// the next request. Command 0 marks a broadcast completed by the timer in Issue.
void TRodevadCli::Finished(const TTransactionInfo &info, Byte command)
{
    // Read first, so the time spent printing below is not charged to this transaction.
    const qint64 now = FClock.nsecsElapsed();
    // Falls back to now, which gives a latency of 0 if no issue time is stored.
    qint64 started = now;
    if (!FIssueTimes.empty()) {
        started = FIssueTimes.front();
        FIssueTimes.pop_front();
    }
    // A request queued behind another has the line only once that one is done.
    if (FDone > 0)
        started = std::max(started, FLastDone);
    // In milliseconds. If two requests are issued at 0 ms and finish at 20 and 45 ms, the second
    // counts as 45 - 20 = 25 ms, the time it had the line, and not as 45.
    FLatencies.push_back(double(now - started) / 1e6);
    FLastDone = now;
    ++FDone;
    // Indexed by the outcome's enumerator; PrintSummary walks the same array.
    ++FOutcomes[info.Reply];
    if (info.Reply != srNormalReply)
        FAnyFailure = true;
    if (command == 0 && !FQuiet)
        Out << "broadcast sent (no reply is expected)\n";
    PrintOutcome(info);
    Out.flush();
    // Compares finished requests, not issued ones, so the last queued one is still waited for.
    // After Ctrl-C the first completion ends the run, whatever the count.
    if (FInterrupted || (FCount > 0 && FDone >= FCount)) {
        // A single request that ran its course has nothing to summarise; an interrupted run gets
        // the summary even with a count of 1.
        if (FCount != 1 || FInterrupted)
            PrintSummary();
        Quit(FAnyFailure ? ecNotNormal : ecOk);
        return;
    }
    // The next request goes out from inside this event, as a device window's poll does: the
    // transaction just finished is no longer the connection's, and one pass of the event loop
    // is saved.
    if (FInterval > 0)
        QTimer::singleShot(FInterval, this, [this] { Issue(); });
    else if (Pipelined()) {
        // Limits by requests issued, since one is already queued. With a count of 3, two go out at
        // the start, the first completion issues the third, the second issues none and the third
        // ends the run.
        if (FCount == 0 || FIssued < FCount)
            Issue();
    } else if (command != 0)
        Issue();
    else
        QMetaObject::invokeMethod(this, [this] { Issue(); }, Qt::QueuedConnection);
}

// Explains an outcome other than a normal reply. It does not look at FQuiet, so these lines appear
// with -q as well. Normal replies have their values printed by the event handlers.
void TRodevadCli::PrintOutcome(const TTransactionInfo &info)
{
    // The station the request was addressed to, not one read from a reply, since there may have
    // been no reply at all.
    const int station = Client.ServerAddress();
    // Retries counts attempts, the first one included, so 1 means the request was not repeated.
    const QString attempts = info.Retries == 1 ? QStringLiteral("1 attempt") : QStringLiteral("%1 attempts").arg(info.Retries);
    switch (info.Reply) {
    case srNormalReply:
        return;
    case srNone:
        Out << "station " << station << ": no reply within " << Conn.ReceiveTimeout() << " ms (srNone, " << attempts << ")\n";
        break;
    case srInvalidFrame:
        Out << "station " << station << ": the reply was garbled: bad length, framing or check (srInvalidFrame, "
            << attempts << ")\n";
        break;
    case srUnmatchedReply:
        Out << "station " << station << ": the reply does not match the request (srUnmatchedReply)\n";
        break;
    case srExceptionReply:
        Out << "station " << station << ": exception " << info.ExceptionCode << ", "
            << Client.ExceptionCodeToStr(info.ExceptionCode) << " (srExceptionReply)\n";
        break;
    case srUnexpectedReply:
        Out << "station " << station << ": srUnexpectedReply\n";
        break;
    }
}

// Also runs after a line failure or an early Ctrl-C, so it must cope with no finished transaction:
// the time is then 0, and the rate, latency and processor lines are left out.
void TRodevadCli::PrintSummary()
{
    // Runs from the first issue to the last completion, so waiting after the last reply does not
    // lower the rate.
    const double seconds = FDone > 0 ? double(FLastDone - FFirstIssue) / 1e9 : 0.0;
    const double cpu = CpuSeconds() - FCpuStart;
    Out << "--- " << FDone << " transactions in " << QString::number(seconds, 'f', 3) << " s";
    // Guards the division when nothing has finished.
    if (seconds > 0)
        Out << ", " << QString::number(double(FDone) / seconds, 'f', 1) << " tx/s";
    Out << "\n";
    // Relies on the outcomes being consecutive enumerators from srNone to srNormalReply, and on
    // FOutcomes having a place for each. An outcome added outside that range would be missing from
    // the summary.
    for (int r = srNone; r <= srNormalReply; ++r)
        if (FOutcomes[r] > 0)
            Out << ServerReplyName(TServerReply(r)) << ": " << FOutcomes[r] << "\n";
    if (FDiscarded > 0)
        Out << "discarded characters: " << FDiscarded << "\n";
    if (!FLatencies.empty()) {
        // Sorts a copy, so FLatencies keeps the order of completion.
        std::vector<double> sorted = FLatencies;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : sorted)
            sum += v;
        // Nearest-rank percentile turned into an index: 150 samples give ceil(148.5) - 1 = 148,
        // and 10 give ceil(9.9) - 1 = 9, the largest. The minimum keeps the index inside the
        // array.
        const size_t p99 = std::min(sorted.size() - 1, size_t(std::ceil(0.99 * double(sorted.size()))) - 1);
        Out << "latency: mean " << QString::number(sum / double(sorted.size()), 'f', 2) << " ms, p99 "
            << QString::number(sorted[p99], 'f', 2) << " ms, max " << QString::number(sorted.back(), 'f', 2) << " ms\n";
        // FDone cannot be 0 here, because Finished raises it with each latency it stores. Half a
        // second of processor time over 1000 transactions prints as 0.500 ms.
        Out << "cpu: " << QString::number(cpu * 1000.0 / double(FDone), 'f', 3) << " ms per transaction\n";
    }
    Out.flush();
}

// Handles Ctrl-C. It writes to a stream and changes fields without a lock, so it has to be called
// from the thread that runs the event loop and not from inside a signal handler.
void TRodevadCli::Interrupt()
{
    if (FMonitor) {
        // The monitor has no transaction to wait for, so it can stop at once, and stopping it this
        // way counts as success.
        Out << "--- " << FFrames << " frames captured\n";
        Quit(ecOk);
        return;
    }
    if (FInterrupted) // a second Ctrl-C does not wait for the transaction under way
        Quit(ecNotNormal);
    // The first Ctrl-C only leaves this mark. Finished acts on it when the transaction under way
    // is done, or Issue when the pause before the next request runs out; both print the summary
    // and choose the status.
    FInterrupted = true;
}

// Asks the event loop to end and returns to the caller, which must itself stop issuing requests.
void TRodevadCli::Quit(int code)
{
    // The first status wins: Run returns FExitCode and ignores the code passed to exit below, so a
    // later call cannot replace the original reason.
    if (FExitCode < 0)
        FExitCode = code;
    QCoreApplication::exit(code);
}
