#pragma once
// Framing: a buffer of address, PDU and error check to and from the characters on the wire, for
// the transmission mode (RTU or ASCII) and the role on the bus.  The connection owns one codec;
// it is separate from the port so it can be used and tested alone.

#include "modbus/ModbusBuffer.h"
#include "modbus/ModbusTypes.h"

class TModbusCodec
{
public:
    explicit TModbusCodec(TTransmissionMode transmission = tmRTU, TConnectionMode connection = cmClient)
        : FCodecTransmissionMode(transmission), FCodecConnectionMode(connection)
    {
    }

    TTransmissionMode CodecTransmissionMode() const { return FCodecTransmissionMode; }
    TConnectionMode CodecConnectionMode() const { return FCodecConnectionMode; }
    void SetCodecModes(TTransmissionMode transmission, TConnectionMode connection)
    {
        FCodecTransmissionMode = transmission;
        FCodecConnectionMode = connection;
    }

    // Puts the station address (0 = broadcast).
    void EmitHeader(Byte address, TModbusBuffer &buffer) const;
    // Puts the LRC (ASCII) or the CRC low byte first (RTU) of the bytes before the cursor.
    void EmitErrorCheck(TModbusBuffer &buffer) const;
    // The wire form of the buffer's Size bytes; returns the number of characters written.
    // Raises "Failed to encode frame" when they do not fit in capacity.
    int EncodeFrame(const TModbusBuffer &buffer, Byte *out, int capacity) const;
    // Parses received characters into buffer; false for a short, malformed or check-failing
    // frame.  The decoded buffer keeps its error check; the cursor is left at its start.
    bool DecodeFrame(const Byte *in, int count, TModbusBuffer &buffer) const;

    // The smallest frame DecodeFrame accepts in the current roles.
    int MinimumDecodeFrame() const;

protected:
    TTransmissionMode FCodecTransmissionMode;
    TConnectionMode FCodecConnectionMode;
};
