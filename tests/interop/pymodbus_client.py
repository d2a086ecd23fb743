#!/usr/bin/python3
"""An independent Modbus serial client on pymodbus, for the interop tests of modbus-sim's "bank"
profile (register banks at stations 1 and 2).  Runs a fixed series of requests and prints one
line per step, "NAME: RESULT", where RESULT is the values read, "ok" for a write, "exception N",
"broadcast" for a write to station 0, or "error TEXT".  Addresses are the protocol's own.

  pymodbus_client.py PORT [--mode rtu|ascii] [--baud N]
"""
import argparse
import logging
import sys
import time

from pymodbus.client import ModbusSerialClient
from pymodbus.diag_message import ReturnBusMessageCountRequest
from pymodbus.pdu import ExceptionResponse
from pymodbus.transaction import ModbusAsciiFramer, ModbusRtuFramer


def show(name, response, count=None):
    if isinstance(response, ExceptionResponse):
        text = "exception %d" % response.exception_code
    elif isinstance(response, (bytes, str)):
        text = "broadcast"
    elif response is None or (hasattr(response, "isError") and response.isError()):
        text = "error %s" % (response,)
    elif hasattr(response, "registers") and response.registers is not None and count is not None:
        text = ",".join(str(v) for v in response.registers[:count])
    elif hasattr(response, "bits") and response.bits is not None and count is not None:
        text = ",".join("1" if b else "0" for b in response.bits[:count])
    else:
        text = "ok"
    print("%s: %s" % (name, text), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port")
    parser.add_argument("--mode", choices=["rtu", "ascii"], default="rtu")
    parser.add_argument("--baud", type=int, default=19200)
    args = parser.parse_args()

    # Exception replies are logged at ERROR level; they are expected here.
    logging.basicConfig(level=logging.CRITICAL)

    framer = ModbusRtuFramer if args.mode == "rtu" else ModbusAsciiFramer
    client = ModbusSerialClient(port=args.port, framer=framer, baudrate=args.baud, bytesize=8, parity="N",
                                stopbits=1, timeout=1, retries=0, broadcast_enable=True)
    if not client.connect():
        print("pymodbus_client: cannot open " + args.port, file=sys.stderr)
        return 1

    # Reads of the four tables.
    show("read-coils 1 0x10", client.read_coils(0, 10, slave=1), 10)
    show("read-inputs 1 0x10", client.read_discrete_inputs(0, 10, slave=1), 10)
    show("read-holding 1 0x5", client.read_holding_registers(0, 5, slave=1), 5)
    show("read-input-registers 2 195x5", client.read_input_registers(195, 5, slave=2), 5)
    # Writes, single and multiple, read back.
    show("write-coil 1 7=1", client.write_coil(7, True, slave=1))
    show("read-coils 1 6x3", client.read_coils(6, 3, slave=1), 3)
    show("write-coils 1 20x9", client.write_coils(20, [True, False, True, True, False, False, True, False, True], slave=1))
    show("read-coils 1 20x9", client.read_coils(20, 9, slave=1), 9)
    show("write-register 1 5=4321", client.write_register(5, 4321, slave=1))
    show("write-registers 1 30x4", client.write_registers(30, [1, 2, 3, 65535], slave=1))
    show("read-holding 1 4x2", client.read_holding_registers(4, 2, slave=1), 2)
    show("read-holding 1 30x4", client.read_holding_registers(30, 4, slave=1), 4)
    # Holes and unsupported functions.
    show("read-holding 1 99x2", client.read_holding_registers(99, 2, slave=1), 2)
    show("write-register 1 105=1", client.write_register(105, 1, slave=1))
    # (This pymodbus passes the station of its diag_* helpers as the data word, so the request is
    # made by hand.)
    show("diagnostics 1", client.execute(ReturnBusMessageCountRequest(unit=1)))
    show("read-exception-status 2", client.read_exception_status(slave=2))
    # Broadcasts: stored by both stations, answered by neither.  pymodbus sends the next request
    # at once; a master must leave the servers a turnaround delay after a broadcast, so the
    # script does.
    turnaround = 0.1
    show("write-register 0 40=777", client.write_register(40, 777, slave=0))
    time.sleep(turnaround)
    show("write-registers 0 41x2", client.write_registers(41, [8, 9], slave=0))
    time.sleep(turnaround)
    show("write-coil 0 61=1", client.write_coil(61, True, slave=0))
    time.sleep(turnaround)
    for station in (1, 2):
        show("read-holding %d 40x3" % station, client.read_holding_registers(40, 3, slave=station), 3)
        show("read-coils %d 60x2" % station, client.read_coils(60, 2, slave=station), 2)
    client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
