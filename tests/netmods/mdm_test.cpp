// The Modbus Master Device module on one-second passes, with a stand-in
// master task answering from a device in memory: the map's entries as
// values, scaling, substitutes after the failure threshold, packed
// booleans and coils, ReadNow, default labels and the value outputs as
// numeric registers, and a map that goes offline under a queued request.
#include "netmods/mdm.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "host/pos_time.h"
#include "netmods/mmm.h"
#include "netmods/mmo.h"
#include "support/master_task.h"
#include "support/module_kit.h"
#include "support/sources.h"

namespace {

using modkit::Meter;

// Handles of one kind of object lie next to each other, one per instance, so a base plus the
// zero-based i finds the one for instance i. Names the module shows are one-based: instance 0 is
// MD1.
uint16_t module(uint16_t i) { return static_cast<uint16_t>(MDM_FIRST_HANDLE + i); }
uint16_t connection(uint16_t i) { return static_cast<uint16_t>(0xC032 + i); }
uint16_t slave_addr(uint16_t i) { return static_cast<uint16_t>(0xB800 + i); }
uint16_t device_type(uint16_t i) { return static_cast<uint16_t>(0x991C + i); }
uint16_t slave_name(uint16_t i) { return static_cast<uint16_t>(0x995C + i); }
uint16_t error_count(uint16_t i) { return static_cast<uint16_t>(0xB840 + i); }
uint16_t error_output(uint16_t i) { return static_cast<uint16_t>(0x8E8E + i); }
// "Value" k (1-32) of instance i.
uint16_t value(uint16_t i, uint16_t k) {
  // The 32 outputs lie in two blocks with 64 handles for each k. value(63, 24) is 0xA9F4 + 1472 +
  // 63 = 0xAFF3, yet value(0, 25) is 0xB000, so the twelve handles between are no outputs and one
  // formula cannot cover both ranges. The last one, value(63, 32), is 0xB1FF.
  return static_cast<uint16_t>(k <= 24 ? 0xA9F4 + 64 * (k - 1) + i : 0xB000 + 64 * (k - 25) + i);
}

// One map entry as text; the closing comma lets entries be joined with a plain +. entry("v",
// "40013", "SINT16", "1", "10") gives "Lbv,SR40013,FSINT16,NR1,S10,O0,". The default scale 1 and
// offset 0 leave a raw reading unchanged.
std::string entry(const std::string& label, const std::string& sr, const std::string& format,
                  const std::string& nr = "1", const std::string& s = "1", const std::string& o = "0") {
  return "Lb" + label + ",SR" + sr + ",F" + format + ",NR" + nr + ",S" + s + ",O" + o + ",";
}

class ModbusDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the fake tick, time moves when a test advances it, which makes the update period exact.
    // TearDown switches it off again so that later tests in the process do not inherit a stopped
    // clock.
    POS_use_fake_tick(true);
    ASSERT_EQ(mmtest::set_tcp_connection(1, "127.0.0.1:502"), "");
  }
  void TearDown() override { POS_use_fake_tick(false); }

  // Map instance m of `type` online with `map`.
  static void map(uint16_t m, const char* type, const std::string& text) {
    // The type registers start ten handles before the map texts, so m must stay below 10 or a type
    // would be written over a map text. An ASSERT that fails here leaves this helper, not the
    // calling test.
    const auto handle = static_cast<uint16_t>(MMM_FIRST_HANDLE + m);
    Meter::create(MMM_MANAGER_HANDLE, handle);
    ASSERT_EQ(Meter::write_text(static_cast<uint16_t>(0x9908 + m), type), 1);
    ASSERT_EQ(Meter::write_text(static_cast<uint16_t>(0x9912 + m), text.c_str()), 1);
    Meter::online(handle);
  }
  // Device instance i of `type` on TCP connection 1, unit 5.
  static void make(uint16_t i, const char* type) {
    // The instance is left offline, so a test can still change its setup or link its inputs before
    // it calls Meter::online.
    Meter::create(MDM_MANAGER_HANDLE, module(i));
    ASSERT_EQ(Meter::write_text(connection(i), "TCP Connection 1"), 1);
    ASSERT_EQ(Meter::write_u32(slave_addr(i), 5), 1);
    ASSERT_EQ(Meter::write_text(device_type(i), type), 1);
  }
  // One full read: the first pass lets the modules queue their requests, the master answers them
  // 120 ticks later, and the second pass turns the answers into outputs. The result is the number
  // of requests served. Without the second pass the outputs would still show the previous reading.
  int read_cycle() {
    meter_.pass();
    POS_advance_fake_tick(120);
    const int served = master_.serve();
    meter_.pass();
    return served;
  }

  Meter meter_;
  mmtest::StandInMaster master_;
};

TEST_F(ModbusDevice, EntriesBecomeTypedValues) {
  map(0, "meter",
      entry("kw", "40011", "SINT32", "2") + entry("v", "40013", "SINT16", "1", "10") +
          entry("f", "40014", "IEEEFloat", "2", "2") + entry("pf", "40020", "UINT16", "1", "0.001") +
          entry("e", "40021", "U32-M10k-2143", "2", "1", "0.5"));
  make(0, "meter");
  Meter::online(module(0));
  std::array<uint16_t, 65536>& h = master_.device().holding;
  // SINT32 and IEEEFloat take the high word from the first register, so 0xFFFF, 0xFFFE is
  // 0xFFFFFFFE. The 2143 format takes the low word first, which makes h[21] the multiplier of
  // 10000. Scaling divides by S and then subtracts O.
  h[10] = 0xFFFF, h[11] = 0xFFFE;  // -2
  h[12] = 123;                     // 12.3 scaled
  h[13] = 0x4049, h[14] = 0x0FDB;  // pi, never scaled
  h[19] = 950;                     // 950 / 0.001
  h[20] = 5, h[21] = 2;            // 2 x 10000 + 5 - 0.5
  EXPECT_EQ(read_cycle(), 1);
  const MODMASTTransaction& t = master_.device().requests[0];
  // Register 40011 is offset 10, and the last entry ends at 40022, offset 21. One request spans
  // all of it, 12 registers, including 40016 to 40019, which no entry uses.
  EXPECT_EQ(t.start, 10);
  EXPECT_EQ(t.count, 12) << "the map's request size";
  EXPECT_EQ(t.unit, 5);
  // With scale 1 and offset 0 the output keeps the integer type of its format; the scaled entry
  // after it becomes a float.
  EXPECT_EQ(MDM_Value[0][0].type, ADT_INT32);
  EXPECT_EQ(modkit::number(MDM_Value[0][0]), -2);
  EXPECT_EQ(MDM_Value[0][1].type, ADT_FLOAT) << "a scaled SINT16 publishes a float";
  EXPECT_FLOAT_EQ(static_cast<float>(modkit::number(MDM_Value[0][1])), 12.3f);
  EXPECT_FLOAT_EQ(static_cast<float>(modkit::number(MDM_Value[0][2])), 3.1415927f);
  EXPECT_FLOAT_EQ(static_cast<float>(modkit::number(MDM_Value[0][3])), 950000.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(modkit::number(MDM_Value[0][4])), 20004.5f);
  EXPECT_FALSE(modkit::available(MDM_Value[0][5])) << "beyond the entries";
  EXPECT_EQ(MDM_Status[0].v.u32, 1u);
  EXPECT_EQ(modkit::count(MDM_SuccessfulRead[0]), 1);
  EXPECT_EQ(AnyData_CastTo_Fixed3(&MDM_UpdatePeriod[0]), 120);

  // Over Map2 the value outputs are numeric registers that take no label
  // and name themselves after their entry and the Slave Name.
  comtest::Call c;
  ASSERT_EQ(c.run(value(0, 1), VYN_READ_LABEL), 1);
  EXPECT_EQ(c.reply_text(), "kw@MD1");
  // The comma expression runs the call first and then hands c, now holding the reply, to the
  // check.
  comtest::expect_exception((c.text("x").run(value(0, 1), VYN_WRITE_LABEL), c), 3,
                            "This nv_register does not support VYN_write_label method.");
  ASSERT_EQ(c.run(value(0, 32), VYN_READ_LABEL), 1);
  EXPECT_NE(c.reply_text(), "") << "its name";
  // Two different refusals: Value 6 belongs to this module but the map has five entries, while
  // value(1, 1) belongs to another instance.
  comtest::expect_exception((c.run(module(0), VYN_INT_DEFAULT_LABEL, value(0, 6)), c), 5, "Invalid Handle");
  comtest::expect_exception((c.run(module(0), VYN_INT_DEFAULT_LABEL, value(1, 1)), c), 5, "Invalid Handle");
  // The range check is tested at both ends: the last output of the last instance is accepted, and
  // the handles just above it and just below the first output are not.
  EXPECT_EQ(MDM_is_register_a_dynamic_output_value_nvregister(value(63, 32)), 1);
  EXPECT_EQ(MDM_is_register_a_dynamic_output_value_nvregister(static_cast<uint16_t>(value(63, 32) + 1)), 0);
  EXPECT_EQ(MDM_is_register_a_dynamic_output_value_nvregister(static_cast<uint16_t>(value(0, 1) - 1)), 0);
}

TEST_F(ModbusDevice, SubstitutesAfterTheFailureThreshold) {
  map(0, "meter",
      entry("v", "40001", "SINT16", "1", "10") + entry("f", "40002", "IEEEFloat", "2") +
          entry("u", "40004", "U32-M10k-4321", "2"));
  make(0, "meter");
  ASSERT_EQ(Meter::write_u32(error_count(0), 3), 1);
  ASSERT_EQ(Meter::write_text(error_output(0), "Positive Max"), 1);
  Meter::online(module(0));
  master_.device().holding[0] = 50;
  read_cycle();
  EXPECT_FLOAT_EQ(static_cast<float>(modkit::number(MDM_Value[0][0])), 5.0f);

  master_.device().silent = true;
  // Failures 1 and 2 of a threshold of 3 are counted, but the last good reading, 50 / 10 = 5.0,
  // stays published.
  for (int failure = 1; failure <= 2; ++failure) {
    read_cycle();
    EXPECT_EQ(modkit::count(MDM_UnsuccessfulRead[0]), failure);
    EXPECT_EQ(MDM_Status[0].v.u32, 1u) << "below the threshold";
    EXPECT_FLOAT_EQ(static_cast<float>(modkit::number(MDM_Value[0][0])), 5.0f);
  }
  // The third failure reaches the threshold and the fourth shows that the state holds: the error
  // count stays at MDM_ERRORS_AT_THRESHOLD instead of rising further.
  for (int failure = 3; failure <= 4; ++failure) {
    read_cycle();
    EXPECT_EQ(MDM_Status[0].v.u32, 0u);
    // The substitute skips scaling: the entry has scale 10, but the output is the plain INT16
    // maximum 32767, not 3276.7, and its type changes from float to integer until a read succeeds.
    EXPECT_EQ(MDM_Value[0][0].type, ADT_INT16) << "the substitute is the format's integer";
    EXPECT_EQ(modkit::number(MDM_Value[0][0]), 32767);
    EXPECT_FLOAT_EQ(static_cast<float>(modkit::number(MDM_Value[0][1])), 3.4028235e38f);
    EXPECT_EQ(modkit::number(MDM_Value[0][2]), 65535999) << "the M10k maximum";
    EXPECT_EQ(MDM_Comms_Error_Count[0], MDM_ERRORS_AT_THRESHOLD);
  }
  master_.device().silent = false;
  // A single good read is enough to bring back the status and the scaled float and to clear the
  // error count.
  read_cycle();
  EXPECT_EQ(MDM_Status[0].v.u32, 1u);
  EXPECT_EQ(MDM_Value[0][0].type, ADT_FLOAT);
  EXPECT_EQ(MDM_Comms_Error_Count[0], 0);

  // The other choices at a threshold of 1.
  ASSERT_NO_FATAL_FAILURE(Meter::offline(module(0)));
  ASSERT_EQ(Meter::write_u32(error_count(0), 1), 1);
  struct Case {
    const char* choice;
    bool available;
    double v;
  };
  // Each choice starts with a good read, so "Old Value" has 5.0 to keep, and then fails once,
  // which is enough at a threshold of 1.
  for (const Case& c : {Case{"Negative Max", true, -32768}, Case{"Zero", true, 0}, Case{"Not Available", false, 0},
                        Case{"Old Value", true, 5}}) {
    Meter::offline(module(0));
    ASSERT_EQ(Meter::write_text(error_output(0), c.choice), 1);
    Meter::online(module(0));
    master_.device().silent = false;
    read_cycle();
    master_.device().silent = true;
    // The device is silent as well as set to answer with an exception. Silence wins, so the read
    // fails without a code and ExceptionCode stays not available.
    master_.device().exception = 4;
    read_cycle();
    master_.device().exception = 0;
    EXPECT_EQ(modkit::available(MDM_Value[0][0]), c.available) << c.choice;
    if (c.available) {
      EXPECT_EQ(static_cast<float>(modkit::number(MDM_Value[0][0])), static_cast<float>(c.v)) << c.choice;
    }
    EXPECT_FALSE(modkit::available(MDM_ExceptionCode[0])) << "no reply, no code";
  }
}

TEST_F(ModbusDevice, PackedBooleansAndCoils) {
  // Each packed register fills 16 outputs, highest bit first, so entry b starts at Value 17. Its
  // 0x8001 sets bits 15 and 0, which are Values 17 and 32.
  map(0, "status", entry("a", "40001", "PackedBool") + entry("b", "40002", "PackedBool"));
  // A coil fills one output even as PackedBool, so r2 is Value 2 and Value 3 has no entry. Coils 1
  // to 3 are read in one request, the unused second one included.
  map(1, "relays", entry("r1", "00001", "UINT16") + entry("r2", "00003", "PackedBool"));
  make(0, "status");
  make(1, "relays");
  Meter::online(module(0));
  Meter::online(module(1));
  master_.device().holding[0] = 0x8000;
  master_.device().holding[1] = 0x8001;
  master_.device().coils[2] = 1;
  read_cycle();
  EXPECT_EQ(MDM_Value[0][0].type, ADT_BOOLEAN);
  EXPECT_EQ(MDM_Value[0][0].v.u32, 1u) << "Value 1: bit 15 of the first register";
  EXPECT_EQ(MDM_Value[0][1].v.u32, 0u);
  EXPECT_EQ(MDM_Value[0][16].v.u32, 1u) << "Value 17: bit 15 of the second";
  EXPECT_EQ(MDM_Value[0][31].v.u32, 1u);
  EXPECT_EQ(MDM_Value[1][0].v.u32, 0u);
  EXPECT_EQ(MDM_Value[1][1].type, ADT_BOOLEAN);
  EXPECT_EQ(MDM_Value[1][1].v.u32, 1u);
  EXPECT_FALSE(modkit::available(MDM_Value[1][2]));
  EXPECT_EQ(master_.device().requests[1].table, 0) << "coils";
  EXPECT_EQ(master_.device().requests[1].count, 3);
}

TEST_F(ModbusDevice, ReadNowMapsAndChecks) {
  const uint16_t read_now = sources::pulse(0);
  make(0, "meter");
  // Once ReadNow is linked, a passing second no longer causes a read; the module waits for a
  // pulse.
  Meter::link(module(0), {0, read_now});
  Meter::online(module(0));
  // No matching map: nothing is asked and the outputs are not available; a
  // pulse then still counts once the map is there.
  sources::pulses(read_now, 1);
  meter_.pass();
  EXPECT_EQ(master_.queued(), 0u);
  EXPECT_FALSE(modkit::available(MDM_Status[0]));
  map(0, "meter", entry("kw", "40001", "UINT16") + entry("kvar", "40002", "UINT16"));
  meter_.pass();
  EXPECT_EQ(master_.queued(), 1u);
  EXPECT_EQ(master_.serve(), 1);
  meter_.passes(2);
  EXPECT_EQ(master_.queued(), 0u) << "no request without a pulse";
  sources::pulses(read_now, 2);
  meter_.pass();
  EXPECT_EQ(master_.queued(), 1u) << "two pulses: one request";
  // The map goes offline while the request is queued: the master drops it
  // and the module asks again once a map is there.
  Meter::offline(static_cast<uint16_t>(MMM_FIRST_HANDLE));
  // The dropped request still counts as served and its pending flag is cleared; were it left set,
  // the module could not tell that the request is finished. The device's request list stays at the
  // one earlier read.
  EXPECT_EQ(master_.serve(), 1);
  EXPECT_EQ(master_.device().requests.size(), 1u) << "nothing sent";
  EXPECT_EQ(MDM_Request[0].pending, 0u);
  Meter::online(static_cast<uint16_t>(MMM_FIRST_HANDLE));
  sources::pulses(read_now, 1);
  meter_.pass();
  EXPECT_EQ(master_.queued(), 1u);

  // The default label of an entry the map does not have.
  comtest::Call c;
  comtest::expect_exception((c.run(module(0), VYN_INT_DEFAULT_LABEL, value(0, 3)), c), 5, "Invalid Handle");
  // The count is taken first because asking for a default label that exists counts as one setup
  // change.
  const uint32_t count = MDM_SetupCount[0];
  ASSERT_EQ(c.run(module(0), VYN_INT_DEFAULT_LABEL, value(0, 2)), 1);
  EXPECT_EQ(c.reply_text(), "kvar@MD1");
  EXPECT_EQ(MDM_SetupCount[0], count + 1);

  // Going online.
  struct Case {
    const char* type;
    const char* name;
    uint32_t address;
    const char* refusal;
  };
  // Instance 2 stays online as "twin" at address 5, the partner for the duplicate checks: the same
  // name at address 6 is refused, at address 5 it is accepted.
  make(2, "meter");
  ASSERT_EQ(Meter::write_text(slave_name(2), "twin"), 1);
  Meter::online(module(2));
  make(1, "meter");
  for (const Case& k : {
           Case{"", "a", 5, "MDM Setup Error: Invalid Device Type, cannot be empty."},
           Case{"EnterDeviceTypeHere", "a", 5,
                "MDM Setup Error: Invalid Device Type, must change from default string."},
           Case{
               "me ter", "a", 5,
               "MDM Setup Error: Invalid character in Device Type. Valid characters are (0-9, a-z, A-Z, \"-\", \".\")"},
           Case{"meter", "", 5, "MDM Setup Error: Invalid Slave Name, cannot be empty."},
           Case{"meter", "a@b", 5,
                "MDM Setup Error: Invalid character in Slave Name. Valid characters are (0-9, a-z, A-Z, \"-\", \".\")"},
           Case{"meter", "twin", 6, "MDM Setup Error: Duplicate Slave Name for different Slave Addresses not allowed."},
           Case{"meter", "twin", 5, ""},
           Case{"no-map.yet", "MD2", 5, ""},
       }) {
    // An accepted case leaves the module online, so it goes offline before the next setup is
    // written. An empty refusal means it went online; the last case shows that a device type
    // without a matching map does not prevent that.
    Meter::offline(module(1));
    ASSERT_EQ(Meter::write_text(device_type(1), k.type), 1);
    ASSERT_EQ(Meter::write_text(slave_name(1), k.name), 1);
    ASSERT_EQ(Meter::write_u32(slave_addr(1), k.address), 1);
    EXPECT_EQ(Meter::state(module(1), 1), k.refusal) << k.type << " " << k.name;
  }
  Meter::create(MDM_MANAGER_HANDLE, module(5));
  ASSERT_EQ(c.run(slave_name(5), VYN_READ_VALUE), 1);
  EXPECT_EQ(c.reply_text(), "MD6") << "each instance's own Slave Name";
}

}  // namespace
