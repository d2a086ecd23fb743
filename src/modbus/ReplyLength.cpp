#include "modbus/ReplyLength.h"

bool ReplyLengthKnowable(Byte function)
{
    switch (function) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 15: case 16: case 22: case 23:
        return true;
    default:
        return false;
    }
}

namespace {

// The digit rule of the ASCII codec: lenient, a wrong digit gives a wrong byte the check rejects.
inline int Nibble(Byte c)
{
    return c > 0x40 ? int(c) - 55 : int(c) - 48;
}

} // namespace

int ExceptionReplyChars(TTransmissionMode mode)
{
    // Address, function, exception code and the check; ASCII: a colon, two digits a byte, CR LF.
    const int bytes = 3 + ModbusFrame::ErrorCheckSize(mode);
    return mode == tmASCII ? 1 + 2 * bytes + 2 : bytes;
}

TReplyLength PredictReplyLength(TTransmissionMode mode, const Byte *query, int querySize, const Byte *in, int count)
{
    const bool ascii = mode == tmASCII;
    const int check = ModbusFrame::ErrorCheckSize(mode);
    // Wire characters up to and including byte i of the frame, and byte i itself.
    auto charsFor = [ascii](int bytes) { return ascii ? 1 + 2 * bytes : bytes; };
    auto byteAt = [ascii, in](int i) { return ascii ? Byte((Nibble(in[1 + 2 * i]) << 4) + Nibble(in[2 + 2 * i])) : in[i]; };
    auto known = [ascii](int bytes) { return TReplyLength{TReplyLengthState::Known, ascii ? 2 * bytes + 2 + 1 : bytes}; };

    if (ascii && count >= 1 && in[0] != ':')
        return {};
    if (count < charsFor(2))
        return {TReplyLengthState::NeedMore, charsFor(2)};
    const Byte function = byteAt(1);
    if (function & 0x80)
        return {TReplyLengthState::Known, ExceptionReplyChars(mode)};
    switch (function) {
    case 1: case 2: case 3: case 4: case 23:
        if (count < charsFor(3))
            return {TReplyLengthState::NeedMore, charsFor(3)};
        return known(3 + byteAt(2) + check);
    case 5: case 6: case 15: case 16:
        return known(6 + check);
    case 22:
        return known(8 + check);
    case 8:
        // The diagnostics reply repeats its request, whatever the sub-function.
        if (querySize >= 2 && query[1] == 8)
            return known(querySize);
        return {};
    default:
        return {};
    }
}
