/*
 * An enumerated register stores a uint16 that has to match an entry in a list of numbers and
 * texts. The fixture declares such registers over free handles in three handle blocks, hooks them
 * to a parent module that records calls and can be told to refuse, and then runs the factory init
 * that fills the cells. A write passes through fixed steps: check the argument, ask the module
 * with 30003, store, report with 30004, log an event. The tests stop it at different steps and
 * check what has changed by then. Initialisation is covered in its full form (1) and its partial
 * form (2), which spares some registers.
 */
#include "framework/enreg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/common.h"
#include "framework/fac.h"
#include "framework/labels.h"
#include "framework/str_texts.h"
#include "support/fixture_classes.h"
#include "support/register_parent.h"

namespace {

using regtest::Answer;
using regtest::call;
using regtest::free_between;
using regtest::Value;

// clang-format off
const EnumEntry PROTOCOLS[] = {
    {0, "VYN"},         {1, "Modbus RTU"},  {9, "Modbus Master"}, {4, "DNP V3.00"},
    {101, "Zelmorin"},  {6, "GPS:Truetime/Datum"}, {7, "GPS:Arbiter"}, {8, "GPS:Arbiter-Vorne"},
    {3, "Factory"},     {100, "Quarvine"},
};
// clang-format on
const EnumList PROTOCOL_LIST{PROTOCOLS, 10};
// Registers store these numbers, not positions in the list. 3072 and 3077 are also what a partial
// init writes into the Modbus master's port setting.
const EnumEntry PORTS[] = {{0, "None"}, {3072, "COM1"}, {3077, "COM4"}};
// The count is given by hand and has to follow the array, as with the ten protocols above.
const EnumList PORT_LIST{PORTS, 3};
const char* const NAMES[] = {"Protocol", "Kept", "Fixed"};

// The Security User modules (whose handles are fixed): they accept every
// setup change and have no manager.
int accept_all(uint16_t, uint16_t method, AnyData* a, uint16_t) {
  // Only these two questions fill the cell. Any other method gets 1 with the argument untouched,
  // which a register asking about a setup change takes as consent. 535 is also the class number
  // security_user_ is declared with.
  if (method == 1) AnyData_Set_UINT32_POINT(a, 535);
  if (method == 131) COM_Read_ParentHandle(a, 0);
  return 1;
}

// Two instances of a module type with three enumerated setups: "Protocol"
// (the port-protocol list, default "VYN"; instance 0 in the first handle
// block, instance 1 in the second), "Kept" (kept at a partial factory init;
// in the third block) and "Fixed" (a register of a fixed object).
// A Security User module adds one register of its own.
class EnumeratedRegisters : public ::testing::Test {
 protected:
  void SetUp() override {
    // Handles come from the free ones, so the test registers do not collide with those of built
    // modules. A result of 0 means none was free.
    const uint16_t block1 = free_between(0x7800, 0x7FFF);
    const uint16_t block2 = free_between(0x8800, 0x8FFF);
    const std::vector<uint16_t> more = fixture::free_register_handles(RegClass::Enumerated, 5);
    ASSERT_NE(block1, 0);
    ASSERT_NE(block2, 0);
    ASSERT_EQ(more.size(), 5u);
    ASSERT_GE(more[4], 0xC000);  // the third handle block
    // Each run holds a single handle, so finding instance 1 means stepping on to the second run:
    // instance 0 is block1 and instance 1 is block2.
    setups_[0] = {.cls = RegClass::Enumerated,
                  .name_index = 0,
                  .runs = {{{block1, 1}, {block2, 1}}},
                  .cells = {protocol_.data(), sizeof(AnyData)},
                  .enums = &PROTOCOL_LIST,
                  .enum_default = 0};
    // A default of 4 differs from a zeroed cell, so a reset to the default can be told from a
    // cleared value.
    setups_[1] = {.cls = RegClass::Enumerated,
                  .flags = REG_KEEP,
                  .name_index = 1,
                  .runs = {{{more[0], 1}, {more[1], 1}}},
                  .cells = {kept_.data(), sizeof(AnyData)},
                  .enums = &PROTOCOL_LIST,
                  .enum_default = 4};
    // REG_CREATED makes the factory init leave flag 0, so these registers answer without a create
    // call.
    setups_[2] = {.cls = RegClass::Enumerated,
                  .flags = REG_CREATED,
                  .name_index = 2,
                  .runs = {{{more[2], 1}, {more[3], 1}}},
                  .cells = {fixed_.data(), sizeof(AnyData)},
                  .enums = &PORT_LIST,
                  .enum_default = 3072};
    registers_ = {
        static_cast<uint16_t>(regtest::PARENT_CLASS_ID), regtest::PARENT_FIRST_HANDLE, 0, 2, {}, setups_, {}, NAMES};
    user_setups_[0] = {.cls = RegClass::Enumerated,
                       .name_index = 0,
                       .runs = {{{more[4], 1}}},
                       .cells = {&user_, sizeof(AnyData)},
                       .enums = &PROTOCOL_LIST,
                       .enum_default = 0};
    user_ = {};
    security_user_ = {535, 0x2400, 0, 1, {}, user_setups_, {}, NAMES};
    parent_ = std::make_unique<regtest::ParentModule>(map2_, registers_,
                                                      std::vector<const ModuleRegisters*>{&security_user_});
    // Rows are chosen by the upper bits of the handle: 0x2400 >> 7 is row 72. Writes to the user
    // register depend on this handler answering 1.
    map2_.set_row(0x2400 >> 7, accept_all, 16);
    LABELS_Factory_Init();
    regtest::reset_event_log();
    // Runs after the declarations are installed, because it works on their cells. A zeroed cell
    // has flag 0, which means "exists", so without this step the registers would seem to be
    // created already.
    EN_Factory_Init(1);
  }
  // The module goes first, while the Map2 override, the declarations and the cells it was built on
  // are still alive.
  void TearDown() override { parent_.reset(); }

  // The handles depend on what was free at setup, so tests ask for them by instance instead of
  // writing numbers down.
  uint16_t protocol(uint16_t i) const { return REGCAT_handle_of(setups_[0], i); }
  uint16_t kept(uint16_t i) const { return REGCAT_handle_of(setups_[1], i); }
  uint16_t fixed(uint16_t i) const { return REGCAT_handle_of(setups_[2], i); }

  fixture::Map2Override map2_;
  std::array<AnyData, 2> protocol_{}, kept_{}, fixed_{};
  AnyData user_{};
  std::array<RegisterDecl, 3> setups_{};
  std::array<RegisterDecl, 1> user_setups_{};
  ModuleRegisters registers_{};
  ModuleRegisters security_user_{};
  std::unique_ptr<regtest::ParentModule> parent_;
};

TEST_F(EnumeratedRegisters, ExistOnlyOnceTheirModuleIsCreated) {
  // Existence is checked before the argument: 22 and 30014 carry no value here, yet the answer is
  // code 9 and not a data type error.
  for (uint16_t method : {1, 21, 22, 30013, 30014, 520}) {
    Value v;
    EXPECT_EQ(call(protocol(0), method, v), 0) << method;
    EXPECT_EQ(v.exception().code, 9) << method;
    EXPECT_STREQ(v.exception().text, "VYN Object Does Not Exist") << method;
  }
  Value p;
  // 30000 hands out the cell's address even for a register that does not exist yet. The address
  // lies in the reply bytes and is copied out with memcpy.
  ASSERT_EQ(call(protocol(0), 30000, p), 1);
  AnyData* cell;
  std::memcpy(&cell, p.buffer.bytes, sizeof cell);
  EXPECT_EQ(cell, &protocol_[0]);
  Value fixed_class;
  EXPECT_EQ(call(fixed(1), 1, fixed_class), 1);  // a fixed object's register exists from factory init on

  // Creating instance 1 leaves instance 0 absent, which the last read in this test confirms.
  ASSERT_EQ(parent_->create(1), 1);
  Value v;
  ASSERT_EQ(call(protocol(1), 21, v), 1);  // the second handle block
  EXPECT_EQ(v.a.type, ADT_UINT8_ARRAY);
  EXPECT_STREQ(v.reply_text(), "VYN");
  Value k;
  ASSERT_EQ(call(kept(1), 21, k), 1);  // the third handle block
  EXPECT_STREQ(k.reply_text(), "DNP V3.00");
  Value other;
  EXPECT_EQ(call(protocol(0), 21, other), 0);
  EXPECT_EQ(other.exception().code, 9);
}

TEST_F(EnumeratedRegisters, MethodAnswers) {
  ASSERT_EQ(parent_->create(0), 1);
  // Number 9 stands third in the list, so the text "Modbus Master" shows that the lookup goes by
  // number and not by position.
  AnyData_Set_UINT16(&protocol_[0], 9);
  // Failures come in three kinds: 20 is recognised but not implemented (4), 35 and 28 are unknown
  // (6), and 30010 is asked for the text of 2, which has no entry (3).
  struct Case {
    uint16_t method;
    int16_t arg;  // uint16 argument, -1 for none
    int result;
    uint32_t number;   // reply_u32 when the result is 1 and no text is expected
    const char* text;  // the reply text, or the exception text
    uint16_t code;     // exception code
  };
  // clang-format off
  const Case cases[] = {
      {1, -1, 1, 22, nullptr, 0},
      {133, 22, 1, 1, nullptr, 0},
      {133, 47, 1, 1, nullptr, 0},
      {133, 21, 1, 0, nullptr, 0},
      {21, -1, 1, 0, "Modbus Master", 0},
      {30013, -1, 1, 9, nullptr, 0},
      {20, -1, 0, 0, "Not implemented", 4},
      {30010, 2, 0, 0, "Qrav Int. Fault", 3},
      {35, -1, 0, 0, "Invalid request", 6},
      {28, -1, 0, 0, "Invalid request", 6},
  };
  // clang-format on
  for (const Case& c : cases) {
    Value v;
    if (c.arg >= 0) v.u16(static_cast<uint16_t>(c.arg));
    // Stops on a wrong result, because the branches below read the reply either as an exception or
    // as a value.
    ASSERT_EQ(call(protocol(0), c.method, v), c.result) << c.method;
    if (c.result == 0) {
      EXPECT_EQ(v.exception().code, c.code) << c.method;
      EXPECT_STREQ(v.exception().text, c.text) << c.method;
    } else if (c.text != nullptr) {
      EXPECT_STREQ(v.reply_text(), c.text) << c.method;
    } else {
      EXPECT_EQ(v.reply_u32(), c.number) << c.method << " " << c.arg;
    }
  }

  Value parent;
  ASSERT_EQ(call(protocol(0), 131, parent), 1);
  EXPECT_EQ(parent.reply_u32() & 0xFFFF, regtest::PARENT_FIRST_HANDLE);

  Value pointer;
  ASSERT_EQ(call(protocol(0), 30010, pointer.u16(101)), 1);
  const char* text;
  std::memcpy(&text, pointer.buffer.bytes, sizeof text);
  EXPECT_STREQ(text, "Zelmorin");

  Value list;
  ASSERT_EQ(call(protocol(0), 520, list), 1);
  EXPECT_EQ(list.a.type, ADT_STRING_LIST);
  // The first slot is a pointer-sized count, so the strings start at element 1. They follow the
  // order of the declaration, not that of the numbers.
  uintptr_t count;
  std::memcpy(&count, list.buffer.bytes, sizeof count);
  ASSERT_EQ(count, 10u);
  for (std::size_t i = 0; i < count; ++i)
    EXPECT_STREQ(AnyData_Get_StrPtr_ARRAY_Element(&list.a, i + 1), PROTOCOLS[i].text);

  // A value without an entry.
  AnyData_Set_UINT16(&protocol_[0], 2);
  // Only setting the cell directly leads here; a client writing 2 is refused before anything is
  // stored.
  Value fault;
  EXPECT_EQ(call(protocol(0), 21, fault), 0);
  EXPECT_EQ(fault.exception().code, 3);
  EXPECT_STREQ(fault.exception().text, "Qrav Int. Fault");

  // The label, falling back to the name.
  Value name, label;
  ASSERT_EQ(call(protocol(0), 2, name), 1);
  EXPECT_NE(std::strstr(name.reply_text(), "Protocol"), nullptr) << name.reply_text();
  ASSERT_EQ(call(protocol(0), 3, label), 1);
  EXPECT_STREQ(label.reply_text(), name.reply_text());
  Value write_label, read_label;
  ASSERT_EQ(call(protocol(0), 128, write_label.text("Port A")), 1);
  ASSERT_EQ(call(protocol(0), 3, read_label), 1);
  EXPECT_STREQ(read_label.reply_text(), "Port A");
}

TEST_F(EnumeratedRegisters, WritesByTextAndByValue) {
  ASSERT_EQ(parent_->create(0), 1);

  Value w;
  ASSERT_EQ(call(protocol(0), 22, w.text("Modbus RTU")), 1);
  EXPECT_EQ(w.a.type, ADT_BOOLEAN_PTR);
  EXPECT_EQ(w.reply_u32(), 1u);
  EXPECT_EQ(protocol_[0].type, ADT_UINT16);
  EXPECT_EQ(protocol_[0].v.u16, 1);
  EXPECT_EQ(protocol_[0].flag, 0);
  // The module hears of a write twice: 30003 asks before the value is stored and 30004 reports it
  // afterwards.
  ASSERT_EQ(parent_->calls.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(parent_->calls[i].method, i == 0 ? 30003 : 30004);
    EXPECT_EQ(parent_->calls[i].requester, protocol(0));  // the register asks
    EXPECT_EQ(parent_->calls[i].text, "Modbus RTU");
  }
  std::vector<EventRecord> events = regtest::logged_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].priority, 10);
  EXPECT_EQ(events[0].state, 0);
  EXPECT_EQ(events[0].cause_handle, regtest::CLIENT);
  EXPECT_EQ(AnyStr_IndexOf(&events[0].cause_value), AnyStr_IndexOf(&AnyStr_ChangedSetup));
  EXPECT_EQ(events[0].effect_handle, protocol(0));
  // The module was given the text, but the event keeps the number.
  EXPECT_EQ(events[0].effect_value.type, ADT_UINT16);
  EXPECT_EQ(AnyData_CastTo_UINT16(&events[0].effect_value), 1);

  // By value: the module is asked with the entry's text.
  Value n;
  ASSERT_EQ(call(protocol(0), 30014, n.u16(9)), 1);
  EXPECT_EQ(protocol_[0].v.u16, 9);
  ASSERT_EQ(parent_->calls.size(), 4u);
  EXPECT_EQ(parent_->calls[2].tag, ADT_UINT8_ARRAY);
  EXPECT_EQ(parent_->calls[2].text, "Modbus Master");

  // Texts have to match exactly, so a different case or a trailing space fails. 22 takes only text
  // and 30014 only a number; swapping the forms gives a data type error, while a number without an
  // entry is out of bounds.
  struct Refusal {
    uint16_t method;
    const char* text;  // null: a uint16 argument
    uint16_t value;
    const char* exception;
  };
  // clang-format off
  const Refusal refusals[] = {
      {22, "modbus rtu", 0, "Invalid String"},
      {22, "Modbus RTU ", 0, "Invalid String"},
      {30014, nullptr, 2, "Out of Bounds"},
      {22, nullptr, 1, "Wrong Data Type"},
      {30014, "VYN", 0, "Wrong Data Type"},
  };
  // clang-format on
  for (const Refusal& r : refusals) {
    Value v;
    if (r.text != nullptr)
      v.text(r.text);
    else
      v.u16(r.value);
    EXPECT_EQ(call(protocol(0), r.method, v), 0) << r.exception;
    EXPECT_EQ(v.exception().code, 3) << r.exception;
    EXPECT_STREQ(v.exception().text, r.exception);
  }
  // 9 is left from the last accepted write. The four calls and two events likewise come from the
  // two accepted writes alone.
  EXPECT_EQ(protocol_[0].v.u16, 9);
  EXPECT_EQ(parent_->calls.size(), 4u);  // refused before the module is asked
  EXPECT_EQ(regtest::logged_events().size(), 2u);
}

TEST_F(EnumeratedRegisters, AWriteByValueLeavesTheCallersArgumentAlone) {
  ASSERT_EQ(parent_->create(0), 1);
  // A long and a short text: neither goes into the 16-bit argument, which
  // only takes the reply (a 4-byte boolean).
  for (uint16_t value : {8, 1}) {
    AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer;
    // The pattern reveals each byte that gets touched. The boolean reply may use bytes 0 to 3;
    // either text, at 18 or 11 bytes with its terminator, would run past them.
    std::memset(buffer.bytes, 0xEE, sizeof buffer.bytes);
    AnyData a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_UINT16_POINT(&a, value);
    ASSERT_EQ(Map2(protocol(0), 30014, &a, regtest::CLIENT), 1) << value;
    EXPECT_EQ(a.type, ADT_BOOLEAN_PTR);
    EXPECT_EQ(AnyData_CastTo_UINT32(&a), 1u);
    for (std::size_t i = sizeof(uint32_t); i < sizeof buffer.bytes; ++i) EXPECT_EQ(buffer.bytes[i], 0xEE) << i;
    EXPECT_EQ(protocol_[0].v.u16, value);
    EXPECT_EQ(parent_->calls.back().text, value == 8 ? "GPS:Arbiter-Vorne" : "Modbus RTU");
  }
}

TEST_F(EnumeratedRegisters, TheModuleMayRefuse) {
  ASSERT_EQ(parent_->create(0), 1);
  struct Case {
    Answer may_change;
    Answer changed;
    const char* exception;
    uint16_t value_after;
  };
  // A silent refusal is given the text "Invalid request" by the register. In the last row the
  // refusal comes at 30004, after the store, so the value stays 1, but the event is still not
  // logged.
  const Case cases[] = {
      {Answer::RefuseWithException, Answer::Accept, "No Setup Changes in ONLINE State", 0},
      {Answer::RefuseSilently, Answer::Accept, "Invalid request", 0},
      {Answer::Accept, Answer::RefuseWithException, "No Setup Changes in ONLINE State", 1},
  };
  for (const Case& c : cases) {
    AnyData_Set_UINT16(&protocol_[0], 0);
    parent_->may_change = c.may_change;
    parent_->changed = c.changed;
    Value v;
    // The cell is not reset between the two methods. In the last row 30014 therefore writes 1 over
    // 1, which shows that an unchanged value is put to the module as well.
    for (uint16_t method : {22, 30014}) {
      if (method == 22)
        v.text("Modbus RTU");
      else
        v.u16(1);
      EXPECT_EQ(call(protocol(0), method, v), 0) << c.exception;
      EXPECT_EQ(v.exception().code, 3);
      EXPECT_STREQ(v.exception().text, c.exception);
      EXPECT_EQ(protocol_[0].v.u16, c.value_after);
    }
  }
  EXPECT_TRUE(regtest::logged_events().empty());
}

TEST_F(EnumeratedRegisters, SecurityOfWrites) {
  // The Factory module's nominal frequency is set at the factory only.
  const uint16_t nominal = FAC_NOM_FREQ_HANDLE;
  // Confirms that the handle leads to the Factory module's own cell and that the register exists;
  // otherwise the refusals below would be code 9 and say nothing about security.
  ASSERT_EQ(regtest::AtFixedHandles::row(nominal).value, &FAC_NomFreq);
  ASSERT_EQ(FAC_NomFreq.flag, 0);
  ASSERT_EQ(parent_->create(0), 1);

  // 129 answers the level for one method of one register. The same method 22 gives 32 on the
  // protocol register and 1 on the nominal frequency, while reading that frequency gives 16.
  struct Case {
    uint16_t handle;
    uint16_t method;
    uint16_t level;
  };
  for (const Case& c : {Case{protocol(0), 22, 32}, Case{nominal, 22, 1}, Case{nominal, 21, 16},
                        Case{protocol(0), 520, 16}, Case{protocol(0), 128, 32}}) {
    Value v;
    ASSERT_EQ(call(c.handle, 129, v.u16(c.method)), 1) << c.method;
    EXPECT_EQ(v.reply_u32() & 0xFFFF, c.level) << std::hex << c.handle << " " << std::dec << c.method;
  }
  Value all;
  ASSERT_EQ(call(protocol(0), 130, all), 1);
  uint16_t count;
  std::memcpy(&count, all.buffer.bytes, sizeof count);
  // This counts elements, not methods: two for each of 13 methods makes 26.
  EXPECT_EQ(count, 2 * 13);

  for (uint16_t method : {22, 30014}) {
    Value v;
    if (method == 22)
      v.text("50Hz");
    else
      v.u16(1);
    EXPECT_EQ(call(nominal, method, v), 0);
    EXPECT_EQ(v.exception().code, 3);
    EXPECT_STREQ(v.exception().text, "Invalid Security");
  }
  EXPECT_EQ(FAC_NomFreq.v.u16, 0);  // "60Hz"
  Value read;
  ASSERT_EQ(call(nominal, 21, read), 1);
  EXPECT_STREQ(read.reply_text(), "60Hz");
}

TEST_F(EnumeratedRegisters, ASecurityUserWriteLogsNoValue) {
  Value create;
  // accept_all creates nothing, so the register has to be created by hand before it takes a write.
  // Create and destroy calls are made with requester 0.
  ASSERT_EQ(call(user_setups_[0].runs[0].first, 30011, create, 0), 1);
  Value w;
  ASSERT_EQ(call(user_setups_[0].runs[0].first, 22, w.text("Factory")), 1);
  EXPECT_EQ(user_.v.u16, 3);
  const std::vector<EventRecord> events = regtest::logged_events();
  ASSERT_EQ(events.size(), 1u);
  // The event carries a fixed text in place of the number 3, whereas a write to the protocol
  // register logs its number.
  EXPECT_EQ(AnyStr_IndexOf(&events[0].effect_value), AnyStr_IndexOf(&AnyStr_ValueChanged));
}

TEST_F(EnumeratedRegisters, DestroyReturnsTheDefault) {
  ASSERT_EQ(parent_->create(0), 1);
  // 100 is not the default, so the return to 0 after the destroy is visible.
  AnyData_Set_UINT16(&protocol_[0], 100);
  Value label;
  ASSERT_EQ(call(protocol(0), 128, label.text("Port A")), 1);
  Value gone;
  ASSERT_EQ(call(protocol(0), 30012, gone, 0), 1);
  EXPECT_EQ(protocol_[0].flag, 1);
  EXPECT_EQ(protocol_[0].v.u16, 0);
  const char* text = nullptr;
  // Destroying the register also removes its label: the lookup finds nothing, so a register
  // created here again does not inherit "Port A".
  EXPECT_EQ(LABLES_Get_Label_Pointer(protocol(0), LABEL_KIND_LABEL, &text), 0);
  Value v;
  EXPECT_EQ(call(protocol(0), 21, v), 0);
  EXPECT_EQ(v.exception().code, 9);
  Value again;
  ASSERT_EQ(call(protocol(0), 30011, again, 0), 1);
  EXPECT_EQ(protocol_[0].flag, 0);
}

TEST_F(EnumeratedRegisters, FactoryInitialisation) {
  // Each cell gets the default from its declaration, and only the fixed object's registers come
  // out as existing.
  for (uint16_t i = 0; i < 2; ++i) {
    EXPECT_EQ(protocol_[i].type, ADT_UINT16);
    EXPECT_EQ(protocol_[i].v.u16, 0);
    EXPECT_EQ(protocol_[i].flag, 1);
    EXPECT_EQ(kept_[i].v.u16, 4);
    EXPECT_EQ(fixed_[i].v.u16, 3072);
    EXPECT_EQ(fixed_[i].flag, 0);
  }
  // Compares with the declared default, here 4, and not with zero.
  EXPECT_EQ(EN_isRegisterSetToFactoryValue(kept(0)), 1);

  // Partial: the kept register keeps a uint16 value, not anything else;
  // the Security User's registers keep their create flags.
  ASSERT_EQ(parent_->create(0), 1);
  Value create;
  ASSERT_EQ(call(user_setups_[0].runs[0].first, 30011, create, 0), 1);
  AnyData_Set_UINT16(&protocol_[0], 1);
  AnyData_Set_UINT16(&kept_[0], 9);
  // Same number as in kept_[0] but stored as a uint32. The partial init keeps 9 in the first cell
  // and puts the second back to 4, because only a uint16 counts as a value worth keeping.
  AnyData_Set_UINT32(&kept_[1], 9);
  EXPECT_EQ(EN_isRegisterSetToFactoryValue(kept(0)), 0);
  EN_Factory_Init(2);
  EXPECT_EQ(protocol_[0].v.u16, 0);
  EXPECT_EQ(protocol_[0].flag, 1);
  EXPECT_EQ(kept_[0].v.u16, 9);
  EXPECT_EQ(kept_[1].type, ADT_UINT16);
  EXPECT_EQ(kept_[1].v.u16, 4);
  EXPECT_EQ(user_.flag, 0);

  // A full init spares nothing: the kept value returns to 4 and the Security User's register
  // ceases to exist.
  EN_Factory_Init(1);
  EXPECT_EQ(kept_[0].v.u16, 4);
  EXPECT_EQ(user_.flag, 1);
  EN_PowerUp_Init();  // nothing
  EXPECT_EQ(kept_[0].v.u16, 4);
}

TEST_F(EnumeratedRegisters, APartialInitFollowsTheModbusMasterPort) {
  // The Modbus master's serial connection and the COM1 and COM4 protocols,
  // as built where a built module declares them.
  constexpr uint16_t SERIAL = 36812, COM1 = 31311, COM4 = 32180;
  // Static storage keeps the cells valid after the test body ends, since parent_ lives on until
  // TearDown.
  static std::array<AnyData, 3> cells{};
  regtest::AtFixedHandles comm(523, 0x0C00,
                               {
                                   {.cls = RegClass::Enumerated,
                                    .flags = REG_CREATED,
                                    .runs = {{{SERIAL, 1}}},
                                    .cells = {&cells[0], 0},
                                    .enums = &PORT_LIST,
                                    .enum_default = 0},
                                   {.cls = RegClass::Enumerated,
                                    .flags = REG_CREATED | REG_KEEP,
                                    .runs = {{{COM1, 1}}},
                                    .cells = {&cells[1], 0},
                                    .enums = &PROTOCOL_LIST,
                                    .enum_default = 0},
                                   {.cls = RegClass::Enumerated,
                                    .flags = REG_CREATED | REG_KEEP,
                                    .runs = {{{COM4, 1}}},
                                    .cells = {&cells[2], 0},
                                    .enums = &PROTOCOL_LIST,
                                    .enum_default = 0},
                               });
  // The old module has to go first. The assignment alone would build the new one while the old
  // still existed, and the old one's destructor would then run after the new one's setup.
  parent_.reset();
  parent_ =
      std::make_unique<regtest::ParentModule>(map2_, registers_, std::vector<const ModuleRegisters*>{comm.module()});
  // Cells are taken from the table and not from the array above, because a built module that
  // declares the handle brings its own cell and its own default.
  AnyData* const serial = regtest::AtFixedHandles::row(SERIAL).value;
  AnyData* const com1 = regtest::AtFixedHandles::row(COM1).value;
  AnyData* const com4 = regtest::AtFixedHandles::row(COM4).value;
  const uint16_t serial_default = regtest::AtFixedHandles::row(SERIAL).decl->enum_default;
  // The last case expects a return to the default, which could not be told from the 3072 set
  // beforehand if the two were equal.
  ASSERT_NE(serial_default, 3072);
  struct Case {
    uint16_t com1;
    uint16_t com4;
    uint16_t serial;
  };
  // Protocol 9, "Modbus Master", decides the port. COM1 wins when both ports have it (3072), COM4
  // is used when it alone has it (3077), and with neither the setting returns to its default.
  for (const Case& c : {Case{9, 9, 3072}, Case{0, 9, 3077}, Case{1, 0, serial_default}}) {
    // A full init clears the protocols the previous round's partial init kept.
    EN_Factory_Init(1);
    AnyData_Set_UINT16(serial, 3072);
    AnyData_Set_UINT16(com1, c.com1);
    AnyData_Set_UINT16(com4, c.com4);
    EN_Factory_Init(2);
    EXPECT_EQ(serial->v.u16, c.serial) << c.com1 << " " << c.com4;
    EXPECT_EQ(com1->v.u16, c.com1);
  }
  // These cells outlast the test, so their defaults are put back.
  EN_Factory_Init(1);
}

TEST_F(EnumeratedRegisters, AccessorsAndNumbers) {
  struct Conversion {
    uint16_t number;
    uint16_t handle;
  };
  // Numbers fill three blocks in turn, 2048 from 0x7800, 2048 from 0x8800 and the rest from
  // 0xC000: 4888 - 4096 = 792 = 0x318, giving 0xC318.
  for (const Conversion& c : {Conversion{0, 0x7800}, Conversion{2047, 0x7FFF}, Conversion{2048, 0x8800},
                              Conversion{4095, 0x8FFF}, Conversion{4096, 0xC000}, Conversion{4888, 0xC318}}) {
    EXPECT_EQ(EN_convert_index_to_handle(c.number), c.handle);
    EXPECT_EQ(EN_convert_handle_to_index(c.handle), c.number);
  }
  EXPECT_EQ(EN_convert_index_to_handle(4889), 0);
  // A handle outside the blocks gives 0, which is also the number of 0x7800, so the result alone
  // does not show whether the handle was valid.
  for (uint16_t h : {0x77FF, 0x8000, 0x9000, 0xC319}) EXPECT_EQ(EN_convert_handle_to_index(h), 0) << std::hex << h;

  // The accessors work on the cell without asking whether the register exists: nothing has been
  // created in this test. The value is still checked against the list.
  EXPECT_EQ(EN_Set_Value(protocol(0), 101), 1);
  EXPECT_EQ(EN_Get_Value(protocol(0)), 101);
  EXPECT_EQ(EN_Set_Value(protocol(0), 2), 0);  // no such entry
  EXPECT_EQ(EN_Get_Value(protocol(0)), 101);
  EXPECT_EQ(EN_Get_ValuePointer(protocol(1)), &protocol_[1]);
  EXPECT_EQ(EN_Set_CreateFlag(protocol(1), 0), 1);
  EXPECT_EQ(protocol_[1].flag, 0);

  // A number without a row: the sentinel, which never exists.
  uint16_t index = 0;
  while (REGCAT_table(RegClass::Enumerated).find(index) != nullptr) ++index;
  // The handle lies inside the blocks but has no register behind it, so the accessors answer null
  // or 0.
  const uint16_t none = EN_convert_index_to_handle(index);
  EXPECT_EQ(EN_Get_ValuePointer(none), nullptr);
  EXPECT_EQ(EN_Set_Value(none, 0), 0);
  EXPECT_EQ(EN_isRegisterSetToFactoryValue(none), 0);
  Value p;
  // EN_Map takes the number instead of the handle. The address request still succeeds and gives
  // the shared sentinel cell, but a create on it is refused with code 9.
  ASSERT_EQ(EN_Map(index, 30000, &p.a, 0), 1);
  AnyData* cell;
  std::memcpy(&cell, p.buffer.bytes, sizeof cell);
  EXPECT_EQ(cell, &unused_enreg);
  Value c;
  EXPECT_EQ(EN_Map(index, 30011, &c.a, 0), 0);
  EXPECT_EQ(c.exception().code, 9);
}

}  // namespace
