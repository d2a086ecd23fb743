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
