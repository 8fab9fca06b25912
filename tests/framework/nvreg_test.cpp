/*
 * Exercises the plain numeric registers: reading value, time stamp and label, writing by a client,
 * creation and destruction, and the two initialisations. A fixture creates the parent's registers
 * under a fixed clock, and the tests plant values straight into cells and stamps before sending a
 * method through a Call. A successful write is followed into the cell, the one notice to the
 * parent and the row's time stamp. Unlike a write to a bounded register, it leaves no event in the
 * log.
 */
#include "framework/nvreg.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/common.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "host/time_ravo.h"
#include "support/numreg_calls.h"
#include "support/numreg_parent.h"

namespace {

using namespace numregtest;

constexpr uint16_t CLIENT = 0x0C04;
// The fixed clock reading. A stamp equal to it shows that the code took the current time.
constexpr uint32_t NOW = 1'800'000'000;

class NumericRegisterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HOST_set_fixed_time(NOW);
    LABELS_Factory_Init();
    // Has to precede create_registers, since a factory init sets create flags back to 1, not
    // created.
    NV_Factory_Init();
    ASSERT_TRUE(parent.create_registers(0));
    reset_event_log();
    parent.calls.clear();
  }
  void TearDown() override { HOST_clear_fixed_time(); }

  // Runs a text method and returns the terminated string from the call's buffer. A refused call
  // gives "<failed>", so a comparison fails with a readable value and not with leftover bytes.
  std::string text_reply(uint16_t handle, uint16_t method) {
    Call c;
    c.a.type = ADT_UINT8_ARRAY;
    if (c.run(handle, method) != 1) return "<failed>";
    return reinterpret_cast<const char*>(c.buffer.bytes);
  }

  NumregParent parent;
};

TEST_F(NumericRegisterTest, ReadsValueAndTimeStamp) {
  const uint16_t h = parent.nv(NV_OUT);
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_READ_CLASS), 1);
    EXPECT_EQ(c.word(), NV_CLASS_ID);
  }
  {
    Call c;  // created, but not yet set by its module
    EXPECT_EQ(c.run(h, VYN_READ_VALUE), 0);
    expect_exception(c.a, 5, "Not Available");
  }
  AnyData_Set_Float(&parent.nv_cell(NV_OUT), 2.5f);
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_READ_VALUE), 1);
    EXPECT_EQ(c.a.type, ADT_FLOAT_PTR);
    EXPECT_EQ(c.word(), bits(2.5f));
  }
  // Numbers far from NOW, so the reply can only come from the row's own stamp and not from the
  // clock.
  parent.nv_stamp(NV_OUT) = {1234, 5678};
  {
    Call c;  // the row's time stamp
    EXPECT_EQ(c.run(h, VYN_READ_TIMESTAMP), 1);
    EXPECT_EQ(c.a.type, ADT_TIMESTAMP_PTR);
    EXPECT_EQ(c.word(0), 1234u);
    EXPECT_EQ(c.word(1), 5678u);
  }
  {
    Call c;  // a row without one: the current time
    EXPECT_EQ(c.run(parent.nv(NV_EXT_BARE), VYN_READ_TIMESTAMP), 1);
    EXPECT_EQ(c.word(0), NOW);
  }
  {
    Call c;
    // Method 540 returns the bounds on a bounded register; a plain numeric register has none and
    // refuses it.
    EXPECT_EQ(c.run(h, 540), 0);
    expect_exception(c.a, 6, "Invalid request");
  }
}

TEST_F(NumericRegisterTest, LabelFallsBackToModuleDefaultThenName) {
  const uint16_t h = parent.nv(NV_OUT);
  // The label has three sources: a written label, then the module's default, then the register
  // name. The test adds them from the weakest up, so each one must override the one before.
  EXPECT_EQ(text_reply(h, VYN_READ_LABEL), PARENT_REGISTER_NAME);
  parent.default_label = "kW tot";
  EXPECT_EQ(text_reply(h, VYN_READ_LABEL), "kW tot");
  {
    Call c;
    // Nine bytes: eight characters and the terminator, which marks the end of the text.
    std::memcpy(c.buffer.bytes, "Feeder 3", 9);
    c.a.type = ADT_UINT8_ARRAY;
    ASSERT_EQ(c.run(h, VYN_WRITE_LABEL), 1);
  }
  EXPECT_EQ(text_reply(h, VYN_READ_LABEL), "Feeder 3");
  EXPECT_EQ(text_reply(h, VYN_READ_NAME), PARENT_REGISTER_NAME);
}

struct NvWriteCase {
  const char* name;
  NvReg reg;
  uint8_t arg_tag;
  uint32_t arg;
  // The two stored fields below count only when this is null.
  const char* error;  // null: success
  uint8_t stored_tag;
  uint32_t stored;
};

// An in-place number is accepted here, which a bounded register refuses. The stored tag is the
// in-place kind of the argument, so a uint16 pointer to 9 is stored as uint16 9. Making the value
// not available is a valid write too and ends as ADT_EXCEPTION in the cell.
const NvWriteCase NvWriteCases[] = {
    {"uint32 pointer", NV_EXT, ADT_UINT32_PTR, 42, nullptr, ADT_UINT32, 42},
    {"float pointer", NV_EXT, ADT_FLOAT_PTR, bits(-1.25f), nullptr, ADT_FLOAT, bits(-1.25f)},
    {"in-place int32", NV_EXT, ADT_INT32, static_cast<uint32_t>(-7), nullptr, ADT_INT32, static_cast<uint32_t>(-7)},
    {"no time stamp kept", NV_EXT_BARE, ADT_UINT16_PTR, 9, nullptr, ADT_UINT16, 9},
    {"make not available", NV_EXT, ADT_MAKE_NOT_AVAILABLE, 0, nullptr, ADT_EXCEPTION, 0},
    {"read-only output", NV_OUT, ADT_UINT32_PTR, 42, "Invalid Security", 0, 0},
    {"text", NV_EXT, ADT_UINT8_ARRAY, 0, "Invalid request", 0, 0},
    {"numeric array", NV_EXT, ADT_FLOAT_ARRAY, 0, "Invalid request", 0, 0},
    {"void", NV_EXT, ADT_VOID, 0, "Invalid request", 0, 0},
};

class NumericWrite : public NumericRegisterTest, public ::testing::WithParamInterface<NvWriteCase> {};

TEST_P(NumericWrite, StoresTellsTheModuleAndStamps) {
  const NvWriteCase& k = GetParam();
  const uint16_t h = parent.nv(k.reg);
  // Starts from a known value 1 and stamp {5, 6}, so both a change and the absence of one can be
  // seen afterwards.
  AnyData_Set_UINT32(&parent.nv_cell(k.reg), 1);
  parent.nv_stamp(k.reg) = {5, 6};
  Call c;
  if (AnyData_IsPointerTag(k.arg_tag)) {
    c.a.type = k.arg_tag;
    std::memcpy(c.buffer.bytes, &k.arg, sizeof k.arg);
  } else {
    c.a = AnyData_Make(k.arg_tag, k.arg);
  }
  const int result = c.run(h, VYN_WRITE_VALUE, CLIENT);
  const AnyData& cell = parent.nv_cell(k.reg);
  if (k.error != nullptr) {
    EXPECT_EQ(result, 0);
    expect_exception(c.a, 3, k.error);
    EXPECT_EQ(cell.type, ADT_UINT32);
    EXPECT_EQ(cell.v.u32, 1u);
    EXPECT_TRUE(parent.calls.empty());
    EXPECT_EQ(parent.nv_stamp(k.reg).seconds, 5u);
    return;
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(cell.flag, 0);
  EXPECT_EQ(cell.type, k.stored_tag);
  // A value that is not available carries no number, so only its tag is checked.
  if (k.stored_tag != ADT_EXCEPTION) {
    EXPECT_EQ(cell.v.u32, k.stored);
  }
  // The module hears of the client's write with the client as requester.
  ASSERT_EQ(parent.calls.size(), 1u);
  // There is a single notice and no preceding question, so the module has no separate step in
  // which to refuse the change.
  EXPECT_EQ(parent.calls[0].method, VYN_INT_OUTPUT_WRITTEN);
  EXPECT_EQ(parent.calls[0].requester, CLIENT);
  // The module receives the request tag ADT_MAKE_NOT_AVAILABLE, although the cell holds
  // ADT_EXCEPTION. For numbers the two tags agree.
  EXPECT_EQ(parent.calls[0].value.type,
            k.arg_tag == ADT_MAKE_NOT_AVAILABLE ? uint8_t{ADT_MAKE_NOT_AVAILABLE} : k.stored_tag);
  // NV_EXT_BARE keeps no stamp, so the planted 5 survives; the other registers get the current
  // time.
  EXPECT_EQ(parent.nv_stamp(k.reg).seconds, k.reg == NV_EXT_BARE ? 5u : NOW);
  // An output write is not a setup change: nothing is logged.
  EXPECT_TRUE(logged_events().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, NumericWrite, ::testing::ValuesIn(NvWriteCases), numregtest::CaseName{});

TEST_F(NumericRegisterTest, SecurityTables) {
  // Returns the level of the write, or -1 when the table has no such entry, which matches none of
  // the expected levels.
  auto write_level = [](uint16_t handle) {
    for (const MethodSecurity& m : NV_Get_SecurityPtr(handle))
      if (m.method == VYN_WRITE_VALUE) return int{m.level};
    return -1;
  };
  EXPECT_EQ(NV_Get_SecurityPtr(parent.nv(NV_OUT)).size(), 12u);
  EXPECT_EQ(write_level(parent.nv(NV_OUT)), 1);
  EXPECT_EQ(write_level(parent.nv(NV_EXT)), 32);
  // A handle that names no numeric register gets the level of a read-only one.
  EXPECT_EQ(write_level(0x1234), 1);
}

TEST_F(NumericRegisterTest, CreateDestroyAndInitialisation) {
  const uint16_t h = parent.nv(NV_OUT, 1);
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_READ_VALUE), 0);
    expect_exception(c.a, 9, "VYN Object Does Not Exist");
  }
  // Create and destroy both discard the old number. The 3 is planted before each of them so that a
  // skipped reset would show.
  AnyData_Set_UINT32(&parent.nv_cell(NV_OUT, 1), 3);
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_INT_CREATE, 0), 1);
  }
  EXPECT_EQ(parent.nv_cell(NV_OUT, 1).flag, 0);
  EXPECT_EQ(parent.nv_cell(NV_OUT, 1).type, ADT_EXCEPTION);
  AnyData_Set_UINT32(&parent.nv_cell(NV_OUT, 1), 3);
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_INT_DESTROY, 0), 1);
  }
  EXPECT_EQ(parent.nv_cell(NV_OUT, 1).flag, 1);
  EXPECT_EQ(parent.nv_cell(NV_OUT, 1).type, ADT_EXCEPTION);

  // Power-up: a value that is no simple number becomes not available, with
  // an internal-error event; the create flags follow the modules.
  AnyData_Set_UINT32(&parent.nv_cell(NV_EXT), 8);
  // Sets create flags that contradict the modules: 0 for the missing instance 1 here, and 1 for
  // the existing NV_OUT below. Power-up must correct both.
  parent.nv_cell(NV_EXT, 1).flag = 0;
  parent.nv_cell(NV_OUT).type = ADT_UINT8_ARRAY;
  parent.nv_cell(NV_OUT).flag = 1;
  reset_event_log();
  NV_PowerUp_Init();
  EXPECT_EQ(parent.nv_cell(NV_OUT).type, ADT_EXCEPTION);
  EXPECT_EQ(parent.nv_cell(NV_OUT).flag, 0);
  // A valid number survives power-up, unlike the factory init at the end, which discards it and
  // clears the creation.
  EXPECT_EQ(parent.nv_cell(NV_EXT).type, ADT_UINT32);
  EXPECT_EQ(parent.nv_cell(NV_EXT).v.u32, 8u);
  EXPECT_EQ(parent.nv_cell(NV_EXT, 1).flag, 1);  // instance 1 does not exist
  const auto events = logged_events();
  // Only the unusable value in NV_OUT is reported; the corrected create flags cause no event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].priority, 255);
  EXPECT_EQ(events[0].cause_handle, 0);
  EXPECT_EQ(events[0].cause_value.v.ptr, AnyStr_Internal.v.ptr);
  EXPECT_EQ(events[0].effect_handle, parent.nv(NV_OUT));
  EXPECT_EQ(events[0].effect_value.v.ptr, AnyStr_Reinit.v.ptr);

  NV_Factory_Init();
  EXPECT_EQ(parent.nv_cell(NV_EXT).type, ADT_EXCEPTION);
  EXPECT_EQ(parent.nv_cell(NV_EXT).flag, 1);
}

TEST(NumericRegisterHandles, NumberAndHandle) {
  struct Case {
    uint16_t number, handle;
  };
  // The blocks follow each other by number, not by handle. Number 13980 is 1692 past 12288, which
  // gives 0xB000 + 0x69C = 0xB69C.
  for (const Case& k : {Case{0, 0x5800}, Case{2047, 0x5FFF}, Case{2048, 0x4800}, Case{4096, 0x3800}, Case{6144, 0x8000},
                        Case{8192, 0xA000}, Case{10240, 0xA800}, Case{12288, 0xB000}, Case{13980, 0xB69C}}) {
    EXPECT_EQ(NV_convert_index_to_handle(k.number), k.handle) << k.number;
    EXPECT_EQ(NV_convert_handle_to_index(k.handle), k.number) << k.number;
  }
  // 0x57FF and 0x6000 enclose the first block and 0xB69D follows the last handle. Their result 0
  // is also the number of the valid handle 0x5800.
  for (uint16_t outside : {0x57FF, 0x6000, 0xB69D, 0x7000})
    EXPECT_EQ(NV_convert_handle_to_index(outside), 0) << outside;
  EXPECT_EQ(NV_convert_index_to_handle(13981), 0);
}

}  // namespace
