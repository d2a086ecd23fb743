// Fuzz target: any bytes through DecodeFrame in every transmission and connection mode.
// The first input byte picks the modes; the rest is what arrived on the wire.

#include "modbus/ModbusBuffer.h"
#include "modbus/ModbusCodec.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const auto tm = (data[0] & 1) ? tmASCII : tmRTU;
    const auto cm = TConnectionMode((data[0] >> 1) % 3);
    const Byte *wire = data + 1;
    const int count = int(size - 1);
    // The worker never hands over more than one raw frame buffer.
    if (count > ModbusFrame::RawFrameBufferSize(tm))
        return 0;
    TModbusCodec codec(tm, cm);
    TModbusBuffer buffer(ModbusFrame::FrameCapacity(tm));
    const bool ok = codec.DecodeFrame(wire, count, buffer);
    if (buffer.Size() > buffer.Capacity() || buffer.Position() > buffer.Size())
        std::abort();
    if (ok && tm == tmRTU) {
        // A frame that passed its CRC encodes back to the same bytes.
        Byte out[256];
        const int n = codec.EncodeFrame(buffer, out, int(sizeof out));
        if (n != count || std::memcmp(out, wire, size_t(n)) != 0)
            std::abort();
    }
    return 0;
}
