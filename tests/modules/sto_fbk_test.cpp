// The Store and Feedback modules on one-second passes: snapshots with the
// sources' own time stamps, Reset and Enable, repeated pulses, and the loops
// a Feedback may close.
#include <gtest/gtest.h>

#include <string>

#include "modules/fbk.h"
#include "modules/sto.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t STO_MANAGER = 0xAC, FBK_MANAGER = 0xA8, PMG_MANAGER = 0x9D;
constexpr uint16_t ENV_MANAGER = 0x8F, EBV_MANAGER = 0x90, EPU_MANAGER = 0x91;
constexpr uint16_t STO1 = 0x1E80, FBK1 = 0x1C00, PMG1 = 0x1280, PMG2 = 0x1281;
constexpr uint16_t NUMBER = 0x5ADC;                   // Ext Num 1
constexpr uint16_t BOUNDED = 0x74CD;                  // Ext Num 1 EvPriority: keeps no time stamp
constexpr uint16_t SWITCH = 0x608F, ENABLE = 0x6090;  // Ext Bool 1 and 2
constexpr uint16_t STORE = 0x68AE, RESET = 0x68AF;    // Ext Pulse 1 and 2
constexpr uint16_t FBK1_OUT = 0x6A94, PMG1_OUT = 0x6936, PMG2_OUT = 0x6937;

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    Meter::create(ENV_MANAGER, 0x0D00);
    Meter::create(EBV_MANAGER, 0x1180);
    Meter::create(EBV_MANAGER, 0x1181);
    Meter::create(EPU_MANAGER, 0x1200);
    Meter::create(EPU_MANAGER, 0x1201);
    ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
    Meter::create(STO_MANAGER, STO1);
  }
  static void link(uint16_t store) {
    Meter::link(STO1, {NUMBER, SWITCH, BOUNDED, 0, 0, 0, 0, 0, ENABLE, store, RESET});
  }
  static bool all_not_available() {
    for (std::size_t k = 0; k < STO_NUM_SOURCES; ++k)
      if (modkit::available(STO_Output[k][0])) return false;
    return true;
  }
  Meter meter_;
};

TEST_F(Store, OnlineChecks) {
  struct Case {
    std::initializer_list<uint16_t> links;
    const char* refusal;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, ENABLE, STORE, RESET}, "STO Setup Error: At Least One Source Input Must Be Linked"},
      {{0, 0, 0, 0, 0, 0, 0, NUMBER, ENABLE, 0, RESET}, "STO Setup Error: The Store Input Must Be Linked"},
  };
  for (const Case& k : cases) {
    Meter::link(STO1, k.links);
    EXPECT_EQ(Meter::state(STO1, 1), k.refusal);
    EXPECT_TRUE(all_not_available());
  }
  link(STORE);
  EXPECT_EQ(Meter::state(STO1, 1), "");
}

TEST_F(Store, SnapshotKeepsTypesAndTimeStamps) {
  link(STORE);
  Meter::online(STO1);
  EXPECT_TRUE(all_not_available());
  ASSERT_EQ(Meter::write_float(NUMBER, 12.5f), 1);
  const uint32_t written = meter_.now();
  ASSERT_EQ(Meter::write_bool(SWITCH, 1), 1);
  ASSERT_EQ(Meter::write_u32(BOUNDED, 7), 1);
  meter_.pass();
  EXPECT_TRUE(all_not_available());  // no Store pulse yet
  for (int k = 0; k < 3; ++k) ASSERT_EQ(Meter::pulse(STORE), 1);
  meter_.pass();
  EXPECT_EQ(modkit::count(STO_Store_Complete[0]), 1);  // three pulses, one snapshot
  EXPECT_EQ(STO_Output[0][0].type, ADT_FLOAT);
  EXPECT_EQ(modkit::number(STO_Output[0][0]), 12.5);
  EXPECT_EQ(STO_Source_Out_UpdateTime[0][0].seconds, written);  // the source's own time
  EXPECT_EQ(STO_Output[1][0].type, ADT_BOOLEAN);                // a boolean stays a boolean
  EXPECT_EQ(STO_Output[1][0].v.u32, 1u);
  EXPECT_EQ(modkit::number(STO_Output[2][0]), 7);  // no time stamp: stamped now
  EXPECT_EQ(STO_Source_Out_UpdateTime[2][0].seconds, meter_.now());
  EXPECT_EQ(modkit::number(STO_Output[3][0]), 0);  // unlinked: always zero, stamped now
  EXPECT_EQ(STO_Source_Out_UpdateTime[3][0].seconds, meter_.now());
  meter_.pass();
  EXPECT_EQ(modkit::count(STO_Store_Complete[0]), 1);
}

TEST_F(Store, ResetStoreAndEnable) {
  link(STORE);
  Meter::online(STO1);
  ASSERT_EQ(Meter::write_float(NUMBER, 3.0f), 1);
  struct Step {
    bool reset, store, enable;
    bool available;  // Source Out 1 afterwards
    uint16_t completes;
  };
  // clang-format off
  const Step steps[] = {
      {false, true, true, true, 1},
      {true, false, true, false, 1},   // Reset alone
      {true, true, true, true, 2},     // Reset first, then the snapshot
      {true, false, true, false, 2},
      {false, true, false, false, 2},  // disabled: the pulse is lost
      {false, false, true, false, 2},  // and not taken up later
  };
  // clang-format on
  for (const Step& s : steps) {
    ASSERT_EQ(Meter::write_bool(ENABLE, s.enable ? 1 : 0), 1);
    if (s.reset) {
      ASSERT_EQ(Meter::pulse(RESET), 1);
    }
    if (s.store) {
      ASSERT_EQ(Meter::pulse(STORE), 1);
    }
    meter_.pass();
    EXPECT_EQ(modkit::available(STO_Output[0][0]), s.available);
    EXPECT_EQ(modkit::count(STO_Store_Complete[0]), s.completes);
  }
}

class Feedback : public ::testing::Test {
 protected:
  void SetUp() override {
    Meter::create(EBV_MANAGER, 0x1180);
    Meter::create(EPU_MANAGER, 0x1200);
    ASSERT_EQ(Meter::write_bool(SWITCH, 1), 1);
    Meter::create(FBK_MANAGER, FBK1);
  }
  Meter meter_;
};

TEST_F(Feedback, RepeatsPulsesWhileEnabled) {
  EXPECT_EQ(Meter::state(FBK1, 1), "Feedback Setup Error: Source Input Must Be Linked");
  Meter::link(FBK1, {STORE, SWITCH});
  ASSERT_EQ(Meter::pulse(STORE), 1);  // before going online: not repeated
  Meter::online(FBK1);
  struct Step {
    int pulses;
    bool enable;
    uint16_t out;
  };
  const Step steps[] = {{0, true, 0}, {5, true, 1}, {0, true, 1}, {3, false, 1}, {0, true, 1}, {1, true, 2}};
  for (const Step& s : steps) {
    ASSERT_EQ(Meter::write_bool(SWITCH, s.enable ? 1 : 0), 1);
    for (int k = 0; k < s.pulses; ++k) ASSERT_EQ(Meter::pulse(STORE), 1);
    meter_.pass();
    EXPECT_EQ(modkit::count(FBK_pulse_out[0]), s.out);
  }
}

TEST_F(Feedback, ClosesALoopThatADirectLinkCannot) {
  Meter::create(PMG_MANAGER, PMG1);
  Meter::create(PMG_MANAGER, PMG2);
  // Pulse Merge 1 repeats the Feedback, which repeats Pulse Merge 1.
  Meter::link(PMG1, {FBK1_OUT, STORE, 0, 0, 0, 0, 0, 0, 0, 0, SWITCH});
  Meter::online(PMG1);
  Meter::link(FBK1, {PMG1_OUT, SWITCH});
  EXPECT_EQ(Meter::state(FBK1, 1), "");
  ASSERT_EQ(Meter::pulse(STORE), 1);
  meter_.pass();  // Pulse Merge 1 pulses; the Feedback sees it in the same pass
  meter_.pass();
  EXPECT_GE(modkit::count(FBK_pulse_out[0]), 1);

  // Two Pulse Merges linked to each other directly.
  Meter::link(PMG2, {PMG1_OUT, 0, 0, 0, 0, 0, 0, 0, 0, 0, SWITCH});
  Meter::online(PMG2);
  Meter::offline(PMG1);
  Meter::link(PMG1, {PMG2_OUT, 0, 0, 0, 0, 0, 0, 0, 0, 0, SWITCH});
  EXPECT_EQ(Meter::state(PMG1, 1), "Circular Linkages Not Allowed");
}

}  // namespace
