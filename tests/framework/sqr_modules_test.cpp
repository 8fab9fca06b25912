// The sequencer with module classes that answer through Map2: fixture
// modules are linked with method 1001, go online with the input-handle list
// they answer for method 1000, and go offline or are destroyed through their
// own handlers. The sequencer learns their links only by asking the linked
// registers for their class and parent.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "framework/common.h"
#include "framework/dia_shared.h"
#include "framework/fwlock.h"
#include "framework/map2.h"
#include "framework/sqr.h"
#include "support/fixture_classes.h"
#include "support/sqr_lock.h"

namespace {

// Map2 rows the fixture modules take over, and the sequencer classes whose
// handles those rows hold.
constexpr std::size_t MAP2_ROW_MAXIMUM = 12;     // 0x0600: class row 27, speed of input 0, both speeds
constexpr std::size_t MAP2_ROW_INTEGRATOR = 10;  // 0x0500: class row 22, speed of input 0, no high speed
constexpr uint8_t ROW_MAX = 27;
constexpr uint8_t ROW_INT = 22;
// A register row with no register the fixture modules use (strings).
constexpr std::size_t REGISTER_ROW = 103;

constexpr std::size_t SOURCE = 0;   // input 0 "Source"
constexpr std::size_t VALUE = 0;    // output 0 "Value"
constexpr std::size_t SETTING = 0;  // setup 0 "Setting" (bounded numeric: a once-a-second source)

struct Reply {
  AnyBuffer<256> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  Reply() = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  std::string text() const {
    ExtException e{};
    if (!AnyData_Get_ExtExcept(&a, &e) || e.text == nullptr) return "no exception";
    return e.text;
  }
};

int approve_all(uint16_t, uint16_t, AnyData*, uint16_t) { return 1; }

// Method 1001 with {4; handles} (Source, Source 2, Enable, Reset).
bool link_source(uint16_t module, uint16_t source) {
  Reply r;
  r.a.type = ADT_HANDLE_LIST;
  const std::array<uint16_t, 4> handles = {source, 0, 0, 0};
  AnyData_Set_UINT16_ARRAY_Element(&r.a, handles.size(), 0);
  for (uint32_t k = 0; k < handles.size(); ++k) AnyData_Set_UINT16_ARRAY_Element(&r.a, handles[k], k + 1);
  return Map2(module, VYN_WRITE_INPUT_HANDLES, &r.a, REQUESTER_INTERNAL) == 1;
}

// What a module class does for 1031 true: build with the argument (its
// input-handle list, or an update rate), take its state, complete. "" when
// online, else the refusal text.
std::string go_online_with(uint16_t module, Reply& argument) {
  SqrBuildGuard build(module, &argument.a);
  if (!build.ok()) return argument.text();
  Reply state;
  AnyData_Set_Boolean_Point(&state.a, 1);
  if (!Map2(module, VYN_WRITE_STATE, &state.a, REQUESTER_INTERNAL)) return "state refused";
  build.complete();
  return "";
}

// Online with its input-handle list.
std::string go_online(uint16_t module) {
  Reply list;
  if (!Map2(module, VYN_READ_INPUT_HANDLES, &list.a, REQUESTER_INTERNAL)) return "no input handles";
  return go_online_with(module, list);
}

// Online with an update rate instead of links (a module without inputs).
std::string go_online_at(uint16_t module, uint16_t rate) {
  Reply r;
  AnyData_Set_UpdateRate_POINT(&r.a, rate);
  return go_online_with(module, r);
}

bool go_offline(uint16_t module) {
  Reply state;
  AnyData_Set_Boolean_Point(&state.a, 0);
  return Map2(module, VYN_WRITE_STATE, &state.a, REQUESTER_INTERNAL) == 1;
}

uint16_t update_period(uint16_t module) {
  Reply r;
  if (!Map2(module, VYN_READ_UPDATE_PERIOD, &r.a, REQUESTER_INTERNAL) || r.a.type != ADT_UPDATE_RATE_PTR) return 0;
  return AnyData_CastTo_UINT16(&r.a);
}

using fixture::config_lock_free;

// ---- steps: what the fixture classes run -----------------------------------------

fixture::Module* g_maximum = nullptr;
fixture::Module* g_integrator = nullptr;
std::atomic<int> g_steps{0};
std::atomic<int> g_offline_steps{0};  // steps of an instance that was not online
std::vector<uint16_t> g_stepped;      // instances of the Maximum class, in step order

// A module step as the classes have it: read the source, write the output.
void run_instance(fixture::Module* m, uint16_t instance) {
  if (m == nullptr || instance >= m->config().instances) return;
  ++g_steps;
  if (!m->online(instance)) ++g_offline_steps;
  const AnyData* source = m->input_value(instance, SOURCE);
  AnyData& value = m->output(instance, VALUE);
  value.v.u32 = (source != nullptr ? source->v.u32 : 0) + 1;
}

void maximum_step(uint16_t instance) {
  g_stepped.push_back(instance);
  run_instance(g_maximum, instance);
}
void integrator_step(uint16_t instance) { run_instance(g_integrator, instance); }

class SqrModules : public ::testing::Test {
 protected:
  SqrModules() {
    map2_.set_gate(approve_all);
    classes_ = SQR_module_classes;
    classes_[ROW_MAX].step = maximum_step;
    classes_[ROW_INT].step = integrator_step;
  }
  void SetUp() override {
    ASSERT_TRUE(SQR_use_class_table_for_test(&classes_));
    SQR_factory_init();
    AnyData_Set_Float(&DIA_proc_power_used, 25.0f);
    g_maximum = &maximum_;
    g_integrator = &integrator_;
    g_steps = 0;
    g_offline_steps = 0;
    g_stepped.clear();
    for (uint16_t i = 0; i < fixture::Module::MAX_INSTANCES; ++i) {
      ASSERT_EQ(maximum_.create(i), 1);
      ASSERT_EQ(integrator_.create(i), 1);
    }
  }
  void TearDown() override {
    g_maximum = nullptr;
    g_integrator = nullptr;
    SQR_factory_init();
    SQR_use_class_table_for_test(nullptr);
  }
  void reinstall() { ASSERT_TRUE(SQR_use_class_table_for_test(&classes_)); }

  uint16_t max(uint16_t i) const { return maximum_.handle(i); }
  uint16_t max_value(uint16_t i) const { return maximum_.output_handle(i, VALUE); }
  uint16_t max_setting(uint16_t i) const { return maximum_.setup_handle(i, SETTING); }
  uint16_t dense_max(uint16_t i) const { return SQR_convert_handle_to_nhandle(max(i)); }

  fixture::Map2Override map2_;
  fixture::Module maximum_{map2_, {.class_id = 596, .row = MAP2_ROW_MAXIMUM, .instances = 8, .parent = 0}};
  fixture::Module integrator_{map2_, {.class_id = 596, .row = MAP2_ROW_INTEGRATOR, .instances = 8, .parent = 0}};
  std::array<SqrClassRow, SQR_NUM_CLASSES> classes_{};
};

TEST_F(SqrModules, LinkedModulesRankByTheirLinksAndRunInChainOrder) {
  // The chain 3 <- 2 <- 1 <- setup register, linked and taken online from
  // its far end, so the instance numbers run against the chain.
  ASSERT_EQ(SQR_convert_handle_to_nhandle(max(0)), SQR_module_classes[ROW_MAX].first_dense);
  ASSERT_TRUE(link_source(max(3), max_value(2)));
  ASSERT_TRUE(link_source(max(2), max_value(1)));
  ASSERT_TRUE(link_source(max(1), max_setting(7)));
  for (uint16_t i : {3, 2, 1}) ASSERT_EQ(go_online(max(i)), "") << i;
  EXPECT_EQ(SQR_ranks[dense_max(1)], 1u);
  EXPECT_EQ(SQR_ranks[dense_max(2)], 3u);
  EXPECT_EQ(SQR_ranks[dense_max(3)], 7u);
  for (uint16_t i : {1, 2, 3}) EXPECT_EQ(update_period(max(i)), SQR_SPEED_ONE_SECOND) << i;
  EXPECT_EQ(update_period(max(4)), SQR_SPEED_NOT_EXECUTED);  // online nowhere

  // An unlinked module goes online and is not executed.
  ASSERT_EQ(go_online(max(4)), "");
  EXPECT_EQ(update_period(max(4)), SQR_SPEED_NOT_EXECUTED);

  SQR_execute(SQR_SPEED_ONE_SECOND);
  SQR_execute(SQR_SPEED_HIGH);
  EXPECT_EQ(g_stepped, (std::vector<uint16_t>{1, 2, 3}));
  // Each step saw the value its source had just been given.
  EXPECT_EQ(maximum_.output(3, VALUE).v.u32, maximum_.output(1, VALUE).v.u32 + 2);
  EXPECT_TRUE(config_lock_free());
}

TEST_F(SqrModules, RefusedLinksAnswerTheirTextsAndStayOffline) {
  classes_[ROW_MAX].cost_one_second = 300000;  // 30 % each
  reinstall();
  ASSERT_TRUE(link_source(max(0), max_setting(7)));
  ASSERT_TRUE(link_source(max(1), max_value(0)));
  ASSERT_EQ(go_online(max(0)), "");
  ASSERT_EQ(go_online(max(1)), "");
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&DIA_proc_power_used), 85.0f);

  struct Case {
    const char* name;
    uint16_t module;
    uint16_t source;
    const char* text;
  };
  const Case cases[] = {
      {"a link back to itself", max(0), 0, "Circular Linkages Not Allowed"},
      {"a loop over two modules", max(0), 0, "Circular Linkages Not Allowed"},
      {"over the budget", max(2), 0, "Not Enough Processing Power"},
  };
  const uint16_t sources[] = {max_value(0), max_value(1), max_setting(7)};
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const auto ranks = SQR_ranks;
    const auto speeds = SQR_speeds;
    const bool was_online = maximum_.online(static_cast<uint16_t>(c.module - max(0)));
    if (was_online) {
      ASSERT_TRUE(go_offline(c.module));
    }
    ASSERT_TRUE(link_source(c.module, sources[k]));
    EXPECT_EQ(go_online(c.module), c.text);
    EXPECT_FALSE(maximum_.online(static_cast<uint16_t>(c.module - max(0))));
    EXPECT_TRUE(config_lock_free());
    // Put the module back as it was.
    ASSERT_TRUE(link_source(c.module, c.module == max(0) ? max_setting(7) : 0));
    if (was_online) {
      ASSERT_EQ(go_online(c.module), "");
    }
    EXPECT_EQ(SQR_ranks, ranks);
    EXPECT_EQ(SQR_speeds, speeds);
  }
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&DIA_proc_power_used), 85.0f);
}

TEST_F(SqrModules, SpeedsTheClassDoesNotSupport) {
  // A Maximum at high speed feeds an Integrator, which has no high speed.
  ASSERT_EQ(go_online_at(max(0), SQR_SPEED_HIGH), "");
  EXPECT_EQ(update_period(max(0)), SQR_SPEED_HIGH);
  ASSERT_TRUE(link_source(integrator_.handle(0), max_value(0)));
  EXPECT_EQ(go_online(integrator_.handle(0)), "The required processing speed is not supported.");

  // An Integrator online at one second is in the chain of the Maximum that
  // now wants high speed.
  ASSERT_TRUE(link_source(max(1), max_setting(7)));
  ASSERT_EQ(go_online(max(1)), "");
  ASSERT_TRUE(link_source(integrator_.handle(1), max_value(1)));
  ASSERT_EQ(go_online(integrator_.handle(1)), "");
  EXPECT_EQ(update_period(integrator_.handle(1)), SQR_SPEED_ONE_SECOND);
  ASSERT_TRUE(go_offline(max(1)));
  ASSERT_TRUE(link_source(max(1), max_value(0)));
  EXPECT_EQ(go_online(max(1)), "A module in the chain does not support the required processing speed.");
  EXPECT_FALSE(maximum_.online(1));
  EXPECT_TRUE(config_lock_free());
}

TEST_F(SqrModules, ChainOfLinksEndsAtLevel25) {
  // 25 Maximum modules past the fixture's instances form a chain through
  // plain registers; the last stands at the greatest level.
  std::array<AnyData, 26> cells{};
  std::array<fixture::FixtureRegister, 26> registers{};
  registers[0] = {24, &cells[0], max(7), true};  // a setup register: rank 0 beneath the chain
  for (uint16_t k = 1; k < registers.size(); ++k)
    registers[k] = {25, &cells[k], static_cast<uint16_t>(max(8) + k - 1), true};
  fixture::RegisterRow row(map2_, REGISTER_ROW, registers);
  for (uint16_t k = 0; k < 25; ++k) {
    Reply list;
    list.a.type = ADT_HANDLE_LIST;
    AnyData_Set_UINT16_ARRAY_Element(&list.a, 1, 0);
    AnyData_Set_UINT16_ARRAY_Element(&list.a, row.handle(k), 1);
    SqrBuildGuard build(static_cast<uint16_t>(max(8) + k), &list.a);
    ASSERT_TRUE(build.ok()) << k << " " << list.text();
    build.complete();
  }
  EXPECT_EQ(SQR_ranks[dense_max(8 + 24)], SQR_RANK_MAX);

  // A fixture module on level 25 is accepted, on level 26 refused.
  ASSERT_TRUE(link_source(max(0), row.handle(24)));
  ASSERT_EQ(go_online(max(0)), "");
  EXPECT_EQ(SQR_ranks[dense_max(0)], SQR_RANK_MAX);
  ASSERT_TRUE(link_source(max(1), row.handle(25)));
  const auto ranks = SQR_ranks;
  EXPECT_EQ(go_online(max(1)), "Chain of Links Too Long - Max 25");
  EXPECT_EQ(SQR_ranks, ranks);
  EXPECT_FALSE(maximum_.online(1));
  EXPECT_TRUE(config_lock_free());
}

TEST_F(SqrModules, ALinkToADestroyedModuleIsNoLongerValid) {
  ASSERT_TRUE(link_source(max(1), max_value(2)));
  ASSERT_EQ(maximum_.destroy(2), 1);
  EXPECT_EQ(go_online(max(1)), "At least one input link is no longer valid");
  EXPECT_TRUE(config_lock_free());
}

TEST_F(SqrModules, OfflineAndDestroyLeaveTheSequences) {
  ASSERT_TRUE(link_source(max(0), max_setting(7)));
  ASSERT_TRUE(link_source(max(1), max_value(0)));
  ASSERT_EQ(go_online(max(0)), "");
  ASSERT_EQ(go_online(max(1)), "");
  SQR_execute(SQR_SPEED_ONE_SECOND);
  EXPECT_EQ(g_stepped, (std::vector<uint16_t>{0, 1}));

  ASSERT_TRUE(go_offline(max(1)));
  EXPECT_EQ(update_period(max(1)), SQR_SPEED_NOT_EXECUTED);
  ASSERT_EQ(maximum_.destroy(0), 1);  // destroyed while online
  EXPECT_EQ(SQR_speeds[dense_max(0)], SQR_SPEED_NOT_EXECUTED);
  g_stepped.clear();
  SQR_execute(SQR_SPEED_ONE_SECOND);
  SQR_execute(SQR_SPEED_HIGH);
  EXPECT_TRUE(g_stepped.empty());
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&DIA_proc_power_used), 25.0f);
  EXPECT_TRUE(config_lock_free());
}

// Several request threads call Map2 (link, online, offline, destroy and
// create, reads) while the module-execution thread runs passes; every thread
// holds the framework lock as the meter's threads do. A step never runs for an
// instance that is not online. Run it in the ThreadSanitizer build as well.
TEST_F(SqrModules, MethodCallsFromSeveralThreadsWhileModulesRun) {
  std::atomic<bool> stop{false};
  std::thread execution([&stop] {
    while (!stop) {
      FrameworkLock lock;
      SQR_execute(SQR_SPEED_ONE_SECOND);
      SQR_execute(SQR_SPEED_HIGH);
      g_stepped.clear();
    }
  });

  constexpr int kClients = 3;
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([this, c, &failures] {
      // Each client owns two Maximum instances and one Integrator: the
      // Integrator hangs off the second Maximum, which hangs off the first.
      const auto first = static_cast<uint16_t>(2 * c);
      const auto second = static_cast<uint16_t>(2 * c + 1);
      const uint16_t integrator = integrator_.handle(static_cast<uint16_t>(c));
      for (int round = 0; round < 60; ++round) {
        auto expect = [&failures](bool ok) {
          if (!ok) ++failures;
        };
        {
          FrameworkLock lock;
          expect(link_source(max(first), max_setting(7)));
          expect(go_online(max(first)) == "");
        }
        {
          FrameworkLock lock;
          expect(link_source(max(second), max_value(first)));
          expect(go_online(max(second)) == "");
        }
        {
          FrameworkLock lock;
          expect(link_source(integrator, max_value(second)));
          expect(go_online(integrator) == "");
          expect(update_period(integrator) == SQR_SPEED_ONE_SECOND);
        }
        if (round == 0) fixture::wait_for_a_step(g_steps);
        {
          FrameworkLock lock;
          Reply r;
          expect(Map2(max_value(second), VYN_READ_NAME, &r.a, REQUESTER_INTERNAL) == 1);
        }
        {
          FrameworkLock lock;
          expect(go_offline(integrator));
          expect(go_offline(max(second)));
        }
        {
          FrameworkLock lock;
          if (round % 2 == 0) {
            expect(go_offline(max(first)));
          } else {
            // Destroyed while online, and created again.
            expect(maximum_.destroy(first) == 1);
            expect(maximum_.create(first) == 1);
          }
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  stop = true;
  execution.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(g_offline_steps.load(), 0);
  EXPECT_GT(g_steps.load(), 0);
  EXPECT_TRUE(config_lock_free());
  EXPECT_EQ(SQR_unpack_bounds(SQR_onesecond_x_bounds.load()).count, 0);
}

}  // namespace
