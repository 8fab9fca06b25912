// The module-execution thread's one-second pass (event counter reset, demo
// measurements, Clock, both execution sequences, harmonics) after a full
// start-up with the default framework installed; and the same pass with the
// module types of the module library in the default framework's counts,
// online and linked in chains.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "framework/common.h"
#include "framework/fwlock.h"
#include "framework/man.h"
#include "framework/map2.h"
#include "framework/regcat.h"
#include "framework/sqr.h"
#include "host/console_io.h"
#include "host/main.h"
#include "host/startup.h"
#include "host/time_ravo.h"
#include "measure/calc_JZ.h"
#include "measure/harmonics.h"
#include "modules/and.h"
#include "modules/avg.h"
#include "modules/ext.h"
#include "modules/max.h"
#include "modules/pmg.h"
#include "modules/set.h"

namespace {

void start_meter() {
  MAIN_reset_options();
  CON_set_sink([](std::string_view) {});
  STARTUP_run();
  FrameworkLock lock;
  CalcInit();
  HarmonicsInit();
}

// Entries of the one-second execution sequence.
double sequenced() { return SQR_unpack_bounds(SQR_onesecond_x_bounds.load()).count; }

void stop_meter() {
  CON_set_sink(nullptr);
  MAIN_reset_options();
}

void BM_one_second_pass(benchmark::State& state) {
  start_meter();
  for (auto _ : state) MAIN_module_execution_pass();
  state.counters["sequenced"] = sequenced();
  stop_meter();
}
BENCHMARK(BM_one_second_pass);

// ---- the module library in the default framework's counts --------------------

// One Map2 call from requester 0 over a buffer of its own; false when refused.
struct Request {
  AnyBuffer<1024> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  bool run(uint16_t handle, uint16_t method) { return Map2(handle, method, &a, REQUESTER_INTERNAL) == 1; }
};

bool exists(uint16_t module) {
  Request r;
  return r.run(module, VYN_READ_CLASS);
}

// The module created through its manager when it does not exist yet.
bool create(uint16_t manager, uint16_t module) {
  if (exists(module)) return true;
  Request r;
  AnyData_Set_Handle_POINT(&r.a, module);
  return r.run(manager, MAN_CREATE_MODULE);
}

bool state(uint16_t module, uint32_t on) {
  Request r;
  AnyData_Set_Boolean_Point(&r.a, on);
  return r.run(module, VYN_WRITE_STATE);
}

bool link(uint16_t module, const std::vector<uint16_t>& handles) {
  Request r;
  r.a.type = ADT_HANDLE_LIST;
  AnyData_Set_UINT16_ARRAY_Element(&r.a, static_cast<uint16_t>(handles.size()), 0);
  for (uint32_t k = 0; k < handles.size(); ++k) AnyData_Set_UINT16_ARRAY_Element(&r.a, handles[k], k + 1);
  return r.run(module, VYN_WRITE_INPUT_HANDLES);
}

bool write_bool(uint16_t reg, uint32_t v) {
  Request r;
  AnyData_Set_Boolean_Point(&r.a, v);
  return r.run(reg, VYN_WRITE_VALUE);
}

// Offline, linked, online.
bool set_up(uint16_t manager, uint16_t module, const std::vector<uint16_t>& inputs) {
  return create(manager, module) && state(module, 0) && (inputs.empty() || link(module, inputs)) && state(module, 1);
}

uint16_t out(const ModuleRegisters& m, std::size_t k, uint16_t instance) {
  return REGCAT_handle_of(m.outputs[k], instance);
}

// A one-second measurement of the Power Meter (0x5800 onwards).
uint16_t measurement(unsigned k) { return static_cast<uint16_t>(0x5800 + k % 40); }

// Ext Num 30, Ext Bool 32, Ext Pulse 26, Setpoint 18, AND/OR 50, Pulse Merge
// 51, Maximum 155, Minimum 68, Averaging 2: measurements into Setpoints,
// Setpoints and switches into AND/ORs (the second 25 also fed by the first
// 25), AND/OR Triggers into Pulse Merges, measurements into Maximums into
// Minimums, measurements into Averaging.
const char* install_module_library() {
  FrameworkLock lock;
  for (uint16_t i = 0; i < 30; ++i)
    if (!set_up(0x8F, static_cast<uint16_t>(ENV_FIRST_HANDLE + i), {})) return "Ext Num";
  for (uint16_t i = 0; i < 32; ++i)
    if (!set_up(0x90, static_cast<uint16_t>(EBV_FIRST_HANDLE + i), {}) || !write_bool(out(EBV_registers, 0, i), 1))
      return "Ext Bool";
  for (uint16_t i = 0; i < 26; ++i)
    if (!set_up(0x91, static_cast<uint16_t>(EPU_FIRST_HANDLE + i), {})) return "Ext Pulse";
  const auto ext_bool = [](unsigned k) { return out(EBV_registers, 0, static_cast<uint16_t>(k % 32)); };
  const auto ext_pulse = [](unsigned k) { return out(EPU_registers, 0, static_cast<uint16_t>(k % 26)); };

  for (uint16_t i = 0; i < 18; ++i)
    if (!set_up(0x8C, static_cast<uint16_t>(SET_FIRST_HANDLE + i), {measurement(i), ext_bool(i)})) return "Setpoint";
  for (uint16_t i = 0; i < 50; ++i) {
    std::vector<uint16_t> in(AND_NUM_INPUTS, 0);
    in[0] = out(SET_registers, 0, static_cast<uint16_t>(i % 18));
    in[1] = ext_bool(i);
    if (i >= 25) in[2] = out(AND_registers, 0, static_cast<uint16_t>(i - 25));
    if (!set_up(0x9C, static_cast<uint16_t>(AND_FIRST_HANDLE + i), in)) return "AND/OR";
  }
  for (uint16_t i = 0; i < 51; ++i) {
    std::vector<uint16_t> in(PMG_NUM_INPUTS, 0);
    in[0] = out(AND_registers, 1, static_cast<uint16_t>(i % 50));
    in[1] = ext_pulse(i);
    in[PMG_ENABLE] = out(AND_registers, 0, static_cast<uint16_t>(i % 50));
    if (!set_up(0x9D, static_cast<uint16_t>(PMG_FIRST_HANDLE + i), in)) return "Pulse Merge";
  }
  for (uint16_t i = 0; i < 155; ++i)
    if (!set_up(0x83, MAX_convert_index_to_handle(i), {measurement(i), ext_bool(i), ext_pulse(i)})) return "Maximum";
  for (uint16_t i = 0; i < 68; ++i)
    if (!set_up(0x82, static_cast<uint16_t>(MIN_FIRST_HANDLE + i), {out(MAX_registers, 0, i), ext_bool(i), ext_pulse(i)}))
      return "Minimum";
  for (uint16_t i = 0; i < 2; ++i) {
    std::vector<uint16_t> in(AVG_NUM_INPUTS, 0);
    for (unsigned k = 0; k < AVG_NUM_SOURCES; ++k) in[k] = measurement(i * 16 + k);
    in[AVG_RESET] = ext_pulse(i);
    if (!set_up(0xC4, static_cast<uint16_t>(AVG_FIRST_HANDLE + i), in)) return "Averaging";
  }
  return nullptr;
}

void BM_one_second_pass_with_module_library(benchmark::State& state) {
  start_meter();
  if (const char* refused = install_module_library()) {
    state.SkipWithError((std::string(refused) + " could not be set up").c_str());
    stop_meter();
    return;
  }
  for (auto _ : state) MAIN_module_execution_pass();
  state.counters["sequenced"] = sequenced();
  stop_meter();
}
BENCHMARK(BM_one_second_pass_with_module_library);

}  // namespace

BENCHMARK_MAIN();
