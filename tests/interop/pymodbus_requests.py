#!/usr/bin/python3
"""An independent Modbus RTU client on pymodbus that runs the requests given on its command line,
once each, and prints "STEP: RESULT": the values read, "ok" for a write, "exception N" or
"error TEXT".  Addresses are the protocol's own.

  pymodbus_requests.py PORT [--baud N] [--slave N] STEP...

Steps: rc:START:COUNT, ri:START:COUNT, rh:START:COUNT, rir:START:COUNT (read coils, discrete
inputs, holding registers, input registers), wc:ADDR:0|1 (write coil), wr:ADDR:VALUE (write
register), diag:0:0 (function 8, "return bus message count"; this pymodbus takes the station of
its diag_* helpers for the data word, so the request is made directly).
"""
import argparse
import logging
import struct
import sys

from pymodbus.client import ModbusSerialClient
from pymodbus.diag_message import ReturnBusMessageCountRequest
from pymodbus.pdu import ExceptionResponse
from pymodbus.transaction import ModbusRtuFramer


def show(step, response, count=None):
    if isinstance(response, ExceptionResponse):
        text = "exception %d" % response.exception_code
    elif response is None or (hasattr(response, "isError") and response.isError()):
        text = "error %s" % (response,)
    elif hasattr(response, "registers") and response.registers is not None and count is not None:
        text = ",".join(str(v) for v in response.registers[:count])
    elif hasattr(response, "bits") and response.bits is not None and count is not None:
        text = ",".join("1" if b else "0" for b in response.bits[:count])
    else:
        text = "ok"
    print("%s: %s" % (step, text), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port")
    parser.add_argument("--baud", type=int, default=19200)
    parser.add_argument("--slave", type=int, default=1)
    parser.add_argument("steps", nargs="+")
    args = parser.parse_args()
    logging.basicConfig(level=logging.CRITICAL)  # exception replies are expected here

    client = ModbusSerialClient(port=args.port, framer=ModbusRtuFramer, baudrate=args.baud, bytesize=8, parity="N",
                                stopbits=1, timeout=2, retries=0)
    if not client.connect():
        print("pymodbus_requests: cannot open " + args.port, file=sys.stderr)
        return 1
    s = args.slave
    for step in args.steps:
        kind, a, b = step.split(":")
        a, b = int(a), int(b)
        try:
            if kind == "rc":
                show(step, client.read_coils(a, b, slave=s), b)
            elif kind == "ri":
                show(step, client.read_discrete_inputs(a, b, slave=s), b)
            elif kind == "rh":
                show(step, client.read_holding_registers(a, b, slave=s), b)
            elif kind == "rir":
                show(step, client.read_input_registers(a, b, slave=s), b)
            elif kind == "wc":
                show(step, client.write_coil(a, bool(b), slave=s))
            elif kind == "wr":
                show(step, client.write_register(a, b, slave=s))
            elif kind == "diag":
                show(step, client.execute(ReturnBusMessageCountRequest(unit=s)))
            else:
                print("%s: error bad step" % step, flush=True)
        except Exception as e:  # a broken reply is a result too
            print("%s: error %s" % (step, e), flush=True)
    client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
