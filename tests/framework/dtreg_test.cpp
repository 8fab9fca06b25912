/*
 * Pulse registers are 16-bit counters read and written by handle and method number; these tests
 * send such calls and check the reply, the cell and what the parent was told. The fixture's parent
 * records the calls it receives, which shows whether a write reached it. Labels and pulse cells
 * are initialised before the parent's registers are created, and the call log is cleared last so
 * that creation leaves no entries in it. The closing tests need no parent: they check how numbers
 * map to handles and what the shared constant cells hold.
 */
#include "framework/dtreg.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/common.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "support/numreg_calls.h"
#include "support/numreg_parent.h"

namespace {

using namespace numregtest;

constexpr uint16_t CLIENT = 0x0C04;

class PulseRegisterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LABELS_Factory_Init();
    DT_Factory_Init();
    // Only instance 0 is created. The create and destroy test depends on instance 1 still being
    // absent.
    ASSERT_TRUE(parent.create_registers(0));
    parent.calls.clear();
  }

  // Only the low 16 bits of the reply word are the counter, hence the mask. The checks are EXPECT
  // because ASSERT macros need a function returning void.
  uint16_t read_count(uint16_t handle) {
    Call c;
    EXPECT_EQ(c.run(handle, VYN_READ_VALUE), 1);
    EXPECT_EQ(c.a.type, ADT_UINT16_PTR);
    return static_cast<uint16_t>(c.word() & 0xFFFF);
  }

  NumregParent parent;
};

TEST_F(PulseRegisterTest, MethodAnswers) {
  const uint16_t h = parent.dt(DT_OUT);
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_READ_CLASS), 1);
    EXPECT_EQ(c.word(), DT_CLASS_ID);
  }
  DT_GenPulse(&parent.dt_cell(DT_OUT));
  DT_GenPulse(&parent.dt_cell(DT_OUT));
  EXPECT_EQ(read_count(h), 2);
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_READ_TIMESTAMP), 0);
    expect_exception(c.a, 4, "Not implemented");
  }
  {
    Call c;
    // An unknown method gets code 6, while the timestamp read above is recognised but refused with
    // code 4.
    EXPECT_EQ(c.run(h, 540), 0);
    expect_exception(c.a, 6, "Invalid request");
  }
}

// Any written value is one pulse on an External Pulse output; other pulse
// outputs refuse clients.
TEST_F(PulseRegisterTest, WriteIsOnePulse) {
  const uint16_t h = parent.dt(DT_EXT);
  struct Arg {
    uint8_t tag;
    uint32_t value;
  };
  uint16_t expected = 0;
  // Neither tag nor value matters: even a zero or 9.0 adds exactly one, so the count runs 1, 2, 3,
  // 4.
  for (const Arg& arg :
       {Arg{ADT_BOOLEAN_PTR, 1}, Arg{ADT_UINT32_PTR, 0}, Arg{ADT_FLOAT_PTR, bits(9.0f)}, Arg{ADT_UINT8_ARRAY, 0}}) {
    SCOPED_TRACE(int{arg.tag});
    Call c;
    c.a.type = arg.tag;
    std::memcpy(c.buffer.bytes, &arg.value, sizeof arg.value);
    parent.calls.clear();
    EXPECT_EQ(c.run(h, VYN_WRITE_VALUE, CLIENT), 1);
    expect_true_reply(c);
    EXPECT_EQ(read_count(h), ++expected);
    EXPECT_EQ(parent.dt_cell(DT_EXT).type, ADT_DELTA);
    ASSERT_EQ(parent.calls.size(), 1u);
    EXPECT_EQ(parent.calls[0].method, VYN_INT_OUTPUT_WRITTEN);
    EXPECT_EQ(parent.calls[0].requester, CLIENT);
  }
  // Not available keeps the count: the next pulse steps on from it.
  {
    Call c;
    // The count is 4 here, cannot be read while not available, and is 5 after the next write.
    c.a = AnyData_Make(ADT_MAKE_NOT_AVAILABLE, 0);
    EXPECT_EQ(c.run(h, VYN_WRITE_VALUE, CLIENT), 1);
    Call r;
    EXPECT_EQ(r.run(h, VYN_READ_VALUE), 0);
    expect_exception(r.a, 5, "Not Available");
    Call p;
    p.pointer_argument(ADT_BOOLEAN, 1);
    EXPECT_EQ(p.run(h, VYN_WRITE_VALUE, CLIENT), 1);
    EXPECT_EQ(read_count(h), expected + 1);
  }
  {
    parent.calls.clear();
    Call c;
    c.pointer_argument(ADT_BOOLEAN, 1);
    EXPECT_EQ(c.run(parent.dt(DT_OUT), VYN_WRITE_VALUE, CLIENT), 0);
    expect_exception(c.a, 3, "Invalid Security");
    EXPECT_EQ(read_count(parent.dt(DT_OUT)), 0);
    EXPECT_TRUE(parent.calls.empty());
  }
}

TEST_F(PulseRegisterTest, GenPulseWrapsAndKeepsTheCreateFlag) {
  // A pulse steps on from the number left under the exception type: 65534 becomes 65535, then
  // wraps to 0.
  AnyData cell{1, ADT_EXCEPTION, {.u32 = 65534}};
  EXPECT_EQ(DT_GenPulse(&cell), 65535);
  EXPECT_EQ(cell.type, ADT_DELTA);
  EXPECT_EQ(DT_GenPulse(&cell), 0);
  EXPECT_EQ(cell.v.u16, 0);
  EXPECT_EQ(cell.flag, 1);
}

TEST_F(PulseRegisterTest, CreateDestroyAndInitialisation) {
  const uint16_t h = parent.dt(DT_OUT, 1);
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_READ_VALUE), 0);
    expect_exception(c.a, 9, "VYN Object Does Not Exist");
  }
  // Set while the register does not exist: create and destroy change only access, so 17 outlasts
  // both.
  AnyData_Set_Delta(&parent.dt_cell(DT_OUT, 1), 17);
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_INT_CREATE, 0), 1);
  }
  EXPECT_EQ(read_count(h), 17);  // the counter stays
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_INT_DESTROY, 0), 1);
  }
  // Flag 1 marks a register that does not exist, 0 one that does.
  EXPECT_EQ(parent.dt_cell(DT_OUT, 1).flag, 1);
  EXPECT_EQ(parent.dt_cell(DT_OUT, 1).v.u16, 17);

  DT_Factory_Init();
  for (uint16_t i = 0; i < PARENT_INSTANCES; ++i) {
    EXPECT_EQ(parent.dt_cell(DT_EXT, i).flag, 1);
    EXPECT_EQ(parent.dt_cell(DT_EXT, i).type, ADT_DELTA);
    EXPECT_EQ(parent.dt_cell(DT_EXT, i).v.u16, 0);
  }
  DT_Factory_Init_Create_Flags();  // instance 0's module exists, instance 1's does not
  EXPECT_EQ(parent.dt_cell(DT_EXT, 0).flag, 0);
  EXPECT_EQ(parent.dt_cell(DT_EXT, 1).flag, 1);

  DT_GenPulse(&parent.dt_cell(DT_EXT, 0));
  parent.dt_cell(DT_EXT, 1).flag = 0;
  parent.dt_cell(DT_EXT, 1).type = ADT_EXCEPTION;
  // Power-up zeroes the counts, restores the type and derives the flags from the modules again, so
  // the 0 forced onto instance 1 returns to 1.
  DT_PowerUp_Init();
  EXPECT_EQ(parent.dt_cell(DT_EXT, 0).v.u16, 0);
  EXPECT_EQ(parent.dt_cell(DT_EXT, 0).flag, 0);
  EXPECT_EQ(parent.dt_cell(DT_EXT, 1).type, ADT_DELTA);
  EXPECT_EQ(parent.dt_cell(DT_EXT, 1).flag, 1);
}

TEST(PulseRegisterHandles, NumberAndHandle) {
  struct Case {
    uint16_t number, handle;
  };
  // Numbers up to 2047 count from 0x6800 and later ones from 0x3000: 3494 - 2048 = 1446 = 0x5A6,
  // giving 0x35A6, the last handle.
  for (const Case& k : {Case{0, 0x6800}, Case{2047, 0x6FFF}, Case{2048, 0x3000}, Case{3494, 0x35A6}}) {
    EXPECT_EQ(REGCAT_number_to_handle(RegClass::Pulse, k.number), k.handle) << k.number;
    EXPECT_EQ(REGCAT_handle_to_number(RegClass::Pulse, k.handle), k.number) << k.number;
  }
  EXPECT_EQ(REGCAT_handle_to_number(RegClass::Pulse, 0x35A7), REGCAT_NO_NUMBER);
}

// ---- the shared constant registers --------------------------------------------------

TEST(SharedConstants, ValuesOfTheUnlinkedInputs) {
  struct Case {
    const AnyData* cell;
    const AnyData* pointer;
    uint8_t tag;
    uint32_t value;
  };
  for (const Case& k : {Case{&_BV_always_on, _BV_always_on_ptr, ADT_BOOLEAN, 1},
                        Case{&_BV_always_off, _BV_always_off_ptr, ADT_BOOLEAN, 0},
                        Case{&_DT_never_a_pulse, _DT_never_a_pulse_ptr, ADT_DELTA, 0},
                        Case{&_NV_always_zero, _NV_always_zero_ptr, ADT_UINT32, 0}}) {
    EXPECT_EQ(k.pointer, k.cell);
    EXPECT_EQ(k.cell->flag, 0);  // they exist
    EXPECT_EQ(k.cell->type, k.tag);
    // Compares the raw word, not the member the tag selects, so stray bits beside a boolean or
    // delta would fail.
    EXPECT_EQ(k.cell->v.raw, k.value);
  }
  EXPECT_EQ(AnyData_CheckSimpleNumeric(_NV_always_zero_ptr), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(_BV_always_on_ptr), 1u);
}

}  // namespace
