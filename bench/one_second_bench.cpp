// The module-execution thread's one-second pass (event counter reset, demo
// measurements, Clock, both execution sequences, harmonics) after a full
// start-up with the default framework installed (its share of one core, and
// the resident size before and after an hour of passes), the same with all
// 100 DNP Slave Export modules online; the high-speed thread's 8 ms step
// beside it (its share of the 8 ms); and one formula parse.
#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <atomic>
#include <fstream>
#include <string>

#include "app/main.h"
#include "bench_calls.h"
#include "framework/regcat.h"
#include "framework/saturate.h"
#include "framework/sqr.h"
#include "host/dnp_ravo.h"
#include "modules/art_ast.h"
#include "netmods/dse.h"
#include "storage/wre.h"

namespace {

using namespace benchcalls;

// Entries of the one-second execution sequence.
double sequenced() { return SQR_unpack_bounds(SQR_onesecond_x_bounds.load()).count; }

// Processor time of this thread, in seconds.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Resident size of this process in MiB (VmRSS), 0 when it cannot be read.
double resident_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// Every module of the default framework online; an hour of passes (3600)
// runs ahead of the timed ones, with the resident size before and after.
void BM_one_second_pass(benchmark::State& state) {
  start_meter();
  const double before = resident_mib();
  for (int i = 0; i < 3600; ++i) MAIN_module_execution_pass();
  const double after = resident_mib();
  const double began = thread_cpu_seconds();
  for (auto _ : state) MAIN_module_execution_pass();
  const double took = thread_cpu_seconds() - began;
  state.counters["sequenced"] = sequenced();
  state.counters["high_speed"] = SQR_unpack_bounds(SQR_onecycle_x_bounds.load()).count;
  state.counters["percent_of_core"] = took / static_cast<double>(state.iterations()) * 100.0;
  state.counters["resident_MiB"] = before;
  state.counters["resident_MiB_3600"] = after;
  stop_meter();
}
BENCHMARK(BM_one_second_pass);

// Every DNP Slave Export instance online, one point each (100 points, all
// the modules may export): 39 analog inputs on the Power Meter's values
// (scaled, dead-band 1), the 11 Digital Input states as binary inputs, and
// 50 binary counters on the Power Meter's values with frozen statics and
// events. The 14 of the default framework are set up anew.
bool set_up_every_dse() {
  FrameworkLock lock;
  using benchcalls::Request;
  auto text = [](uint16_t i, DseSetup k, const char* t) {
    return benchcalls::write_text(REGCAT_handle_of(DSE_registers.setups[k], i), t);
  };
  auto number = [](uint16_t i, DseSetup k, float v) {
    Request r;
    AnyData_Set_Float_Point(&r.a, v);
    return r.run(REGCAT_handle_of(DSE_registers.setups[k], i), VYN_WRITE_VALUE);
  };
  for (uint16_t i = 0; i < DSE_NUM_INSTANCES; ++i)
    if (benchcalls::exists(DSE_FIRST_HANDLE + i) && !benchcalls::state(DSE_FIRST_HANDLE + i, 0)) return false;
  constexpr std::array<uint16_t, 39> kValues = {
      0x5800, 0x5801, 0x5802, 0x5803, 0x5804, 0x5805, 0x5806, 0x5807, 0x5808, 0x5809, 0x580A, 0x580B, 0x580C,
      0x580D, 0x580E, 0x580F, 0x5810, 0x5811, 0x5812, 0x5813, 0x5814, 0x5815, 0x5816, 0x5817, 0x5818, 0x5819,
      0x581A, 0x581B, 0x581C, 0x581D, 0x581E, 0x581F, 0x5820, 0x5821, 0x5822, 0x5823, 0x5824, 0x5825, 0x5827};
  for (uint16_t i = 0; i < DSE_NUM_INSTANCES; ++i) {
    const uint16_t module = DSE_FIRST_HANDLE + i;
    const bool analog = i < 39, binary = i >= 39 && i < 50, counter = i >= 50;
    const uint16_t source = analog ? kValues[i] : binary ? static_cast<uint16_t>(0x6001 + i - 39) : kValues[i % 39];
    const uint16_t point = analog ? i : binary ? static_cast<uint16_t>(i - 39) : static_cast<uint16_t>(i - 50);
    const bool ok =
        benchcalls::create(DSE_MANAGER_HANDLE, module) && number(i, DSE_BASE_POINT, point) &&
        text(i, DSE_STATIC_OBJ,
             analog   ? "Analog Input"
             : binary ? "Binary Input"
                      : "Binary Counter") &&
        text(i, DSE_EVENT_OBJ, "Enable Event Objects") && number(i, DSE_DEADBAND, binary ? 0 : 1) &&
        text(i, DSE_FROZ_STA_OBJ, counter ? "Enable Frozen Static Objects" : "Disable Frozen Static Objects") &&
        text(i, DSE_FROZ_EVT_OBJ, counter ? "Enable Frozen Event Objects" : "Disable Frozen Event Objects") &&
        text(i, DSE_SCALING, analog ? "ON" : "OFF") && number(i, DSE_VYN_FULL, 1000) &&
        number(i, DSE_DNP_FULL, 10000) && benchcalls::link(module, {source, 0, 0, 0, 0}) &&
        benchcalls::state(module, 1);
    if (!ok) return false;
  }
  return true;
}

// As the program runs it: the desktop's DNP answers (no analog change passes
// a dead-band, nothing is queued).
void BM_one_second_pass_100_dse(benchmark::State& state) {
  start_meter();
  if (!set_up_every_dse()) state.SkipWithError("the DNP Slave Export modules did not go online");
  for (auto _ : state) MAIN_module_execution_pass();
  state.counters["sequenced"] = sequenced();
  stop_meter();
}
BENCHMARK(BM_one_second_pass_100_dse);

// With an engine that answers the point values and counts what it is given:
// the demo's noise moves the analog values and the counters past their
// dead-band, and a master asks every counter for a freeze each second.
std::atomic<uint64_t> g_queued{0};
void count() { g_queued.fetch_add(1, std::memory_order_relaxed); }
void count_value(int, uint32_t, uint32_t, uint8_t, const TimeStamp*) { count(); }
void count_point(int, uint32_t, const DNP_PointValue*, uint8_t, const TimeStamp*) { count(); }
void count_binary(int, uint32_t, uint8_t, const TimeStamp*) { count(); }
double value_of(const DNP_PointValue* v) { return v->kind == DNP_POINT_KIND_FLOAT64 ? v->value.f64 : v->value.u32; }

DnpEngine counting_engine() {
  DnpEngine engine = DNP_desktopEngine;
  engine.freezeBinCounter = engine.addBinCntrEvent = engine.addFrzBinCntrEvent = count_value;
  engine.freezeAnalogInput = engine.addAnlgInputEvent = engine.addFrzAnlgInputEvent = count_point;
  engine.addBinInputEvent = count_binary;
  engine.dbandValueFloat = [](const DNP_PointValue* v) { return static_cast<float>(value_of(v)); };
  engine.dbandValueULong = [](const DNP_PointValue* v) {
    return static_cast<uint32_t>(Util_saturate<int64_t>(value_of(v)));
  };
  return engine;
}

void BM_one_second_pass_100_dse_events(benchmark::State& state) {
  const DnpEngine engine = counting_engine();
  DNP_use_engine(&engine);
  start_meter();
  if (!set_up_every_dse()) state.SkipWithError("the DNP Slave Export modules did not go online");
  g_queued.store(0);
  uint64_t passes = 0;
  for (auto _ : state) {
    {
      FrameworkLock lock;
      for (uint16_t i = 50; i < DSE_NUM_INSTANCES; ++i)
        for (int p = 0; p < DNP_NUM_PORTS; ++p) DSE_setFreezeCmdFlag(i, 0, p);
    }
    MAIN_module_execution_pass();
    ++passes;
  }
  state.counters["queued_per_pass"] =
      passes == 0 ? 0.0 : static_cast<double>(g_queued.load()) / static_cast<double>(passes);
  DNP_use_engine(nullptr);
  stop_meter();
}
BENCHMARK(BM_one_second_pass_100_dse_events);

// The 100 steps alone, the share of the pass above that is theirs: with the
// desktop's answers (0) and with the counting engine (1).
void BM_dse_steps_100(benchmark::State& state) {
  const DnpEngine engine = counting_engine();
  if (state.range(0) == 1) DNP_use_engine(&engine);
  start_meter();
  if (!set_up_every_dse()) state.SkipWithError("the DNP Slave Export modules did not go online");
  MAIN_module_execution_pass();
  for (auto _ : state) {
    FrameworkLock lock;
    for (uint16_t i = 0; i < DSE_NUM_INSTANCES; ++i) DSE_Operate(i);
  }
  DNP_use_engine(nullptr);
  stop_meter();
}
BENCHMARK(BM_dse_steps_100)->Arg(0)->Arg(1);
// The high-speed thread's step, as it runs every 8 ms: the Waveform
// Recorders' waveform step under the framework lock, the default
// framework's twelve recorders online.
void BM_high_speed_step(benchmark::State& state) {
  start_meter();
  const double began = thread_cpu_seconds();
  for (auto _ : state) {
    FrameworkLock lock;
    for (uint16_t i = 0; i < MAIN_WAVEFORM_RECORDERS; ++i) WRE_WF_Operate(i);
  }
  const double took = thread_cpu_seconds() - began;
  state.counters["percent_of_8ms"] = took / static_cast<double>(state.iterations()) / 8e-3 * 100.0;
  stop_meter();
}
BENCHMARK(BM_high_speed_step);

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
