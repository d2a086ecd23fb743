/*
 * Turns the library's enumerations into their names for display, and converts between baud rates
 * or raw exception codes and their enumerators. The functions keep no state, and input outside the
 * known values yields a fallback instead of an error.
 */
#include "modbus/ModbusTypes.h"

const char *TransmissionModeName(TTransmissionMode m)
{
    return m == tmRTU ? "tmRTU" : "tmASCII";
}

const char *ConnectionModeName(TConnectionMode m)
{
    switch (m) {
    case cmClient: return "cmClient";
    case cmServer: return "cmServer";
    case cmMonitor: return "cmMonitor";
    }
    return "?";
}

const char *ServerReplyName(TServerReply r)
{
    switch (r) {
    case srNone: return "srNone";
    case srInvalidFrame: return "srInvalidFrame";
    case srUnexpectedReply: return "srUnexpectedReply";
    case srUnmatchedReply: return "srUnmatchedReply";
    case srExceptionReply: return "srExceptionReply";
    case srNormalReply: return "srNormalReply";
    }
    return "?";
}

const char *ServerExceptionName(TServerException e)
{
    switch (e) {
    case seUnknown: return "seUnknown";
    case seIllegalCommand: return "seIllegalCommand";
    case seIllegalDataAddress: return "seIllegalDataAddress";
    case seIllegalDataValue: return "seIllegalDataValue";
    case seServerFailure: return "seServerFailure";
    case seAcknowledge: return "seAcknowledge";
    case seServerBusy: return "seServerBusy";
    case seNegativeAcknowledge: return "seNegativeAcknowledge";
    case seMemoryParityError: return "seMemoryParityError";
    }
    return "?";
}

// Indexed by TBaudRate, so the order must follow br110 to br256000 exactly: br9600 is 6, and
// KRates[6] is 9600. A new rate has to go into both at the same position, before brCustom.
static constexpr std::uint32_t KRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                           19200, 38400, 56000, 57600, 115200, 128000, 256000};

std::uint32_t BaudRateValue(TBaudRate rate)
{
    return rate >= br110 && rate < brCustom ? KRates[rate] : 0;
}

TBaudRate BaudRateOf(std::uint32_t rate)
{
    for (int i = 0; i < int(brCustom); ++i)
        if (KRates[i] == rate)
            return TBaudRate(i);
    return brCustom;
}

TServerException ServerExceptionOf(Byte code)
{
    // Code 2 becomes seIllegalDataAddress; 0 and 9 become seUnknown.
    return code >= 1 && code <= 8 ? TServerException(code) : seUnknown;
}
