// modbus-sim: simulated Modbus devices on one serial line (a pseudo-terminal it creates, or an
// existing port such as a serial-bus endpoint), RTU or ASCII, answered by the library's own
// TModbusServer.  See --help, ModbusSimControl.h (control commands) and ARCHITECTURE.md.

#include "ModbusSimControl.h"
#include "ModbusSimKinds.h"
#include "ModbusSimLine.h"

#include "modbus/RodEvadError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Read end and write end. Global because a signal handler gets no context pointer; both stay -1
// until WatchSignals makes the pipe.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls are not allowed but write() is. It just wakes the
// notifier on the read end, which then quits from the event loop.
void OnSignal(int)
{
    const char c = 'q';
    // A handler has no way to act on a failed write, so the result is dropped on purpose. The
    // byte's value does not matter, since its arrival is the message.
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

// Converted with fromLatin1 in main, so it has to stay within Latin-1. The output lines, journal
// format and exit codes it promises are produced further down and must change along with it.
const char *KDescription =
    "Simulated Modbus devices on one serial line, RTU or ASCII, several stations at once.\n"
    "\n"
    "The line is a pseudo-terminal made for the purpose (--link PATH: clients open PATH) or an\n"
    "existing port (--port PATH, e.g. a serial-bus endpoint).  The link appears, and the line\n"
    "\"modbus-sim: LINK -> /dev/pts/N\" and then \"ready\" are printed on standard output, only once\n"
    "the devices are answering.  Pseudo-terminals take 8 data bits without parity (8N1).\n"
    "\n"
    "Profiles: bank (register banks at stations 1 and 2: items 0..199 of every table, 100..109\n"
    "missing, answered with exception 2), accessories (kit MFCs 10 and 11, sample MFC 12, kit\n"
    "temperature controller 20), bench (one device of each test bench window).  --list shows\n"
    "every device kind with its registers and every profile with its stations.\n"
    "\n"
    "Control channel (stdin by default, or a FIFO with --control): one command per line, one\n"
    "reply line on standard output, \"ok ...\" or \"error ...\".  POINT is a point name (see\n"
    "describe) or TABLE:ADDRESS[:TYPE] with tables co di hr ir and types u16 s16 u32 f32.\n"
    "  devices | describe ST | get ST POINT | set ST POINT VALUE | hold ST POINT [VALUE] |\n"
    "  release ST POINT | fault ST KIND [ARG] [@P] | refuse ST POINT CODE | requests ST |\n"
    "  last ST | freeze on|off | advance SECONDS | time-scale X | time | help | quit\n"
    "\n"
    "Journal (--journal FILE, default stderr), one line each, seconds since start first:\n"
    "  <t> REQ <station> <request> -> <outcome>   e.g. \"REQ 12 write-register hr:3329=0 -> normal\",\n"
    "     \"REQ 1 read-holding hr:0x2 -> normal 1000,1001\", \"-> exception 2\", \"-> fault silent\",\n"
    "     \"REQ 0 ... -> broadcast (stations 1,2)\", \"-> no device\"\n"
    "  <t> CTL <command> -> <reply>\n"
    "\n"
    "Faults (--fault STATION:KIND[:ARG][@P], or the fault command): silent, bad-crc,\n"
    "wrong-address[:N], exception:CODE, late:MS, echo (the query sent back before the reply);\n"
    "@P makes it hit a share P of the requests.\n"
    "\n"
    "Exit status: 0 after quit or a signal, 2 for bad options, 3 when the line cannot be opened.";

// Owns the line, the control channel, the journal and the descriptors. The steps go in the order
// main uses: journal and control first, then OpenLink or OpenPort, which Serve needs for FPort,
// then MakeLink and WatchSignals. Shutdown undoes them.
class TSimProgram : public QObject
{
public:
    // The clock starts with the object, so journal times count from here and not from the first
    // request.
    TSimProgram(quint32 seed) : Line(seed), Control(Line) { FClock.start(); }
    // Covers the early returns of main. The destructor's body runs before any member is destroyed,
    // so the journal still works while the line closes.
    ~TSimProgram() override { Shutdown(); }

    // Declared before Control, which is constructed with a reference to it; members are built in
    // the order of declaration.
    TModbusSimLine Line;
    TModbusSimControl Control;

    bool OpenJournal(const QString &path, QString &error)
    {
        // An empty path stands for stderr. A named file is opened for appending, so the lines of
        // earlier runs are kept.
        if (path.isEmpty())
            return FJournal.open(stderr, QIODevice::WriteOnly);
        FJournal.setFileName(path);
        if (!FJournal.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            error = QStringLiteral("cannot open the journal %1: %2").arg(path, FJournal.errorString());
            return false;
        }
        return true;
    }

    void Journal(const QString &text)
    {
        // Lines that come before the journal is open are dropped without an error.
        if (!FJournal.isOpen())
            return;
        // Time is printed in seconds with three decimals, so 1234567890 ns appears as "1.235".
        FJournal.write(QStringLiteral("%1 %2\n").arg(double(FClock.nsecsElapsed()) / 1e9, 0, 'f', 3).arg(text).toUtf8());
        // Flushed per line, so someone following the file sees each request as it happens.
        FJournal.flush();
    }

    bool OpenControl(const QString &spec, QString &error)
    {
        // For stdin FControlPath stays empty, which tells Shutdown that there is no path to
        // remove.
        if (spec == QLatin1String("-")) {
            FControlFd = STDIN_FILENO;
        } else {
            const QByteArray path = QFile::encodeName(spec);
            struct stat st{};
            // An existing path is used as it is; otherwise a FIFO is made that only its owner may
            // read and write.
            if (::stat(path.constData(), &st) != 0 && ::mkfifo(path.constData(), 0600) != 0) {
                error = QStringLiteral("cannot create the FIFO %1: %2").arg(spec, QString::fromLocal8Bit(strerror(errno)));
                return false;
            }
            // Read and write, so the FIFO never reports end of file when a writer goes away.
            FControlFd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (FControlFd < 0) {
                error = QStringLiteral("cannot open the FIFO %1: %2").arg(spec, QString::fromLocal8Bit(strerror(errno)));
                return false;
            }
            // Set once the FIFO is open. From then on Shutdown removes this path.
            FControlPath = spec;
        }
        auto *n = new QSocketNotifier(FControlFd, QSocketNotifier::Read, this);
        // The notifier is passed along so that ReadControl can switch it off at end of file.
        connect(n, &QSocketNotifier::activated, this, [this, n] { ReadControl(n); });
        return true;
    }

    // The pseudo-terminal: the simulator keeps its own slave descriptor open, so clients may
    // close and reopen the line without the simulator seeing it hang up.
    bool OpenLink(const QString &link, QString &device, QString &error)
    {
        const QFileInfo info(link);
        // Replaces nothing but symbolic links. exists() follows a link, so a leftover link whose
        // terminal is gone counts as not existing and passes too; MakeLink then replaces it.
        if (info.exists() && !info.isSymLink()) {
            error = QStringLiteral("%1 exists and is not a link; not replacing it").arg(link);
            return false;
        }
        char name[256] = {};
        termios t{};
        ::cfmakeraw(&t);
        // The raw settings are given at creation, so the terminal does not echo, translate or
        // line-buffer the binary frames at any point. FPort becomes the simulator's side, FSlave
        // the side clients open.
        if (::openpty(&FPort, &FSlave, name, &t, nullptr) != 0) {
            error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        ::fcntl(FPort, F_SETFD, FD_CLOEXEC);
        ::fcntl(FSlave, F_SETFD, FD_CLOEXEC);
        device = QString::fromLocal8Bit(name);
        return true;
    }

    bool OpenPort(const QString &path, QString &error)
    {
        // O_NOCTTY keeps the port from becoming the controlling terminal of the process. With
        // O_NONBLOCK a full port returns EAGAIN, which the echo loop of the line waits out.
        FPort = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (FPort < 0 || !::isatty(FPort)) {
            // If the open worked but the path is no terminal, errno says nothing dependable, so
            // ENOTTY is given as the reason.
            error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(strerror(FPort < 0 ? errno : ENOTTY)));
            return false;
        }
        return true;
    }

    // Serving starts here; the link is made only afterwards, so a client that sees it is answered.
    bool Serve(QString &error)
    {
        // Makes the connection work on the descriptor opened earlier instead of opening a port of
        // its own; the handler below hands that descriptor over. All callbacks are set before
        // Open, so none can be missed once requests arrive.
        Line.SetHookExistingPort(true);
        const int fd = FPort;
        Line.OnGetHookedPortHandle = [fd](TModbusConnection *, quintptr &handle) { handle = quintptr(fd); };
        Line.OnFatalThreadException = [this](TModbusConnection *, const std::exception &e) {
            Journal(QStringLiteral("FATAL %1").arg(QString::fromUtf8(e.what())));
            std::fprintf(stderr, "modbus-sim: the line failed: %s\n", e.what());
            // Ends the event loop with 3, which main returns, the same status as for a line that
            // could not be opened.
            QCoreApplication::exit(3);
        };
        Line.OnJournal = [this](const QString &text) { Journal(text); };
        Line.SetEchoHandle(fd);
        // Open reports failure by throwing. It is turned into the bool and error text that the
        // other steps use.
        try {
            Line.Open();
        } catch (const Exception &e) {
            error = e.Message();
            return false;
        }
        return true;
    }

    // symlink() fails if the name is taken, so an old link is removed first. OpenLink has already
    // refused paths that hold something other than a link, so it must have run before.
    bool MakeLink(const QString &link, const QString &device, QString &error)
    {
        ::unlink(QFile::encodeName(link).constData());
        if (::symlink(QFile::encodeName(device).constData(), QFile::encodeName(link).constData()) != 0) {
            error = QStringLiteral("cannot create the link %1: %2").arg(link, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        // Set only on success, so Shutdown does not remove a link this run did not make.
        FLink = link;
        return true;
    }

    // Turns signals into an ordinary event: the handler writes to a pipe and a notifier on its
    // other end quits the event loop, so main goes on to Shutdown and returns 0.
    void WatchSignals()
    {
        // Without the pipe the handlers are not installed, and the signals keep their default
        // action of ending the process.
        if (::pipe(gSignalPipe) != 0)
            return;
        auto *n = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
        connect(n, &QSocketNotifier::activated, this, [] { QCoreApplication::quit(); });
        struct sigaction sa{};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGHUP, &sa, nullptr);
        // With SIGPIPE ignored, writing to a reader that has gone away returns an error instead of
        // ending the simulator.
        std::signal(SIGPIPE, SIG_IGN);
    }

    // May be called more than once: each step clears the state it tests, so the destructor's call
    // after main's own finds nothing left to do.
    void Shutdown()
    {
        // The link goes first, so new clients stop finding the line before it stops answering.
        if (!FLink.isEmpty()) {
            ::unlink(QFile::encodeName(FLink).constData());
            FLink.clear();
        }
        // STOP is written only if the line was open, so a run that failed before serving leaves no
        // such line.
        if (Line.Active()) {
            Line.Close();
            Journal(QStringLiteral("STOP"));
        }
        if (!FControlPath.isEmpty()) {
            ::unlink(QFile::encodeName(FControlPath).constData());
            FControlPath.clear();
        }
    }

private:
    // Collects bytes and runs the complete lines. A read may end in the middle of a command:
    // "freeze o" waits in FControlLine until "n" and a newline arrive.
    void ReadControl(QSocketNotifier *notifier)
    {
        char buf[1024];
        const ssize_t n = ::read(FControlFd, buf, sizeof buf);
        if (n == 0) { // stdin closed: no more control, the devices go on
            notifier->setEnabled(false);
            return;
        }
        // Nothing to read after all, or an interrupted call: the notifier stays on and reports
        // again when there is data.
        if (n < 0)
            return;
        FControlLine.append(buf, int(n));
        int nl;
        // One read can bring several commands, and each is run and answered in turn.
        while ((nl = FControlLine.indexOf('\n')) >= 0) {
            // Trimming also removes the carriage return of lines that end in CR LF.
            const QString line = QString::fromUtf8(FControlLine.left(nl)).trimmed();
            FControlLine.remove(0, nl + 1);
            // Blank lines get no reply, so a client that counts replies must not count them.
            if (line.isEmpty())
                continue;
            const QString reply = Control.Execute(line);
            Journal(QStringLiteral("CTL %1 -> %2").arg(line, reply));
            std::printf("%s\n", qPrintable(reply));
            // Standard output is buffered when it goes to a pipe; without the flush a script
            // waiting for the reply would hang.
            std::fflush(stdout);
            if (Control.QuitRequested())
                QCoreApplication::quit();
        }
    }

    QElapsedTimer FClock;
    QFile FJournal;
    int FControlFd = -1;
    QString FControlPath;
    // Bytes received since the last newline, kept undecoded so a UTF-8 character split between two
    // reads stays whole.
    QByteArray FControlLine;
    // The descriptor the line is served on: the simulator's side of the pseudo-terminal, or the
    // opened port.
    int FPort = -1;
    // Held open but not read or written here; it stays -1 with --port.
    int FSlave = -1;
    QString FLink;
};

// Prints what --list shows, straight from the tables, so a new kind or profile appears without a
// change here.
void PrintCatalogue()
{
    std::printf("Device kinds (registers are 0-based; 32-bit values high word first):\n");
    for (const TDeviceKind &k : DeviceKinds()) {
        std::printf("\n%s: %s\n", qPrintable(k.Name), qPrintable(k.Title));
        // Describe belongs to a device, not to a kind, so a throwaway device is made at station 1
        // with seed 1.
        TSimDevice d(k, 1, 1);
        for (const QString &line : d.Describe())
            std::printf("  %s\n", qPrintable(line));
        // The bank's ranges and starting values are written out by hand and have to follow its
        // definition. By these rules coil 3 is 1, holding register 5 is 1005 and input register 5
        // is 2005.
        if (k.Name == QLatin1String("bank"))
            std::printf("  co:0-199 rw, di:0-199 ro, hr:0-199 rw, ir:0-199 ro, 100..109 missing in every table\n"
                        "  coil i = (i %% 3 == 0), input i = (i odd), holding i = 1000 + i, input register i = 2000 + i\n");
    }
    std::printf("\nProfiles:\n");
    for (const TSimProfile &p : SimProfiles()) {
        std::printf("\n%s: %s\n", qPrintable(p.Name), qPrintable(p.Title));
        for (const TProfileDevice &d : p.Devices)
            std::printf("  %3d %-13s %s\n", d.Address, qPrintable(d.Kind), qPrintable(d.Role));
    }
}

} // namespace

// Checks all options first, then opens things in an order that matters: journal, control channel,
// port, serving, link, signals, clock. The "ready" line comes last, when everything before it has
// worked.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("modbus-sim"));
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(KDescription));
    p.addHelpOption();
    const QCommandLineOption link({"l", "link"}, "Make a pseudo-terminal and a symbolic link to it at PATH.", "path");
    const QCommandLineOption port("port", "Serve on an existing serial port instead (e.g. a serial-bus endpoint).", "path");
    const QCommandLineOption profile("profile", "Add the devices of a profile: bank, accessories, bench (repeatable).", "name");
    const QCommandLineOption device("device", "Add one device of a kind at a station, e.g. mfc@14 (repeatable).", "kind@station");
    const QCommandLineOption address("address", "Move the device at station OLD to NEW, e.g. 10=30 (repeatable).", "old=new");
    const QCommandLineOption fault("fault", "A fault of one station: STATION:KIND[:ARG][@P] (repeatable).", "fault");
    const QCommandLineOption mode({"m", "mode"}, "Transmission mode: rtu (default) or ascii.", "mode", "rtu");
    const QCommandLineOption baud({"b", "baud"}, "Line speed (default 19200).", "rate", "19200");
    const QCommandLineOption parity({"P", "parity"}, "Parity: none (default), even, odd.", "parity", "none");
    const QCommandLineOption dataBits({"d", "data-bits"}, "Data bits: 8 (default) or 7.", "n", "8");
    const QCommandLineOption stopBits({"s", "stop-bits"}, "Stop bits: 1 (default) or 2.", "n", "1");
    const QCommandLineOption silent("silent-interval", "End-of-frame gap: characters in RTU, ms in ASCII (default 4).", "n", "4");
    const QCommandLineOption minSilent("min-silent", "Lower bound of the end-of-frame gap, ms (default 20).", "ms", "20");
    const QCommandLineOption scale("time-scale", "Device seconds per wall-clock second (default 1).", "x", "1");
    const QCommandLineOption frozen("frozen", "Start with the dynamics stopped (\"freeze off\" starts them).");
    const QCommandLineOption seed("seed", "Seed of the noise and of the fault shares (default 1).", "n", "1");
    const QCommandLineOption journal("journal", "Write the journal to this file (default: stderr).", "file");
    const QCommandLineOption control("control", "Control commands from this FIFO, or - for stdin (default).", "fifo", "-");
    const QCommandLineOption list("list", "Print every device kind and profile, then exit.");
    p.addOptions({link, port, profile, device, address, fault, mode, baud, parity, dataBits, stopBits, silent, minSilent,
                  scale, frozen, seed, journal, control, list});
    // Handles --help and unknown options itself, ending the process without returning here.
    p.process(app);

    // Prints the reason and hands back the exit status for main to return: 2 unless the caller
    // passes 3 for trouble with the line.
    auto fail = [](const QString &text, int code = 2) {
        std::fprintf(stderr, "modbus-sim: %s\n", qPrintable(text));
        return code;
    };
    // Comes before the checks below, so --list needs neither a line nor devices.
    if (p.isSet(list)) {
        PrintCatalogue();
        return 0;
    }
    // Equal means both or neither were given, and exactly one is required.
    if (p.isSet(link) == p.isSet(port))
        return fail(QStringLiteral("give either --link PATH or --port PATH (modbus-sim --help)"));
    if (!p.isSet(profile) && !p.isSet(device))
        return fail(QStringLiteral("no devices: give --profile NAME or --device KIND@STATION (modbus-sim --list)"));

    bool ok = false;
    const quint32 sd = p.value(seed).toUInt(&ok);
    if (!ok)
        return fail(QStringLiteral("bad --seed %1").arg(p.value(seed)));
    // From here on an early return runs the destructor, which cleans up whatever has been opened
    // so far.
    TSimProgram sim(sd);
    TModbusSimLine &line = sim.Line;
    QString error;

    // Devices: profiles, single devices, then moves.
    for (const QString &name : p.values(profile)) {
        const TSimProfile *prof = FindSimProfile(name);
        if (!prof)
            return fail(QStringLiteral("unknown profile \"%1\" (bank, accessories, bench)").arg(name));
        // The Kind of a profile entry must name an entry of DeviceKinds(), as the result of the
        // lookup is dereferenced directly. Profiles can be combined as long as their stations
        // differ; AddDevice refuses a station that is taken.
        for (const TProfileDevice &d : prof->Devices)
            if (!line.AddDevice(*FindDeviceKind(d.Kind), d.Address, d.Initial, error))
                return fail(error);
    }
    for (const QString &spec : p.values(device)) {
        const QStringList parts = spec.split(QLatin1Char('@'));
        // value() returns an empty string for a missing part, so "mfc" without a station fails in
        // toUInt and not on the index.
        const TDeviceKind *kind = FindDeviceKind(parts.value(0));
        const uint a = parts.value(1).toUInt(&ok);
        // The limit of 255 guards the cast to Byte, where 270 would turn into 14. The narrower
        // range 1..247 is checked by AddDevice.
        if (parts.size() != 2 || !kind || !ok || a > 255)
            return fail(QStringLiteral("bad --device %1: KIND@STATION with a kind of --list").arg(spec));
        if (!line.AddDevice(*kind, Byte(a), {}, error))
            return fail(error);
    }
    QList<QPair<Byte, Byte>> moves;
    for (const QString &spec : p.values(address)) {
        const QStringList parts = spec.split(QLatin1Char('='));
        bool ok1 = false, ok2 = false;
        const uint from = parts.value(0).toUInt(&ok1), to = parts.value(1).toUInt(&ok2);
        if (parts.size() != 2 || !ok1 || !ok2 || from > 255 || to > 255)
            return fail(QStringLiteral("bad --address %1: OLD=NEW").arg(spec));
        // Collected first and applied in one call, so --address 10=11 together with --address
        // 11=10 swaps two devices.
        moves.append({Byte(from), Byte(to)});
    }
    if (!line.Readdress(moves, error))
        return fail(QStringLiteral("--address: %1").arg(error));
    for (const QString &spec : p.values(fault)) {
        QStringList parts = spec.split(QLatin1Char(':'));
        const uint a = parts.value(0).toUInt(&ok);
        // Faults are applied after the moves, so STATION means the new address: after --address
        // 10=30 the device is found at 30.
        TSimDevice *d = ok && a <= 255 ? line.Device(Byte(a)) : nullptr;
        if (!d)
            return fail(QStringLiteral("bad --fault %1: no device at station %2").arg(spec, parts.value(0)));
        parts.removeFirst();
        TSimFault f;
        if (!ParseSimFault(parts, f, error))
            return fail(QStringLiteral("bad --fault %1: %2").arg(spec, error));
        // A device holds one fault, so a later --fault for the same station replaces the earlier
        // one.
        d->Fault = f;
    }

    // Line settings.
    const QString m = p.value(mode).toLower();
    if (m != QLatin1String("rtu") && m != QLatin1String("ascii"))
        return fail(QStringLiteral("--mode must be rtu or ascii, not %1").arg(p.value(mode)));
    line.SetTransmissionMode(m == QLatin1String("rtu") ? tmRTU : tmASCII);
    const uint rate = p.value(baud).toUInt(&ok);
    if (!ok || rate == 0)
        return fail(QStringLiteral("bad --baud %1").arg(p.value(baud)));
    // Rates without a constant of their own come back as brCustom and are set by number instead.
    if (BaudRateOf(rate) == brCustom)
        line.SetCustomBaudRate(rate);
    else
        line.SetBaudRate(BaudRateOf(rate));
    const QString par = p.value(parity).toLower();
    if (par == QLatin1String("none"))
        line.SetParity(psNone);
    else if (par == QLatin1String("even"))
        line.SetParity(psEven);
    else if (par == QLatin1String("odd"))
        line.SetParity(psOdd);
    else
        return fail(QStringLiteral("--parity must be none, even or odd, not %1").arg(p.value(parity)));
    const QString db = p.value(dataBits), sb = p.value(stopBits);
    if (db != QLatin1String("7") && db != QLatin1String("8"))
        return fail(QStringLiteral("--data-bits must be 7 or 8"));
    line.SetDataBits(db == QLatin1String("7") ? db7 : db8);
    if (sb != QLatin1String("1") && sb != QLatin1String("2"))
        return fail(QStringLiteral("--stop-bits must be 1 or 2"));
    line.SetStopBits(sb == QLatin1String("2") ? sb2 : sb1);
    const uint si = p.value(silent).toUInt(&ok);
    if (!ok)
        return fail(QStringLiteral("bad --silent-interval %1").arg(p.value(silent)));
    line.SetSilentInterval(si);
    const uint ms = p.value(minSilent).toUInt(&ok);
    if (!ok)
        return fail(QStringLiteral("bad --min-silent %1").arg(p.value(minSilent)));
    line.SetMinimumSilentInterval(ms);
    line.SetReceiveTimeout(1000);
    const double ts = p.value(scale).toDouble(&ok);
    if (!ok || !(ts > 0) || ts > 10000)
        return fail(QStringLiteral("bad --time-scale %1").arg(p.value(scale)));
    line.SetTimeScale(ts);
    line.SetFrozen(p.isSet(frozen));

    // The journal opens before the control channel, since each command is journaled. Failures here
    // count as bad options and exit with 2.
    if (!sim.OpenJournal(p.value(journal), error) || !sim.OpenControl(p.value(control), error))
        return fail(error);
    QString pts;
    // Just one of the two was given, so the conditional picks the step to run. pts stays empty
    // with --port.
    if (p.isSet(link) ? !sim.OpenLink(p.value(link), pts, error) : !sim.OpenPort(p.value(port), error))
        return fail(error, 3);
    // The hint about data bits is chosen by comparing the exact text of the library's error, so it
    // disappears if that text changes.
    if (!sim.Serve(error))
        return fail(QStringLiteral("cannot serve on %1: %2%3")
                        .arg(p.isSet(link) ? pts : p.value(port), error,
                             error == QLatin1String("Failed to update device control block")
                                 ? QStringLiteral(" (pseudo-terminals take only 8 data bits without parity)")
                                 : QString()),
                    3);
    if (p.isSet(link) && !sim.MakeLink(p.value(link), pts, error))
        return fail(error, 3);
    sim.WatchSignals();
    // Device time starts here, after the setup, so the devices have not drifted from their
    // starting values while options were read and the port was opened.
    line.StartClock();

    QStringList devices;
    for (TSimDevice *d : line.Devices())
        devices << QStringLiteral("%1:%2").arg(d->Address()).arg(d->Kind().Name);
    const QString where = p.isSet(link) ? QStringLiteral("%1 -> %2").arg(p.value(link), pts) : p.value(port);
    sim.Journal(QStringLiteral("START %1 %2 %3 devices %4").arg(where, m).arg(rate).arg(devices.join(QLatin1Char(' '))));
    // Scripts wait for "ready", so it is printed after the line serves and the link exists, and
    // flushed because output to a pipe is buffered.
    std::printf("modbus-sim: %s (%s, %s)\nready\n", qPrintable(where), qPrintable(m.toUpper()), qPrintable(devices.join(QLatin1Char(' '))));
    std::fflush(stdout);
    const int rc = app.exec();
    // Closes the line and removes the link and FIFO before main returns. rc is 0 after quit or a
    // signal and 3 after the line failed.
    sim.Shutdown();
    return rc;
}
