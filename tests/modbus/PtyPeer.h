#pragma once
// The far end of a pseudo-terminal, scripted by a test: it splits what the library sends into
// frames by silence and answers each through a handler, with delays, echoes, wrong stations or
// broken checks: what no real peer can be made to do on demand.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

struct TPeerAction
{
    int DelayMs = 0;   // before writing
    QByteArray Bytes;  // written in one go
};

struct TPeerFrame
{
    QByteArray Bytes;
    std::chrono::steady_clock::time_point At; // when its first chunk arrived
};

class TPtyPeer
{
public:
    using THandler = std::function<QList<TPeerAction>(const QByteArray &frame)>;

    // Opens a pseudo-terminal in raw mode.  gapMs is the silence that ends a received frame.
    explicit TPtyPeer(int gapMs = 2);
    ~TPtyPeer();

    QString Path() const { return FPath; }
    int SlaveFd() const { return FSlave; }
    // Starts answering: handler runs on the peer's thread for every frame received.
    void Start(THandler handler);
    // Writes bytes from the calling thread.
    void Write(const QByteArray &bytes);
    // Writes garbage as fast as the line takes it until Stop.
    void StartFlood();
    void Stop();

    QList<TPeerFrame> Frames() const;
    int FrameCount() const;

private:
    void Run();
    void Flood();

    int FMaster = -1;
    int FSlave = -1;
    QString FPath;
    int FGapMs;
    THandler FHandler;
    mutable std::mutex FLock;
    QList<TPeerFrame> FFrames;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// Appends the RTU CRC (low byte first) to an address + PDU.
QByteArray WithCrc(const QByteArray &frame);
// The ASCII wire form of address + PDU: colon, hex digits, LRC, CR LF.
QByteArray AsciiFrame(const QByteArray &frame);
