#pragma once
// A multidrop serial line (an RS-485 bus) made of pseudo-terminals.  Every endpoint is the
// slave side of a pseudo-terminal reached through a symbolic link; whatever one endpoint writes
// is delivered to every other endpoint that has its port open, one character time after
// another at the line's baud rate and character format, so timing behaves as on a wire.  An
// endpoint may hear its own characters (a 2-wire adapter does), and faults can be injected:
// flipped bits, dropped frames, added latency, characters held back inside a frame.
//
// A frame here is what one endpoint wrote in one go (one read of its pseudo-terminal).  Two
// endpoints talking at once do not collide: the second waits until the line is free.

#include <chrono>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

struct TBusOptions
{
    std::uint32_t Baud = 9600;      // 0 = unpaced: delivered as soon as read
    int BitsPerCharacter = 10;      // start + data + parity + stop
    double FlipProbability = 0;     // per character: one random bit flipped
    double DropProbability = 0;     // per frame: nobody receives it
    double LatencyMs = 0;           // added before each frame goes on the line
    // Jitter: each character of a frame but the first is held back with JitterProbability for
    // up to JitterMs (uniformly drawn), as a USB adapter's latency timer holds what it has
    // received.  The wire keeps its pace meanwhile: the characters that arrive behind a held one
    // go on right after it, in order, so the frame shows a gap and then a burst.
    double JitterMs = 0;
    double JitterProbability = 1;
    std::uint32_t Seed = 1;
    // Receive FIFO of each endpoint's UART, in characters: 1 hands over every character as it
    // arrives; N > 1 hands them over N at a time, and the rest four character times after the
    // last one (the receive time-out of a 16550), as a real port's driver sees them.
    int Fifo = 1;
    bool Verbose = false;           // every frame to stderr
};

struct TEndpointSpec
{
    std::string Link;
    bool Echo = false;
};

struct TBusStats
{
    std::uint64_t Frames = 0, Bytes = 0, Dropped = 0, Flipped = 0, Held = 0, Lost = 0;
};

class TSerialBus
{
public:
    using Clock = std::chrono::steady_clock;

    explicit TSerialBus(const TBusOptions &options);
    ~TSerialBus();
    // Creates the pseudo-terminals and their links; false with a message in error.
    bool AddEndpoint(const TEndpointSpec &spec, std::string &error);
    // Runs until a byte arrives on stopFd.
    void Run(int stopFd);
    const TBusStats &Stats() const { return FStats; }

private:
    struct TEndpoint
    {
        TEndpointSpec Spec;
        int Master = -1;
        std::string SlavePath;
        bool Open = false; // someone has the port open (the master is not hung up)
        std::vector<std::uint8_t> Fifo; // received, not yet handed over
        Clock::time_point LastIn;
        std::uint64_t Sent = 0, Received = 0;
    };
    struct TCharacter
    {
        Clock::time_point Due;
        std::uint8_t Byte;
        int Sender;
    };

    void ReadFrom(int index, Clock::time_point now);
    void Deliver(Clock::time_point now);
    void HandOver(TEndpoint &e, const std::uint8_t *data, size_t count);
    // The next time a FIFO time-out falls due, or max() when none is waiting.
    Clock::time_point NextFifoTimeout() const;
    void CheckHungUp();
    double Elapsed(Clock::time_point t) const;

    TBusOptions FOptions;
    int FOpenWatch = -1; // inotify: a port opened, so that its first frame is heard at once
    std::vector<TEndpoint> FEndpoints;
    std::deque<TCharacter> FLine;
    Clock::time_point FLineFree; // when the wire is done with the last frame
    Clock::time_point FLastDue;  // when its last character is handed over (later when held)
    Clock::duration FCharTime;
    Clock::time_point FStart;
    std::mt19937 FRandom;
    TBusStats FStats;
};

// "8N1", "7E2", ...: bits per character including the start bit; 0 when the text is not one.
int BitsPerCharacter(const std::string &format);
