/*
 * Tests the string registers through numbered method calls and through the direct ST_ accessors.
 * The fixture declares a module type whose registers cover the storage kinds, installs it through
 * a parent module and runs a full factory initialisation, so each test starts from default texts.
 * Instances of "Name" do not exist until the parent creates them. A client's write passes the
 * security check, then asks the parent module, changes the text, tells the parent and logs an
 * event; the tests check what each refusal along that path leaves behind.
 */
#include "framework/streg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// Indexed by the name_index of each setup, so the order must match setups_.
const char* const NAMES[] = {"Name", "Fixed", "Shown", "Serial", "Ident"};

// Sizes include the NUL: 8 bytes hold at most 7 characters.
constexpr uint16_t NAME_SIZE = 8;
constexpr uint16_t FIXED_SIZE = 16;
constexpr uint16_t SERIAL_SIZE = 12;

// Two instances of a module type with string setups, one of each storage
// kind: "Name" (its own buffers of 8 bytes, default "abc"; instance 0 in the
// first handle block, instance 1 in the second), "Fixed" (buffers, a fixed
// object's register), "Shown" (the value is its default text), "Serial" (the
// default is copied into the text the value points at) and "Ident" (a
// constant text cell).
class StringRegisters : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clear of the identity, network and template texts the class treats
    // apart (the handles of 0x1300 to 0x137F are all the built types' now).
    const uint16_t block1 = free_between(0x5000, 0x57FF);
    const std::vector<uint16_t> spare = fixture::free_register_handles(RegClass::String, 6);
    ASSERT_EQ(spare.size(), 6u);
    const uint16_t block2 = spare[5];
    // The sixth free handle above went to the second instance of "Name". These five serve the
    // rest: two for "Fixed", then one each for "Shown", "Serial" and "Ident".
    const std::vector<uint16_t> more = fixture::free_register_handles(RegClass::String, 5);
    ASSERT_NE(block1, 0);
    ASSERT_NE(block2, 0);
    ASSERT_EQ(more.size(), 5u);
    ASSERT_GE(more[4], 0x9800);  // the third handle block
    // A copy-into register writes where its value already points, so the cell needs writable text
    // before factory initialisation. "S-1234" differs from the default "0000", which makes the
    // copy visible.
    std::strcpy(serial_text_, "S-1234");
    serial_ = AnyData_MakeBuffer(serial_text_);
    AnyData_Set_Type(&serial_, ADT_UINT8_ARRAY);
    // The literal must never be written through this pointer. That holds because the constant kind
    // is skipped by initialisation and refuses writes.
    ident_ = AnyData_MakeBuffer(const_cast<char*>("Type X"));
    AnyData_Set_Type(&ident_, ADT_UINT8_ARRAY);
    // Without REG_CREATED, both instances start as not existing. Cells and buffers are found by
    // stride: the text of instance 1 begins NAME_SIZE bytes after that of instance 0.
    setups_[0] = {.cls = RegClass::String,
                  .name_index = 0,
                  .runs = {{{block1, 1}, {block2, 1}}},
                  .cells = {name_.data(), sizeof(AnyData)},
                  .text_size = NAME_SIZE,
                  .text_default = "abc",
                  .text_kind = ST_BUFFER,
                  .text_buffers = {&name_text_[0][0], NAME_SIZE}};
    // REG_CREATED makes these registers exist straight after factory initialisation, with no
    // create call.
    setups_[1] = {.cls = RegClass::String,
                  .flags = REG_CREATED,
                  .name_index = 1,
                  .runs = {{{more[0], 1}, {more[1], 1}}},
                  .cells = {fixed_.data(), sizeof(AnyData)},
                  .text_size = FIXED_SIZE,
                  .text_default = "fixed",
                  .text_kind = ST_BUFFER,
                  .text_buffers = {&fixed_text_[0][0], FIXED_SIZE}};
    // A stride of 0 is enough for a single cell. There is no buffer: the cell will point at the
    // default text itself, whose five letters and NUL give the size of 6.
    setups_[2] = {.cls = RegClass::String,
                  .flags = REG_CREATED,
                  .name_index = 2,
                  .runs = {{{more[2], 1}}},
                  .cells = {&shown_, 0},
                  .text_size = 6,
                  .text_default = "Shown",
                  .text_kind = ST_DEFAULT};
    setups_[3] = {.cls = RegClass::String,
                  .flags = REG_CREATED,
                  .name_index = 3,
                  .runs = {{{more[3], 1}}},
                  .cells = {&serial_, 0},
                  .text_size = SERIAL_SIZE,
                  .text_default = "0000",
                  .text_kind = ST_COPY_INTO};
    // No default is given, because the text is the one already placed in the cell.
    setups_[4] = {.cls = RegClass::String,
                  .flags = REG_CREATED,
                  .name_index = 4,
                  .runs = {{{more[4], 1}}},
                  .cells = {&ident_, 0},
                  .text_size = 7,
                  .text_kind = ST_CONSTANT};
    registers_ = {
        static_cast<uint16_t>(regtest::PARENT_CLASS_ID), regtest::PARENT_FIRST_HANDLE, 0, 2, {}, setups_, {}, NAMES};
    parent_ = std::make_unique<regtest::ParentModule>(map2_, registers_);
    LABELS_Factory_Init();
    regtest::reset_event_log();
    // Comes last, once the registers are installed, so that their cells receive defaults and
    // create flags.
    ST_Factory_Init(1);
  }
  // Removes the parent while the map and the register tables it was built on still exist.
  void TearDown() override { parent_.reset(); }

  uint16_t name(uint16_t i) const { return REGCAT_handle_of(setups_[0], i); }
  uint16_t fixed(uint16_t i) const { return REGCAT_handle_of(setups_[1], i); }
  uint16_t shown() const { return REGCAT_handle_of(setups_[2], 0); }
  uint16_t serial() const { return REGCAT_handle_of(setups_[3], 0); }
  uint16_t ident() const { return REGCAT_handle_of(setups_[4], 0); }
  // The cell must hold a pointer to terminated text. The result is a copy, so later writes do not
  // alter it.
  std::string text_of(const AnyData& cell) const { return static_cast<const char*>(AnyData_CastTo_VoidPtr(&cell)); }

  fixture::Map2Override map2_;
  std::array<AnyData, 2> name_{}, fixed_{};
  char name_text_[2][NAME_SIZE]{};
  char fixed_text_[2][FIXED_SIZE]{};
  AnyData shown_{}, serial_{}, ident_{};
  char serial_text_[SERIAL_SIZE]{};
  std::array<RegisterDecl, 5> setups_{};
  ModuleRegisters registers_{};
  // Declared last, so it is destroyed before the members it was built from, even when SetUp stops
  // early.
  std::unique_ptr<regtest::ParentModule> parent_;
};

TEST_F(StringRegisters, FactoryInitialisationByStorageKind) {
  for (uint16_t i = 0; i < 2; ++i) {
    EXPECT_EQ(name_[i].type, ADT_UINT8_ARRAY);
    EXPECT_EQ(AnyData_CastTo_VoidPtr(&name_[i]), name_text_[i]);
    EXPECT_STREQ(name_text_[i], "abc");
    // A flag of 1 marks a register that does not exist yet; "Fixed" has 0 because it is declared
    // as created.
    EXPECT_EQ(name_[i].flag, 1);
    EXPECT_STREQ(fixed_text_[i], "fixed");
    EXPECT_EQ(fixed_[i].flag, 0);
  }
  // Compares addresses, not characters: the value is the default text itself and not a copy.
  EXPECT_EQ(AnyData_CastTo_VoidPtr(&shown_), static_cast<const void*>(setups_[2].text_default));
  EXPECT_EQ(shown_.flag, 0);
  EXPECT_EQ(AnyData_CastTo_VoidPtr(&serial_), serial_text_);  // copied into, not re-pointed
  EXPECT_STREQ(serial_text_, "0000");
  EXPECT_EQ(text_of(ident_), "Type X");  // left alone
  EXPECT_EQ(ST_Setup_Flag, 1);

  // Power-up points every buffer register at its own buffer again.
  AnyData_Set_VoidPtr(&name_[0], const_cast<char*>("elsewhere"));
  // The buffer differs both from the default and from the text the cell points at. Finding "kept"
  // afterwards shows that power-up restores only the pointer and neither reloads the default nor
  // copies "elsewhere" in.
  std::strcpy(name_text_[0], "kept");
  ST_PowerUp_Init();
  EXPECT_EQ(AnyData_CastTo_VoidPtr(&name_[0]), name_text_[0]);
  EXPECT_EQ(name_[0].type, ADT_UINT8_ARRAY);
  EXPECT_STREQ(name_text_[0], "kept");
}

TEST_F(StringRegisters, MethodAnswers) {
  // Only instance 1 is created, so instance 0 can show the answer for a register that does not
  // exist.
  ASSERT_EQ(parent_->create(1), 1);
  Value none;
  EXPECT_EQ(call(name(0), 21, none), 0);
  EXPECT_EQ(none.exception().code, 9);
  EXPECT_STREQ(none.exception().text, "VYN Object Does Not Exist");

  // A negative arg means that the method gets no argument. text is the expected reply on success
  // and the exception text on failure; number is compared only when a successful case has no text.
  struct Case {
    uint16_t handle;
    uint16_t method;
    int16_t arg;
    int result;
    uint32_t number;
    const char* text;
    uint16_t code;
  };
  // clang-format off
  const Case cases[] = {
      {name(1), 1, -1, 1, 47, nullptr, 0},       {name(1), 133, 47, 1, 1, nullptr, 0},
      {name(1), 133, 20, 1, 1, nullptr, 0},      {name(1), 133, 22, 1, 0, nullptr, 0},
      {name(1), 21, -1, 1, 0, "abc", 0},         {fixed(0), 21, -1, 1, 0, "fixed", 0},
      {shown(), 21, -1, 1, 0, "Shown", 0},       {serial(), 21, -1, 1, 0, "0000", 0},
      {ident(), 21, -1, 1, 0, "Type X", 0},      {name(1), 20, -1, 0, 0, "Not implemented", 4},
      {name(1), 30013, -1, 0, 0, "Invalid request", 6},
  };
  // clang-format on
  for (const Case& c : cases) {
    Value v;
    if (c.arg >= 0) v.u16(static_cast<uint16_t>(c.arg));
    ASSERT_EQ(call(c.handle, c.method, v), c.result) << std::hex << c.handle << std::dec << " " << c.method;
    if (c.result == 0) {
      EXPECT_EQ(v.exception().code, c.code) << c.method;
      EXPECT_STREQ(v.exception().text, c.text) << c.method;
    } else if (c.text != nullptr) {
      EXPECT_EQ(v.a.type, ADT_UINT8_ARRAY);
      EXPECT_STREQ(v.reply_text(), c.text) << c.method;
    } else {
      EXPECT_EQ(v.reply_u32(), c.number) << c.method << " " << c.arg;
    }
  }
  Value parent;
  ASSERT_EQ(call(name(1), 131, parent), 1);
  // Instance 1 of the register belongs to instance 1 of the module, hence the first handle plus 1.
  // Only the low 16 bits hold the handle compared here.
  EXPECT_EQ(parent.reply_u32() & 0xFFFF, regtest::PARENT_FIRST_HANDLE + 1);
}

TEST_F(StringRegisters, WritesUpToTheBufferSize) {
  ASSERT_EQ(parent_->create(0), 1);
  Value w;
  // Seven characters and the NUL fill the 8-byte buffer exactly.
  ASSERT_EQ(call(name(0), 22, w.text("1234567")), 1);  // buffer size - 1
  EXPECT_EQ(w.a.type, ADT_BOOLEAN_PTR);
  EXPECT_EQ(w.reply_u32(), 1u);
  EXPECT_STREQ(name_text_[0], "1234567");
  EXPECT_EQ(AnyData_CastTo_VoidPtr(&name_[0]), name_text_[0]);
  // An accepted write reaches the module twice: 30003 carries the new text and can still refuse
  // it, and 30004 follows once the text is stored.
  ASSERT_EQ(parent_->calls.size(), 2u);
  EXPECT_EQ(parent_->calls[0].method, 30003);
  EXPECT_EQ(parent_->calls[0].requester, name(0));
  EXPECT_EQ(parent_->calls[0].text, "1234567");
  EXPECT_EQ(parent_->calls[1].method, 30004);

  std::vector<EventRecord> events = regtest::logged_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].priority, 10);
  EXPECT_EQ(events[0].state, 0);
  EXPECT_EQ(events[0].cause_handle, regtest::CLIENT);
  // Event texts are compared by their index in the text table, not by their characters.
  EXPECT_EQ(AnyStr_IndexOf(&events[0].cause_value), AnyStr_IndexOf(&AnyStr_ChangedSetup));
  EXPECT_EQ(events[0].effect_handle, name(0));
  EXPECT_EQ(AnyStr_IndexOf(&events[0].effect_value), AnyStr_IndexOf(&AnyStr_ValueChanged));  // not the text

  Value longer;
  // Eight characters would need nine bytes. The call is refused as a whole and the old text stays;
  // nothing is cut to fit.
  EXPECT_EQ(call(name(0), 22, longer.text("12345678")), 0);
  EXPECT_EQ(longer.exception().code, 3);
  EXPECT_STREQ(longer.exception().text, "String is too long");
  EXPECT_STREQ(name_text_[0], "1234567");
  // The count grows by one and not two, because no change followed to report.
  EXPECT_EQ(parent_->calls.size(), 3u);  // the module was asked first

  Value wrong;
  EXPECT_EQ(call(name(0), 22, wrong.u16(3)), 0);
  EXPECT_EQ(wrong.exception().code, 3);
  EXPECT_STREQ(wrong.exception().text, "Wrong Data Type");

  // The framework's own writes log nothing.
  Value quiet;
  // The last argument is the requester, and 0 stands for the framework itself. The text changes as
  // usual, but the event count stays at 1.
  ASSERT_EQ(call(name(0), 22, quiet.text("x"), 0), 1);
  EXPECT_STREQ(name_text_[0], "x");
  EXPECT_EQ(regtest::logged_events().size(), 1u);

  // A copy-into register takes the text where its value points.
  Value serial;
  // The local variable hides the fixture's serial(), so this-> is needed to reach the handle.
  ASSERT_EQ(call(this->serial(), 22, serial.text("S-99")), 1);
  EXPECT_STREQ(serial_text_, "S-99");
}

TEST_F(StringRegisters, TheModuleMayRefuse) {
  ASSERT_EQ(parent_->create(0), 1);
  struct Case {
    Answer may_change;
    Answer changed;
    const char* exception;
    const char* text_after;
  };
  // The second answer matters only when the first accepts. A silent refusal is given the general
  // "Invalid request" text. In the last row the module refuses after the text was stored: the call
  // fails, yet "new" stays in the buffer.
  const Case cases[] = {
      {Answer::RefuseWithException, Answer::Accept, "No Setup Changes in ONLINE State", "abc"},
      {Answer::RefuseSilently, Answer::Accept, "Invalid request", "abc"},
      {Answer::Accept, Answer::RefuseWithException, "No Setup Changes in ONLINE State", "new"},
  };
  for (const Case& c : cases) {
    // Restores the text left by the previous row, so the rows do not depend on their order.
    std::strcpy(name_text_[0], "abc");
    parent_->may_change = c.may_change;
    parent_->changed = c.changed;
    Value v;
    EXPECT_EQ(call(name(0), 22, v.text("new")), 0) << c.exception;
    EXPECT_EQ(v.exception().code, 3);
    EXPECT_STREQ(v.exception().text, c.exception);
    EXPECT_STREQ(name_text_[0], c.text_after);
  }
}

TEST_F(StringRegisters, SecurityOfWrites) {
  ASSERT_EQ(parent_->create(0), 1);
  // The meter's own texts and the registers that hold a constant text.
  struct Case {
    uint16_t handle;
    uint16_t level;
  };
  for (const Case& c : {Case{name(0), 32}, Case{shown(), 1}, Case{ident(), 1}, Case{serial(), 32}}) {
    Value v;
    // Method 129 takes a method number, here the write method 22, and returns its security level
    // in the low 16 bits.
    ASSERT_EQ(call(c.handle, 129, v.u16(22)), 1);
    EXPECT_EQ(v.reply_u32() & 0xFFFF, c.level) << std::hex << c.handle;
  }
  Value all;
  ASSERT_EQ(call(name(0), 130, all), 1);
  uint16_t count;
  // The reply starts with a 16-bit count. It is copied out because a byte buffer need not be
  // aligned for a uint16_t.
  std::memcpy(&count, all.buffer.bytes, sizeof count);
  EXPECT_EQ(count, 2 * 12);

  for (uint16_t h : {shown(), ident()}) {
    Value v;
    EXPECT_EQ(call(h, 22, v.text("abc")), 0);
    EXPECT_EQ(v.exception().code, 3);
    EXPECT_STREQ(v.exception().text, "Invalid Security");
  }
  EXPECT_STREQ(setups_[2].text_default, "Shown");
  EXPECT_EQ(text_of(ident_), "Type X");
  // Security is checked before the module is asked, unlike the length, so a refused write leaves
  // no call behind.
  EXPECT_TRUE(parent_->calls.empty());

  // The Factory module's identity texts, template, revisions and network
  // address are set by the meter only; the device name is a setup.
  for (const Case& c :
       {Case{FAC_DEVICE_TYPE_HANDLE, 1}, Case{FAC_SERIAL_NUMBER_HANDLE, 1}, Case{FAC_DEFAULT_TEMPLATE_HANDLE, 1},
        Case{FAC_METERING_FW_REVISION_HANDLE, 1}, Case{FAC_FEATURE_SET_HANDLE, 1}, Case{FAC_MAC_ADDRESS_HANDLE, 1},
        Case{FAC_DEVICE_NAME_HANDLE, 32}}) {
    // Makes sure that the handle resolves to the Factory module's own declaration before its level
    // is judged.
    ASSERT_EQ(regtest::AtFixedHandles::row(c.handle).module, &FAC_registers) << c.handle;
    Value v;
    ASSERT_EQ(call(c.handle, 129, v.u16(22)), 1) << c.handle;
    EXPECT_EQ(v.reply_u32() & 0xFFFF, c.level) << c.handle;
  }
  // A copy, since the accessor returns a pointer: comparing that pointer with itself later would
  // hide a change in the text.
  const std::string device_type = ST_Get_Value(FAC_DEVICE_TYPE_HANDLE);
  for (uint16_t h : {FAC_DEVICE_TYPE_HANDLE, FAC_MAC_ADDRESS_HANDLE}) {
    Value v;
    EXPECT_EQ(call(h, 22, v.text("Other")), 0) << h;
    EXPECT_EQ(v.exception().code, 3);
    EXPECT_STREQ(v.exception().text, "Invalid Security");
  }
  EXPECT_EQ(ST_Get_Value(FAC_DEVICE_TYPE_HANDLE), device_type);
  EXPECT_STREQ(ST_Get_Value(FAC_MAC_ADDRESS_HANDLE), "");  // its factory text
  // The meter itself may set the network address.
  EXPECT_EQ(ST_Set_Value(FAC_MAC_ADDRESS_HANDLE, "02565900ab01"), 1);
  EXPECT_STREQ(ST_Get_Value(FAC_MAC_ADDRESS_HANDLE), "02565900ab01");
  // Puts the factory texts back, so the address set above does not stay in the Factory module's
  // register for later tests.
  ST_Factory_Init(1);
}

TEST_F(StringRegisters, CreateAndDestroy) {
  Value gone;
  EXPECT_EQ(call(name(0), 30012, gone, 0), 0);  // does not exist
  EXPECT_EQ(gone.exception().code, 9);
  ASSERT_EQ(parent_->create(0), 1);
  Value w;
  // A text and a label that differ from the defaults show that destroying the register clears
  // both.
  ASSERT_EQ(call(name(0), 22, w.text("temp")), 1);
  Value label;
  ASSERT_EQ(call(name(0), 128, label.text("Site")), 1);
  Value d;
  // Destroying sets the flag back to 1, restores the default text and drops the label.
  ASSERT_EQ(call(name(0), 30012, d, 0), 1);
  EXPECT_EQ(name_[0].flag, 1);
  EXPECT_STREQ(name_text_[0], "abc");
  const char* text = nullptr;
  EXPECT_EQ(LABLES_Get_Label_Pointer(name(0), LABEL_KIND_LABEL, &text), 0);
  Value c;
  // The register exists again and starts from "abc"; the earlier "temp" does not return.
  ASSERT_EQ(call(name(0), 30011, c, 0), 1);
  EXPECT_EQ(name_[0].flag, 0);
  EXPECT_EQ(text_of(name_[0]), "abc");
}

TEST_F(StringRegisters, APartialInitKeepsTheNetworkAndIdentityTexts) {
  // The Ethernet IP address and a Modbus master address, as built where a
  // built module declares them; the Factory module's device name.
  constexpr uint16_t IP_ADDRESS = 4936, MASTER_ADDRESS = 39540;
  // Static storage starts zeroed and outlives both the local registers declared here and the
  // fixture.
  static std::array<AnyData, 2> cells{};
  static char texts[2][16];
  regtest::AtFixedHandles comm(523, 0x0C00,
                               {
                                   {.cls = RegClass::String,
                                    .flags = REG_CREATED,
                                    .runs = {{{IP_ADDRESS, 1}}},
                                    .cells = {&cells[0], 0},
                                    .text_size = 16,
                                    .text_default = "0.0.0.0",
                                    .text_kind = ST_BUFFER,
                                    .text_buffers = {texts[0], 16}},
                                   {.cls = RegClass::String,
                                    .runs = {{{MASTER_ADDRESS, 1}}},
                                    .cells = {&cells[1], 0},
                                    .text_size = 16,
                                    .text_default = "0.0.0.0",
                                    .text_kind = ST_BUFFER,
                                    .text_buffers = {texts[1], 16}},
                               });
  // Released first, because assignment alone would build the new parent while the old one was
  // still installed.
  parent_.reset();
  parent_ =
      std::make_unique<regtest::ParentModule>(map2_, registers_, std::vector<const ModuleRegisters*>{comm.module()});
  const RegisterRow& device_name = regtest::AtFixedHandles::row(FAC_DEVICE_NAME_HANDLE);
  ASSERT_EQ(device_name.module, &FAC_registers);
  const RegisterRow& master = regtest::AtFixedHandles::row(MASTER_ADDRESS);
  ASSERT_EQ(master.decl->text_kind, ST_BUFFER);
  char* const master_buffer = master.decl->text_buffers.at(master.instance);
  // The parent was rebuilt with more registers, so their cells need their defaults before the test
  // changes them.
  ST_Factory_Init(1);
  ASSERT_EQ(parent_->create(0), 1);

  ASSERT_EQ(ST_Set_Value(IP_ADDRESS, "10.0.0.5"), 1);
  ASSERT_EQ(ST_Set_Value(FAC_DEVICE_NAME_HANDLE, "Substation 4"), 1);
  ASSERT_EQ(ST_Set_Value(MASTER_ADDRESS, "10.0.0.9"), 1);
  ASSERT_EQ(ST_Set_Value(name(0), "site"), 1);
  // Sets up three things at once: a flag that differs from the factory state, a text worth
  // keeping, and a pointer that leads outside the register's own buffer.
  master.value->flag = 0;
  AnyData_Set_VoidPtr(master.value, const_cast<char*>("10.0.0.9"));  // a text, but not in its buffer
  AnyData_Set_Type(master.value, ADT_UINT8_ARRAY);
  // Cleared so that the 1 checked later can only come from the partial initialisation.
  ST_Setup_Flag = 0;

  // This function takes register numbers, not handles, hence the conversion. 0 means that the text
  // survives a partial initialisation and 1 that it is reset.
  EXPECT_EQ(ST_Does_Register_Require_Initialization_On_Partial_Factory_Init(
                REGCAT_handle_to_number(RegClass::String, IP_ADDRESS)),
            0);
  EXPECT_EQ(ST_Does_Register_Require_Initialization_On_Partial_Factory_Init(device_name.number), 0);
  EXPECT_EQ(ST_Does_Register_Require_Initialization_On_Partial_Factory_Init(
                REGCAT_handle_to_number(RegClass::String, name(0))),
            1);
  // An argument of 2 runs the partial initialisation, and 1 the full one.
  ST_Factory_Init(2);
  EXPECT_EQ(ST_Setup_Flag, 1);
  EXPECT_STREQ(ST_Get_Value(IP_ADDRESS), "10.0.0.5");
  EXPECT_STREQ(ST_Get_Value(FAC_DEVICE_NAME_HANDLE), "Substation 4");
  EXPECT_STREQ(ST_Get_Value(name(0)), "abc");
  EXPECT_EQ(name_[0].flag, 1);
  // The Modbus master addresses keep their text, in their own buffer, and
  // take their factory create flag.
  EXPECT_EQ(AnyData_CastTo_VoidPtr(master.value), master_buffer);
  EXPECT_STREQ(master_buffer, "10.0.0.9");
  EXPECT_EQ(master.value->flag, REGCAT_factory_create_flag(master));
  // ... unless their value is no text.
  AnyData_Set_UINT16(master.value, 1);
  ST_Factory_Init(2);
  EXPECT_STREQ(ST_Get_Value(MASTER_ADDRESS), master.decl->text_default);

  // The full initialisation spares nothing: the texts kept above return to their defaults too.
  ST_Factory_Init(1);
  EXPECT_STREQ(ST_Get_Value(FAC_DEVICE_NAME_HANDLE), device_name.decl->text_default);
  EXPECT_STREQ(ST_Get_Value(IP_ADDRESS), regtest::AtFixedHandles::row(IP_ADDRESS).decl->text_default);
}

TEST_F(StringRegisters, Accessors) {
  // No instance was created here, so the direct accessors work without the existence check that
  // method calls make.
  EXPECT_EQ(ST_Set_Value(name(1), "1234567"), 1);
  EXPECT_STREQ(ST_Get_Value(name(1)), "1234567");
  EXPECT_EQ(ST_Set_Value(name(1), "12345678"), 0);
  EXPECT_STREQ(ST_Get_Value(name(1)), "1234567");
  EXPECT_EQ(ST_Set_Value(shown(), "x"), 0);  // a constant text
  EXPECT_STREQ(ST_Get_Value(shown()), "Shown");
  EXPECT_EQ(ST_Set_CreateFlag(name(1), 0), 1);
  EXPECT_EQ(name_[1].flag, 0);

  // Searches for the first register number without a row, to test the accessors on an unknown
  // register.
  uint16_t index = 0;
  while (REGCAT_table(RegClass::String).find(index) != nullptr) ++index;
  const uint16_t none = REGCAT_number_to_handle(RegClass::String, index);
  EXPECT_EQ(ST_Get_Value(none), nullptr);
  EXPECT_EQ(ST_Set_Value(none, "x"), 0);
  EXPECT_EQ(ST_Set_CreateFlag(none, 0), 0);
  Value p;
  // ST_Map takes the register number. Method 30000 replies with the address of the value cell as
  // raw bytes, and an unknown number yields the shared unused_streg instead of a null pointer.
  ASSERT_EQ(ST_Map(index, 30000, &p.a, 0), 1);
  AnyData* cell;
  std::memcpy(&cell, p.buffer.bytes, sizeof cell);
  EXPECT_EQ(cell, &unused_streg);
}

}  // namespace
