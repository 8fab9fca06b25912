// The module-execution thread's one-second pass (event counter reset, demo
// measurements, Clock, both execution sequences, harmonics) after a full
// start-up with the default framework installed; the same pass with the
// module types of the module library in the default framework's counts,
// online and linked in chains; and with the full-size framework of
// support/full_framework.h.
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "bench_calls.h"
#include "framework/fwlock.h"
#include "framework/modsetup.h"
#include "framework/regcat.h"
#include "framework/sqr.h"
#include "host/main.h"
#include "modules/and.h"
#include "modules/art.h"
#include "modules/art_ast.h"
#include "modules/avg.h"
#include "modules/cnt.h"
#include "modules/dio.h"
#include "modules/ext.h"
#include "modules/int.h"
#include "modules/max.h"
#include "modules/ost.h"
#include "modules/per.h"
#include "modules/pmg.h"
#include "modules/set.h"
#include "support/full_framework.h"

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

  // Integrator 91, Counter 44, Periodic Timer 18, One-Shot 21, Digital Out
  // 13: measurements into Integrators, Pulse Merge outputs into Counters,
  // clock-aligned Periodic Timers starting One-Shots, Setpoints driving the
  // Digital Outs' ports.
  for (uint16_t i = 0; i < 91; ++i)
    if (!set_up(INT_MANAGER_HANDLE, static_cast<uint16_t>(INT_FIRST_HANDLE + i),
                {measurement(i), ext_bool(i), ext_pulse(i), 0, 0}))
      return "Integrator";
  for (uint16_t i = 0; i < 44; ++i)
    if (!set_up(CNT_MANAGER_HANDLE, static_cast<uint16_t>(CNT_FIRST_HANDLE + i),
                {out(PMG_registers, 0, static_cast<uint16_t>(i % 51)), ext_bool(i), ext_pulse(i)}))
      return "Counter";
  for (uint16_t i = 0; i < 18; ++i)
    if (!set_up(PER_MANAGER_HANDLE, static_cast<uint16_t>(PER_FIRST_HANDLE + i), {ext_bool(i), 0}))
      return "Periodic Timer";
  for (uint16_t i = 0; i < 21; ++i)
    if (!set_up(OST_MANAGER_HANDLE, static_cast<uint16_t>(OST_FIRST_HANDLE + i),
                {ext_bool(i), out(PER_registers, 0, static_cast<uint16_t>(i % 18))}))
      return "One-Shot Timer";
  // The output ports the default framework leaves free (its Calibration
  // Pulsers own the two LEDs).
  constexpr std::array<const char*, 13> kPorts = {
      "I/O Exp FormC 1",  "I/O Exp FormC 2",  "I/O Exp FormC 3",  "I/O Exp FormC 4",  "I/O Exp FormA 1",
      "I/O Exp FormA 2",  "I/O Exp FormA 3",  "I/O Exp FormA 4",  "On-Board FormC 1", "On-Board FormC 2",
      "On-Board FormC 3", "On-Board FormC 4", "On-Board FormA Out 1"};
  for (uint16_t i = 0; i < 13; ++i) {
    const auto module = static_cast<uint16_t>(DIO_FIRST_HANDLE + i);
    if (!create(DIO_MANAGER_HANDLE, module) || !state(module, 0) ||
        !link(module, {out(SET_registers, 0, static_cast<uint16_t>(i % 18)), ext_pulse(i), 0, 0}) ||
        !write_text(REGCAT_handle_of(DIO_registers.setups[3], i), kPorts[i]) || !state(module, 1))
      return "Digital Out";
  }
  // Arithmetic 53, each with eight formulas over eight measurements, one of
  // them of 61 nodes.
  constexpr std::array<const char*, ART_FORMULAS> kFormulas = {
      "avg(p1(1:10),p2(1:10),p3(1:10))", "S1*S2/1000",      "sqrt(sumsq(s1:s3))", "if(s4>s5,s4-s5,s5-s4)",
      "max(s1:s8)-min(s1:s8)",           "R1+R2*PR3",        "c_to_f(s6)",          "abs(s7)+floor(s8)"};
  for (uint16_t i = 0; i < 53; ++i) {
    const auto module = static_cast<uint16_t>(ART_FIRST_HANDLE + i);
    std::vector<uint16_t> in(ART_INPUT_RECORDS, 0);
    for (unsigned k = 0; k < ART_INPUTS; ++k) in[k] = measurement(i + k);
    if (!create(ART_MANAGER_HANDLE, module) || !state(module, 0) || !link(module, in)) return "Arithmetic";
    for (int k = 0; k < ART_FORMULAS; ++k)
      if (!write_text(REGCAT_handle_of(ART_registers.setups[k], i), kFormulas[k])) return "Arithmetic formula";
    if (!state(module, 1)) return "Arithmetic";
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

// Resident size of this process in MiB (VmRSS), 0 when it cannot be read.
double resident_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// The full-size framework of support/full_framework.h installed through the
// template interpreter, every module online; the resident size before and
// after an hour of passes (3600) run ahead of the timed ones.
void BM_one_second_pass_full_size(benchmark::State& state) {
  start_meter();
  const fullsize::Framework full = fullsize::framework();
  {
    FrameworkLock lock;
    if (MODSETUP_Main(full.lines) != 1 || !fullsize::first_offline(full.lines).empty()) {
      state.SkipWithError("the full-size framework did not install");
      stop_meter();
      return;
    }
  }
  const double before = resident_mib();
  for (int i = 0; i < 3600; ++i) MAIN_module_execution_pass();
  const double after = resident_mib();
  for (auto _ : state) MAIN_module_execution_pass();
  state.counters["sequenced"] = sequenced();
  state.counters["resident_MiB"] = before;
  state.counters["resident_MiB_3600"] = after;
  stop_meter();
}
BENCHMARK(BM_one_second_pass_full_size);

// One parse of a 49-character formula (ranges expanded, 57 nodes), as a
// client's formula write costs it.
void BM_formula_parse(benchmark::State& state) {
  constexpr char kFormula[] = "avg(p1(1:10),p2(1:10))+sum(s1:s8)*sqrt(abs(s3+1))";
  static_assert(sizeof kFormula - 1 == 49);
  ArtTree tree{};
  std::array<char, ART_ERROR_TEXT_SIZE> error{};
  for (auto _ : state) {
    const int ok = ART_AST_parse(kFormula, &tree, error, 0);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_formula_parse);

}  // namespace

BENCHMARK_MAIN();
