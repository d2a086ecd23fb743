#!/usr/bin/python3
"""An independent Modbus serial server on pymodbus, for the interop tests.

Serves, for one station, holding registers 0..99 (3000 + i), input registers 0..99 (4000 + i),
coils 0..99 (on when i % 4 == 0) and discrete inputs 0..99 (on when i % 5 == 0); addresses are
the protocol's own (zero_mode).  Prints "ready" once the port is open.

  pymodbus_server.py PORT [--mode rtu|ascii] [--baud N] [--slave N]
"""
import argparse
import asyncio
import logging
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import StartAsyncSerialServer
from pymodbus.transaction import ModbusAsciiFramer, ModbusRtuFramer


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port")
    parser.add_argument("--mode", choices=["rtu", "ascii"], default="rtu")
    parser.add_argument("--baud", type=int, default=19200)
    parser.add_argument("--slave", type=int, default=1)
    args = parser.parse_args()

    # Exception replies are logged at ERROR level; they are expected here.
    logging.basicConfig(level=logging.CRITICAL)

    store = ModbusSlaveContext(
        di=ModbusSequentialDataBlock(0, [i % 5 == 0 for i in range(100)]),
        co=ModbusSequentialDataBlock(0, [i % 4 == 0 for i in range(100)]),
        hr=ModbusSequentialDataBlock(0, [3000 + i for i in range(100)]),
        ir=ModbusSequentialDataBlock(0, [4000 + i for i in range(100)]),
        zero_mode=True,
    )
    context = ModbusServerContext(slaves={args.slave: store}, single=False)
    framer = ModbusRtuFramer if args.mode == "rtu" else ModbusAsciiFramer
    server = await StartAsyncSerialServer(
        context=context, framer=framer, port=args.port, baudrate=args.baud, bytesize=8, parity="N",
        stopbits=1, timeout=1, ignore_missing_slaves=True, defer_start=True)
    await server.start()
    if server.transport is None:
        print("pymodbus_server: cannot open " + args.port, file=sys.stderr)
        return 1
    print("ready", flush=True)
    await server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
