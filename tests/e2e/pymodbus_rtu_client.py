"""A Modbus client with pymodbus's RTU framer over TCP, run by the
end-to-end tests against `offline_meter_a -m`: prints one line per check,
`name value`, for the test to compare."""
import sys

from pymodbus.client import ModbusTcpClient
from pymodbus.transaction import ModbusRtuFramer


def main(port):
    client = ModbusTcpClient("127.0.0.1", port=port, framer=ModbusRtuFramer, timeout=1, retries=0)
    # The port listens from before the banner.
    connected = client.connect()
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
    # The data-recorder window: recorder 2, the default framework's Sag/Swell
    # Log, selected; its record information; record 0 is not held.
    r = client.write_register(3000, 2, slave=100)
    print("recorder_select", "error" if r.isError() else "ok")
    r = client.read_holding_registers(3000, 11, slave=100)
    words = getattr(r, "registers", [])
    print("recorder_info", " ".join(str(w) for i, w in enumerate(words) if i != 4))
    r = client.write_registers(3001, [0, 0], slave=100)
    print("recorder_request", getattr(r, "exception_code", "none"))
    # Writes of one item: a register is answered with the request's address
    # and value (here one that is skipped as not writable, after a read that
    # left another word behind); coils are not served.
    client.read_holding_registers(1900, 1, slave=100)
    r = client.write_register(4395, 1, slave=100)
    print("write_single", getattr(r, "address", "none"), getattr(r, "value", "none"))
    r = client.write_register(2213, 0, slave=100)
    print("write_single", getattr(r, "address", "none"), getattr(r, "value", "none"))
    r = client.write_coil(0, True, slave=100)
    print("write_coil", getattr(r, "exception_code", "none"))
    # Last: after a request without answer pymodbus drops its connection.
    r = client.read_holding_registers(1900, 1, slave=0)
    print("unit0", "answered" if hasattr(r, "registers") else "silent")
    client.close()


if __name__ == "__main__":
    main(int(sys.argv[1]))
