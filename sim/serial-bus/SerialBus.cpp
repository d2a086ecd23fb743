#include "SerialBus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

int BitsPerCharacter(const std::string &format)
{
    if (format.size() != 3)
        return 0;
    const char d = format[0], p = char(toupper(format[1])), s = format[2];
    if (d < '5' || d > '8' || (p != 'N' && p != 'E' && p != 'O') || (s != '1' && s != '2'))
        return 0;
    return 1 + (d - '0') + (p == 'N' ? 0 : 1) + (s - '0');
}

TSerialBus::TSerialBus(const TBusOptions &options)
    : FOptions(options), FRandom(options.Seed)
{
    FStart = FLineFree = FLastDue = Clock::now();
    FCharTime = options.Baud == 0
                    ? Clock::duration::zero()
                    : std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                          double(options.BitsPerCharacter) / double(options.Baud)));
    FOpenWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

TSerialBus::~TSerialBus()
{
    for (TEndpoint &e : FEndpoints) {
        // Remove the link only if it still points at our terminal.
        char target[256] = {0};
        const ssize_t n = ::readlink(e.Spec.Link.c_str(), target, sizeof target - 1);
        if (n > 0 && e.SlavePath == std::string(target, size_t(n)))
            ::unlink(e.Spec.Link.c_str());
        if (e.Master >= 0)
            ::close(e.Master);
    }
    if (FOpenWatch >= 0)
        ::close(FOpenWatch);
}

bool TSerialBus::AddEndpoint(const TEndpointSpec &spec, std::string &error)
{
    TEndpoint e;
    e.Spec = spec;
    int slave = -1;
    char name[256] = {0};
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&e.Master, &slave, name, &raw, nullptr) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // The raw mode stays with the terminal after this descriptor is closed, so a program that
    // opens the port late never has our characters echoed back onto the line.
    ::close(slave);
    ::fcntl(e.Master, F_SETFL, ::fcntl(e.Master, F_GETFL) | O_NONBLOCK);
    ::fcntl(e.Master, F_SETFD, FD_CLOEXEC);
    e.SlavePath = name;
    // Without the watch an opening is noticed by the periodic look only (CheckHungUp).
    if (FOpenWatch >= 0)
        ::inotify_add_watch(FOpenWatch, name, IN_OPEN);

    struct stat st {};
    if (::lstat(spec.Link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = spec.Link + " exists and is not a link";
            ::close(e.Master);
            return false;
        }
        ::unlink(spec.Link.c_str()); // a link left by an earlier run
    }
    if (::symlink(name, spec.Link.c_str()) != 0) {
        error = "cannot create " + spec.Link + ": " + std::strerror(errno);
        ::close(e.Master);
        return false;
    }
    FEndpoints.push_back(e);
    return true;
}

double TSerialBus::Elapsed(Clock::time_point t) const
{
    return std::chrono::duration<double, std::milli>(t - FStart).count();
}

void TSerialBus::ReadFrom(int index, Clock::time_point now)
{
    TEndpoint &e = FEndpoints[size_t(index)];
    std::uint8_t buf[4096];
    const ssize_t n = ::read(e.Master, buf, sizeof buf);
    if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            e.Open = false; // the port was closed
        return;
    }
    e.Sent += std::uint64_t(n);
    ++FStats.Frames;
    FStats.Bytes += std::uint64_t(n);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    if (FOptions.DropProbability > 0 && chance(FRandom) < FOptions.DropProbability) {
        ++FStats.Dropped;
        if (FOptions.Verbose)
            std::fprintf(stderr, "%10.3f ms  %s: %zd bytes dropped\n", Elapsed(now), e.Spec.Link.c_str(), n);
        return;
    }
    if (FOptions.FlipProbability > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (chance(FRandom) < FOptions.FlipProbability) {
                buf[i] ^= std::uint8_t(1u << std::uniform_int_distribution<int>(0, 7)(FRandom));
                ++FStats.Flipped;
            }
    if (FOptions.Verbose) {
        std::fprintf(stderr, "%10.3f ms  %s:", Elapsed(now), e.Spec.Link.c_str());
        for (ssize_t i = 0; i < n && i < 64; ++i)
            std::fprintf(stderr, " %02x", buf[i]);
        std::fprintf(stderr, n > 64 ? " ...\n" : "\n");
    }
    const auto latency = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(FOptions.LatencyMs));
    std::uniform_real_distribution<double> holdMs(0.0, FOptions.JitterMs);
    Clock::time_point t = std::max(now + latency, FLineFree);
    for (ssize_t i = 0; i < n; ++i) {
        t += FCharTime;
        Clock::time_point due = t;
        if (i > 0 && FOptions.JitterMs > 0 && chance(FRandom) < FOptions.JitterProbability) {
            due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(holdMs(FRandom)));
            ++FStats.Held;
        }
        // Nothing overtakes a held character, not even the next frame's first one: the line
        // stays sorted by due time and every listener hears the characters in wire order.
        due = std::max(due, FLastDue);
        FLine.push_back({due, buf[i], index});
        FLastDue = due;
    }
    FLineFree = t;
}

// Writes every character whose time has come to every endpoint that hears it.
void TSerialBus::Deliver(Clock::time_point now)
{
    while (!FLine.empty() && FLine.front().Due <= now) {
        // A run of due characters from one sender goes out in one write per listener.
        const int sender = FLine.front().Sender;
        std::uint8_t run[4096];
        size_t count = 0;
        while (!FLine.empty() && FLine.front().Due <= now && FLine.front().Sender == sender && count < sizeof run) {
            run[count++] = FLine.front().Byte;
            FLine.pop_front();
        }
        for (size_t i = 0; i < FEndpoints.size(); ++i) {
            TEndpoint &e = FEndpoints[i];
            if (int(i) == sender && !e.Spec.Echo)
                continue;
            if (FOptions.Fifo <= 1 || FCharTime == Clock::duration::zero()) {
                HandOver(e, run, count);
                continue;
            }
            e.Fifo.insert(e.Fifo.end(), run, run + count);
            e.LastIn = now;
        }
    }
    if (FOptions.Fifo <= 1)
        return;
    for (TEndpoint &e : FEndpoints) {
        if (e.Fifo.empty())
            continue;
        const size_t whole = e.Fifo.size() / size_t(FOptions.Fifo) * size_t(FOptions.Fifo);
        if (now >= e.LastIn + 4 * FCharTime) {
            HandOver(e, e.Fifo.data(), e.Fifo.size());
            e.Fifo.clear();
        } else if (whole > 0) {
            HandOver(e, e.Fifo.data(), whole);
            e.Fifo.erase(e.Fifo.begin(), e.Fifo.begin() + long(whole));
        }
    }
}

void TSerialBus::HandOver(TEndpoint &e, const std::uint8_t *data, size_t count)
{
    // Looked at again right now: a port opened a moment ago hears the line at once, even when
    // this process was too busy to notice the opening.
    pollfd p{e.Master, POLLIN, 0};
    if (::poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) {
        e.Open = false;
        FStats.Lost += count;
        return;
    }
    e.Open = true;
    const ssize_t w = ::write(e.Master, data, count);
    const size_t written = w > 0 ? size_t(w) : 0;
    e.Received += written;
    FStats.Lost += count - written; // a port that does not read loses characters, as a UART overruns
}

TSerialBus::Clock::time_point TSerialBus::NextFifoTimeout() const
{
    Clock::time_point next = Clock::time_point::max();
    for (const TEndpoint &e : FEndpoints)
        if (!e.Fifo.empty())
            next = std::min(next, e.LastIn + 4 * FCharTime);
    return next;
}

// A pseudo-terminal nobody has open reports a hang-up on every poll; such endpoints are looked
// at again when one of the ports is opened, and every few milliseconds besides, and receive
// nothing meanwhile.  Without the look on opening, a program's first request waited up to the
// next periodic look (5 ms) before the line heard it.
void TSerialBus::CheckHungUp()
{
    for (TEndpoint &e : FEndpoints) {
        pollfd p{e.Master, POLLIN, 0};
        if (::poll(&p, 1, 0) >= 0)
            e.Open = !(p.revents & POLLHUP) || (p.revents & POLLIN);
    }
}

void TSerialBus::Run(int stopFd)
{
    using namespace std::chrono;
    CheckHungUp();
    auto nextCheck = Clock::now() + milliseconds(5);
    std::vector<pollfd> fds;
    std::vector<int> index;
    for (;;) {
        fds.clear();
        index.clear();
        fds.push_back({stopFd, POLLIN, 0});
        index.push_back(-1);
        if (FOpenWatch >= 0) {
            fds.push_back({FOpenWatch, POLLIN, 0});
            index.push_back(-2);
        }
        for (size_t i = 0; i < FEndpoints.size(); ++i)
            if (FEndpoints[i].Open) {
                fds.push_back({FEndpoints[i].Master, POLLIN, 0});
                index.push_back(int(i));
            }
        Clock::time_point wake = std::min(nextCheck, NextFifoTimeout());
        if (!FLine.empty())
            wake = std::min(wake, FLine.front().Due);
        const auto left = std::max(Clock::duration::zero(), wake - Clock::now());
        const auto ns = duration_cast<nanoseconds>(left).count();
        const timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
        const int rc = ::ppoll(fds.data(), nfds_t(fds.size()), &ts, nullptr);
        if (rc < 0 && errno != EINTR)
            return;
        const Clock::time_point now = Clock::now();
        if (rc > 0) {
            if (fds[0].revents)
                return;
            for (size_t k = 1; k < fds.size(); ++k) {
                if (index[k] == -2) {
                    if (fds[k].revents & POLLIN) {
                        char events[4096];
                        while (::read(FOpenWatch, events, sizeof events) > 0) {
                        }
                        CheckHungUp();
                    }
                    continue;
                }
                if (fds[k].revents & POLLIN)
                    ReadFrom(index[k], now);
                else if (fds[k].revents & (POLLHUP | POLLERR))
                    FEndpoints[size_t(index[k])].Open = false;
            }
        }
        Deliver(Clock::now());
        if (now >= nextCheck) {
            CheckHungUp();
            nextCheck = now + milliseconds(5);
        }
    }
}
