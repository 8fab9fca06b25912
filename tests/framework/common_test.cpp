// The common method handlers, through a fixture module class and its
// registers served by the meter's register classes.
#include "framework/common.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "framework/anclass.h"
#include "framework/bvreg.h"
#include "framework/dtreg.h"
#include "framework/enreg.h"
#include "framework/labels.h"
#include "framework/nbreg.h"
#include "framework/nvreg.h"
#include "framework/shared_constants.h"
#include "framework/str_texts.h"
#include "framework/vynutil.h"
#include "support/common_calls.h"
#include "support/fixture_classes.h"

namespace {

using comtest::Call;
using comtest::expect_exception;

// Gives each test a module class with instances 0 and 1 created. The tests treat instance 2 as in
// range but not created, and instance 7 as beyond the instance count, so a test that needs a
// missing object can use either.
class CommonHandlers : public ::testing::Test {
 protected:
  // The label store and the event log outlive a single test, so both are reset before the modules
  // are created. The ASSERT lines matter because a failure here keeps the test body from running
  // on missing modules.
  void SetUp() override {
    LABELS_Factory_Init();
    comtest::reset_event_log();
    ASSERT_EQ(mod_.create(0), 1);
    ASSERT_EQ(mod_.create(1), 1);
  }

  // Handles are asked from the fixture module rather than written as numbers, so the tests do not
  // depend on the row in which it sits.
  uint16_t m(uint16_t i) const { return mod_.handle(i); }
  uint16_t out(uint16_t i, std::size_t k) const { return mod_.output_handle(i, k); }
  uint16_t setup(uint16_t i, std::size_t k) const { return mod_.setup_handle(i, k); }

  // Must stay declared before mod_: members are built in declaration order, and mod_ is
  // constructed from this map. It is also destroyed after mod_ for the same reason.
  fixture::Map2Override map2_;
  fixture::Module mod_{map2_};
};

// One call cell serves as both argument and reply, so the tests look at the type of c.a after the
// call as well as at its value: a handler that left the argument standing would show the wrong
// type.
TEST_F(CommonHandlers, ModuleAnswersTheCommonReads) {
  Call c;
  EXPECT_EQ(c.u32(0).run(m(0), 1), 1);
  EXPECT_EQ(c.a.type, ADT_UINT32_PTR);
  EXPECT_EQ(c.reply_u32(), 596u);

  Call name;
  ASSERT_EQ(name.run(m(1), 2), 1);
  EXPECT_EQ(name.a.type, ADT_UINT8_ARRAY);
  EXPECT_EQ(name.reply_text(), "Universal 2");

  Call label;  // no label: the name
  ASSERT_EQ(label.run(m(0), 3), 1);
  EXPECT_EQ(label.reply_text(), "Universal 1");

  Call parent;
  ASSERT_EQ(parent.run(m(0), 131), 1);
  EXPECT_EQ(parent.a.type, ADT_HANDLE_PTR);
  EXPECT_EQ(AnyData_CastTo_UINT16(&parent.a), 0);

  // Method 133 asks whether the object belongs to the class given as argument. Module 0 has class
  // 596 and still answers true for 500, so the answer is not a plain comparison with its own
  // class; 20, a register class, gives false.
  Call is_module, is_register;
  ASSERT_EQ(is_module.u32(500).run(m(0), 133), 1);
  EXPECT_EQ(is_module.a.type, ADT_BOOLEAN_PTR);
  EXPECT_EQ(AnyData_CastTo_Boolean(&is_module.a), 1u);
  ASSERT_EQ(is_register.u32(20).run(m(0), 133), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&is_register.a), 0u);

  Call outputs;
  ASSERT_EQ(outputs.run(m(1), 1003), 1);
  EXPECT_EQ(outputs.a.type, ADT_HANDLE_LIST);
  // The three outputs of the instance come first in order, and the handle of the event register
  // closes the list, so the reply is one longer than the number of outputs.
  EXPECT_EQ(outputs.list(), (std::vector<uint16_t>{out(1, 0), out(1, 1), out(1, 2), HANDLE_EVENT_REGISTER}));

  Call setups;
  ASSERT_EQ(setups.run(m(1), 1004), 1);
  EXPECT_EQ(setups.list(), (std::vector<uint16_t>{setup(1, 0), setup(1, 1)}));

  Call classes;
  ASSERT_EQ(classes.run(m(0), 1002), 1);
  EXPECT_EQ(classes.a.type, ADT_INPUT_CLASSES);
  const std::vector<uint16_t> words = classes.list();
  // The form of std::equal with both end iterators also compares the lengths, so a reply that is
  // too short or too long fails here too.
  EXPECT_TRUE(std::equal(words.begin(), words.end(), fixture::Module::InputClasses.begin(),
                         fixture::Module::InputClasses.end()));

  Call names;
  ASSERT_EQ(names.run(m(0), 1007), 1);
  EXPECT_EQ(names.a.type, ADT_STRING_LIST);
  // Element 0 of a list holds the count and the entries start at 1, which is why the loop below
  // reads element i + 1 for expected[i].
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&names.a, 0), 4u);
  const std::vector<std::string> expected = {"Source", "Source", "Enable", "Reset"};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_STREQ(AnyData_Get_StrPtr_ARRAY_Element(&names.a, i + 1), expected[i].c_str());
}

// Each refusal has a code and a text, and both are compared. Code 4 answers methods that are known
// but not implemented, 6 an unknown method, and 9 an object that is not there. The missing object
// wins over the method: instance 2 gives code 9 even for method 1, which a created instance
// answers.
TEST_F(CommonHandlers, ExceptionTextsOfRefusedMethods) {
  struct Case {
    uint16_t handle_instance;
    uint16_t method;
    uint16_t code;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {0, 81, 4, "Not implemented"},
      {0, 1006, 4, "Not implemented"},
      {0, 999, 6, "Invalid request"},
      {2, 1, 9, "VYN Object Does Not Exist"},     // instance not created
      {2, 1003, 9, "VYN Object Does Not Exist"},
      {7, 2, 9, "VYN Object Does Not Exist"},     // beyond the instance count
  };
  // clang-format on
  for (const Case& k : cases) {
    // Adds the method number to a failure message, since the cases share the same check lines.
    SCOPED_TRACE(k.method);
    Call c;
    c.run(m(k.handle_instance), k.method);
    expect_exception(c, k.code, k.text);
  }
  // A not-created instance takes 30011 and 30029.
  Call sanity;
  // The check succeeds on instance 2 although it does not exist yet, while methods 1 and 1003 were
  // refused with code 9 above. Creating it afterwards must still work.
  EXPECT_EQ(sanity.run(m(2), 30029, 0), 1);
  EXPECT_EQ(mod_.create(2), 1);
  EXPECT_TRUE(mod_.created(2));
}

TEST_F(CommonHandlers, SecurityLevelOfOneMethod) {
  struct Case {
    uint16_t method;
    uint16_t level;
  };
  // The argument carries the number of the method asked about, and the level comes back in the
  // same cell. The cases mix reads with writes: reading the class (1) has level 16, writing the
  // label (128) has level 32.
  for (const Case& k : {Case{1, 16}, Case{128, 32}, Case{1001, 32}, Case{1021, 1}, Case{1031, 32}, Case{80, 16}}) {
    Call c;
    ASSERT_EQ(c.u16(k.method).run(m(0), 129), 1) << k.method;
    EXPECT_EQ(c.a.type, ADT_SECURITY_PTR);
    EXPECT_EQ(AnyData_CastTo_UINT16(&c.a), k.level) << k.method;
  }
  // An unknown method number is a bad argument of method 129, not an unknown request, so the code
  // is 3 and not 6.
  Call absent;
  absent.u16(1500).run(m(0), 129);
  expect_exception(absent, 3, "Invalid Method");

  Call wrong_form;  // a uint32 pointer instead of a uint16 pointer
  wrong_form.u32(1).run(m(0), 129);
  expect_exception(wrong_form, 3, "Wrong Data Type");
}

// Method 130 returns the whole table that method 129 searches, flattened to words: pair i has its
// method at word 2 * i and its level at word 2 * i + 1.
TEST_F(CommonHandlers, AllSecurityLevelsInTableOrder) {
  Call c;
  ASSERT_EQ(c.run(m(0), 130), 1);
  EXPECT_EQ(c.a.type, ADT_SECURITY_PAIRS);
  const std::vector<uint16_t> words = c.list();
  // 48 words are 24 pairs, so the last pair, number 23, stands at words 46 and 47. The size is
  // asserted first because the lines below index into the vector.
  ASSERT_EQ(words.size(), 48u);
  for (std::size_t i = 0; i < COM_Typical_Module_MethodSecurity.size(); ++i) {
    EXPECT_EQ(words[2 * i], COM_Typical_Module_MethodSecurity[i].method);
    EXPECT_EQ(words[2 * i + 1], COM_Typical_Module_MethodSecurity[i].level);
  }
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[46], 1031);
  EXPECT_EQ(words[47], 32);
}

// A register holds no name of its own here: the name is built from the module's prefix, its
// instance number counted from 1, and the register's own part. Output 0 of instance 0 becomes "UV1
// Value", and setup 0 of instance 1 becomes "UV2 Setting".
TEST_F(CommonHandlers, RegisterNamesComeFromTheirModule) {
  Call value, setting, pulse;
  ASSERT_EQ(value.run(out(0, 0), 2), 1);
  EXPECT_EQ(value.reply_text(), "UV1 Value");
  ASSERT_EQ(setting.run(setup(1, 0), 2), 1);
  EXPECT_EQ(setting.reply_text(), "UV2 Setting");
  ASSERT_EQ(pulse.run(out(1, 2), 3), 1);  // no label: the name
  EXPECT_EQ(pulse.reply_text(), "UV2 Pulse");
}

TEST_F(CommonHandlers, NameOfARegisterItsModuleCannotNameOrWithoutParent) {
  // The registers point at these cells, so the cells must live as long as the row. The first
  // register claims module 0 as parent although the module does not have it among its own; the
  // second has parent 0.
  AnyData cells[2] = {AnyData_Make(ADT_UINT32, 5), AnyData_Make(ADT_UINT32, 6)};
  std::array<fixture::FixtureRegister, 2> regs = {{{25, &cells[0], m(0), true}, {25, &cells[1], 0, true}}};
  fixture::RegisterRow row(map2_, 104, regs);
  Call c;
  ASSERT_EQ(c.run(row.handle(0), 2), 1);
  // When the module cannot name the register, the name falls back to the module's own name after
  // "Register of ". With parent 0 there is no module to ask, so the result is "Unknown".
  EXPECT_EQ(c.reply_text(), "Register of Universal 1");
  Call orphan;
  ASSERT_EQ(orphan.run(row.handle(1), 2), 1);
  EXPECT_EQ(orphan.reply_text(), "Unknown");
}

// A module class whose handler refuses every method without an exception.
int silent_refusal(uint16_t, uint16_t, AnyData*, uint16_t) { return 0; }

TEST_F(CommonHandlers, ASilentRefusalNeverEchoesTheArgument) {
  // The register made below has parent 0x0E00, so the request for its name ends at the handler
  // that returns 0 and leaves the cell untouched.
  map2_.set_row(fixture::FIXTURE_MODULE_ROW_B, silent_refusal, 1);
  AnyData cell = AnyData_Make(ADT_UINT32, 5);
  std::array<fixture::FixtureRegister, 1> regs = {{{25, &cell, 0x0E00, true}}};
  fixture::RegisterRow row(map2_, 104, regs);

  Call c;
  // The cell starts with a text so that an unchanged argument could be mistaken for a label. The
  // reply must replace it with an exception of code 5, even though the handler underneath supplied
  // none.
  c.text("argument");
  EXPECT_EQ(COM_Read_DefaultLabel(&c.a, row.handle(0)), 0);
  EXPECT_EQ(c.a.type, ADT_EXT_EXCEPTION);
  EXPECT_EQ(c.exception().code, 5);
  EXPECT_STREQ(c.exception().text, "Not Available");
}

TEST_F(CommonHandlers, LinkingInputs) {
  // Input 0 to instance 1's Value (numeric), input 1 to its Setting
  // (bounded numeric), input 2 to its State (boolean), input 3 to its Pulse.
  const uint32_t count_before = mod_.setup_count(0);
  // The list is positional: handle k goes to input k. Each one has to be of a class that the input
  // accepts, and a setup register may be a source just as an output may.
  Call c;
  c.handles({out(1, 0), setup(1, 0), out(1, 1), out(1, 2)});
  ASSERT_EQ(c.run(m(0), 1001), 1);
  EXPECT_EQ(mod_.input_handle(0, 0), out(1, 0));
  // A linked input holds a pointer to the source register's own cell, not a copy, so a later
  // change of the source is seen without linking again.
  EXPECT_EQ(mod_.input_value(0, 0), &mod_.output(1, 0));
  EXPECT_EQ(mod_.input_value(0, 1), &mod_.setup(1, 0));
  EXPECT_EQ(mod_.input_value(0, 2), &mod_.output(1, 1));
  EXPECT_EQ(mod_.input_value(0, 3), &mod_.output(1, 2));
  // The whole list counts as one setup change, however many inputs it alters.
  EXPECT_EQ(mod_.setup_count(0), count_before + 1);
  const auto events = comtest::logged_events();
  // back() on an empty vector is undefined, so the log is checked before its last record is read.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().priority, 10);
  EXPECT_EQ(events.back().effect_handle, m(0));
  EXPECT_EQ(comtest::event_text(events.back().effect_value), "Inputs Changed");
  EXPECT_EQ(comtest::event_text(events.back().cause_value), "Changed Setup");

  Call read;
  ASSERT_EQ(read.run(m(0), 1000), 1);
  EXPECT_EQ(read.list(), (std::vector<uint16_t>{out(1, 0), setup(1, 0), out(1, 1), out(1, 2)}));

  // Unlinked inputs read the shared constants.
  Call unlink;
  // Handle 0 unlinks an input. A full list is still required, one entry per input.
  ASSERT_EQ(unlink.handles({0, 0, 0, 0}).run(m(0), 1001), 1);
  // An input without a source still gets a readable cell, chosen by its class: a numeric input
  // reads 0, a boolean one reads true and a pulse input sees a pulse that never comes. Input 2 is
  // the one named "Enable", so leaving it unlinked reads as enabled.
  EXPECT_EQ(mod_.input_value(0, 0), NV_always_zero_ptr);
  EXPECT_EQ(mod_.input_value(0, 2), BV_always_on_ptr);
  EXPECT_EQ(mod_.input_value(0, 3), DT_never_a_pulse_ptr);
  EXPECT_EQ(AnyData_CastTo_Boolean(mod_.input_value(0, 2)), 1u);
  EXPECT_EQ(AnyData_CastTo_UINT32(mod_.input_value(0, 0)), 0u);
}

// An input list is taken whole or not at all. Known links are set first, then three lists are
// refused for different reasons, and the last block compares handles, pointers, setup count and
// event log with the state before the refusals.
TEST_F(CommonHandlers, ARefusedInputListLeavesTheLinksAsTheyWere) {
  Call link;
  ASSERT_EQ(link.handles({out(1, 0), 0, out(1, 1), 0}).run(m(0), 1001), 1);
  const uint32_t count = mod_.setup_count(0);
  const std::size_t events = comtest::logged_events().size();

  Call short_list;
  // Three handles for four inputs: the length has to match exactly, and missing entries are not
  // taken as 0.
  short_list.handles({out(1, 0), 0, 0}).run(m(0), 1001);
  expect_exception(short_list, 3, "Invalid Array");

  // Inputs 0 and 1 are acceptable, input 2 (boolean) is given a pulse
  // register: nothing of the list may stay.
  Call wrong_class;
  wrong_class.handles({setup(1, 0), out(1, 0), out(1, 2), 0}).run(m(0), 1001);
  expect_exception(wrong_class, 3, "Invalid Handle");

  Call no_such_object;
  // A handle with no object behind it is refused with the same code and text as one of the wrong
  // class.
  no_such_object.handles({0x0E05, 0, 0, 0}).run(m(0), 1001);
  expect_exception(no_such_object, 3, "Invalid Handle");

  // Input 0 still points to instance 1's Value, although the second list offered its Setting, and
  // input 1 is still unlinked, although that list offered it a valid source. A handler that stored
  // while it checked would fail here.
  EXPECT_EQ(mod_.input_handle(0, 0), out(1, 0));
  EXPECT_EQ(mod_.input_handle(0, 1), 0);
  EXPECT_EQ(mod_.input_handle(0, 2), out(1, 1));
  EXPECT_EQ(mod_.input_value(0, 0), &mod_.output(1, 0));
  EXPECT_EQ(mod_.input_value(0, 1), NV_always_zero_ptr);
  EXPECT_EQ(mod_.input_value(0, 2), &mod_.output(1, 1));
  EXPECT_EQ(mod_.setup_count(0), count);
  EXPECT_EQ(comtest::logged_events().size(), events);
}

// Once method 1031 has set the module online, even a list of four zeros is refused. That list is
// accepted when the module is offline, so the refusal comes from the state and not from the
// handles.
TEST_F(CommonHandlers, OnlineModuleRefusesNewLinks) {
  Call on;
  ASSERT_EQ(on.boolean(1).run(m(0), 1031), 1);
  Call state;
  ASSERT_EQ(state.run(m(0), 1030), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&state.a), 1u);
  Call c;
  c.handles({0, 0, 0, 0}).run(m(0), 1001);
  expect_exception(c, 3, "No Setup Changes in ONLINE State");
}

TEST(CommonInputLinking, UnlinkedInputWithoutSharedConstantLeavesNoOldPointer) {
  // One checked group of one input of class 23, which has no shared
  // constant register of its own.
  static constexpr std::array<uint16_t, 6> table = {1, 1, 1, 1, 1, 23};
  AnyData stale = AnyData_Make(ADT_UINT32, 77);
  uint16_t handles[1] = {0x5800};
  // The input starts with an old handle and a pointer to another cell, as if it had been linked
  // before. Unlinking has to replace both, or the input would go on reading 77.
  const AnyData* values[1] = {&stale};
  Call c;
  c.handles({0});
  ASSERT_EQ(COM_Write_InputHandles(0x0180, &c.a, table, handles, values), 1);
  EXPECT_EQ(handles[0], 0);
  // With no constant of its own class, the input falls back to the numeric zero cell, so the
  // pointer is neither stale nor null.
  EXPECT_EQ(values[0], NV_always_zero_ptr);
}

TEST(CommonInputLinking, UncheckedGroupsTakeAnyHandle) {
  static constexpr std::array<uint16_t, 6> table = {1, 1, 2, 2, 0, 30};
  const AnyData* values[2] = {nullptr, nullptr};
  uint16_t handles[2] = {};
  Call c;
  // No register is set up for 0x4242, yet it is stored as given. Its value pointer ends up null,
  // so code that uses such an input cannot count on a cell behind it.
  c.handles({0x4242, 0});
  ASSERT_EQ(COM_Write_InputHandles(0x0180, &c.a, table, handles, values), 1);
  EXPECT_EQ(handles[0], 0x4242);
  EXPECT_EQ(values[0], nullptr);
}

// A Feature Manager whose children (method 1004) are the test's list.
std::vector<uint16_t> g_fm_children;
// Stands in for the real handler and answers just the two methods listed; other methods get an
// exception. The children come from a global because a plain function cannot carry data of its
// own, so a test has to fill g_fm_children before it asks for owners.
int fake_feature_manager(uint16_t, uint16_t method, AnyData* a, uint16_t) {
  switch (method) {
    case 1: AnyData_Set_UINT32_POINT(a, 2000); return 1;
    case 1004:
      a->type = ADT_HANDLE_LIST;
      AnyData_Set_UINT16_ARRAY_Element(a, static_cast<uint16_t>(g_fm_children.size()), 0);
      // The count goes in element 0 and child i in element i + 1, the same layout the module
      // handlers use for their lists.
      for (uint32_t i = 0; i < g_fm_children.size(); ++i) AnyData_Set_UINT16_ARRAY_Element(a, g_fm_children[i], i + 1);
      return 1;
    default: AnyData_Set_ExtExcept(a, 6, 0, "Invalid request"); return 0;
  }
}

TEST_F(CommonHandlers, OwnersOfAModuleAndOfARegister) {
  map2_.set_feature_manager(fake_feature_manager);
  // The search for owners goes through the modules that the Feature Manager lists, so both modules
  // have to be in the list to be found.
  g_fm_children = {m(0), m(1)};
  Call link;
  ASSERT_EQ(link.handles({out(1, 0), 0, 0, 0}).run(m(0), 1001), 1);

  Call c;
  ASSERT_EQ(c.run(out(1, 0), 132), 1);
  EXPECT_EQ(c.a.type, ADT_HANDLE_LIST);
  EXPECT_EQ(c.list(), (std::vector<uint16_t>{m(0), m(1)}));  // links it; lists it as its output

  // A module is owned by the Feature Manager that lists it, whereas a register is owned by
  // modules.
  Call module_owner;
  ASSERT_EQ(module_owner.run(m(1), 132), 1);
  EXPECT_EQ(module_owner.list(), (std::vector<uint16_t>{HANDLE_FEATURE_MANAGER}));

  // Nothing is linked to this output, so its own module is the sole owner.
  Call own_output;
  ASSERT_EQ(own_output.run(out(0, 1), 132), 1);
  EXPECT_EQ(own_output.list(), (std::vector<uint16_t>{m(0)}));
}

// The limit is tried at its edge: 200 owners are returned in full, while 201 give an exception
// instead of a shortened list. The same module is repeated to reach these numbers, and repeated
// entries are counted one by one, not merged.
TEST_F(CommonHandlers, AtMostTwoHundredOwners) {
  map2_.set_feature_manager(fake_feature_manager);
  g_fm_children.assign(200, m(1));
  Call c;
  ASSERT_EQ(c.run(m(1), 132), 1);
  EXPECT_EQ(c.list().size(), 200u);

  g_fm_children.assign(201, m(1));
  Call too_many;
  too_many.run(m(1), 132);
  expect_exception(too_many, 5, "Too many owners to read");

  g_fm_children.assign(900, m(1));
  // A list far over the limit must end in the same exception as one that is a single entry over.
  Call far_too_many;
  far_too_many.run(m(1), 132);
  expect_exception(far_too_many, 5, "Too many owners to read");
}

// Follows one instance through its life. Its registers exist exactly as long as the module does,
// and destroying it must also remove the labels of the module and of its registers, or a later
// instance with the same handles would inherit them.
TEST_F(CommonHandlers, CreateAndDestroyReachTheRegisters) {
  Call before;
  before.run(out(2, 0), 1);
  expect_exception(before, 9, "VYN Object Does Not Exist");

  ASSERT_EQ(mod_.create(2), 1);
  // No output was initialised by hand here: creating the module alone makes each of them answer a
  // class read.
  for (std::size_t k = 0; k < fixture::Module::NUM_OUTPUTS; ++k) {
    Call c;
    EXPECT_EQ(c.u32(0).run(out(2, k), 1), 1) << k;
  }
  Call cls;
  ASSERT_EQ(cls.u32(0).run(setup(2, 1), 1), 1);
  EXPECT_EQ(cls.reply_u32(), 22u);

  // Labels are put on the module and on one of its registers so that the lookups after the destroy
  // have something to miss.
  ASSERT_EQ(VYNUTIL_WriteLabel(m(2), "Feeder", 128), 1);
  ASSERT_EQ(VYNUTIL_WriteLabel(out(2, 1), "Breaker", 128), 1);
  ASSERT_EQ(mod_.destroy(2), 1);
  EXPECT_FALSE(mod_.created(2));
  // The clean-up step of the module class runs once for the destroyed instance.
  EXPECT_EQ(mod_.cleanups(), 1);
  const char* text = nullptr;
  EXPECT_EQ(LABLES_Get_Label_Pointer(m(2), LABEL_KIND_LABEL, &text), 0);
  EXPECT_EQ(LABLES_Get_Label_Pointer(out(2, 1), LABEL_KIND_LABEL, &text), 0);
  // Outputs, setup registers and the module itself fall back to the answer they gave before the
  // create.
  for (uint16_t h : {out(2, 0), out(2, 1), setup(2, 0), m(2)}) {
    Call c;
    c.run(h, 2);
    expect_exception(c, 9, "VYN Object Does Not Exist");
  }
}

TEST_F(CommonHandlers, SanityCheckOfTheSetupData) {
  Call first, again;
  // The first run has no earlier state to compare with, so it records the data. The second finds
  // the same data and passes.
  EXPECT_EQ(first.run(m(0), 30029, 0), 1);  // takes the data as it finds it
  EXPECT_EQ(again.run(m(0), 30029, 0), 1);

  // A change through a method raises the changed flag: no event.
  Call link;
  ASSERT_EQ(link.handles({out(1, 0), 0, 0, 0}).run(m(0), 1001), 1);
  // The flag is what tells an intended change from an unexpected one: the check sees altered data
  // with the flag raised and takes it as the new reference.
  EXPECT_EQ(mod_.setup_changed_flag(), 1);
  const std::size_t events = comtest::logged_events().size();
  Call after_change;
  EXPECT_EQ(after_change.run(m(0), 30029, 0), 1);
  EXPECT_EQ(comtest::logged_events().size(), events);

  // A change nobody announced: reported once, then accepted.
  mod_.setup(1, 0).v.u32 = 55;
  Call unexpected;
  // The value was written straight into a register of instance 1, yet the check is called on
  // instance 0 and still finds it, so one call covers more than the addressed instance.
  unexpected.run(m(0), 30029, 0);
  expect_exception(unexpected, 8, "Internal Error");
  const auto logged = comtest::logged_events();
  // Exactly one event is added, with priority 255.
  ASSERT_EQ(logged.size(), events + 1);
  EXPECT_EQ(logged.back().priority, 255);
  EXPECT_EQ(AnyData_CastTo_UINT32(&logged.back().cause_value), 500u);
  // The altered data became the reference when it was reported, so the same difference is not
  // reported again.
  Call accepted;
  EXPECT_EQ(accepted.run(m(0), 30029, 0), 1);
}

TEST_F(CommonHandlers, SetupCounterReadAndWrite) {
  Call w;
  // The write answers with a boolean true in place of the number, so the counter has to be read
  // back through method 80 to see the 41.
  ASSERT_EQ(w.u32(41).run(m(1), 1020), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&w.a), 1u);
  Call r;
  ASSERT_EQ(r.run(m(1), 80), 1);
  EXPECT_EQ(r.a.type, ADT_UINT32_PTR);
  EXPECT_EQ(r.reply_u32(), 41u);
}

// The wrappers turn a method call into a plain return value, so refusals arrive as 0 and not as an
// exception. Class 0 for instance 5 means that there is no such object.
TEST_F(CommonHandlers, VynutilWrappers) {
  EXPECT_EQ(VYNUTIL_VYNReadClass(m(0)), 596u);
  EXPECT_EQ(VYNUTIL_VYNReadClass(out(0, 1)), 21u);
  EXPECT_EQ(VYNUTIL_VYNReadClass(m(5)), 0u);
  EXPECT_EQ(VYNUTIL_IsARegister(out(0, 0)), 1);
  EXPECT_EQ(VYNUTIL_IsARegister(m(0)), 0);
  EXPECT_EQ(VYNUTIL_GetParentHandle(setup(1, 1)), m(1));
  uint16_t level = 0;
  ASSERT_EQ(VYNUTIL_VYNReadSecurityLevel(m(0), 1031, &level), 1);
  EXPECT_EQ(level, 32);
  EXPECT_EQ(VYNUTIL_VYNReadSecurityLevel(m(0), 4242, &level), 0);

  // One element more than the longest list, since element 0 takes the count. Here the count is 4,
  // for three outputs and the event register, so the last handle stands at index 4.
  std::array<uint16_t, COM_MAX_HANDLE_LIST + 1> list{};
  ASSERT_EQ(VYNUTIL_ModuleReadOutputHandles(m(0), list.data()), 1);
  EXPECT_EQ(list[0], 4);
  EXPECT_EQ(list[4], HANDLE_EVENT_REGISTER);

  // The caller supplies the memory in which the wrapper builds its message.
  AnyBuffer<16> buffer{};
  ASSERT_EQ(VYNUTIL_ModuleWriteState(m(1), 1, buffer.data()), 1);
  EXPECT_TRUE(mod_.online(1));
}

TEST_F(CommonHandlers, VynutilWriteLabelLimits) {
  // The number of events is kept to show that the over-long label leaves no trace in the log.
  const std::size_t events = comtest::logged_events().size();
  EXPECT_EQ(VYNUTIL_WriteLabel(m(0), "ABCDEFGHIJKLMNOPQ", 128), 0);  // 17 characters: not sent
  EXPECT_EQ(comtest::logged_events().size(), events);
  EXPECT_EQ(VYNUTIL_WriteLabel(m(0), "ABCDEFGHIJKLMNOP", 128), 0);  // 16: sent, refused as too long
  EXPECT_EQ(VYNUTIL_WriteLabel(m(0), "Main", 22), 0);               // not a label method
  const char* text = nullptr;
  // Looked up after the three failed writes, so none of them may have stored even part of a label.
  EXPECT_EQ(LABLES_Get_Label_Pointer(m(0), LABEL_KIND_LABEL, &text), 0);
  ASSERT_EQ(VYNUTIL_WriteLabel(m(0), "Main", 128), 1);
  Call c;
  ASSERT_EQ(c.run(m(0), 3), 1);
  EXPECT_EQ(c.reply_text(), "Main");
  ASSERT_EQ(VYNUTIL_WriteLabel(m(0), "", 128), 1);  // erases
  EXPECT_EQ(LABLES_Get_Label_Pointer(m(0), LABEL_KIND_LABEL, &text), 0);
}

// Compacting happens in place: zero entries are dropped, the others keep their order and element 0
// gets the new count. The count 4 with 5, 0, 0, 9 becomes the count 2 with 5, 9. A list of zeros
// alone becomes the count 0.
TEST(Vynutil, CompactHandles) {
  uint16_t list[] = {4, 5, 0, 0, 9};
  VYNUTIL_CompactHandles(list);
  EXPECT_EQ(list[0], 2);
  EXPECT_EQ(list[1], 5);
  EXPECT_EQ(list[2], 9);
  uint16_t empty[] = {2, 0, 0};
  VYNUTIL_CompactHandles(empty);
  EXPECT_EQ(empty[0], 0);
}

TEST(CommonHandleArithmetic, RunsOfARegister) {
  // The instances of a register may lie in several runs of handles, and the numbering continues
  // from one run to the next. Here instances 0 to 2 are 0x5800 to 0x5802, and instances 3 and 4
  // are 0x4810 and 0x4811.
  const RegisterDecl reg{.cls = RegClass::Numeric, .runs = {{{0x5800, 3}, {0x4810, 2}}}};
  EXPECT_EQ(COM_Get_Register_Handle(0, reg), 0x5800);
  EXPECT_EQ(COM_Get_Register_Handle(2, reg), 0x5802);
  EXPECT_EQ(COM_Get_Register_Handle(3, reg), 0x4810);
  EXPECT_EQ(COM_Get_Register_Handle(4, reg), 0x4811);
  // Five instances exist, so number 5 is past the end and gives handle 0.
  EXPECT_EQ(COM_Get_Register_Handle(5, reg), 0);
  uint16_t instance = 0;
  // The reverse of the lookup above: 0x4811 is offset 1 in the second run, and the three instances
  // of the first run come before it, so the instance is 3 + 1 = 4.
  ASSERT_EQ(COM_getRegisterIndex(0x4811, reg, &instance), 1);
  EXPECT_EQ(instance, 4);
  // One past the end of the first run. The runs are not adjacent, so this handle belongs to no
  // instance.
  EXPECT_EQ(COM_getRegisterIndex(0x5803, reg, &instance), 0);
  EXPECT_EQ(COM_Is_Handle_Register(0x5801, reg), 1);
  EXPECT_EQ(COM_Get_Number_Of_Handle_Blocks(reg), 2);
  EXPECT_EQ(COM_Get_Handle_Block_Start(reg, 1), 0x4810);
  EXPECT_EQ(COM_Get_Handle_Block_Size(reg, 1), 2);
  // Instance 130 lands 2 above the given base and not 130 above it, while instance 5 lands 5 above
  // its base.
  EXPECT_EQ(COM_Module_Handle(0x0900, 130), 0x0902);  // second block
  EXPECT_EQ(COM_Module_Handle(0x0600, 5), 0x0605);
}

TEST_F(CommonHandlers, RegisterNameWithAPrefixOfTheCaller) {
  Call c;
  // The arguments after the prefix are the module class, the position of the register within that
  // class, and a number to append. Position 3 is "Value" and the number 2 gives "Port Value 2".
  ASSERT_EQ(COM_Get_RegNameWithCustomModulePrefix(&c.a, "Port", 596, 3, 2), 1);
  EXPECT_EQ(c.reply_text(), "Port Value 2");
  Call bare;
  // A null prefix and the number 0 each leave out their part together with its space, so only
  // "State" remains.
  ASSERT_EQ(COM_Get_RegNameWithCustomModulePrefix(&bare.a, nullptr, 596, 4, 0), 1);
  EXPECT_EQ(bare.reply_text(), "State");
  Call bad;
  // Position 8 names no register of this class: the result is 0 and the cell holds an exception,
  // not a partial name.
  EXPECT_EQ(COM_Get_RegNameWithCustomModulePrefix(&bad.a, "Port", 596, 8, 0), 0);
  EXPECT_EQ(bad.a.type, ADT_EXT_EXCEPTION);
}

// ---- AN registers -----------------------------------------------------------------

TEST(AnRegisters, ExistOnlyWithAParentModule) {
  fixture::Map2Override map2;
  // These indexes are gaps inside the range of AN registers: the handle falls in the range but no
  // module owns it, so it answers like an object that was never created.
  for (uint16_t index : {6, 13, 21, 28, 33}) {
    Call c;
    c.run(static_cast<uint16_t>(0x0F00 + index), 1);
    expect_exception(c, 9, "VYN Object Does Not Exist");
  }
  Call beyond;
  // 0x0F22 is index 34, one after the highest gap tried above.
  beyond.run(0x0F22, 1);
  expect_exception(beyond, 9, "VYN Object Does Not Exist");

  Call cls, parent, is_a;
  // Two registers with different parents are asked, so a fixed parent handle could not pass:
  // 0x0F08 belongs to 0x0C80, and 0x0F17 to 0x2801.
  ASSERT_EQ(cls.u32(0).run(0x0F08, 1), 1);
  EXPECT_EQ(cls.reply_u32(), 29u);
  ASSERT_EQ(parent.run(0x0F08, 131), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&parent.a), 0x0C80);
  ASSERT_EQ(is_a.u32(20).run(0x0F17, 133), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&is_a.a), 1u);
  Call p2;
  ASSERT_EQ(p2.run(0x0F17, 131), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&p2.a), 0x2801);
}

// Both groups answer with the same text, so only the code tells them apart: 4 for methods that
// belong to this kind of register but have nothing to give, 6 for methods it does not know.
TEST(AnRegisters, MethodsWithoutAValue) {
  fixture::Map2Override map2;
  for (uint16_t method : {20, 21, 22, 35, 36}) {
    Call c;
    c.run(0x0F00, method);
    expect_exception(c, 4, "Invalid request");
  }
  for (uint16_t method : {1000, 30000, 520}) {
    Call c;
    c.run(0x0F00, method);
    expect_exception(c, 6, "Invalid request");
  }
}

TEST(AnRegisters, SecurityTables) {
  fixture::Map2Override map2;
  Call all;
  ASSERT_EQ(all.run(0x0F05, 130), 1);
  const std::vector<uint16_t> words = all.list();
  // The words are method and level in turn, in table order and not by number: 20 to 36 come after
  // 133. These five methods have a level although the calls themselves are refused with code 4.
  const std::vector<uint16_t> expected = {1,   16, 2,   16, 3,  16, 128, 32, 129, 16, 130, 16, 131, 16,
                                          132, 16, 133, 16, 20, 1,  21,  1,  22,  1,  35,  1,  36,  1};
  EXPECT_EQ(words, expected);
  Call one;
  ASSERT_EQ(one.u16(128).run(0x0F05, 129), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&one.a), 32);
  Call absent;
  // Method 1001 has a level on a module but is not in the table of these registers, so the lookup
  // fails.
  absent.u16(1001).run(0x0F05, 129);
  expect_exception(absent, 3, "Invalid Method");
}

TEST(AnRegisters, LabelInPlaceOfTheName) {
  fixture::Map2Override map2;
  // There is no fixture to reset the shared label store, so it is done by hand, here and again at
  // the end. Without the last reset the label would still be on 0x0F01 for later tests.
  LABELS_Factory_Init();
  comtest::reset_event_log();
  Call name;
  ASSERT_EQ(name.run(0x0F01, 3), 1);
  // With no label stored, method 3 gives the name. It is kept so that method 2 can be shown to
  // return it unchanged after the label is written.
  const std::string before = name.reply_text();
  Call write;
  ASSERT_EQ(write.text("FFT Chan A").run(0x0F01, 128), 1);
  Call read;
  ASSERT_EQ(read.run(0x0F01, 3), 1);
  EXPECT_EQ(read.reply_text(), "FFT Chan A");
  Call name_again;
  ASSERT_EQ(name_again.run(0x0F01, 2), 1);
  EXPECT_EQ(name_again.reply_text(), before);
  LABELS_Factory_Init();
}

}  // namespace
