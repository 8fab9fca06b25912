"""A Modbus client with pymodbus's RTU framer over TCP, run by the
end-to-end tests against `offline_meter_a -m`: prints one line per check,
`name value`, for the test to compare."""
import sys
import time

from pymodbus.client import ModbusTcpClient
from pymodbus.transaction import ModbusRtuFramer


def main(port):
    client = ModbusTcpClient("127.0.0.1", port=port, framer=ModbusRtuFramer, timeout=1, retries=0)
    # The program prints its banner before its connection thread listens.
    connected = False
    for _ in range(50):
        connected = client.connect()
        if connected:
            break
        time.sleep(0.1)
    print("connected", connected)
    r = client.read_holding_registers(1900, 4, slave=100)
    print("revision", " ".join("%04X" % w for w in getattr(r, "registers", [])))
    r = client.read_input_registers(0, 1, slave=100)
    print("input_registers", getattr(r, "exception_code", "none"))
    r = client.read_coils(0, 1, slave=100)
    print("coils", getattr(r, "exception_code", "none"))
    r = client.write_registers(6000, [0, 480], slave=100)
    print("write", "error" if r.isError() else "ok")
    r = client.read_holding_registers(6000, 2, slave=100)
    print("read_back", " ".join(str(w) for w in getattr(r, "registers", [])))
    # Last: after a request without answer pymodbus drops its connection.
    r = client.read_holding_registers(1900, 1, slave=0)
    print("unit0", "answered" if hasattr(r, "registers") else "silent")
    client.close()


if __name__ == "__main__":
    main(int(sys.argv[1]))
