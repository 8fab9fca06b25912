// Modbus device maps: the device-map language (one table of its edge cases
// and error texts), the packed-boolean expansion, and the Modbus Master Map
// module's going online and power-up.
#include "netmods/mmm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netmods/mmformat.h"
#include "support/module_kit.h"

namespace {

using modkit::Meter;

// The parser puts this before its messages, so the refusal table lists just what follows it.
constexpr char kHead[] = "MMM Device Map Setup Error: ";

// What one run of the parser gave: its result, the exception if it failed, and the map. `error`
// stays empty on success.
struct Parsed {
  int ok = 0;
  std::string error;
  uint16_t code = 0;
  MMM_ParsedMap map;
};

// Runs the parser without a module. The device type is passed beside the text and ends up in the
// map.
Parsed parse(const std::string& text) {
  Parsed p;
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData reply = AnyData_MakeBuffer(buffer.data());
  p.ok = MMM_Parse_Text(text, "Meter-7", &reply, &p.map);
  ExtException e{};
  // The reply is read as an exception just when the parser failed.
  if (!p.ok && AnyData_Get_ExtExcept(&reply, &e)) {
    p.code = e.code;
    // A null text becomes "(null)", which keeps it apart from the empty text the last refusal
    // expects. The copy also means that nothing in the result points into the local buffer.
    p.error = e.text != nullptr ? e.text : "(null)";
  }
  return p;
}

// An entry's text.
std::string entry(const std::string& label, const std::string& sr, const std::string& format = "UINT16",
                  const std::string& nr = "1", const std::string& s = "1", const std::string& o = "0") {
  // The parser demands this order of fields. The trailing comma lets entries be joined end to end,
  // and an empty argument makes an empty field for the refusal cases.
  return "Lb" + label + ",SR" + sr + ",F" + format + ",NR" + nr + ",S" + s + ",O" + o + ",";
}

// n entries of one register each from 40001 (labels e0, e1 ...).
std::string entries(int n) {
  // Rising registers and distinct labels keep the text valid: entries(32) runs from 40001 to
  // 40032.
  std::string text;
  for (int k = 0; k < n; ++k) text += entry("e" + std::to_string(k), std::to_string(40001 + k));
  return text;
}

// Texts the parser must accept, from the plain form to the liberties it allows with case, blanks
// and control characters.
TEST(DeviceMap, SoundMaps) {
  Parsed p = parse("Lbkw,SR40011,FSINT32,NR2,S1,O0,Lbpf,SR40020,FUINT16,NR1,S0.001,O0");
  ASSERT_EQ(p.ok, 1) << p.error;
  EXPECT_EQ(p.map.status, 1u);
  EXPECT_EQ(p.map.count, 2);
  // From the first start register to the last register read: 40020 - 40011 + 1 = 10, gaps
  // included.
  EXPECT_EQ(p.map.request_size, 10);
  EXPECT_STREQ(p.map.start_register.data(), "40011");
  EXPECT_STREQ(p.map.device_type.data(), "Meter-7");
  EXPECT_EQ(p.map.entries[0].register_number, 40011);
  EXPECT_EQ(p.map.entries[0].format, MM_SINT32);
  EXPECT_EQ(p.map.entries[0].registers, 2);
  EXPECT_EQ(p.map.entries[1].scale, 0.001);
  EXPECT_STREQ(p.map.entries[1].label.data(), "pf");

  // Lower-case keys, no trailing comma; blanks before keys and after all
  // but Lb; a blank inside a label belongs to it; control characters go.
  p = parse(" lbA, sr 40001, f uint16, nr 1, s 1, o 0");
  // Fatal with the parser's own message, as the map is worth checking only if the text was
  // accepted.
  ASSERT_EQ(p.ok, 1) << p.error;
  EXPECT_EQ(p.map.count, 1);
  EXPECT_STREQ(p.map.entries[0].label.data(), "A");
  // Control characters are dropped before the fields are read, even in the middle of one:
  // "SR4\r0011" becomes SR40011 and "IEEE\nFloat" becomes IEEEFloat.
  p = parse("Lbmy kw\r\n,SR4\r0011,FIEEE\nFloat,NR2,S-0.5,O-12.25");
  ASSERT_EQ(p.ok, 1) << p.error;
  EXPECT_STREQ(p.map.entries[0].label.data(), "my kw");
  EXPECT_EQ(p.map.entries[0].scale, -0.5);
  EXPECT_EQ(p.map.entries[0].offset, -12.25);

  // A coil map reads one bit per entry.
  p = parse(entry("c1", "00001") + entry("c2", "00005", "PackedBool"));
  ASSERT_EQ(p.ok, 1) << p.error;
  EXPECT_EQ(p.map.count, 2) << "no packed-boolean expansion on coils";
  // Counted in coils here: 00001 to 00005 makes 5.
  EXPECT_EQ(p.map.request_size, 5);

  // 32 entries; text after the 32nd that is no entry is ignored.
  p = parse(entries(32) + " junk");
  ASSERT_EQ(p.ok, 1) << p.error;
  EXPECT_EQ(p.map.count, 32);
  // One register per entry without gaps, so the size equals the number of entries.
  EXPECT_EQ(p.map.request_size, 32);
}

// One PackedBool entry becomes 16, one per bit, which share its register. Their labels get the bit
// number, highest bit first.
TEST(DeviceMap, PackedBooleansExpand) {
  Parsed p = parse(entry("st", "40100", "PackedBool"));
  ASSERT_EQ(p.ok, 1) << p.error;
  ASSERT_EQ(p.map.count, 16);
  // Expanding adds entries but no registers: there is still one to read.
  EXPECT_EQ(p.map.request_size, 1);
  EXPECT_STREQ(p.map.entries[0].label.data(), "st-15");
  EXPECT_STREQ(p.map.entries[15].label.data(), "st-00");
  // Copies the 16 expanded entries out of the fixed array, leaving its unused rest aside.
  for (const MMM_Entry& e : std::vector<MMM_Entry>(p.map.entries.begin(), p.map.entries.begin() + 16)) {
    EXPECT_EQ(e.register_number, 40100);
    EXPECT_EQ(e.format, MM_PACKED_BOOL);
    EXPECT_EQ(e.scale, 1.0);
  }
  // Two entries give 32, the second's from its own register; a longer map
  // keeps the first's 16 only.
  p = parse(entry("a", "40001", "PackedBool") + entry("b", "40003", "PackedBool"));
  ASSERT_EQ(p.ok, 1) << p.error;
  ASSERT_EQ(p.map.count, 32);
  // 40001 to 40003, with the unused 40002 between them included.
  EXPECT_EQ(p.map.request_size, 3);
  // The second entry's bits start at index 16, again with bit 15, and end with bit 0 at index 31.
  EXPECT_STREQ(p.map.entries[16].label.data(), "b-15");
  EXPECT_EQ(p.map.entries[31].register_number, 40003);
  p = parse(entry("a", "40001", "PackedBool") + entry("b", "40002") + entry("c", "40003"));
  ASSERT_EQ(p.ok, 1) << p.error;
  // The entries b and c are dropped without an error.
  EXPECT_EQ(p.map.count, 16);
  // The longest label keeps its room: 15 characters and the bit number.
  p = parse(entry("abcdefghijklmno", "40001", "PackedBool"));
  ASSERT_EQ(p.ok, 1) << p.error;
  EXPECT_STREQ(p.map.entries[0].label.data(), "abcdefghijklmno-15");
}

// Each text breaks the language at one point, and the message must name the field and the entry,
// by number until a label has been read and by label after that.
TEST(DeviceMap, RefusalsAndTheirTexts) {
  // A sound first entry, put in front where the fault is to lie in the second or between two
  // entries.
  const std::string ok = entry("a", "40001");
  struct Case {
    std::string text;
    std::string error;  // after the head
  };
  // The span counts both ends: 40001 to 40126 is 126 registers, over 125. The last register counts
  // too, so a two-register entry at 40125 passes the span check and fails on request size. A scale
  // of 0 is out of range, and "1e3" is refused because exponents are not read. The 32 entries
  // followed by " lbx" look like a 33rd, where " junk" was ignored above. The 2593 commas show
  // that the length is checked before the first delimiter.
  const std::vector<Case> cases = {
      {"SR40001,FUINT16,NR1,S1,O0", "Incorrect Lb delimiter for entry 1"},
      {ok + "Lb,SR40002,FUINT16,NR1,S1,O0", "Empty string in Lb field for entry 2"},
      {entry("abcdefghijklmnop", "40001"), "Exceeded 15 char limit in Lb field for entry 1"},
      {entry("a@b", "40001"), "Label contains invalid \"@\" character for entry 1"},
      {ok + entry("a", "40002"), "Repeated Lb name (\"a\")"},
      {"Lba,FUINT16", "Incorrect SR delimiter for \"a\" entry"},
      {"Lba,SR,FUINT16", "Empty string in SR field for \"a\" entry"},
      {entry("a", "4000001"), "Exceeded 6 char limit in SR field for \"a\" entry"},
      {entry("a", "20001"), "Invalid SR (\"20001\") for \"a\" entry"},
      {entry("a", "40000"), "Invalid SR (\"40000\") for \"a\" entry"},
      {ok + entry("b", "40001"), "SRs are not in ascending numerical order"},
      {ok + entry("b", "30002"), "Multiple Modbus function codes found"},
      {ok + entry("b", "40126"), "SRs span more than 125 registers"},
      {entry("a", "00001") + entry("b", "02001"), "SRs span more than 2000 coils/inputs"},
      {ok + entry("b", "40125", "UINT32", "2"), "Request size too large"},
      {"Lba,SR40001,NR1", "Incorrect F delimiter for \"a\" entry"},
      {"Lba,SR40001,F,NR1", "Empty string in F field for \"a\" entry"},
      {entry("a", "40001", "UINT16UINT16UINT"), "Exceeded 15 char limit in F field for \"a\" entry"},
      {entry("a", "40001", "UINT64"), "Unknown format (\"UINT64\") for \"a\" entry"},
      {ok + entry("b", "40002") + entry("c", "40003", "PackedBool"), "Exceeded max of 2 regs for PackedBool format"},
      {"Lba,SR40001,FUINT16,S1", "Incorrect NR delimiter for \"a\" entry"},
      {entry("a", "40001", "UINT16", ""), "Empty string in NR field for \"a\" entry"},
      {entry("a", "40001", "UINT16", "0001"), "Exceeded 3 char limit in NR field for \"a\" entry"},
      {entry("a", "40001", "UINT16", "1x"), "NR contains non-digit character for \"a\" entry"},
      {entry("a", "00001", "SINT32", "2"), "NR invalid for \"a\" entry, coil/input requires 1"},
      {entry("a", "00001", "SINT32", "1"), "NR invalid for \"a\" entry, format requires 2"},
      {entry("a", "40001", "UINT16", "2"), "NR invalid for \"a\" entry, format requires 1"},
      {"Lba,SR40001,FUINT16,NR1,O0", "Incorrect S delimiter for \"a\" entry"},
      {entry("a", "40001", "UINT16", "1", ""), "Empty string in S field for \"a\" entry"},
      {entry("a", "40001", "UINT16", "1", "1.00000000000"), "Exceeded 10 char limit in S field for \"a\" entry"},
      {entry("a", "40001", "UINT16", "1", "1-"), "S field is invalid for \"a\" entry"},
      {entry("a", "40001", "UINT16", "1", "1.2.3"), "S field is invalid for \"a\" entry"},
      {entry("a", "40001", "UINT16", "1", "-"), "S field is invalid for \"a\" entry"},
      {entry("a", "40001", "UINT16", "1", "0"), "S out of range [+/- (0.000001 to 1000000)] for \"a\" entry"},
      {entry("a", "40001", "UINT16", "1", "1000001"), "S out of range [+/- (0.000001 to 1000000)] for \"a\" entry"},
      {"Lba,SR40001,FUINT16,NR1,S1", "Incorrect Offset (O) delimiter for \"a\" entry"},
      {entry("a", "40001", "UINT16", "1", "1", ""), "Empty string in Offset (O) field for \"a\" entry"},
      {entry("a", "40001", "UINT16", "1", "1", "12345678901"),
       "Exceeded 10 char limit in Offset (O) field for \"a\" entry"},
      {entry("a", "40001", "UINT16", "1", "1", "1e3"), "Offset (O) field is invalid for \"a\" entry"},
      {entry("a", "40001", "UINT16", "1", "1", "-1000001"),
       "Offset (O) field out of range [-1000000 to 1000000] for \"a\" entry"},
      {entries(32) + " lbx", "Exceeded maximum number of entries"},
      {std::string(2593, ','), "Setup string exceeds max number of chars"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.text);
    EXPECT_EQ(p.ok, 0) << c.text;
    EXPECT_EQ(p.code, 3) << c.text;
    EXPECT_EQ(p.error, kHead + c.error) << c.text;
    // A refused text must not leave a map that looks usable.
    EXPECT_EQ(p.map.status, 0u) << c.text;
  }
  // Only control characters: refused with an empty text.
  const Parsed p = parse("\r\n\t\x7f");
  // Nothing remains once the control characters are gone, DEL (0x7F) among them. The refusal keeps
  // code 3 but has no message, not even the common head.
  EXPECT_EQ(p.ok, 0);
  EXPECT_EQ(p.code, 3);
  EXPECT_EQ(p.error, "");
}

// ---- the module --------------------------------------------------------------------

constexpr uint16_t kManager = MMM_MANAGER_HANDLE;
// Module handles run on without a break: 0x2980 + 10 = 0x298A is instance 11.
constexpr uint16_t kMap1 = 0x2980, kMap2 = 0x2981, kMap11 = 0x298A;
// Types and maps are blocks of ten, so kMapText1 is kType1 + 10.
constexpr uint16_t kType1 = 0x9908, kMapText1 = 0x9912, kType2 = 0x9909, kMapText2 = 0x9913;
// Counting on from kType1 would give 0x9912, which is kMapText1. Instance 11 therefore has its
// setups in a second block.
constexpr uint16_t kType11 = 0x9A7E, kMapText11 = 0x9A88;

// A text write of any length (the maps run past the common call's buffer).
int write_text(uint16_t reg, const std::string& text) {
  // 64-bit elements keep the buffer aligned. The size leaves more than 64 bytes beyond the text: 2
  // characters give 66 / 8 + 1 = 9 elements, or 72 bytes.
  std::vector<uint64_t> buffer((text.size() + 64) / 8 + 1);
  // One byte more than the text, to bring its terminating zero along.
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
  AnyData a = AnyData_MakeBuffer(buffer.data());
  a.type = ADT_UINT8_ARRAY;
  // Map2 is called directly here, so the lock has to be taken by hand. It is held until the
  // function returns.
  FrameworkLock lock;
  return Map2(reg, VYN_WRITE_VALUE, &a, comtest::CLIENT);
}

// Going online checks the device type first, then the map, then looks for another online map of
// the same type. Instance 1 is reused through the table, since a refusal leaves it offline and
// open to new texts.
TEST(ModbusMasterMap, GoingOnlineChecksTheTextsInTheirOrder) {
  Meter meter;
  meter.create(kManager, kMap1);
  struct Case {
    std::string type, map, refusal;
  };
  // A sound map, so the first three rows can fail on the device type alone.
  const std::string map = entry("kw", "40011", "SINT32", "2");
  const std::vector<Case> cases = {
      {"", map, "MMM Setup Error: Invalid Device Type, cannot be empty."},
      {"EnterDeviceTypeHere", map, "MMM Setup Error: Invalid Device Type, must change from default string."},
      {"my meter", map,
       "MMM Setup Error: Invalid character in Device Type. Valid characters are (0-9, a-z, A-Z, \"-\", \".\")"},
      {"meter", "", "MMM Setup Error: Invalid Device Map, cannot be empty."},
      {"meter", "EnterDeviceMapHere", "MMM Setup Error: Invalid Device Map, must change from default string."},
      {"meter", entry("kw", "40011", "SINT32", "1"),
       "MMM Device Map Setup Error: NR invalid for \"kw\" entry, format requires 2"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(write_text(kType1, c.type), 1) << c.type;
    ASSERT_EQ(write_text(kMapText1, c.map), 1) << c.map;
    EXPECT_EQ(meter.state(kMap1, 1), c.refusal);
  }
  // A map of control characters alone: exception 3 with an empty text.
  ASSERT_EQ(write_text(kMapText1, "\r\n"), 1);
  comtest::Call c;
  // Calls the module directly instead of using state(), whose empty text would look the same as
  // going online.
  EXPECT_EQ(c.boolean(1).run(kMap1, VYN_WRITE_STATE), 0);
  EXPECT_EQ(c.exception().code, 3);
  EXPECT_STREQ(c.exception().text, "");

  ASSERT_EQ(write_text(kMapText1, map), 1);
  meter.online(kMap1);
  EXPECT_EQ(MMM_Get_Status(0), 1u);
  // One plain entry gives one output.
  EXPECT_EQ(MMM_Get_Num_Of_Outputs(0), 1);
  EXPECT_STREQ(MMM_Get_Start_Reg(0), "40011");
  EXPECT_EQ(write_text(kMapText1, map), 0) << "no setup changes online";

  // One online map per Device Type, case-sensitive; instance 11 lives in
  // the second handle block.
  meter.create(kManager, kMap2);
  ASSERT_EQ(write_text(kType2, "meter"), 1);
  ASSERT_EQ(write_text(kMapText2, map), 1);
  // The first map is still online as "meter", and that is what makes this a duplicate.
  EXPECT_EQ(meter.state(kMap2, 1), "MMM Setup Error: Duplicate Device Type");
  ASSERT_EQ(write_text(kType2, "METER"), 1);
  meter.online(kMap2);
  meter.create(kManager, kMap11);
  ASSERT_EQ(write_text(kType11, "meter.b"), 1);
  ASSERT_EQ(write_text(kMapText11, entry("st", "40100", "PackedBool")), 1);
  meter.online(kMap11);
  // The getters count instances and entries from 0: index 10 is instance 11, and entry 1 is the
  // second bit from the top, 14.
  EXPECT_EQ(MMM_Get_Num_Of_Outputs(10), 16);
  EXPECT_STREQ(MMM_Get_Label(10, 1), "st-14");

  // Offline, the parsed map stays, but it matches no device module.
  meter.offline(kMap1);
  // Status tells that a parsed map is there, not that the module is online. Callers need
  // MMM_is_online for that.
  EXPECT_EQ(MMM_Get_Status(0), 1u);
  EXPECT_FALSE(MMM_is_online(0));
}

// Reads what the module tells about itself just after creation, before any setup is written.
TEST(ModbusMasterMap, AnswersOfTheClass) {
  Meter meter;
  meter.create(kManager, kMap1);
  comtest::Call c;
  ASSERT_EQ(c.run(kMap1, VYN_READ_OUTPUT_HANDLES), 1);
  EXPECT_EQ(c.list(), (std::vector<uint16_t>{0x1100}));
  ASSERT_EQ(c.run(kMap1, VYN_READ_SETUP_HANDLES), 1);
  EXPECT_EQ(c.list(), (std::vector<uint16_t>{kType1, kMapText1}));
  // The comma runs the call first and then hands over c with its answer. The class has no inputs,
  // yet the handle request gets exception 4 while classes and names get 6.
  comtest::expect_exception((c.run(kMap1, VYN_READ_INPUT_HANDLES), c), 4, "Not implemented");
  comtest::expect_exception((c.run(kMap1, VYN_READ_INPUT_CLASSES), c), 6, "Invalid request");
  comtest::expect_exception((c.run(kMap1, VYN_READ_INPUT_NAMES), c), 6, "Invalid request");
  ASSERT_EQ(c.run(kMap1, VYN_READ_CLASS), 1);
  EXPECT_EQ(c.reply_u32(), MMM_CLASS_ID);
  ASSERT_EQ(c.run(kMap1, VYN_READ_NAME), 1);
  EXPECT_EQ(c.reply_text(), "Modbus Master Map 1");
  // The question goes to the module, with the register it asks about as the argument.
  ASSERT_EQ(c.run(kMap1, VYN_INT_REGISTER_NAME, kMapText1), 1);
  EXPECT_EQ(c.reply_text(), "MMM1 Device Map");
  ASSERT_EQ(c.run(kType1, VYN_READ_VALUE), 1);
  // The factory text is the very one that going online refuses, so a new module has to be given a
  // type first.
  EXPECT_EQ(c.reply_text(), "EnterDeviceTypeHere");
}

// The parsed map is made again from the stored text, so the text and the online state are what has
// to survive.
TEST(ModbusMasterMap, PowerUpParsesTheOnlineMapsAgain) {
  Meter meter;
  meter.create(kManager, kMap1);
  ASSERT_EQ(write_text(kType1, "meter"), 1);
  ASSERT_EQ(write_text(kMapText1, entry("a", "40001") + entry("b", "40002")), 1);
  meter.online(kMap1);
  // Wipes the parsed result alone, as if after a restart. The setup texts and the online state are
  // left as they were.
  MMM_Modbus_Map[0] = MMM_ParsedMap{};
  {
    FrameworkLock lock;
    // Called under the framework lock, like the direct call in write_text.
    MMM_PowerUp_Init();
  }
  EXPECT_EQ(MMM_Get_Status(0), 1u);
  // Two outputs again: the entries were read from the stored text, as the map had been emptied.
  EXPECT_EQ(MMM_Get_Num_Of_Outputs(0), 2);
  EXPECT_TRUE(MMM_is_online(0));
}

}  // namespace
