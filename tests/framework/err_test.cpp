// The power-up check of module input links, over fixture registers that
// answer (or fail) the value-pointer and class methods, with the module in
// the one-second sequence so that a stop shows as its update period.
#include "framework/err.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "framework/common.h"
#include "framework/dia_shared.h"
#include "framework/elc.h"
#include "framework/evl.h"
#include "framework/evr.h"
#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "host/time_ravo.h"
#include "storage/dmm.h"
#include "support/event_log.h"
#include "support/fixture_classes.h"

namespace {

constexpr uint32_t kSecond = 1'700'000'000;
constexpr std::size_t MAP2_ROW_MAXIMUM = 12;  // a sequencer class row the fixture module takes
constexpr std::size_t REGISTER_ROW = 104;

// Groups: 2 inputs numeric/bounded numeric, 1 boolean, 1 pulse, 1 log (30).
// clang-format off
constexpr std::array<uint16_t, 22> kInputClasses = {
    4,                        //
    2, 2, 2, 1, 25, 24,       // inputs 0, 1
    1, 1, 1, 1, 21,           // input 2
    1, 1, 1, 1, 26,           // input 3
    1, 1, 1, 1, 30,           // input 4
};
// clang-format on
constexpr std::size_t kInputs = 5;

int approve_all(uint16_t, uint16_t, AnyData*, uint16_t) { return 1; }

// The value's storage is the reply's own buffer, so buffer must stay declared before a, whose
// initializer takes its address. A copied Reply would still point into the buffer of the first
// one, which is why the helpers build theirs in place.
struct Reply {
  AnyBuffer<64> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
};

class InputCheck : public ::testing::Test {
 protected:
  // The order matters: the gate is in place before the module is created, the module is online
  // before the registers are mounted, and the input links come last because reg() needs the
  // mounted row.
  void SetUp() override {
    map2_.set_gate(approve_all);
    HOST_set_fixed_time(kSecond);
    fixture::reset_event_log();
    SQR_factory_init();
    AnyData_Set_Float(&DIA_proc_power_used, 25.0f);
    ASSERT_EQ(module_.create(0), 1);
    ASSERT_TRUE(go_online_at_one_second());

    // A numeric, a boolean and a pulse register, all sound.
    cells_ = {AnyData_Make(ADT_FLOAT, 0), AnyData_Make(ADT_BOOLEAN, 1), AnyData_Make(ADT_DELTA, 7),
              AnyData_Make(ADT_FLOAT, 0)};
    regs_ = {{{25, &cells_[0], 0, true},
              {21, &cells_[1], 0, true},
              {26, &cells_[2], 0, true},
              {25, nullptr, 0, true},        // gives no value pointer
              {25, &cells_[3], 0, false}}};  // gives its pointer but no longer exists
    row_.emplace(map2_, REGISTER_ROW, regs_);
    // Taken after the module has gone online, so that events written by the setup itself do not
    // show up in events().
    events_before_ = EVL_Record_Counter();

    // A sound link pairs a register handle with the address of that register's own cell. A sound
    // unlinked input has handle 0 and points at the shared constant for its kind, as inputs 1 and
    // 2 do.
    inputs_[0] = {reg(0), 0, &cells_[0]};
    inputs_[1] = {0, 0, NV_always_zero_ptr};
    inputs_[2] = {0, 0, BV_always_off_ptr};
    inputs_[3] = {reg(2), 0, &cells_[2]};
    inputs_[4] = {3970, 0, nullptr};  // a log: passed over
  }
  // The row goes first, while the override and the registers it was built from still exist;
  // members are destroyed only after TearDown.
  void TearDown() override {
    row_.reset();
    SQR_factory_init();
    HOST_clear_fixed_time();
  }

  // Asks for the one-second rate, switches the state on, and only then completes the build. A
  // refused step returns false before complete(). The final read proves that the rate took hold,
  // without which a later stop could not be told from a module that never ran.
  bool go_online_at_one_second() {
    Reply r;
    AnyData_Set_UpdateRate_POINT(&r.a, SQR_SPEED_ONE_SECOND);
    SqrBuildGuard build(module(), &r.a);
    if (!build.ok()) return false;
    Reply state;
    AnyData_Set_Boolean_Point(&state.a, 1);
    if (!Map2(module(), VYN_WRITE_STATE, &state.a, REQUESTER_INTERNAL)) return false;
    build.complete();
    return update_period() == SQR_SPEED_ONE_SECOND;
  }
  // Gives 0 for a refused read, so the comparison with an expected speed fails instead of using a
  // stale reply.
  uint16_t update_period() {
    Reply r;
    if (!Map2(module(), VYN_READ_UPDATE_PERIOD, &r.a, REQUESTER_INTERNAL)) return 0;
    return AnyData_CastTo_UINT16(&r.a);
  }

  uint16_t module() const { return module_.handle(0); }
  uint16_t reg(std::size_t i) const { return row_->handle(i); }
  void check() { ERR_check_module_inputs(module(), inputs_, kInputClasses); }

  // Record numbers continue from the counter, so the range is half open: with 3 before the check
  // and 5 after it, records 3 and 4 are returned.
  std::vector<EventRecord> events() const {
    std::vector<EventRecord> out;
    for (uint32_t n = events_before_; n < EVL_Record_Counter(); ++n) {
      EventRecord r;
      EXPECT_EQ(EVL_Read_EventRecord(n, &r), 1);
      out.push_back(r);
    }
    return out;
  }
  // Texts are compared by address, not by content, which works because the expected values are the
  // shared text constants. State 0 and the fixed second are common to the events checked here.
  static void expect_event(const EventRecord& e, uint8_t priority, uint16_t cause, const AnyData& cause_value,
                           uint16_t effect, const AnyData& effect_value) {
    EXPECT_EQ(e.priority, priority);
    EXPECT_EQ(e.state, 0);
    EXPECT_EQ(e.cause_handle, cause);
    EXPECT_EQ(e.cause_value.v.ptr, cause_value.v.ptr);
    EXPECT_EQ(e.effect_handle, effect);
    EXPECT_EQ(e.effect_value.v.ptr, effect_value.v.ptr);
    EXPECT_EQ(e.time.seconds, kSecond);
  }

  // Declaration order is also lifetime order: module_ is built on map2_, and row_ refers to regs_,
  // which point into cells_. Reverse destruction takes the users down before what they use.
  fixture::Map2Override map2_;
  fixture::Module module_{map2_, {.class_id = 596, .row = MAP2_ROW_MAXIMUM, .instances = 2, .parent = 0}};
  std::array<AnyData, 4> cells_{};
  std::array<fixture::FixtureRegister, 5> regs_{};
  std::optional<fixture::RegisterRow> row_;
  std::array<ModuleInput, kInputs> inputs_{};
  uint32_t events_before_ = 0;
};

TEST_F(InputCheck, SoundLinksPassSilentlyAndPulseInputsTakeTheCurrentCount) {
  check();
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(inputs_[0].value, &cells_[0]);
  EXPECT_EQ(inputs_[1].value, NV_always_zero_ptr);
  EXPECT_EQ(inputs_[2].value, BV_always_off_ptr);  // unlinked at always-off: accepted
  EXPECT_EQ(inputs_[3].last_count, 7);             // no pulse seen at the first step
  EXPECT_EQ(update_period(), SQR_SPEED_ONE_SECOND);
}

// With handle 0 there is no register to blame, so the event names the diagnostics handle as its
// cause. The pointer is cleared, and the module leaves the sequence.
TEST_F(InputCheck, UnlinkedInputPointingElsewhereStopsTheModule) {
  // The stray value is a proper boolean, so only its address can make the input wrong.
  AnyData stray = AnyData_Make(ADT_BOOLEAN, 1);
  inputs_[2].value = &stray;
  check();
  const auto e = events();
  ASSERT_EQ(e.size(), 1u);
  expect_event(e[0], 255, RTD_DIAGNOSTICS_HANDLE, AnyStr_Internal, module(), AnyStr_NoHandle);
  EXPECT_EQ(inputs_[2].value, nullptr);
  EXPECT_EQ(update_period(), SQR_SPEED_NOT_EXECUTED);
}

// The input still points at a live cell, but register 3 gives no value pointer to confirm it. Both
// halves of the link are cleared, and the event names the register, not the diagnostics handle, as
// its cause.
TEST_F(InputCheck, LinkWithoutValuePointerIsClearedAndStopsTheModule) {
  inputs_[0] = {reg(3), 0, &cells_[0]};
  check();
  const auto e = events();
  ASSERT_EQ(e.size(), 1u);
  expect_event(e[0], 255, reg(3), AnyStr_Internal, module(), AnyStr_NoPoint);
  EXPECT_EQ(inputs_[0].handle, 0);
  EXPECT_EQ(inputs_[0].value, nullptr);
  EXPECT_EQ(update_period(), SQR_SPEED_NOT_EXECUTED);
}

// Here the handle still leads to a value pointer, so the link can be repaired and no stop is
// needed. Two inputs are wrong, and their events must come in input order, 0 before 3.
TEST_F(InputCheck, StalePointerIsReplacedAndTheModuleKeepsRunning) {
  AnyData stale{};
  inputs_[0].value = &stale;
  inputs_[3].value = &stale;  // a pulse input re-pointed also takes the count
  check();
  const auto e = events();
  ASSERT_EQ(e.size(), 2u);
  expect_event(e[0], 255, reg(0), AnyStr_Internal, module(), AnyStr_Reinit);
  expect_event(e[1], 255, reg(2), AnyStr_Internal, module(), AnyStr_Reinit);
  EXPECT_EQ(inputs_[0].value, &cells_[0]);
  EXPECT_EQ(inputs_[3].value, &cells_[2]);
  EXPECT_EQ(inputs_[3].last_count, 7);
  EXPECT_EQ(update_period(), SQR_SPEED_ONE_SECOND);
}

// Register 4 confirms the pointer but fails the existence check. The link is left as it was, and
// the event has priority 30 with the register as effect, where the faults above use 255 and the
// module.
TEST_F(InputCheck, DestroyedLinkedObjectIsOnlyAWarning) {
  inputs_[1] = {reg(4), 3, &cells_[3]};
  check();
  const auto e = events();
  ASSERT_EQ(e.size(), 1u);
  expect_event(e[0], 30, RTD_DIAGNOSTICS_HANDLE, AnyStr_Warning, reg(4), AnyStr_ModuleDestroyed);
  EXPECT_EQ(inputs_[1].handle, reg(4));
  EXPECT_EQ(inputs_[1].value, &cells_[3]);
  EXPECT_EQ(update_period(), SQR_SPEED_ONE_SECOND);
}

TEST_F(InputCheck, LogsAndDataRecorderLogLinksArePassedOver) {
  AnyData stray{};
  inputs_[4] = {0, 0, &stray};     // class 30 group: never judged
  inputs_[0] = {3968, 0, &stray};  // a data-recorder log in a numeric group
  check();
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(inputs_[4].value, &stray);
  EXPECT_EQ(inputs_[0].handle, 3968);
  EXPECT_EQ(inputs_[0].value, &stray);
}

// The class table describes five inputs while only two records are passed, so the walk has to end
// with the span and not with the table.
TEST_F(InputCheck, RecordsBeyondTheGivenSpanAreNotTouched) {
  AnyData stray{};
  std::array<ModuleInput, 2> few = {{{reg(0), 0, &cells_[0]}, {0, 0, &stray}}};
  ERR_check_module_inputs(module(), few, kInputClasses);
  EXPECT_EQ(events().size(), 1u);  // only the second record was wrong
  EXPECT_EQ(few[1].value, nullptr);
  // A table cut short stops the walk.
  const std::array<uint16_t, 3> cut = {2, 1, 1};
  // The first pass set this pointer to null, so it is made wrong again: if the walk went on past
  // the short table, it would be cleared a second time.
  few[1].value = &stray;
  ERR_check_module_inputs(module(), few, cut);
  EXPECT_EQ(few[1].value, &stray);
}

}  // namespace
