#pragma once
// Types and frame sizes shared by every layer of the Modbus library.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

using Byte = std::uint8_t;
using Word = std::uint16_t;

// A raw wire frame as handed to application events.
using TFrameData = QByteArray;

enum TTransmissionMode { tmRTU, tmASCII };
enum TConnectionMode { cmClient, cmServer, cmMonitor };

// Line settings of a connection.  brCustom takes its rate from CustomBaudRate.
enum TBaudRate {
    br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200, br38400, br56000,
    br57600, br115200, br128000, br256000, brCustom
};
enum TDataBits { db7, db8 };
enum TParityScheme { psNone, psOdd, psEven };
enum TStopBits { sb1, sb2 };
enum TFlowControl { fcNone, fcRtsToggle, fcRtsCts, fcDtrDsr };

// Priority of a connection's worker thread, in the platform's seven steps.
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

using TMaxRetries = std::uint32_t; // attempts per client transaction, at least 1
using TSerialPort = QString;       // "COM1", "/dev/ttyUSB0", a pseudo-terminal link...

// The outcome of a client transaction.  A time-out, a bad frame or an exception response is not
// an error but one of these.
enum TServerReply {
    srNone,            // nothing arrived within ReceiveTimeout on the last attempt
    srInvalidFrame,    // characters arrived but did not decode
    srUnexpectedReply, // a valid frame from another station; never final
    srUnmatchedReply,  // the right station, but the wrong function or a reply failing the checks
    srExceptionReply,  // a Modbus exception response
    srNormalReply      // a valid reply; also every broadcast
};

// Ordinals 1..8 are the Modbus exception codes 1..8; any other code is seUnknown.
enum TServerException {
    seUnknown, seIllegalCommand, seIllegalDataAddress, seIllegalDataValue, seServerFailure,
    seAcknowledge, seServerBusy, seNegativeAcknowledge, seMemoryParityError
};

// What every client event carries back about its request.  Zero-filled when a transaction is made.
struct TTransactionInfo
{
    std::uint32_t ID = 0;
    Byte Address = 0; // 0 = broadcast; for a promiscuous custom request, the station that answered
    void *UserData = nullptr;
    std::uint32_t Retries = 0; // attempts made (1 after a first-time success)
    TServerReply Reply = srNone;
    TServerException Exception = seUnknown;
    Byte ExceptionCode = 0;
};

using TBitValues = QList<bool>;
using TRegValues = QList<Word>;
using TExceptionStatusValues = QList<bool>;
using TServerIdentificationData = QByteArray;

// Per-mode frame sizes.  Every frame is one address byte, the PDU and the error check.
namespace ModbusFrame {
constexpr int HeaderSize = 1;
constexpr int ErrorCheckSize(TTransmissionMode m) { return m == tmRTU ? 2 : 1; }
// Wire characters of the largest frame: RTU bytes; ASCII colon, 2 x 255 digits, CR LF.
constexpr int RawFrameBufferSize(TTransmissionMode m) { return m == tmRTU ? 256 : 513; }
// Bytes of the largest frame: the capacity of every transaction buffer.
constexpr int FrameCapacity(TTransmissionMode m) { return m == tmRTU ? 256 : 255; }
// Address, function, error check.
constexpr int MinRequestFrame(TTransmissionMode m) { return m == tmRTU ? 4 : 3; }
// Address, function, one data byte, error check: the size of an exception reply.
constexpr int MinReplyFrame(TTransmissionMode m) { return m == tmRTU ? 5 : 4; }
} // namespace ModbusFrame

const char *TransmissionModeName(TTransmissionMode m);
const char *ConnectionModeName(TConnectionMode m);
const char *ServerReplyName(TServerReply r);
const char *ServerExceptionName(TServerException e);
// The line rate of a TBaudRate other than brCustom (110 ... 256000); 0 for brCustom.
std::uint32_t BaudRateValue(TBaudRate rate);
// The TBaudRate of a rate, or brCustom when it is not one of the listed rates.
TBaudRate BaudRateOf(std::uint32_t rate);
// The TServerException of a raw exception code.
TServerException ServerExceptionOf(Byte code);
