#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<name>/).

The seeds are the cases of the unit tests and the wire examples, each in the
input layout of its target (see the target's <name>_input.h). Run it from
anywhere; it rewrites the seed files it knows and leaves others alone.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def frame(data, control=0x80, source=1, destination=100, sequence=0x40):
    f = bytes([0x14, 0xAC, control, len(data) + 7]) + struct.pack("<HH", source, destination)
    f += bytes([sequence, 0]) + bytes(data)
    return f + struct.pack("<H", crc16(f[2:]))


def frames(message, destination=100):
    count = max(1, (len(message) + 239) // 240)
    out = []
    for i in range(count):
        part = message[i * 240:(i + 1) * 240]
        sequence = (0x40 if i == 0 else 0) | (count - 1 - i)
        out.append(frame(part, 0x80 | (0x20 if count > 1 else 0), 1, destination, sequence))
    return out


def net(data, msg_id=1, flags=0, password=b"", service_type=1):
    h = struct.pack(">H", msg_id) + bytes([flags]) + struct.pack(">II", 0x11111111, 0x22222222)
    h += password + bytes([service_type])
    return struct.pack(">H", 2 + len(h) + len(data)) + h + bytes(data)


def call(handle, method, argument=b""):
    out = struct.pack(">H", handle)
    if method <= 126:
        out += bytes([method + 128 if argument else method])
    else:
        out += b"\xff" + struct.pack(">H", method + 0x8000 if argument else method)
    return out + bytes(argument)


def program(*calls):
    return b"\xf6" + b"".join(calls)


def program_body(prog, flags=0x0007, tag=1):
    return struct.pack(">HHBB", flags, tag, 0, 0) + struct.pack(">H", len(prog)) + prog


def program_message(prog, tag=1):
    return b"\x00" + program_body(prog, tag=tag)


def unsigned(v):
    raw = v.to_bytes(4, "big").lstrip(b"\x00")
    return bytes([0x60 | len(raw)]) + raw


def _nibbles(value, count):
    return [(value >> (4 * (count - 1 - i))) & 0xF for i in range(count)]


def array(key, count, body):
    """An array value: its key byte, the element count, the raw length and
    the element bytes (most significant byte first)."""
    nibs = _nibbles(key, 2)
    nibs += [count] if count < 14 else [0xE] + _nibbles(count, 2) if count < 256 else [0xF] + _nibbles(count, 8)
    n = len(body)
    nibs += [n] if n < 13 else [0xD] + _nibbles(n, 2) if n < 256 else [0xE] + _nibbles(n, 8)
    assert len(nibs) % 2 == 0
    return bytes((nibs[i] << 4) | nibs[i + 1] for i in range(0, len(nibs), 2)) + bytes(body)


def text(s):
    data = s.encode() + b"\x00"
    return array(0xFA, len(data), data)


def unsigned32_array(values):
    return array(0xFE, len(values), b"".join(struct.pack(">I", v) for v in values))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


def chunks(data, size):
    out = b""
    for i in range(0, len(data), size):
        part = data[i:i + size]
        out += bytes([len(part)]) + part
    return out + b"\x00"


READ_DEPTH = call(29158, 21)
GOOD = net(program_message(program(READ_DEPTH)), msg_id=7)

# ---- options ---------------------------------------------------------------
write("options", "port_server", b":7700")
write("options", "port_client_tcp", b"meter.local:502/TCP")
write("options", "port_serial", b"COM1")
write("options", "p_and_c", b"-p\x00502\x00-c\x004")
write("options", "c_i_l", b"-c\x0099\x00-i\x00gui_1\x00-l\x000.0.0.0")
write("options", "flags", b"-c\x00abc\x00-m\x00-t\x00-n\x00-f")
write("options", "help", b"-h")
write("options", "bad_identifier", b"-i\x00100%")
write("options", "grouped", b"-nmt\x00-hc")

# ---- frame -----------------------------------------------------------------
one = frames(GOOD)[0]
write("frame", "one_frame_in_pieces", bytes([0, 0, 0, 100]) + chunks(one, 5) + GOOD)
two = frames(bytes(range(256)) * 2)
write("frame", "three_frames_with_acks", bytes([0, 4, 0, 100]) + chunks(b"".join(two), 64) + bytes(range(250)) * 2)
write("frame", "broadcast_group", bytes([0, 1, 0, 101]) + chunks(frame(b"abc", destination=0xFFFF), 7) + b"xyz")
write("frame", "noise_then_frame", bytes([0, 0, 0, 100]) + chunks(b"\x00\xff\x13\x37\x14" + one, 3) + b"")
write("frame", "type_100FD", bytes([4, 0, 0x12, 0x34]) + b"\x00" + b"\x07\x00hello")
write("frame", "type_200F5_multi", bytes([2, 4, 0, 7]) + b"\x00" + bytes(300))
write("frame", "type_20100", bytes([12, 8, 0, 5]) + b"\x00" + b"\x01payload")
write("frame", "raw", bytes([0, 2, 0, 100]) + chunks(b"raw bytes", 4) + b"raw out")

# ---- datalink ----------------------------------------------------------------
steps = b"".join(bytes([0, len(p)]) + p for p in (one[:6], one[6:]))
write("datalink", "receive_then_reply", bytes([1, 2, 0x00, 0x8C]) + steps)
script = b"".join(bytes([0, len(f)]) + f for f in two) + bytes([1 | (40 << 2)]) + bytes([3])
write("datalink", "multi_quiet_reset", bytes([3, 4, 0x00, 0x8C, 0x00, 0x00]) + script + bytes([0, len(one)]) + one)
write("datalink", "close_and_next", bytes([0, 3, 0, 0, 0]) + bytes([0, 8]) + one[:8] + bytes([2]) + bytes([0, len(one)]) + one)

# ---- vynt_reader -------------------------------------------------------------
for name, data in {
    "two_calls": "F6 00 10 15 00 11 15",
    "call_with_unsigned": "F6 00 10 95 62 01 2C",
    "unsigned": "62 01 2C",
    "unsigned_zero": "60",
    "signed_minus_one": "41 FF",
    "text": "FA 33 61 62 00",
    "exception": "77 61 05 60 FA 33 61 62 00 F3",
    "range": "74 61 05 61 64 F3",
    "list_of_exceptions": "81 77 61 05 60 F3 F9",
    "float64": "38 40 09 21 FB 54 44 2D 18",
    "fixed_point": "58 00 00 00 01 BF FC 4F 60",
    "handle_value": "F7 00 10 62 01 2C",
    "arrays": "FB 22 01 00 FD 32 00 01 00 02 00 03 FE 14 00 00 00 07 FC 14 3F 80 00 00",
    "nested_list": "85 75 61 01 F3 F2 F9",
}.items():
    write("vynt_reader", name, bytes.fromhex(data))
write("vynt_reader", "calendar", b"\x7b\x7a\x62\x07\xe8\x61\x01\x61\x01\xf3" + unsigned32_array(list(range(730))) + b"\xf3")

# ---- network -----------------------------------------------------------------
write("network", "program", GOOD)
write("network", "unknown_service", net(b"\x07\x01\x02\x03", msg_id=41, flags=0x01))
write("network", "no_reply", net(program_message(program(READ_DEPTH)), flags=0x08))
write("network", "time_set_5", net(b"\x11\x65\x00\x00\x00"))
write("network", "time_set_9", net(b"\x11\x65\x00\x00\x00\x00\x00\x01\x00"))
write("network", "password_2", net(b"\x1f\x02\x12\x34", flags=0x02, password=b"\x00\x00"))
write("network", "password_8", net(b"\x1f\x04" + bytes([0x80, 1]) + b"secret", flags=0x04, password=bytes(8)))
write("network", "password_off", net(b"\x1f\x00"))
write("network", "wipe_upgrade_cttp", net(b"\x12"))
write("network", "upgrade", net(b"\x02\x00\x00\x00\x01data"))
write("network", "cttp", net(b"\x50GET /"))
write("network", "service_type_0", net(b"\x07", service_type=0))

# ---- program -----------------------------------------------------------------
write("program", "read_with_frequency", struct.pack(">HHBB", 0x0107, 7, 3, 4) + struct.pack(">H", 4) + program(READ_DEPTH))
write("program", "no_execution_bits", struct.pack(">HHBB", 0x0101, 7, 0, 0) + struct.pack(">H", 4) + program(READ_DEPTH))
write("program", "wrong_type_then_read",
      program_body(program(call(29158, 22, text("x")), READ_DEPTH)))
write("program", "label_write_read", program_body(program(call(0x0B80, 128, text("Events")), call(0x0B80, 3))))
write("program", "not_a_call", program_body(b"\x62\x01\x2c"))

# ---- map3 ----------------------------------------------------------------------
def map3(handle, method, argument=b""):
    from_list = 200  # a raw handle
    methods = [1, 2, 3, 20, 28, 29, 30, 31, 32, 37, 40, 80, 81, 100, 101, 130, 131, 520, 540, 560, 601, 603, 605,
               607, 608, 1002, 1005, 1007, 1030, 1033, 1502, 1505, 1506, 21, 22, 45, 128, 500, 501, 129, 133, 1020,
               1031, 1032, 1040, 1041, 1500, 1501, 1503, 132, 1000, 1003, 1004, 602, 604, 606, 1001, 23, 35, 1010,
               1011, 30000]
    return bytes([from_list]) + struct.pack(">H", handle) + bytes([methods.index(method)]) + bytes(argument)


write("map3", "read_depth", map3(29158, 21))
write("map3", "write_label", map3(0x0B80, 128, text("Events")))
write("map3", "module_handles", map3(0x0B80, 1003))
write("map3", "write_inputs", map3(0x0B80, 1001, unsigned32_array([0, 0])))
write("map3", "event_log_read", map3(4096, 21, b"\x74\x61\x01\x61\x0f\xf3"))
write("map3", "alarms", map3(4096, 45))
write("map3", "calendar", map3(4992, 602, b"\x7b\x7a\x62\x07\xe8\x61\x01\x61\x01\xf3" + unsigned32_array([0] * 730) + b"\xf3"))
write("map3", "profile", map3(4993, 604, b"\x7c" + unsigned32_array([0] * 60) + unsigned32_array([1, 2, 3]) + b"\xf3"))
write("map3", "text_list", map3(4994, 606, b"\x7f\x05" + text("a") * 120 + b"\xf3"))
write("map3", "security_levels", map3(0x0B80, 129, unsigned(21)))
write("map3", "create_by_name", map3(0x80, 1500, text("SWinDemand 1")))
write("map3", "module_state", map3(0x0B80, 1031, b"\xf2"))
write("map3", "unsupported", map3(0x0B80, 23))

# ---- modsetup -------------------------------------------------------------------
def template_lines(path):
    with open(os.path.join(TOP, path), "rb") as f:
        return [l for l in f.read().split(b"\n") if l and not l.startswith(b"#")]


persistent = template_lines("variants/a/templates/persistent_modules.tpl")
default = template_lines("variants/a/templates/default_modules.tpl")
write("modsetup", "persistent_modules", b"\n".join(persistent))
for i, line in enumerate(default[:6]):
    write("modsetup", "default_line_%d" % i, line)
write("modsetup", "escapes_and_numbers", b"M1580 L{a@,b} NV1.5\nM1580 NV-3 SR{}\nM1580 NV7 I{0,0}")
write("modsetup", "binary_payload", b"M1580 CV[" + struct.pack("<H", 4) + b"\x00\x01\x02\x03 PV[" + struct.pack("<H", 0) + b"]")
write("modsetup", "labels", b"Mb80 OL{1=Out,2=Other} SL{1=Setup} BL{1=On|Off} BV1")

# ---- bin_rules -------------------------------------------------------------------
for i, rule in enumerate([b"", b"A < 1", b"180 <= A", b"200 < A & B < 1", b"110 < A <= 120 & 1 <= B < 60",
                          b"85 < A < 90 & 0.01 <= B < 0.1", b"a < 5 & A > 1", b"5. == b", b"A < 5 &", b"-1 < A",
                          b"A<5", b". < A", b"1.2.3 < A", b"A < 5" + b" " * 45 + b"& B < 1"]):
    write("bin_rules", "rule_%02d" % i, rule + struct.pack("<ff", 87.5, 0.05))

# ---- hev_limits ------------------------------------------------------------------
FACTORY_LIMITS = (b"h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;"
                  b"h14-0.5;h15-0.5;h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5")
write("hev_limits", "factory", FACTORY_LIMITS)
for i, limits in enumerate([b"", b"h2-2.0;", b"  h 50 -  100  ", b"h1-2", b"h51-1", b"h2-101", b"h2-nan",
                            b"h2-1;h3-1;h2-1", b"x2-1", b"h2-1x", b"h2-1e1", b"h2-0x1p3", b"h2-" + b"1" * 407]):
    write("hev_limits", "limits_%02d" % i, limits)

# ---- device_map ----------------------------------------------------------------
DEVICE_MAP_SEEDS = [
    ("example", b"Lbkw,SR40011,FSINT32,NR2,S1,O0,Lbpf,SR40020,FUINT16,NR1,S0.001,O0"),
    ("lower_case", b"lbA,sr40001,fuint16,nr1,s1,o0"),
    ("blanks_and_lines", b" Lbmy kw\r\n, SR 40011, F IEEEFloat, NR 2, S -0.5, O -12.25,"),
    ("packed_one", b"Lbst,SR40100,FPackedBool,NR1,S1,O0"),
    ("packed_two", b"Lba,SR40001,FPackedBool,NR1,S1,O0,Lbb,SR40003,FPackedBool,NR1,S1,O0"),
    ("coils", b"Lbc1,SR00001,FUINT16,NR1,S1,O0,Lbc2,SR02000,FPackedBool,NR1,S1,O0"),
    ("inputs_m10k", b"Lbm,SR30001,FU32-M10k-2143,NR2,S10,O1000000,Lbn,SR30003,FS32-2143,NR2,S0.000001,O0"),
    ("span", b"Lba,SR40001,FUINT16,NR1,S1,O0,Lbb,SR40125,FUINT32,NR2,S1,O0"),
    ("thirty_two", b"".join(b"Lbe%d,SR%d,FUINT16,NR1,S1,O0," % (k, 40001 + k) for k in range(32)) + b" Lbx"),
    ("controls", b"\r\n\t\x7f"),
    ("bad_sr", b"Lba,SR20001,FUINT16,NR1,S1,O0"),
    ("bad_numbers", b"Lba,SR40001,FUINT16,NR1,S1.2.3,O-,"),
]
for name, device_map in DEVICE_MAP_SEEDS:
    write("device_map", name, device_map)

# ---- stack ------------------------------------------------------------------------
def rec_net(data, msg_id=1, flags=0):
    return bytes([2, flags]) + struct.pack(">HH", msg_id, len(data)) + bytes(data)


def rec_raw(data):
    out = b""
    for i in range(0, len(data), 255):
        part = data[i:i + 255]
        out += bytes([0, len(part)]) + part
    return out


def rec_program(prog, flags=0):
    return bytes([3, flags]) + struct.pack(">H", len(prog)) + prog


good = program_message(program(READ_DEPTH))
write("stack", "one_request", b"\x01" + rec_net(good, 1))
write("stack", "multi_frame_with_acks", b"\x01" + rec_program(program(*([READ_DEPTH] * 120))))
noisy = b"\x00\xff\x13\x37\x55" + frames(net(good, 0x5101))[0]
noisy += frames(net(good, 0x5101))[0][:10] + frames(net(good, 0x5102))[0] + frames(net(good, 0x5102))[0][:7]
noisy += b"\x14\xac" * 40 + frames(net(good, 0x5103), destination=101)[0]
write("stack", "churn", b"\x01" + rec_net(good, 0x1001) + b"\x05" + rec_net(good, 0x1002) + b"\x05" + rec_raw(noisy) + b"\x06")
write("stack", "partial_frame_then_close", b"\x01" + rec_raw(b"\x14\xac\x80\xff") + b"\x05")
write("stack", "quiet_and_wait", b"\x00" + rec_raw(one[:9]) + bytes([4 | (20 << 3)]) + rec_raw(one[9:]) + bytes([7 | (31 << 3)]))
write("stack", "bad_crc_other_unit", b"\x01" + rec_net(good, 3, flags=4) + rec_net(good, 4, flags=1) + rec_net(good, 5, flags=2 | 8))

# ufsi_path: the working folder's row, then the path.
for name, row, path in [("root_file", 0, b"/x.txt"), ("folder", 0, b"/IEC61850"), ("file", 1, b"/IEC61850/a.cid"),
                        ("relative", 2, b"cmt00042.cfg"), ("parent", 0, b"/IEC61850/../.."), ("dot", 1, b"./x"),
                        ("empty_segment", 0, b"//x"), ("drive", 0, b"C:/x"), ("backslash", 0, b"\\"),
                        ("nul", 1, b"a\x00b"), ("long", 3, b"n" * 236), ("deep", 0, b"/CALIBRATION/a/b")]:
    write("ufsi_path", name, bytes([row]) + path)

# ---- itc_parse ---------------------------------------------------------------
write("itc_parse", "ratio_default", b"{100,1.000},{10,1.000}")
write("itc_parse", "phase_default", b"{100,0},{10,0}")
write("itc_parse", "three_values", b"{1,2,3}")
write("itc_parse", "blanks", b" { 100 , 0 } , { 10 , 0 } ")
write("itc_parse", "eight_points", b"{8,1},{7,1},{6,1},{5,1},{4,1},{3,1},{2,1},{1,1}")
write("itc_parse", "nine_points", b"{9,1},{8,1},{7,1},{6,1},{5,1},{4,1},{3,1},{2,1},{1,1}")
write("itc_parse", "not_finite", b"{nan,1},{10,inf}")
write("itc_parse", "one_value", b"{5},{4},{3}")
write("itc_parse", "mixed", b"{1,2},{3}")
write("itc_parse", "range", b"{1e39,-0x1p3}")

# ---- tou --------------------------------------------------------------------------
# The calendar texts of the unit tests: parser (0 season, 1 schedule, 2
# weekdays, 3 weekends, 4 alternative, 5 holidays, 6 self-read), selector
# (season in bits 0-1, schedule type or alternative in bits 2-4), text.
TOU_SEEDS = [
    ("season_two_perpetual", 0, 0, "jan 1-jun 30, JUL01-DEC31"),
    ("season_over_new_year", 0, 1, "NOV01-FEB28"),
    ("season_not_chronological", 0, 2, "JAN01 2014-DEC31 2014, JAN01 2014-DEC31 2015"),
    ("season_leap_day", 0, 3, "FEB29-MAR31"),
    ("season_times", 0, 0, "JAN01 00:00-JUL01 00:00"),
    ("season_dated", 0, 1, "JAN01-JUN30, JAN01 2014-MAR31 2014, OCT01 2014-MAR31 2015"),
    ("schedule_two_subs", 1, 0, "A 00:00, B 07:00, C 11:00, B 17:00, A 21:00. JUN01 2014, A 00:00, D 12:00."),
    ("schedule_same_time", 1, 4, "A 00:00, B 07:30, C 07:30"),
    ("schedule_short_hour", 1, 8, "A 00:00, B 7:30"),
    ("schedule_late_first", 1, 12, "B 00:01"),
    ("schedule_first_start", 1, 16, "JAN01 2014, A 00:00"),
    ("schedule_no_start", 1, 1, "A 00:00. B 00:00"),
    ("schedule_start_only", 1, 2, "A 00:00. JUN01 2014"),
    ("schedule_two_dots", 1, 3, "A 00:00. ."),
    ("schedule_lower_case", 1, 0, "a 00:00, b 08:00, A 20:00."),
    ("schedule_bad_times", 1, 0, "A 24:00, B 7:5"),
    ("weekdays_twice", 2, 0, "MON, TUE, MON"),
    ("weekdays_range", 2, 0, "mon-fri"),
    ("weekdays_word", 2, 0, "MONDAY"),
    ("weekends_wrap", 3, 0, "SAT-MON"),
    ("alternative_mixed", 4, 0, "WED, DEC24, JLY04 2014"),
    ("alternative_two", 4, 4, "SAT-SUN, JAN01, JAN02 2015"),
    ("holidays_not_leap", 5, 0, "FEB29 2013"),
    ("holidays_leap", 5, 0, "FEB29 2012"),
    ("holidays_order", 5, 0, "DEC25, JAN01"),
    ("holidays_both", 5, 0, "JAN01, DEC25, JAN01 2014, JUL04 2014"),
    ("holidays_perpetual_last", 5, 0, "JAN01 2014, DEC25"),
    ("holidays_span", 5, 0, "JAN01 2014, JAN01 2036"),
    ("holidays_words", 5, 0, "jly04, JANUARY"),
    ("self_read_same_day", 6, 0, "JAN01 12:00, JAN01 13:00"),
    ("self_read_times", 6, 0, "JAN01, FEB01 12:30, MAR01 2015 06:00"),
]
for name, parser, selector, calendar_text in TOU_SEEDS:
    write("tou", name, bytes([parser, selector]) + calendar_text.encode())

# ---- web_request -------------------------------------------------------------
# The method's choice (0 GET, 1 HEAD, 2 POST), then the decoded path.
for name, method, path in [("root", 0, b"/"), ("page", 0, b"/webpage1"), ("head", 1, b"/Feeder-1.main"),
                           ("post", 2, b"/webpage1"), ("slash", 0, b"/a/b"), ("dots", 0, b"/../x"),
                           ("long", 0, b"/" + b"a" * 81), ("nul", 0, b"/a\x00b"), ("markup", 0, b"/<b>&\"'"),
                           ("utf8", 0, b"/\xc2\xb5\xe2\x82\xac\xf0\x9f\x98\x80\xed\xa0\x80\xef\xbf\xbf\xc0")]:
    write("web_request", name, bytes([method]) + path)
# ---- cid_file ---------------------------------------------------------------------
def cid(lln0=b"", ld=b"", head=b'<?xml version="1.0" encoding="UTF-8"?>\n'):
    nodes = b"".join(b'<LN %s/>' % n for n in [
        b'lnClass="LPHD" inst="1"', b'lnClass="MMTR" inst="1"', b'lnClass="MSTA" inst="1"',
        b'lnClass="MSQI" inst="1"', b'prefix="CUS1_" lnClass="GGIO" inst="3"', b'prefix="CUS2_" lnClass="GGIO" inst="4"',
        b'lnClass="MHAI" inst="1"', b'lnClass="RDRE" inst="1"', b'lnClass="RDRE" inst="2"',
        b'prefix="ONB1_" lnClass="GGIO" inst="1"'])
    return (head + b'<SCL><IED name="Meter"><AccessPoint name="S1"><Server><LDevice inst="LD">'
            b'<LN0 lnClass="LLN0" inst=""><DataSet name="A"><FCDA doName="TotW" daName="mag"/></DataSet>'
            b'<ReportControl datSet="A" buffered="true"/>' + lln0 + b'</LN0>'
            b'<LN prefix="M03_" lnClass="MMXU" inst="1"><DOI name="TotW"><SDI name="instMag">'
            b'<DAI name="f" sAddr="F.B5A1"/></SDI><DAI name="db"><Val>50</Val></DAI></DOI></LN>'
            + nodes + ld + b'</LDevice></Server></AccessPoint></IED></SCL>\n')


for i, text in enumerate([cid(), cid(b'<DataSet name="B"><FCDA daName="x"/></DataSet>'),
                          cid(b'<ReportControl datSet="A"/>'), cid(b"", b'<LDevice inst="Two"/>'),
                          cid(b"", b"", b'<!DOCTYPE SCL [<!ENTITY a "b">]>'), b"<SCL/>", b"<SCL><IED name=\"x\">",
                          cid(b'<DOI name="&a;"/>'), b"<a>" * 40]):
    write("cid_file", "cid_%02d" % i, text)
