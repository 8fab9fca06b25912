// The module helper, through a small type made with it: the fixture kit's
// module in the Maximum's handle block (so the sequencer ranks and speeds
// it), going online through the sequencer, with hooks of the test's own.
#include "framework/modhelp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/elc.h"
#include "framework/fea.h"
#include "framework/labels.h"
#include "framework/man.h"
#include "framework/sqr.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"
#include "support/common_calls.h"
#include "support/fixture_classes.h"

namespace {

using comtest::Call;
using comtest::expect_exception;

// Map2 gives the rows of this range 128 handles each, so the row is the handle shifted right by 7:
// 0x0600 >> 7 = 12.
constexpr std::size_t MAXIMUM_ROW = 12;  // Map2 row of 0x0600: the sequencer's Maximum row
// 131 is 0x0083, index 3 in row 1, where the managers start at 0x0080. The create and destroy
// tests send their requests to this handle.
constexpr uint16_t MAXIMUM_MANAGER = 131;

// What the test's hooks do.
const char* g_online_refusal = nullptr;  // the check's answer
// It counts down, so a negative value is the number of instances holding the resource: -2 means
// two hold it.
int g_resources = 0;                     // taken by create, given back by destroy
bool g_refuse_values = false;            // create_values refuses
int g_refused_starts = 0;                // online_refused calls

// Null lets the module go online. A text refuses, and the client gets that text with code 3 and
// value 0.
const char* online_check(uint16_t) { return g_online_refusal; }
// A refusal with its own code and value, going online or offline.
bool g_refuse_online_verdict = false;
bool g_refuse_offline = false;
// Returns 1 to let the module through. On 0 the exception written here reaches the caller of 1031
// unchanged, including the value 7, which the plain text check cannot supply.
int may_go_online(uint16_t, AnyData* a) {
  if (!g_refuse_online_verdict) return 1;
  AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 7, "UV Busy");
  return 0;
}
// Same contract as may_go_online, for method 1031 with false. After a refusal the module has to
// stay online and keep its place in the sequence.
int may_go_offline(uint16_t, AnyData* a) {
  if (!g_refuse_offline) return 1;
  AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, "UV Held");
  return 0;
}
int take_resource(uint16_t, AnyData*) {
  --g_resources;
  return 1;
}
// Refuses a create at its values step. Whatever take_resource took for that instance has to be
// back afterwards, which RefusedCreateGivesTheResourceBack checks through g_resources.
int start_values(uint16_t, AnyData* a) {
  if (!g_refuse_values) return 1;
  AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_NotEnoughMemory);
  return 0;
}
void give_back(uint16_t) { ++g_resources; }
void refused_start(uint16_t) { ++g_refused_starts; }

// Each test starts with instances 0 and 1 created and offline, instances 2 and 3 free, and an
// empty event log. The hooks are plain functions working on globals, so their settings outlive a
// fixture object and are reset for each test.
class ModuleHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook settings are reset before any module is created, because creating one already runs
    // hooks. A test may end with g_refuse_values still set, and g_resources must start at 0 for
    // two creates to leave it at -2.
    g_online_refusal = nullptr;
    g_resources = 0;
    g_refuse_values = false;
    g_refused_starts = 0;
    g_refuse_online_verdict = false;
    g_refuse_offline = false;
    LABELS_Factory_Init();
    SQR_factory_init();
    MAN_Factory_Init();
    FEA_Factory_Init();
    comtest::reset_event_log();
    // ASSERT rather than EXPECT: every test builds on these two instances, so going on without
    // them would only give misleading failures.
    ASSERT_EQ(mod_.create(0), 1);
    ASSERT_EQ(mod_.create(1), 1);
  }
  // A test may end with a module still online. The sequencer's ranks are global and would outlast
  // this fixture's module, so they are set up afresh.
  void TearDown() override { SQR_factory_init(); }

  uint16_t m(uint16_t i) const { return mod_.handle(i); }
  uint16_t out(uint16_t i, std::size_t k) const { return mod_.output_handle(i, k); }
  // The refusal tests compare this number before and after a call to show that nothing was logged.
  static std::size_t events() { return comtest::logged_events().size(); }

  // Must be declared before mod_, which is constructed with it. Members are built in declaration
  // order and destroyed in reverse, so the override also outlives the module.
  fixture::Map2Override map2_;
  fixture::Module mod_{map2_,
                       {.row = MAXIMUM_ROW,
                        .instances = 4,
                        .parent = MAXIMUM_MANAGER,
                        .sequenced = true,
                        .hooks = {.online_check = online_check,
                                  .may_go_online = may_go_online,
                                  .may_go_offline = may_go_offline,
                                  .online_refused = refused_start,
                                  .create = take_resource,
                                  .create_values = start_values,
                                  .destroy = give_back}}};
};

// ---- the contract answers ------------------------------------------------------

TEST_F(ModuleHelper, ContractAnswers) {
  enum Arg { NONE, U16, U32, BOOL };
  struct Case {
    uint16_t instance;
    uint16_t method;
    Arg arg;
    uint32_t value;
    int result;
    uint16_t code;  // exception code when refused; else the tag of the reply
    const char* text;
  };
  // The rows run in order on the same two modules, so none may change state a later row relies on.
  // 999 stands for two different refusals: as the argument of 129 it is an invalid method (code
  // 3), called itself it is an invalid request (code 6).
  const Case cases[] = {
      {0, 1, U32, 0, 1, ADT_UINT32_PTR, nullptr},
      {0, 80, NONE, 0, 1, ADT_UINT32_PTR, nullptr},
      {0, 131, NONE, 0, 1, ADT_HANDLE_PTR, nullptr},
      {0, 129, U16, 1031, 1, ADT_SECURITY_PTR, nullptr},
      {0, 129, U32, 1031, 0, 3, "Wrong Data Type"},
      {0, 129, U16, 999, 0, 3, "Invalid Method"},
      {0, 1030, NONE, 0, 1, ADT_BOOLEAN_PTR, nullptr},
      {0, 1005, NONE, 0, 1, ADT_UPDATE_RATE_PTR, nullptr},
      {0, 81, NONE, 0, 0, 4, "Not implemented"},
      {0, 1006, NONE, 0, 0, 4, "Not implemented"},
      {0, 999, NONE, 0, 0, 6, "Invalid request"},
      {0, 30011, NONE, 0, 0, 3, "Already Exists"},
      {2, 2, NONE, 0, 0, 9, "VYN Object Does Not Exist"},  // not created
      {2, 1031, BOOL, 1, 0, 9, "VYN Object Does Not Exist"},
      // 1031 argument forms.
      {0, 1031, U32, 1, 0, 3, "Wrong Data Type"},
      {0, 1031, U16, 1, 0, 3, "Wrong Data Type"},
      {0, 1031, BOOL, 2, 0, 3, "Wrong Data Type"},
      {0, 1031, BOOL, 0, 1, ADT_BOOLEAN_PTR, nullptr},  // the state it has: true, nothing changes
  };
  // A new Call for each row keeps one reply from becoming the next row's argument. NONE loads
  // nothing into it.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "instance " << k.instance << " method " << k.method);
    Call c;
    if (k.arg == U16) c.u16(static_cast<uint16_t>(k.value));
    if (k.arg == U32) c.u32(k.value);
    if (k.arg == BOOL) c.boolean(k.value);
    EXPECT_EQ(c.run(m(k.instance), k.method), k.result);
    if (k.result == 1)
      EXPECT_EQ(c.a.type, k.code);
    else
      expect_exception(c, k.code, k.text);
  }
  EXPECT_EQ(mod_.setup_count(0), 0u);  // nothing above changed the module
  EXPECT_FALSE(mod_.online(0));
}

TEST_F(ModuleHelper, RegisterNamesAreTheInstancesOwn) {
  // Instances count from 0 but names from 1, so instance 1 answers as UV2.
  Call own;
  ASSERT_EQ(own.run(m(1), VYN_INT_REGISTER_NAME, out(1, 1)), 1);
  EXPECT_EQ(own.reply_text(), "UV2 State");
  Call read;  // as a client reads it: the register asks its module
  ASSERT_EQ(read.run(out(0, 0), VYN_READ_NAME), 1);
  EXPECT_EQ(read.reply_text(), "UV1 Value");

  Call other;  // a register of another instance, and a handle of none
  other.run(m(0), VYN_INT_REGISTER_NAME, out(1, 1));
  expect_exception(other, 5, "Invalid Handle");
  // The exception's value is the handle of the module that was asked, not of the register passed
  // to it.
  EXPECT_EQ(other.exception().value, m(0));
  Call none;
  none.run(m(0), VYN_INT_REGISTER_NAME, 0x1100);
  expect_exception(none, 5, "Invalid Handle");
}

// ---- going online and its refusals ------------------------------------------------

TEST_F(ModuleHelper, OnlineThroughTheSequencer) {
  Call link;  // Source from instance 1's Value
  ASSERT_EQ(link.handles({out(1, 0), 0, 0, 0}).run(m(0), 1001), 1);
  Call on;
  ASSERT_EQ(on.boolean(1).run(m(0), 1031), 1);
  EXPECT_TRUE(mod_.online(0));
  EXPECT_EQ(mod_.setup_count(0), 2u);  // the link and going online
  // Being online is not enough for a speed: instance 1 feeds the Source and was never put online,
  // so instance 0 reports that it is not executed.
  Call rate;
  ASSERT_EQ(rate.run(m(0), 1005), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&rate.a), SQR_SPEED_NOT_EXECUTED);  // its source is not executed

  Call relink;
  relink.handles({0, 0, 0, 0}).run(m(0), 1001);
  expect_exception(relink, 3, "No Setup Changes in ONLINE State");
  // This only asks whether a setup register may be changed. The module gives the same refusal as
  // for a new link.
  Call change;
  change.run(m(0), VYN_INT_MAY_SETUP_CHANGE, mod_.setup_handle(0, 0));
  expect_exception(change, 3, "No Setup Changes in ONLINE State");

  Call off;
  ASSERT_EQ(off.boolean(0).run(m(0), 1031), 1);
  EXPECT_FALSE(mod_.online(0));
  // Two from before plus going offline makes 3, so neither the refused link nor the question was
  // counted.
  EXPECT_EQ(mod_.setup_count(0), 3u);
}

TEST_F(ModuleHelper, RefusalsLeaveLinksStateAndEventsAsTheyWere) {
  // Instance 1 feeds instance 0, which is online; instance 1 is linked to
  // instance 0 and may not go online (a loop).
  Call link0, link1, on0;
  // Instance 0 is linked while it is still offline, since an online module refuses 1001.
  ASSERT_EQ(link0.handles({out(1, 0), 0, 0, 0}).run(m(0), 1001), 1);
  ASSERT_EQ(on0.boolean(1).run(m(0), 1031), 1);
  // Fills inputs 0 and 2 and leaves 1 and 3 unlinked. Inputs 0 and 2 are the ones compared after
  // each refusal.
  ASSERT_EQ(link1.handles({out(0, 0), 0, out(0, 1), 0}).run(m(1), 1001), 1);
  // Taken after the links are made, so the refused attempts alone are measured against these
  // values.
  const uint32_t count = mod_.setup_count(1);
  const std::size_t logged = events();
  // The rank of instance 0, the module already running: a refused start of instance 1 must not
  // move it.
  const uint32_t rank = SQR_ranks[SQR_convert_handle_to_nhandle(m(0))];

  struct Refusal {
    const char* check;  // the online check's answer
    bool verdict;       // the verdict hook refuses
    uint16_t code;
    int32_t value;
    const char* text;  // the refusal
  };
  // Each row lets the request get one step further: the text check refuses, then the verdict hook,
  // and with both passing the sequencer finds the loop.
  for (const Refusal r : {Refusal{"UV Setup Error: Test.", false, 3, 0, "UV Setup Error: Test."},
                          Refusal{nullptr, true, EXC_NOT_AVAILABLE, 7, "UV Busy"},
                          Refusal{nullptr, false, 3, 0, "Circular Linkages Not Allowed"}}) {
    SCOPED_TRACE(r.text);
    // Both settings are written on every pass, so no refusal carries over into the next row.
    g_online_refusal = r.check;
    g_refuse_online_verdict = r.verdict;
    Call on1;
    on1.boolean(1).run(m(1), 1031);
    expect_exception(on1, r.code, r.text);
    // The code and text are compared above; the value needs its own look, as 7 in the second row
    // shows that the hook's exception was not rebuilt.
    ExtException e{};
    ASSERT_TRUE(AnyData_Get_ExtExcept(&on1.a, &e));
    EXPECT_EQ(e.value, r.value);
    EXPECT_FALSE(mod_.online(1));
    EXPECT_EQ(mod_.setup_count(1), count);
    EXPECT_EQ(mod_.input_handle(1, 0), out(0, 0));
    EXPECT_EQ(mod_.input_handle(1, 2), out(0, 1));
    EXPECT_EQ(events(), logged);
    EXPECT_EQ(SQR_ranks[SQR_convert_handle_to_nhandle(m(0))], rank);
  }
  // One call for each refused start, whether a hook or the sequencer refused it.
  EXPECT_EQ(g_refused_starts, 3);
  g_refuse_online_verdict = false;

  // Going offline refused: still online, in its sequence, nothing counted.
  g_refuse_offline = true;
  const uint32_t count0 = mod_.setup_count(0);
  Call off0;
  off0.boolean(0).run(m(0), 1031);
  expect_exception(off0, EXC_NOT_AVAILABLE, "UV Held");
  EXPECT_TRUE(mod_.online(0));
  EXPECT_EQ(mod_.setup_count(0), count0);
  EXPECT_EQ(SQR_ranks[SQR_convert_handle_to_nhandle(m(0))], rank);
  g_refuse_offline = false;

  // A refused link (one handle short, a wrong class) changes nothing either.
  Call short_list, wrong_class;
  // Instance 1 is offline, so these refusals come from the list itself and not from the online
  // rule. The module has four inputs and takes exactly four handles.
  short_list.handles({0, 0, 0}).run(m(1), 1001);
  expect_exception(short_list, 3, "Invalid Array");
  wrong_class.handles({out(0, 2), 0, 0, 0}).run(m(1), 1001);  // a pulse register as Source
  expect_exception(wrong_class, 3, "Invalid Handle");
  // The wrong list was refused as a whole: the Source linked earlier is still there.
  EXPECT_EQ(mod_.input_handle(1, 0), out(0, 0));
  EXPECT_EQ(mod_.setup_count(1), count);
  EXPECT_EQ(events(), logged);
}

// ---- create and destroy ------------------------------------------------------------

TEST_F(ModuleHelper, CreateAndDestroyThroughTheManager) {
  Call total_before;
  ASSERT_EQ(total_before.run(HANDLE_FEATURE_MANAGER, MAN_READ_AGGREGATE), 1);
  const uint32_t before = total_before.reply_u32();

  Call create;
  // u16 loads the number, then the tag is replaced, because the create request carries its
  // argument as a handle. The destroy request further down passes a plain u16.
  create.u16(m(2)).a.type = ADT_HANDLE_PTR;
  ASSERT_EQ(create.run(MAXIMUM_MANAGER, MAN_CREATE_MODULE), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&create.a), m(2));
  EXPECT_TRUE(mod_.created(2));
  EXPECT_EQ(g_resources, -3);  // instances 0, 1 and 2 took theirs
  Call value;                  // its registers exist
  EXPECT_EQ(value.run(out(2, 0), VYN_READ_CLASS), 1);
  Call counted;
  ASSERT_EQ(counted.run(HANDLE_FEATURE_MANAGER, MAN_READ_AGGREGATE), 1);
  EXPECT_EQ(counted.reply_u32(), before + 1);  // the manager's own counter

  Call bump;  // a setup count the destroyed instance keeps contributing
  ASSERT_EQ(bump.u32(5).run(m(2), 1020), 1);
  Call destroy;
  ASSERT_EQ(destroy.u16(m(2)).run(MAXIMUM_MANAGER, MAN_DESTROY_MODULE), 1);
  EXPECT_FALSE(mod_.created(2));
  EXPECT_EQ(g_resources, -2);
  Call gone;
  gone.run(out(2, 0), VYN_READ_CLASS);
  expect_exception(gone, 9, "VYN Object Does Not Exist");
  Call after;
  ASSERT_EQ(after.run(HANDLE_FEATURE_MANAGER, MAN_READ_AGGREGATE), 1);
  // One for the create, one for the destroy, and the 5 set on instance 2: the total must not drop
  // when the instance goes.
  EXPECT_EQ(after.reply_u32(), before + 2 + 5);

  const auto logged = comtest::logged_events();
  // Guards the index below: size() is unsigned, so size() - 2 would wrap on a shorter log.
  ASSERT_GE(logged.size(), 2u);
  EXPECT_EQ(comtest::event_text(logged[logged.size() - 2].effect_value), "Module Created");
  EXPECT_EQ(comtest::event_text(logged.back().effect_value), "Module Destroyed");
}

TEST_F(ModuleHelper, RefusedCreateGivesTheResourceBack) {
  // Set only now, after SetUp has created instances 0 and 1, so that just this create is refused.
  g_refuse_values = true;
  Call create;
  create.u16(m(3)).a.type = ADT_HANDLE_PTR;
  create.run(MAXIMUM_MANAGER, MAN_CREATE_MODULE);
  expect_exception(create, 3, "Not Enough Memory");
  EXPECT_FALSE(mod_.created(3));
  EXPECT_EQ(g_resources, -2);  // only instances 0 and 1 hold theirs
  Call gone;
  gone.run(out(3, 0), VYN_READ_CLASS);
  expect_exception(gone, 9, "VYN Object Does Not Exist");
}

// ---- the module-side event limit -----------------------------------------------

EventRecord informative(uint16_t cause) {
  // The effect handle and the Reset text mark the caller's own record, so a test can tell it from
  // the threshold notice that may be written in its place.
  EventRecord r;
  TimeGet(&r.time);
  r.priority = 15;
  r.cause_handle = cause;
  r.cause_value = AnyStr_Pulsed;
  r.effect_handle = 0x0B06;
  r.effect_value = AnyStr_Reset;
  return r;
}

TEST_F(ModuleHelper, EventLimitOfSeventyPerSecond) {
  struct Case {
    uint32_t counted;
    bool written;
    bool threshold;
  };
  // With 69 counted, the record is the seventieth and is written as given. With 70, the threshold
  // notice is written instead and the count goes to 71. From 71 on nothing is written and the
  // count stays.
  for (const Case k : {Case{69, true, false}, Case{70, true, true}, Case{71, false, false}}) {
    SCOPED_TRACE(k.counted);
    comtest::reset_event_log();
    // Set after the log is reset, so the count MODHELP_log_event finds is exactly the one in the
    // row.
    ELC_number_events_this_second.store(k.counted);
    MODHELP_log_event(informative(0x1234));
    const auto logged = comtest::logged_events();
    ASSERT_EQ(logged.size(), k.written ? 1u : 0u);
    EXPECT_EQ(ELC_number_events_this_second.load(), k.counted + (k.written ? 1 : 0));
    // Nothing was logged, so there is no logged[0] to look at.
    if (!k.written) continue;
    EXPECT_EQ(logged[0].cause_handle, 0x1234);
    // The notice replaces only the effect; the cause stays the one the caller gave, so the log
    // still shows who reached the limit.
    EXPECT_EQ(logged[0].effect_handle, k.threshold ? ELC_MODULE_HANDLE : 0x0B06);
    EXPECT_EQ(comtest::event_text(logged[0].effect_value),
              k.threshold ? "Event log has exceeded its threshold of 70 events per second." : "Reset");
  }
}

// Starting from 69, one writer must get the last ordinary place and the other must find 70 and
// write the notice. If reading and raising the count were separate steps, both could see 69 and no
// notice would appear.
TEST_F(ModuleHelper, TwoThreadsNeverBothTakeTheSeventiethPlace) {
  // Whether the two calls overlap is up to the scheduler, so the race is tried many times.
  for (int round = 0; round < 50; ++round) {
    comtest::reset_event_log();
    ELC_number_events_this_second.store(69);
    std::atomic<int> ready{0};
    auto writer = [&ready](uint16_t cause) {
      ready.fetch_add(1);
      // Each thread spins until both have arrived, so the two calls start as close together as
      // possible.
      while (ready.load() < 2) {
      }
      MODHELP_log_event(informative(cause));
    };
    std::thread a(writer, 1), b(writer, 2);
    a.join();
    b.join();
    const auto logged = comtest::logged_events();
    ASSERT_EQ(logged.size(), 2u);
    int thresholds = 0;
    for (const EventRecord& r : logged) thresholds += r.effect_handle == ELC_MODULE_HANDLE ? 1 : 0;
    EXPECT_EQ(thresholds, 1) << "round " << round;
  }
}

// ---- the constant data of a type -------------------------------------------------

TEST(ModuleHelperData, HandleSpansAndSecurityForms) {
  // Each entry is the first instance, the last instance, both counted from 1, and the handle of
  // the first. The third covers 61 to 200, which makes 140 handles from 0x4800; an entry not given
  // has count 0.
  constexpr auto runs =
      MODHELP_runs({{1, 32, 0x58E0}, {33, 60, 0x5E26}, {61, 200, 0x4800}, {201, 220, 0x4B52}, {221, 245, 0x3F98}});
  static_assert(runs[2].first == 0x4800 && runs[2].count == 140 && runs[4].count == 25 && runs[5].count == 0);
  RegisterDecl decl{.cls = RegClass::Numeric, .runs = runs};
  // The index counts from 0, the runs from 1. Instance 129 lies 68 (0x44) past instance 61, giving
  // 0x4800 + 0x44 = 0x4844.
  EXPECT_EQ(REGCAT_handle_of(decl, 128), 0x4844);  // instance 129
  EXPECT_EQ(REGCAT_handle_of(decl, 244), 0x3FB0);
  // Index 245 would be instance 246, one past the last run, and gets handle 0.
  EXPECT_EQ(REGCAT_handle_of(decl, 245), 0);

  constexpr auto no_inputs = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE | SECF_NO_INPUTS>();
  static_assert(no_inputs.size() == 21);
  // 134 takes the place right after 133, at index 9. The asserts run at compile time, so a list of
  // the wrong length does not build.
  constexpr auto setpoint = MODHELP_security<SECF_WITH_134>();
  static_assert(setpoint.size() == 25 && setpoint[9].method == 134 && setpoint[9].level == SEC_NEVER);
  constexpr auto averaging = MODHELP_security<SECF_NO_SETUPS>();
  static_assert(averaging.size() == 24 && averaging[14].method == 1004 && averaging[14].level == SEC_NEVER);
  const std::vector<uint16_t> methods = [&] {
    std::vector<uint16_t> v;
    for (const MethodSecurity& p : no_inputs) v.push_back(p.method);
    return v;
  }();
  // Comparing vectors checks the order as well as the content: 1007 stands between 1002 and 1003,
  // and 80 and 81 follow 1004.
  EXPECT_EQ(methods, (std::vector<uint16_t>{1,    2,    3,    128,  129, 130, 131,  132,  133,  1000, 1001,
                                            1002, 1007, 1003, 1004, 80,  81,  1005, 1006, 1030, 1031}));
  // A type without inputs keeps these four methods in its list, at a level that never permits
  // them, instead of leaving them out.
  for (const MethodSecurity& p : no_inputs)
    if (p.method == 1000 || p.method == 1001 || p.method == 1002 || p.method == 1007) {
      EXPECT_EQ(p.level, SEC_NEVER);
    }
}

TEST(ModuleHelperData, PulseCountsWrapInSixteenBits) {
  AnyData pulse = AnyData_Make(ADT_DELTA, 0xFFFE);
  // The last count equals the current one, so the first call finds no pulses. The input points to
  // pulse, so the changes below are seen through it.
  ModuleInput input{0x6800, 0xFFFE, &pulse};
  EXPECT_EQ(MODHELP_pulses(input), 0);
  // The difference is taken in 16 bits: 0x0003 - 0xFFFE = 5 modulo 0x10000. The call also moves
  // last_count to 3, so the same pulses are not counted twice.
  AnyData_Set_Delta(&pulse, 0x0003);  // five pulses across the wrap
  EXPECT_EQ(MODHELP_pulses(input), 5);
  EXPECT_EQ(input.last_count, 3);
  AnyData_Set_Type(&pulse, ADT_EXCEPTION);  // not available keeps its count
  EXPECT_EQ(MODHELP_pulses(input), 0);
}

}  // namespace
