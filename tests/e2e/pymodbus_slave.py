"""A Modbus TCP slave of pymodbus for the end-to-end tests of the program's
Modbus master (`offline_meter_a -M`): unit 7, 200 holding registers, 200
input registers, coils and discrete inputs from address 0, with pymodbus's
socket framer (Modbus TCP) or, with `rtu`, its RTU framer over TCP.

It prints `ready <port>` once it listens on a loopback port of its own, and
then takes commands on stdin, one a line:
  get <tag> <address> <count>   prints `holding <tag>: <values>`
  set <tag> <address> <values>  stores holding registers, prints `set <tag>`
(the tag, a word of the test's own, tells the answers apart).
"""
import asyncio
import sys
import threading

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import ModbusTcpServer
from pymodbus.transaction import ModbusRtuFramer, ModbusSocketFramer

HOLDING = 3


def commands(store):
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "get":
            address, count = int(words[2]), int(words[3])
            values = store.getValues(HOLDING, address, count)
            print("holding %s: %s" % (words[1], " ".join(str(v) for v in values)), flush=True)
        elif words[0] == "set":
            store.setValues(HOLDING, int(words[2]), [int(w) for w in words[3:]])
            print("set %s" % words[1], flush=True)


async def main(framer):
    store = ModbusSlaveContext(
        di=ModbusSequentialDataBlock(0, [0] * 200),
        co=ModbusSequentialDataBlock(0, [0] * 200),
        hr=ModbusSequentialDataBlock(0, [0] * 200),
        ir=ModbusSequentialDataBlock(0, [0] * 200),
        zero_mode=True,
    )
    context = ModbusServerContext(slaves={7: store}, single=False)
    server = ModbusTcpServer(context, framer, address=("127.0.0.1", 0))
    serving = asyncio.ensure_future(server.serve_forever())
    await server.serving
    port = server.server.sockets[0].getsockname()[1]
    threading.Thread(target=commands, args=(store,), daemon=True).start()
    print("ready %d" % port, flush=True)
    await serving


if __name__ == "__main__":
    asyncio.run(main(ModbusRtuFramer if sys.argv[1:] == ["rtu"] else ModbusSocketFramer))
