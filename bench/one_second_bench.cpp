// The module-execution thread's one-second pass (event counter reset, demo
// measurements, Clock, both execution sequences, harmonics) after a full
// start-up with the default framework installed; and the same pass with the
// module types of the module library in the default framework's counts,
// online and linked in chains.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_calls.h"
#include "framework/fwlock.h"
#include "framework/regcat.h"
#include "framework/sqr.h"
#include "host/main.h"
#include "modules/and.h"
#include "modules/avg.h"
#include "modules/ext.h"
#include "modules/max.h"
#include "modules/pmg.h"
#include "modules/set.h"

namespace {

using namespace benchcalls;

// Entries of the one-second execution sequence.
double sequenced() { return SQR_unpack_bounds(SQR_onesecond_x_bounds.load()).count; }

void BM_one_second_pass(benchmark::State& state) {
  start_meter();
  for (auto _ : state) MAIN_module_execution_pass();
  state.counters["sequenced"] = sequenced();
  stop_meter();
}
BENCHMARK(BM_one_second_pass);

// ---- the module library in the default framework's counts --------------------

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
