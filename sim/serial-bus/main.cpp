// serial-bus: a multidrop serial line on pseudo-terminals.

#include "SerialBus.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

// The read end goes to Run and the write end is used by OnSignal. Both stay -1 until pipe()
// succeeds in main, which happens before the handlers are installed, so OnSignal never writes to
// -1.
static int GStopPipe[2] = {-1, -1};

// Turns a signal into a byte on the pipe, so that the stop request reaches the bus as a readable
// descriptor. A handler may interrupt any code, so it is kept to write(), which POSIX permits
// here; printing or freeing memory would not be allowed.
static void OnSignal(int)
{
    const char c = 1;
    // Nothing useful can be done about a failed write inside a handler, so the result is only
    // named to quiet the unused-result warning.
    [[maybe_unused]] ssize_t n = ::write(GStopPipe[1], &c, 1);
}

// The stream is a parameter because -h prints to stdout as requested output, while a wrong command
// line prints to stderr.
static void Usage(FILE *f)
{
    std::fprintf(f,
                 "Usage: serial-bus [options] LINK[:echo] LINK[:echo]...\n"
                 "\n"
                 "Creates one pseudo-terminal per LINK (a symbolic link to it) and joins them into one\n"
                 "multidrop line: what one endpoint writes reaches every other endpoint whose port is\n"
                 "open, paced character by character.  ':echo' makes an endpoint hear its own\n"
                 "characters, as a 2-wire RS-485 adapter does.  Prints \"ready\" when the links exist;\n"
                 "runs until interrupted and removes them.\n"
                 "\n"
                 "  -b, --baud RATE       line speed, 0 = unpaced (9600)\n"
                 "  -f, --format FORMAT   character format such as 8N1 or 7E2 (8N1)\n"
                 "      --flip P          probability of one flipped bit per character (0)\n"
                 "      --drop P          probability of losing a whole frame (0)\n"
                 "      --latency MS      added before each frame goes on the line (0)\n"
                 "      --jitter MS[:P]   hold each character of a frame but the first, with probability\n"
                 "                        P (1), for a random time up to MS before it is handed over, as\n"
                 "                        a USB adapter's latency timer does; the characters behind it\n"
                 "                        follow it in order (e.g. 12:0.05)\n"
                 "      --fifo N          receive FIFO of each port: characters are handed over N at a\n"
                 "                        time, the rest 4 character times after the last (1)\n"
                 "      --seed N          seed of the fault generator (1)\n"
                 "      --realtime        pace from a real-time thread where permitted, so that a busy\n"
                 "                        machine delays the line less (for measurements)\n"
                 "  -v, --verbose         print every frame to stderr\n"
                 "  -h, --help            this text\n");
}

// Accepts the text only if strtod consumes all of it and the value lies in min to max, both
// included. "12" passes, "12x" stops at the x and fails, empty text fails because end equals text,
// and NaN fails both comparisons. The result is stored in out even when the check fails, so
// callers must not use it after false.
static bool ParseDouble(const char *text, double min, double max, double &out)
{
    char *end = nullptr;
    out = std::strtod(text, &end);
    return end && *end == '\0' && end != text && out >= min && out <= max;
}

// Exit codes: 2 for a wrong command line, 1 when the pipe or an endpoint cannot be set up, 0 after
// a run that was stopped or after -h.
int main(int argc, char **argv)
{
    TBusOptions options;
    bool realtime = false;
    // Options without a short letter return the small numbers 1 to 7, which cannot collide with
    // the character codes of b, f, v and h. Each number must match its case in the switch below.
    static const option longOptions[] = {
        {"baud", required_argument, nullptr, 'b'},   {"format", required_argument, nullptr, 'f'},
        {"flip", required_argument, nullptr, 1},     {"drop", required_argument, nullptr, 2},
        {"latency", required_argument, nullptr, 3},  {"seed", required_argument, nullptr, 4},
        {"fifo", required_argument, nullptr, 5},     {"realtime", no_argument, nullptr, 6},
        {"jitter", required_argument, nullptr, 7},
        {"verbose", no_argument, nullptr, 'v'},      {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0}};
    int c;
    double v;
    while ((c = getopt_long(argc, argv, "b:f:vh", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'b':
            if (!ParseDouble(optarg, 0, 10000000, v)) {
                std::fprintf(stderr, "serial-bus: the baud rate must be a number from 0, not \"%s\"\n", optarg);
                return 2;
            }
            // The range check above keeps this conversion within 32 bits; a fraction is cut off,
            // so 9600.7 becomes 9600.
            options.Baud = std::uint32_t(v);
            break;
        case 'f':
            options.BitsPerCharacter = BitsPerCharacter(optarg);
            // A result of 0 bits is taken as a refused format, so it must never be stored as a
            // usable setting.
            if (options.BitsPerCharacter == 0) {
                std::fprintf(stderr, "serial-bus: the format must look like 8N1 or 7E2, not \"%s\"\n", optarg);
                return 2;
            }
            break;
        // Both probabilities share the check from 0 to 1; c then selects which field receives the
        // value.
        case 1:
        case 2:
            if (!ParseDouble(optarg, 0, 1, v)) {
                std::fprintf(stderr, "serial-bus: a probability must be between 0 and 1, not \"%s\"\n", optarg);
                return 2;
            }
            (c == 1 ? options.FlipProbability : options.DropProbability) = v;
            break;
        case 3:
            if (!ParseDouble(optarg, 0, 60000, options.LatencyMs)) {
                std::fprintf(stderr, "serial-bus: the latency must be 0 to 60000 ms, not \"%s\"\n", optarg);
                return 2;
            }
            break;
        case 6:
            realtime = true;
            break;
        case 7: {
            const std::string text = optarg;
            // "12:0.05" splits into 12 ms and probability 0.05. Without a colon find returns npos,
            // substr(0, npos) is the whole text, and the probability keeps its default.
            const std::string::size_type colon = text.find(':');
            if (!ParseDouble(text.substr(0, colon).c_str(), 0, 60000, options.JitterMs) ||
                (colon != std::string::npos &&
                 !ParseDouble(text.substr(colon + 1).c_str(), 0, 1, options.JitterProbability))) {
                std::fprintf(stderr, "serial-bus: the jitter must be MS (0 to 60000) with an optional :PROBABILITY (0 to 1), not \"%s\"\n",
                             optarg);
                return 2;
            }
            break;
        }
        case 5:
            // The second test refuses fractions: 2.5 becomes 2 as an int and no longer compares
            // equal. The range test runs first, so the value always fits an int when it is
            // converted.
            if (!ParseDouble(optarg, 1, 4096, v) || v != double(int(v))) {
                std::fprintf(stderr, "serial-bus: the FIFO size must be 1 to 4096 characters, not \"%s\"\n", optarg);
                return 2;
            }
            options.Fifo = int(v);
            break;
        case 4:
            options.Seed = std::uint32_t(std::strtoul(optarg, nullptr, 10));
            break;
        case 'v':
            options.Verbose = true;
            break;
        case 'h':
            Usage(stdout);
            return 0;
        // getopt_long has already printed its own message for an unknown option or a missing
        // argument; the help text follows it.
        default:
            Usage(stderr);
            return 2;
        }
    }
    // After the loop optind is the index of the first LINK argument, so the difference is the
    // number of endpoints.
    if (argc - optind < 2) {
        std::fprintf(stderr, "serial-bus: a line needs at least two endpoints\n");
        Usage(stderr);
        return 2;
    }

    // Pacing at 115200 baud wants wake-ups a fraction of a character apart.
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
    // Failure to get the real-time policy is not fatal: the line still works, only with less exact
    // pacing.
    if (realtime) {
        sched_param p{};
        p.sched_priority = 10;
        if (::sched_setscheduler(0, SCHED_FIFO, &p) != 0)
            std::fprintf(stderr, "serial-bus: --realtime is not permitted here (%s); pacing at normal priority\n",
                         std::strerror(errno));
    }
    // Must precede the sigaction calls, because a signal may arrive as soon as a handler is
    // installed.
    if (::pipe(GStopPipe) != 0)
        return 1;
    // Zero initialization leaves the flags without SA_RESTART, so a signal can interrupt a
    // blocking call with EINTR instead of having it resumed unseen.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    int rc = 0;
    {
        // The bus lives in its own block so that its destructor runs before main returns. The
        // early return below also unwinds it, along with the endpoints already added; calling
        // exit() here would skip that.
        TSerialBus bus(options);
        for (int i = optind; i < argc; ++i) {
            TEndpointSpec spec;
            spec.Link = argv[i];
            // Only a final ":echo" is a suffix; other colons belong to the path. "/tmp/a:b:echo"
            // gives the link "/tmp/a:b" with echo, and "/tmp/a:b" is kept whole.
            const std::string::size_type colon = spec.Link.rfind(':');
            if (colon != std::string::npos && spec.Link.substr(colon) == ":echo") {
                spec.Echo = true;
                spec.Link.resize(colon);
            }
            std::string error;
            if (!bus.AddEndpoint(spec, error)) {
                std::fprintf(stderr, "serial-bus: %s\n", error.c_str());
                return 1;
            }
        }
        std::printf("ready\n");
        // Stdout is block-buffered when it is a pipe or a file, so without the flush a script
        // waiting for "ready" would not see it while the bus runs.
        std::fflush(stdout);
        // Gets the read end, where the byte written by OnSignal arrives.
        bus.Run(GStopPipe[0]);
        const TBusStats &s = bus.Stats();
        // Without -v the summary appears only if a frame was dropped, a bit flipped or a character
        // held.
        if (options.Verbose || s.Dropped || s.Flipped || s.Held)
            std::fprintf(stderr, "serial-bus: %llu frames, %llu bytes, %llu frames dropped, %llu bits flipped, %llu characters held, %llu characters lost\n",
                         (unsigned long long)s.Frames, (unsigned long long)s.Bytes, (unsigned long long)s.Dropped,
                         (unsigned long long)s.Flipped, (unsigned long long)s.Held, (unsigned long long)s.Lost);
    }
    return rc;
}
