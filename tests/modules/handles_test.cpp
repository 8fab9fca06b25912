// The register handles of the module types at the edges of their handle
// blocks, as a client reads them from the output- and setup-handle lists,
// and the slots the blocks reserve beyond the instance counts.
#include <gtest/gtest.h>

#include <vector>

#include "framework/man.h"
#include "framework/regcat.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

struct Edge {
  uint16_t manager;
  uint16_t module;
  uint16_t method;    // 1003 or 1004
  std::size_t entry;  // position in the list
  uint16_t handle;
};

// Transcribed from the types' handle tables: the first and last instance of
// each block.
constexpr Edge kEdges[] = {
    // Ext Bool: Switch, EvPriority
    {0x90, 0x119F, 1003, 0, 0x60AE}, {0x90, 0x11A0, 1003, 0, 0x633E}, {0x90, 0x11BB, 1003, 0, 0x6359},
    {0x90, 0x11BC, 1003, 0, 0x64F0}, {0x90, 0x11CF, 1004, 0, 0x46AC}, {0x90, 0x11A0, 1004, 0, 0x77E4},
    // Ext Num
    {0x8F, 0x0D07, 1003, 0, 0x5AE3}, {0x8F, 0x0D08, 1003, 0, 0x5E42}, {0x8F, 0x0D14, 1003, 0, 0x4B7A},
    {0x8F, 0x0D27, 1004, 0, 0x77DE}, {0x8F, 0x0D08, 1004, 0, 0x759D},
    // Ext Pulse
    {0x91, 0x127F, 1003, 0, 0x692D}, {0x91, 0x127F, 1004, 0, 0x7554},
    // AND/OR: Result, Trigger, Inverse, Previous Latch; Mode, EvLog Mode, Update Mode
    {0x9C, 0x0B07, 1003, 0, 0x608E}, {0x9C, 0x0B08, 1003, 0, 0x618F}, {0x9C, 0x0B13, 1003, 1, 0x6A0B},
    {0x9C, 0x0B14, 1003, 1, 0x6E7E}, {0x9C, 0x0B31, 1003, 2, 0x670D}, {0x9C, 0x0B31, 1003, 3, 0x673F},
    {0x9C, 0x0B08, 1004, 0, 0x7AF9}, {0x9C, 0x0B31, 1004, 1, 0x7CF2}, {0x9C, 0x0B31, 1004, 2, 0xC13B},
    // Pulse Merge: Pulse Out; EvLog Mode
    {0x9D, 0x12B1, 1003, 0, 0x6EB9}, {0x9D, 0x12B2, 1003, 0, 0x3576}, {0x9D, 0x12C5, 1003, 0, 0x3589},
    {0x9D, 0x12B2, 1004, 0, 0xC072}, {0x9D, 0x1288, 1004, 0, 0x7C4F},
    // Setpoint: Status, Trigger; High Limit ... EvPriority, Input Mode, Eval Mode
    {0x8C, 0x0697, 1003, 0, 0x607A}, {0x8C, 0x0698, 1003, 0, 0x6509}, {0x8C, 0x06C0, 1003, 1, 0x31A3},
    {0x8C, 0x0698, 1004, 0, 0x46B2}, {0x8C, 0x06C0, 1004, 3, 0x4755}, {0x8C, 0x0697, 1004, 4, 0x78FF},
    {0x8C, 0x06C0, 1004, 5, 0x8961}, {0x8C, 0x06C0, 1004, 6, 0x477E}, {0x8C, 0x0680, 1004, 6, 0x7184},
    // Maximum: Maximum, Trigger
    {0x83, 0x061F, 1003, 0, 0x58FF}, {0x83, 0x0620, 1003, 0, 0x5E26}, {0x83, 0x063C, 1003, 0, 0x4800},
    {0x83, 0x0900, 1003, 0, 0x4844}, {0x83, 0x0947, 1003, 0, 0x488B}, {0x83, 0x0948, 1003, 0, 0x4B52},
    {0x83, 0x095B, 1003, 1, 0x6EE9}, {0x83, 0x095C, 1003, 1, 0x314E}, {0x83, 0x0974, 1003, 0, 0x3FB0},
    // Minimum
    {0x82, 0x05BB, 1003, 0, 0x5E25}, {0x82, 0x05D9, 1003, 1, 0x6B75}, {0x82, 0x05DA, 1003, 0, 0x3FB1},
    {0x82, 0x05E3, 1003, 0, 0x3FBA}, {0x82, 0x05E3, 1003, 1, 0x3170},
    // Averaging: Value 1, 6, 7, 16; Calc Mode
    {0xC4, 0x2900, 1003, 0, 0xA6CC}, {0xC4, 0x2931, 1003, 5, 0xA7F7}, {0xC4, 0x2900, 1003, 6, 0xA800},
    {0xC4, 0x2931, 1003, 15, 0xA9F3}, {0xC4, 0x2931, 1004, 0, 0xC031},
    // Sliding Window Demand: Sub Intvl, Update Rate; Time Left
    {0x80, 0x047F, 1004, 0, 0x4236}, {0x80, 0x2600, 1004, 0, 0x4657}, {0x80, 0x2647, 1004, 0, 0x9031},
    {0x80, 0x2647, 1004, 3, 0x8C80}, {0x80, 0x2647, 1003, 2, 0x8515}, {0x80, 0x0428, 1003, 2, 0x5F59},
    // Thermal Demand: ThrmDemand; Time Const
    {0x81, 0x04C5, 1003, 0, 0x4B51}, {0x81, 0x04C5, 1004, 1, 0x4063},
    // Store: Source Out 8, Store Complete
    {0xAC, 0x1E9D, 1003, 7, 0x499B}, {0xAC, 0x1E9E, 1003, 0, 0x3C89}, {0xAC, 0x1EB1, 1003, 8, 0x6FAB},
    // Feedback: Pulse Out
    {0xA8, 0x1C14, 1003, 0, 0x6F12}, {0xA8, 0x1C45, 1003, 0, 0x34FD},
    // Convert: Numeric Out, Off Pulse; N/A Conversion
    {0xA3, 0x1900, 1004, 0, 0x8C81}, {0xA3, 0x1914, 1003, 0, 0xB292}, {0xA3, 0x1914, 1004, 0, 0x8EF6},
    {0xA3, 0x1932, 1003, 3, 0x3558}, {0xA3, 0x1932, 1004, 0, 0x8FCD},
    // Relative Setpoint: Status; EvPriority
    {0xA7, 0x1B0A, 1003, 0, 0x635A}, {0xA7, 0x1B1D, 1004, 7, 0x421A},
    // Time Of Use: Rate A Status, Self Read; Season 1, Season 4 Holiday Rates, Self Read Dates
    {0xAD, 0x1F01, 1003, 0, 0x6235}, {0xAD, 0x1F01, 1003, 24, 0x6DAF}, {0xAD, 0x1F00, 1004, 0, 0x50AF},
    {0xAD, 0x1F01, 1004, 23, 0x5168}, {0xAD, 0x1F01, 1004, 29, 0x5198},
};

TEST(ModuleHandles, BlockEdgesAsClientsReadThem) {
  Meter meter;
  for (const Edge& e : kEdges) {
    SCOPED_TRACE(testing::Message() << std::hex << e.module << " " << std::dec << e.method << " #" << e.entry);
    Call exists;
    if (exists.run(e.module, VYN_READ_CLASS) != 1) Meter::create(e.manager, e.module);
    Call list;
    ASSERT_EQ(list.run(e.module, e.method), 1);
    const std::vector<uint16_t> handles = list.list();
    ASSERT_GT(handles.size(), e.entry);
    EXPECT_EQ(handles[e.entry], e.handle);
    Call cls;  // the register exists with its module
    EXPECT_EQ(cls.run(e.handle, VYN_READ_CLASS), 1);
  }
}

TEST(ModuleHandles, SlotsBeyondTheInstancesAreNotDeclared) {
  // Ext Bool 81 to 85 and the Minimum's fourth block beyond instance 100.
  for (uint16_t h : {0x6504, 0x6508, 0x46AD, 0x46B1, 0x3FBB, 0x3FC4, 0x3171, 0x317A})
    EXPECT_EQ(REGCAT_find_handle(h), nullptr) << std::hex << h;
  EXPECT_TRUE(REGCAT_problems().empty());
}

}  // namespace
