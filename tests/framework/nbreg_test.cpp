/*
 * Exercises bounded numeric registers through method calls and through their direct accessors. A
 * fixture builds one parent module with its registers; a test sends a method to a register handle
 * through a Call, then inspects the reply, the register's cell, the calls the parent received and
 * the event log. The table-driven write test follows a value from check and conversion, through
 * the parent's two answers, to the stored cell and one logged event. The event log and the host
 * clock outlive a single test, so the fixture sets them up anew each time.
 */
#include "framework/nbreg.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "framework/common.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "host/time_ravo.h"
#include "support/numreg_calls.h"
#include "support/numreg_parent.h"

namespace {

using namespace numregtest;

// Requester handle passed with the writes. It has to differ from the register handles, because the
// event checks tell the cause (the client) from the effect (the register) by it.
constexpr uint16_t CLIENT = 0x0C04;

// Gives a test instance 0 of the parent's registers, already created. Instance 1 of NB_UINT stays
// uncreated, which the existence test relies on.
class BoundedRegisterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HOST_set_fixed_time(1'800'000'000);
    LABELS_Factory_Init();
    // Must come before create_registers: a factory init returns the create flags to their factory
    // state, which for NB_UINT is flag 1, not created. In the other order the tests would find no
    // register.
    NB_Factory_Init(1);
    ASSERT_TRUE(parent.create_registers(0));
    // The log and the recorded calls are cleared last, so that counts such as one event or two
    // parent calls belong to the write under test and not to the setup.
    reset_event_log();
    parent.calls.clear();
  }
  // Releases the fixed clock, which would otherwise stay in force for later tests in the same
  // process.
  void TearDown() override { HOST_clear_fixed_time(); }

  NumregParent parent;
};

// ---- methods other than the write -------------------------------------------

TEST_F(BoundedRegisterTest, MethodAnswers) {
  const uint16_t h = parent.nb(NB_UINT);
  {
    // A Call holds both the argument and the reply, so a new one is used for each method and
    // nothing is left over from the previous answer.
    Call c;
    EXPECT_EQ(c.run(h, VYN_READ_CLASS), 1);
    EXPECT_EQ(c.word(), NB_CLASS_ID);
  }
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_READ_VALUE), 1);
    EXPECT_EQ(c.a.type, ADT_UINT32_PTR);
    EXPECT_EQ(c.word(), 10u);
  }
  {
    Call c;
    c.pointer_argument(ADT_INT32, 23);  // an ancestor class
    EXPECT_EQ(c.run(h, 133), 1);        // is-a
    EXPECT_EQ(c.word(), 1u);
  }
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_READ_PARENT), 1);
    // Handles are 16 bits wide, so only the low half of the reply word is compared.
    EXPECT_EQ(c.word() & 0xFFFF, parent.handle(0));
  }
  // The exceptions of the methods a bounded register does not serve.
  struct Refusal {
    uint16_t method;
    uint16_t code;
    const char* text;
  };
  // Two kinds of refusal: methods 20 and 541 give exception code 4, methods 28 and 1000 give code
  // 6. In both, run returns 0 and the exception replaces the argument.
  for (const Refusal& r : {Refusal{20, 4, "Not implemented"}, Refusal{541, 4, "Not implemented"},
                           Refusal{28, 6, "Invalid request"}, Refusal{1000, 6, "Invalid request"}}) {
    SCOPED_TRACE(r.method);
    Call c;
    EXPECT_EQ(c.run(h, r.method), 0);
    expect_exception(c.a, r.code, r.text);
  }
}

TEST_F(BoundedRegisterTest, BoundsAreAnArrayOfTheirKind) {
  struct Case {
    NbReg reg;
    uint8_t array_tag;
    uint32_t count, low, high;
  };
  // Word 0 is the element count, written in the array's own number type, so a float array starts
  // with 2.0f and not with the integer 2. NB_FIX3_CONV stores fixed3 values, yet its bounds are
  // floats: -5.0f and 5.0f come back, not -5000 and 5000.
  for (const Case& k : {Case{NB_UINT, ADT_UINT32_ARRAY, 2, 0, 100},
                        Case{NB_FLOAT, ADT_FLOAT_ARRAY, bits(2.0f), bits(1.0f), bits(999999.0f)},
                        Case{NB_FIX3_CONV, ADT_FLOAT_ARRAY, bits(2.0f), bits(-5.0f), bits(5.0f)}}) {
    SCOPED_TRACE(int{k.reg});
    Call c;
    EXPECT_EQ(c.run(parent.nb(k.reg), 540), 1);
    EXPECT_EQ(c.a.type, k.array_tag);
    EXPECT_EQ(c.word(0), k.count);
    EXPECT_EQ(c.word(1), k.low);
    EXPECT_EQ(c.word(2), k.high);
  }
}

TEST_F(BoundedRegisterTest, SecurityOfTheWriteFollowsTheReadOnlyFlag) {
  // The method whose level is wanted goes in as the argument. For the write, the answer is level
  // 32 on an ordinary register and level 1 on a read-only one, while both tables have 14 entries.
  for (auto [reg, level] : {std::pair{NB_UINT, 32u}, std::pair{NB_READ_ONLY, 1u}}) {
    Call c;
    c.pointer_argument(ADT_UINT16, VYN_WRITE_VALUE);
    EXPECT_EQ(c.run(parent.nb(reg), VYN_READ_SECURITY_LEVEL), 1);
    EXPECT_EQ(c.word() & 0xFFFF, level);
    EXPECT_EQ(NB_Get_SecurityPtr(parent.nb(reg)).size(), 14u);
  }
  // A handle that names no bounded register gets the read-only table.
  const auto table = NB_Get_SecurityPtr(0x1234);
  ASSERT_EQ(table.size(), 14u);
  // Finds the write by its method number, so the check does not depend on the entry's place in the
  // table.
  for (const MethodSecurity& m : table) {
    if (m.method == VYN_WRITE_VALUE) {
      EXPECT_EQ(m.level, 1);
    }
  }
}

// ---- the write -----------------------------------------------------------------

struct WriteCase {
  const char* name;
  NbReg reg;
  uint8_t arg_tag;  // a pointer form, or an in-place tag
  // The raw 32 bits, read according to arg_tag: 5.0f travels as its bit pattern and int32 -1 as
  // 0xFFFFFFFF.
  uint32_t arg;
  const char* error;  // null: success
  // The two stored fields are compared only on success. A refused case is compared with the cell
  // as it was before the write.
  uint8_t stored_tag;
  uint32_t stored;
};

// Without a conversion a whole float is stored as int32, so 5.0f becomes int32 5, while 5.5f stays
// a float. With a conversion the target kind wins: int32 5 becomes 5.0f, and 1.5f becomes fixed3
// 1500, counted in thousandths. Bounds are inclusive: 0 and 100 pass, 101 fails. Fixed3 5001 means
// 5.001 and so exceeds the float bound 5.0.
const WriteCase WriteCases[] = {
    {"whole float, uint32 bounds, no conversion", NB_UINT, ADT_FLOAT_PTR, bits(5.0f), nullptr, ADT_INT32, 5},
    {"whole float, float bounds, no conversion", NB_FLOAT, ADT_FLOAT_PTR, bits(5.0f), nullptr, ADT_INT32, 5},
    {"fractional float, float bounds", NB_FLOAT, ADT_FLOAT_PTR, bits(5.5f), nullptr, ADT_FLOAT, bits(5.5f)},
    {"uint32 as given", NB_UINT, ADT_UINT32_PTR, 42, nullptr, ADT_UINT32, 42},
    {"int32 converted to float", NB_FLOAT_CONV, ADT_INT32_PTR, 5, nullptr, ADT_FLOAT, bits(5.0f)},
    {"whole float kept as float by its conversion", NB_FLOAT_CONV, ADT_FLOAT_PTR, bits(-3.0f), nullptr, ADT_FLOAT,
     bits(-3.0f)},
    {"float converted to fixed3", NB_FIX3_CONV, ADT_FLOAT_PTR, bits(1.5f), nullptr, ADT_FIXED3, 1500},
    {"low bound", NB_UINT, ADT_UINT32_PTR, 0, nullptr, ADT_UINT32, 0},
    {"high bound", NB_UINT, ADT_UINT32_PTR, 100, nullptr, ADT_UINT32, 100},
    {"float low bound", NB_FLOAT, ADT_FLOAT_PTR, bits(1.0f), nullptr, ADT_INT32, 1},
    {"float high bound", NB_FLOAT_CONV, ADT_FLOAT_PTR, bits(10.0f), nullptr, ADT_FLOAT, bits(10.0f)},
    {"one above the high bound", NB_UINT, ADT_UINT32_PTR, 101, "Out of Bounds", 0, 0},
    {"just below the float low bound", NB_FLOAT, ADT_FLOAT_PTR, bits(0.999f), "Out of Bounds", 0, 0},
    {"negative against uint32 bounds", NB_UINT, ADT_INT32_PTR, static_cast<uint32_t>(-1), "Out of Bounds", 0, 0},
    {"above the fixed3 high bound", NB_FIX3_CONV, ADT_FIXED3_PTR, 5001, "Out of Bounds", 0, 0},
    {"read-only, in bounds", NB_READ_ONLY, ADT_UINT32_PTR, 50, "Invalid Security", 0, 0},
    {"in-place value", NB_UINT, ADT_UINT32, 5, "Wrong Data Type", 0, 0},
    {"text", NB_UINT, ADT_UINT8_ARRAY, 0, "Wrong Data Type", 0, 0},
    {"make not available", NB_UINT, ADT_MAKE_NOT_AVAILABLE, 0, "Wrong Data Type", 0, 0},
};

// GoogleTest runs SetUp again for each table row, so rows can be added or reordered without one
// seeing the calls or events of another.
class BoundedWrite : public BoundedRegisterTest, public ::testing::WithParamInterface<WriteCase> {};

// A refusal must leave the cell, the parent and the log untouched. A success must show the same
// tag and value in four places: the cell, both parent calls and the event.
TEST_P(BoundedWrite, ChecksConvertsAndStores) {
  const WriteCase& k = GetParam();
  const uint16_t h = parent.nb(k.reg);
  // A copy, because the cell below is a reference to the live register and would show the value
  // after the write.
  const AnyData before = parent.nb_cell(k.reg);
  Call c;
  // The two bytes are the digit and its terminator. The text spells a number within the bounds, so
  // it is refused for its type and not for its value.
  if (k.arg_tag == ADT_UINT8_ARRAY) {
    std::memcpy(c.buffer.bytes, "5", 2);
    c.a.type = ADT_UINT8_ARRAY;
  } else if (AnyData_IsPointerTag(k.arg_tag)) {
    // A pointer tag says that the value lies in the call's buffer, so the bits are copied there;
    // an in-place tag carries them in the AnyData itself.
    c.a.type = k.arg_tag;
    std::memcpy(c.buffer.bytes, &k.arg, sizeof k.arg);
  } else {
    c.a = AnyData_Make(k.arg_tag, k.arg);
  }
  const int result = c.run(h, VYN_WRITE_VALUE, CLIENT);
  const AnyData& cell = parent.nb_cell(k.reg);
  const auto events = logged_events();

  if (k.error != nullptr) {
    EXPECT_EQ(result, 0);
    expect_exception(c.a, 3, k.error);
    EXPECT_EQ(cell.type, before.type);
    EXPECT_EQ(cell.v.u32, before.v.u32);
    // Type, security and bounds are settled before the parent is consulted, so none of the
    // refusals in the table reaches it.
    EXPECT_TRUE(parent.calls.empty());
    EXPECT_TRUE(events.empty());
    return;
  }
  expect_true_reply(c);
  EXPECT_EQ(cell.flag, 0);
  EXPECT_EQ(cell.type, k.stored_tag);
  EXPECT_EQ(cell.v.u32, k.stored);
  // The module judged the stored value, with the register as requester, and
  // was then told of the change.
  ASSERT_EQ(parent.calls.size(), 2u);
  EXPECT_EQ(parent.calls[0].method, VYN_INT_MAY_SETUP_CHANGE);
  EXPECT_EQ(parent.calls[0].requester, h);
  EXPECT_EQ(parent.calls[0].value.type, k.stored_tag);
  EXPECT_EQ(parent.calls[0].value.v.u32, k.stored);
  EXPECT_EQ(parent.calls[1].method, VYN_INT_SETUP_CHANGED);
  EXPECT_EQ(parent.calls[1].requester, h);
  EXPECT_EQ(parent.calls[1].value.type, k.stored_tag);
  EXPECT_EQ(parent.calls[1].value.v.u32, k.stored);
  // "Changed Setup" with the new value.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].priority, 10);
  EXPECT_EQ(events[0].state, 0);
  // The event names the client as cause and the register as effect, whereas the parent calls above
  // carry the register as requester.
  EXPECT_EQ(events[0].cause_handle, CLIENT);
  // Compares the pointers and not the characters: the event has to refer to the shared label
  // itself.
  EXPECT_EQ(events[0].cause_value.v.ptr, AnyStr_ChangedSetup.v.ptr);
  EXPECT_EQ(events[0].effect_handle, h);
  EXPECT_EQ(events[0].effect_value.type, k.stored_tag);
  EXPECT_EQ(events[0].effect_value.v.u32, k.stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundedWrite, ::testing::ValuesIn(WriteCases), numregtest::CaseName{});

// A write the module refuses changes neither the register nor the caller's
// value into the converted one: the caller gets the refusal (the module's
// exception, or "Invalid request" when it gave none), nothing is logged.
TEST_F(BoundedRegisterTest, RefusedWriteLeavesRegisterAndCallerValue) {
  struct Case {
    bool at_notice;  // refused at 30004 instead of 30003
    Answer how;
    const char* text;
    std::size_t calls;
  };
  for (const Case& k : {Case{false, Answer::RefuseWithException, PARENT_REFUSAL_TEXT, 1},
                        Case{false, Answer::RefuseSilently, "Invalid request", 1},
                        Case{true, Answer::RefuseWithException, PARENT_REFUSAL_TEXT, 2},
                        Case{true, Answer::RefuseSilently, "Invalid request", 2}}) {
    SCOPED_TRACE(::testing::Message() << "at 30004 " << k.at_notice << " text " << k.text);
    // Just one of the two answers refuses in each case. To reach the notice, the first question
    // must be accepted, so a refusal there is seen after 2 calls and a refusal of the question
    // after 1.
    parent.may_change = k.at_notice ? Answer::Accept : k.how;
    parent.changed = k.at_notice ? k.how : Answer::Accept;
    parent.calls.clear();
    reset_event_log();
    const AnyData before = parent.nb_cell(NB_FLOAT);

    Call c;
    c.pointer_argument(ADT_FLOAT, bits(7.0f));  // would be stored as int32 7
    EXPECT_EQ(c.run(parent.nb(NB_FLOAT), VYN_WRITE_VALUE, CLIENT), 0);
    expect_exception(c.a, 3, k.text);
    // 7.0f has the converted form int32 7. Neither that tag nor that number may show up in the
    // caller's argument after a refusal.
    EXPECT_NE(c.a.type, ADT_INT32_PTR);
    EXPECT_NE(c.word(), 7u);

    const AnyData& cell = parent.nb_cell(NB_FLOAT);
    EXPECT_EQ(cell.type, before.type);
    EXPECT_EQ(cell.v.u32, before.v.u32);
    EXPECT_EQ(parent.calls.size(), k.calls);
    EXPECT_TRUE(logged_events().empty());
  }
  // Accepted again, the same write goes through.
  parent.may_change = parent.changed = Answer::Accept;
  Call c;
  c.pointer_argument(ADT_FLOAT, bits(7.0f));
  EXPECT_EQ(c.run(parent.nb(NB_FLOAT), VYN_WRITE_VALUE, CLIENT), 1);
  EXPECT_EQ(parent.nb_cell(NB_FLOAT).type, ADT_INT32);
  EXPECT_EQ(parent.nb_cell(NB_FLOAT).v.u32, 7u);
}

// ---- existence -------------------------------------------------------------------

TEST_F(BoundedRegisterTest, CreateAndDestroy) {
  const uint16_t h = parent.nb(NB_UINT, 1);  // instance 1: not created
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_READ_VALUE), 0);
    expect_exception(c.a, 9, "VYN Object Does Not Exist");
  }
  {
    Call c;  // the value pointer is answered all the same
    EXPECT_EQ(c.run(h, VYN_INT_VALUE_POINTER), 1);
    EXPECT_EQ(c.a.type, ADT_PTR_PTR);
    EXPECT_EQ(c.pointer(), &parent.nb_cell(NB_UINT, 1));
  }
  // Plants 77 with flag 1, so the register still does not exist. Create must then do two things:
  // clear the flag and replace 77 by the default 10.
  parent.nb_cell(NB_UINT, 1) = AnyData{1, ADT_UINT32, {.u32 = 77}};
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_INT_CREATE, 0), 1);
    EXPECT_EQ(parent.nb_cell(NB_UINT, 1).flag, 0);
    EXPECT_EQ(parent.nb_cell(NB_UINT, 1).v.u32, 10u);  // the factory default
  }
  {
    Call c;  // create once more: it exists already
    EXPECT_EQ(c.run(h, VYN_INT_CREATE, 0), 0);
    expect_exception(c.a, 6, "Invalid request");
  }
  // 55 differs from the default again, so the check after the destroy shows that destroying
  // restores 10 as well as setting the flag.
  NB_Set_Value(NB_convert_handle_to_index(h), ADT_UINT32, 55);
  {
    Call c;
    EXPECT_EQ(c.run(h, VYN_INT_DESTROY, 0), 1);
    EXPECT_EQ(parent.nb_cell(NB_UINT, 1).flag, 1);
    EXPECT_EQ(parent.nb_cell(NB_UINT, 1).v.u32, 10u);
  }
  {
    Call c;
    // Reading the class needs an existing register too, unlike the value pointer request above.
    EXPECT_EQ(c.run(h, VYN_READ_CLASS), 0);
    expect_exception(c.a, 9, "VYN Object Does Not Exist");
  }
}

TEST_F(BoundedRegisterTest, NumberWithoutRegisterIsTheSentinel) {
  // The handle lies in a valid block and has a number, but no register uses that number. The
  // register lookup, and not the range of the handle, has to turn it away.
  const uint16_t h = free_handle_in_block(0x9000, 2048);
  ASSERT_NE(h, 0);
  Call c;
  EXPECT_EQ(c.run(h, VYN_READ_VALUE), 0);
  expect_exception(c.a, 9, "VYN Object Does Not Exist");
  Call p;
  // The method answers with the shared unused_nbreg cell, whose flag 1 reads as not created. The
  // accessor NB_Get_ValuePointer returns null for the same handle, so callers of the two must test
  // differently.
  EXPECT_EQ(p.run(h, VYN_INT_VALUE_POINTER), 1);
  EXPECT_EQ(p.pointer(), &unused_nbreg);
  EXPECT_EQ(unused_nbreg.flag, 1);
  Call k;
  // Code 9 and not the code 6 of a second create: here there is no register that could be created.
  EXPECT_EQ(k.run(h, VYN_INT_CREATE, 0), 0);
  expect_exception(k.a, 9, "VYN Object Does Not Exist");
  EXPECT_EQ(NB_Get_ValuePointer(h), nullptr);
  EXPECT_EQ(NB_Set_CreateFlag(h, 0), 0);
}

// ---- initialisation and accessors -------------------------------------------------

TEST_F(BoundedRegisterTest, FullAndPartialFactoryInit) {
  // 60 differs from both defaults, 10 and 3, so a kept value can be told from a restored one.
  for (NbReg r : {NB_UINT, NB_KEEP}) NB_Set_Value(NB_convert_handle_to_index(parent.nb(r)), ADT_UINT32, 60);
  parent.nb_cell(NB_FLOAT).type = ADT_EXCEPTION;

  // Argument 2 is the partial init: NB_KEEP holds on to its 60, NB_UINT returns to 10, and
  // NB_FLOAT, whose tag was no number, gets its 120.0f back. Argument 1 below resets NB_KEEP as
  // well.
  NB_Factory_Init(2);
  EXPECT_EQ(parent.nb_cell(NB_UINT).v.u32, 10u);
  EXPECT_EQ(parent.nb_cell(NB_KEEP).v.u32, 60u);  // kept
  EXPECT_EQ(parent.nb_cell(NB_FLOAT).type, ADT_FLOAT);
  EXPECT_EQ(parent.nb_cell(NB_FLOAT).v.u32, bits(120.0f));
  // Create flags return to the factory flags: only the register of a fixed
  // object exists.
  EXPECT_EQ(parent.nb_cell(NB_UINT).flag, 1);
  EXPECT_EQ(parent.nb_cell(NB_KEEP).flag, 0);
  EXPECT_EQ(parent.nb_cell(NB_KEEP, 1).flag, 0);

  NB_Factory_Init(1);
  EXPECT_EQ(parent.nb_cell(NB_KEEP).v.u32, 3u);
  EXPECT_EQ(NB_isRegisterSetToFactoryValue(parent.nb(NB_KEEP)), 1);
  NB_Set_Value(NB_convert_handle_to_index(parent.nb(NB_KEEP)), ADT_INT32, 3);  // same value, other tag
  EXPECT_EQ(NB_isRegisterSetToFactoryValue(parent.nb(NB_KEEP)), 0);
  EXPECT_EQ(NB_isRegisterSetToFactoryValue(0x1234), 0);
}

TEST_F(BoundedRegisterTest, BoundAccessors) {
  const uint16_t n = NB_convert_handle_to_index(parent.nb(NB_FLOAT));
  AnyData low{0x5A, 0, {0}};
  AnyData high{};
  EXPECT_EQ(NB_Get_LowBound(n, &low), 1);
  EXPECT_EQ(NB_Get_HighBound(n, &high), 1);
  EXPECT_EQ(low.flag, 0x5A);  // the caller's flag byte stays
  EXPECT_EQ(low.type, ADT_FLOAT);
  EXPECT_EQ(low.v.u32, bits(1.0f));
  EXPECT_EQ(high.v.u32, bits(999999.0f));
  // A number without a register makes the bound getter and the setter return 0.
  const uint16_t free_number = NB_convert_handle_to_index(free_handle_in_block(0x9000, 2048));
  EXPECT_EQ(NB_Get_LowBound(free_number, &low), 0);
  EXPECT_EQ(NB_Set_Value(free_number, ADT_UINT32, 1), 0);
  EXPECT_EQ(NB_Get_ValuePointer(parent.nb(NB_FLOAT)), &parent.nb_cell(NB_FLOAT));
}

TEST(BoundedRegisterHandles, NumberAndHandle) {
  struct Case {
    uint16_t number, handle;
  };
  // Numbers run through four handle blocks that are not in handle order: 0x7000, 0x4000, 0x9000,
  // 0xB800, the first three with 2048 numbers each. Number 6521 is 377 past 6144, which gives
  // 0xB800 + 0x179 = 0xB979.
  for (const Case& k : {Case{0, 0x7000}, Case{2047, 0x77FF}, Case{2048, 0x4000}, Case{4095, 0x47FF}, Case{4096, 0x9000},
                        Case{6143, 0x97FF}, Case{6144, 0xB800}, Case{6521, 0xB979}}) {
    EXPECT_EQ(NB_convert_index_to_handle(k.number), k.handle) << k.number;
    EXPECT_EQ(NB_convert_handle_to_index(k.handle), k.number) << k.number;
  }
  // A handle outside the blocks gives 0, which is also the number of handle 0x7000, so the result
  // alone does not tell the two apart.
  for (uint16_t outside : {0x6FFF, 0x7800, 0x3FFF, 0xB97A, 0xC000})
    EXPECT_EQ(NB_convert_handle_to_index(outside), 0) << outside;
  EXPECT_EQ(NB_convert_index_to_handle(6522), 0);
}

}  // namespace
