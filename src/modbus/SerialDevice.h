#pragma once
// The Linux side of a connection's serial port: naming and opening a device exclusively, line
// settings, modem lines, purging and draining.  The receive and send with their time-outs live in
// the worker thread, which alone reads and writes the port.

#include "modbus/ModbusTypes.h"

#include <QString>
#include <cstdint>

namespace SerialDevice {

struct TLineSettings
{
    std::uint32_t Baud = 19200;
    TDataBits DataBits = db8;
    TParityScheme Parity = psEven;
    TStopBits StopBits = sb1;
    TFlowControl FlowControl = fcNone;
    bool RTSEnabled = true;
    bool DTREnabled = true;
};

// The device of a port name: "COM<n>" is /dev/ttyS<n-1>, a bare name such as "ttyUSB0" lives in
// /dev, and anything with a slash is used as it stands (pseudo-terminal links, /dev/serial/...).
QString DevicePath(const QString &port);

// Opens a device for reading and writing, non-blocking, and takes it exclusively (an advisory
// lock that every program using this library honours, plus the terminal's exclusive mode).
// Returns -1 with errno set when it cannot be opened or is already in use.
int OpenExclusive(const QString &devicePath);
// Gives up what OpenExclusive took and closes the descriptor.
void CloseExclusive(int fd);

// Binary mode with the rate, character format and handshake of s.  Returns false with errno set
// when the device rejects them (a pseudo-terminal rejects 7 data bits and any parity).  Modem
// lines are set as the flow control table says where the device has them; a device without
// modem lines (a pseudo-terminal, a 3-wire adapter) is accepted as it is.
bool ApplyLineSettings(int fd, const TLineSettings &s);

// How RTS and DTR are driven: nullptr (the default) is the device's own ioctl.  Pseudo-terminals
// have no modem lines, so tests of the timing around RTS install a driver of their own.
using TModemLineDriver = bool (*)(int fd, int line, bool on);
void SetModemLineDriver(TModemLineDriver driver);

// Raises or drops RTS or DTR; false with errno set when the device has no such line.
bool SetRTS(int fd, bool on);
bool SetDTR(int fd, bool on);
// The modem status bits (TIOCM_*), or -1 when the device has none.
int ModemStatus(int fd);

bool PurgeInput(int fd);
bool PurgeBoth(int fd);
// Waits until everything written has left the transmitter.
bool Drain(int fd);

// Sets a rate that has no Bxxx constant (14400, 56000, 128000, 256000, custom rates).
bool SetArbitraryBaud(int fd, std::uint32_t baud);

} // namespace SerialDevice
