#pragma once
// How long a client's reply will be, from its request and the characters in so far: what lets
// the worker end a reply when it is complete instead of waiting for silence after it, and keep
// listening through a gap inside it (a USB adapter's latency timer makes such gaps).

#include "modbus/ModbusTypes.h"

enum class TReplyLengthState {
    NeedMore, // Chars characters must be in before the length can be told
    Known,    // the reply has Chars wire characters
    Unknown   // nothing tells its length: silence ends it
};

struct TReplyLength
{
    TReplyLengthState State = TReplyLengthState::Unknown;
    int Chars = 0;
};

// Whether the reply to a request of this function has a length that follows from it (and the
// reply's own header): functions 1-6, 8, 15, 16, 22 and 23.
bool ReplyLengthKnowable(Byte function);

// The wire characters of an exception reply, the shortest reply there is.
int ExceptionReplyChars(TTransmissionMode mode);

// in: the wire characters of the reply received so far (after any echo of the request); query:
// the decoded request (address, PDU, error check), whose size an echo-type reply repeats.  An
// exception header gives the exception reply's length; a reply whose own function code has no
// known length, or an ASCII frame that does not start with a colon, is Unknown.
TReplyLength PredictReplyLength(TTransmissionMode mode, const Byte *query, int querySize, const Byte *in, int count);
