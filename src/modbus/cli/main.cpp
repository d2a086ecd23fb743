// rodevad: the Modbus RTU/ASCII library on the command line.

#include "RodevadCli.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

static int GSignalPipe[2] = {-1, -1};

static void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(GSignalPipe[1], &c, 1);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    TRodevadCli cli(out, err);
    bool help = false;
    if (!cli.Parse(app.arguments().mid(1), help))
        return help ? ecOk : ecUsage;

    // Ctrl-C ends a poll loop or the monitor with its summary instead of killing the program.
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, GSignalPipe);
    QSocketNotifier notifier(GSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(GSignalPipe[0], &c, 1);
        cli.Interrupt();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);

    return cli.Run();
}
