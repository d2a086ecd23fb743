#pragma once
// Types and frame sizes shared by every layer of the Modbus library.

#include <QByteArray>
#include <cstdint>

using Byte = std::uint8_t;
using Word = std::uint16_t;

// A raw wire frame as handed to application events.
using TFrameData = QByteArray;

enum TTransmissionMode { tmRTU, tmASCII };
enum TConnectionMode { cmClient, cmServer, cmMonitor };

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
