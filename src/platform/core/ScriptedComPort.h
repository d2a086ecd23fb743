#pragma once
// A serial line without a device, for tests of protocol code: the test plays the far end.
// Bytes written by the code under test are recorded (and split into CR-terminated lines); the
// test feeds input, changes modem lines, fires timer triggers and hangs the line up.  Input
// arrives the way a device delivers it: in the buffer at once, the data trigger from the event
// loop.

#include "platform/core/ComPort.h"

#include <QByteArray>
#include <QList>

class TScriptedComPort : public TComPort
{
    Q_OBJECT
public:
    explicit TScriptedComPort(QObject *parent = nullptr);

    // The far end.
    void Feed(const QByteArray &bytes);       // input for the code under test
    void SetModemLinesSupported(bool on) { FModemSupported = on; }
    void SetModemLines(const TModemLines &lines);
    void HangUp(const QString &reason = QStringLiteral("The line was hung up"));
    // Makes Open fail with this text (empty: Open succeeds).
    void SetOpenError(const QString &text) { FOpenError = text; }
    // Called with every block the code under test writes (a responder may Feed a reply).
    std::function<void(const QByteArray &bytes)> OnWritten;

    // What happened.
    QByteArray WrittenBytes() const { return FWritten; }
    QStringList Lines() const;                 // written text split at CR, without the CR
    void ClearWritten() { FWritten.clear(); }
    int OpenCount() const { return FOpenCount; }
    int FlushCount() const { return FFlushCount; }
    bool DTR() const { return FDTR; }
    bool RTS() const { return FRTS; }

    // Timer triggers wait for the test, not for time.
    bool TimerArmed(int handle) const { return FArmedMs.contains(handle); }
    int TimerMs(int handle) const { return FArmedMs.value(handle, -1); }
    void FireTimer(int handle);

    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return FOpen; }
    qint64 Write(const QByteArray &data) override;
    int InBuffUsed() const override { return int(FInput.size()); }
    char GetChar() override;
    void FlushInBuffer() override;
    void SetDTR(bool on) override { FDTR = on; }
    void SetRTS(bool on) override { FRTS = on; }
    bool ModemLinesSupported() const override { return FModemSupported; }
    TModemLines ModemLines() const override { return FLines; }

protected:
    void StartTriggerTimer(int handle, int ms) override { FArmedMs.insert(handle, ms); }
    void StopTriggerTimer(int handle) override { FArmedMs.remove(handle); }

private:
    bool FOpen = false;
    QString FOpenError;
    QByteArray FInput;
    QByteArray FWritten;
    int FOpenCount = 0;
    int FFlushCount = 0;
    bool FDTR = false;
    bool FRTS = false;
    bool FModemSupported = false;
    TModemLines FLines;
    QHash<int, int> FArmedMs;
};
