#pragma once
// Peers in child processes for the interop tests: serial-bus lines and socat pairs in a
// temporary directory of their own (so tests run in parallel), and servers that say "ready".

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A child process that is ended (SIGTERM, then SIGKILL) and reaped when the object goes.
class TChild
{
public:
    TChild() = default;
    TChild(const TChild &) = delete;
    ~TChild() { Stop(); }
    // Starts program and waits until it prints a line "ready"; false (with the reason in
    // Error()) when it exits or stays silent for timeoutMs.
    bool StartReady(const QString &program, const QStringList &args, int timeoutMs = 10000);
    // Starts program and waits until every file in paths exists.
    bool StartUntilExists(const QString &program, const QStringList &args, const QStringList &paths, int timeoutMs = 5000);
    void Stop();
    bool Running() const;
    QString Error() const { return FError; }
    QByteArray Output(); // standard output and error so far
    QProcess &Process() { return *FProcess; }

private:
    std::unique_ptr<QProcess> FProcess;
    QString FError;
    QByteArray FOutput;
};

// The built programs and the interop scripts.
QString ProgramPath(const QString &name);
QString ScriptPath(const QString &name);

// The suites run once with each way a client reply ends: INTEROP_FRAME_END=silence in the
// environment frames by silence only, anything else by length (the library's default).
bool InteropFrameEndByLength();
// The same for the rodevad program: its --frame-end option.
QStringList RodevadFrameEndArgs();

// A serial-bus line whose endpoints are links in a private temporary directory.
class TBusLine
{
public:
    // endpoints: names such as "client", "server", "client:echo"; options: serial-bus options.
    bool Start(const QStringList &endpoints, const QStringList &options = {});
    QString Path(const QString &name) const { return FDir.filePath(name); }
    TChild &Bus() { return FBus; }

private:
    QTemporaryDir FDir;
    TChild FBus;
};

// Opens a terminal raw and non-blocking for a test to read and write bytes itself.
int OpenRaw(const QString &path);
// Reads what arrives within ms milliseconds of silence (at most totalMs in all).
QByteArray ReadAvailable(int fd, int silenceMs, int totalMs);
