/*
 * Turns a buffer of address, PDU and error check into wire characters and back. Sending calls
 * EmitHeader, then the caller puts the PDU, then EmitErrorCheck, then EncodeFrame; the order
 * matters because the check covers what was put before it. Receiving is DecodeFrame alone, which
 * tests length and shape before it converts and compares the check last.
 */
#include "modbus/ModbusCodec.h"

#include "modbus/RodEvadError.h"

#include <cstring>

void TModbusCodec::EmitHeader(Byte address, TModbusBuffer &buffer) const
{
    buffer.PutByte(address);
}

void TModbusCodec::EmitErrorCheck(TModbusBuffer &buffer) const
{
    if (FCodecTransmissionMode == tmASCII)
        buffer.PutByte(buffer.LRC8());
    else
        buffer.PutWordLoHi(buffer.CRC16());
}

int TModbusCodec::EncodeFrame(const TModbusBuffer &buffer, Byte *out, int capacity) const
{
    const int n = buffer.Size();
    // An empty buffer gives no characters at all, not even the ASCII frame marks.
    if (n == 0)
        return 0;
    const Byte *src = buffer.StartPtr();
    if (FCodecTransmissionMode == tmRTU) {
        if (n > capacity)
            throw ERodEvadError(QStringLiteral("Failed to encode frame"));
        std::memcpy(out, src, size_t(n));
        return n;
    }
    // Two hex digits per byte plus the colon, CR and LF: 8 bytes become 19 characters.
    const int chars = 2 * n + 3;
    if (chars > capacity)
        throw ERodEvadError(QStringLiteral("Failed to encode frame"));
    static const char hex[] = "0123456789ABCDEF";
    Byte *p = out;
    *p++ = ':';
    for (int i = 0; i < n; ++i) {
        *p++ = Byte(hex[src[i] >> 4]);
        *p++ = Byte(hex[src[i] & 0x0F]);
    }
    *p++ = 0x0D;
    *p++ = 0x0A;
    return chars;
}

int TModbusCodec::MinimumDecodeFrame() const
{
    const int request = ModbusFrame::MinRequestFrame(FCodecTransmissionMode);
    const int reply = ModbusFrame::MinReplyFrame(FCodecTransmissionMode);
    // A monitor sees both requests and replies, so it has to accept the shorter of the two
    // minimums.
    switch (FCodecConnectionMode) {
    case cmClient: return reply;
    case cmServer: return request;
    case cmMonitor: return request < reply ? request : reply;
    }
    throw ERodEvadError(QStringLiteral("Internal error"));
}

// The digit rule of the wire format, deliberately lenient: characters are not validated, so a
// lowercase or non-hex digit gives a wrong byte that the LRC then rejects.
static inline int Nibble(Byte c)
{
    // 'A' is 65 and gives 10, '7' is 55 and gives 7, while a lowercase 'a' is 97 and gives 42.
    return c > 0x40 ? int(c) - 55 : int(c) - 48;
}

bool TModbusCodec::DecodeFrame(const Byte *in, int count, TModbusBuffer &buffer) const
{
    // Emptied first, so a frame refused for its length or shape leaves no bytes of an earlier one
    // behind.
    buffer.SetSize(0);
    const int m = MinimumDecodeFrame();
    int n;
    if (FCodecTransmissionMode == tmRTU) {
        if (count < m)
            return false;
        if (count > buffer.Capacity())
            throw ERodEvadError(QStringLiteral("Failed to decode frame"));
        std::memcpy(buffer.StartPtr(), in, size_t(count));
        n = count;
    } else {
        // 2n + 3 is odd for every n, so an even count means a character was lost or added.
        if (count < 2 * m + 3 || count % 2 == 0 || in[0] != ':' || in[count - 2] != 0x0D || in[count - 1] != 0x0A)
            return false;
        n = (count - 3) / 2;
        if (n > buffer.Capacity())
            throw ERodEvadError(QStringLiteral("Failed to decode frame"));
        Byte *dst = buffer.StartPtr();
        for (int i = 0; i < n; ++i)
            dst[i] = Byte((Nibble(in[1 + 2 * i]) << 4) + Nibble(in[2 + 2 * i]));
    }
    buffer.SetSize(n);
    if (FCodecTransmissionMode == tmASCII) {
        buffer.SetPosition(n - 1);
        return buffer.LRC8() == buffer.GetByte();
    }
    buffer.SetPosition(n - 2);
    return buffer.CRC16() == buffer.GetWordLoHi();
}
