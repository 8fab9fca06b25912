// The recorders' costs:
//   - the high-speed thread's 8 ms step with the 14 Waveform Recorders online
//     in format "16x96" (counter: percent of the 8 ms);
//   - a VYN read of 15 records of 16 values from a Data Recorder's log,
//     beside a message of 15 numeric register reads, in the same run: the
//     meter's work for the message (decode, Map3, reply), and the round trip
//     over one TCP connection;
//   - the same read of a buffered ("Normal") log, its records saved in the
//     log file on the drive, beside one whose records are still in its RAM
//     ring.
// They all run in one meter, started once on a temporary drive that is
// removed at the end; each benchmark makes its recorders on first use, so
// repetitions and interleaved runs find the meter as they left it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "app/main.h"
#include "comms/pmh.h"
#include "e2e/vyn_client.h"
#include "framework/common.h"
#include "framework/fwlock.h"
#include "framework/logreg.h"
#include "framework/map2.h"
#include "host/console_io.h"
#include "host/time_ravo.h"
#include "measure/calc_JZ.h"
#include "measure/harmonics.h"
#include "storage/dmm_wf.h"
#include "storage/storage_task.h"
#include "storage/wre.h"
#include "support/meter_server.h"

namespace {

constexpr uint16_t kClient = 0x0C04;
constexpr uint16_t kDreManager = 0x84;
constexpr uint16_t kWreManager = 0x85;
constexpr uint16_t kEpuManager = 0x91;
// The default framework holds 26 External Pulses and 38 Data Recorders: the
// benchmarks take the next ones.
constexpr uint16_t kExtPulse2 = 0x121A;
constexpr uint16_t kTrigger = 0x68C8;
constexpr uint16_t kExtPulse3 = 0x121B;
constexpr uint16_t kTrigger3 = 0x68C9;
constexpr uint16_t kDataRec1 = 0x0826;
constexpr uint16_t kDataRec2 = 0x0827;
constexpr uint16_t kDataRec3 = 0x0828;
constexpr uint16_t kDataLog1 = 0x0FB4;
constexpr uint16_t kDataLog2 = 0x0FB5;         // buffered, its records in the file
constexpr uint16_t kDataLog3 = 0x0FB6;         // buffered, its records in the ring
constexpr uint16_t kFirstPowerValue = 0x5800;  // the Power Meter's one-second values

// One Map2 call from a client with a buffer of its own.
struct Call {
  AnyBuffer<256> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  int run(uint16_t handle, uint16_t method) { return Map2(handle, method, &a, kClient); }
};

// The module made through its manager, unless it is there already.
bool create(uint16_t manager, uint16_t module) {
  Call exists;
  if (exists.run(module, 1) == 1) return true;
  Call c;
  AnyData_Set_UINT16_POINT(&c.a, module);
  c.a.type = ADT_HANDLE_PTR;
  return c.run(manager, 1500) == 1;
}
bool link(uint16_t module, const std::vector<uint16_t>& handles) {
  Call c;
  c.a.type = ADT_HANDLE_LIST;
  AnyData_Set_UINT16_ARRAY_Element(&c.a, static_cast<uint16_t>(handles.size()), 0);
  for (uint32_t k = 0; k < handles.size(); ++k) AnyData_Set_UINT16_ARRAY_Element(&c.a, handles[k], k + 1);
  return c.run(module, 1001) == 1;
}
bool write_u32(uint16_t reg, uint32_t v) {
  Call c;
  AnyData_Set_UINT32_POINT(&c.a, v);
  return c.run(reg, 22) == 1;
}
bool write_text(uint16_t reg, const char* text) {
  Call c;
  std::memcpy(c.buffer.bytes, text, std::strlen(text) + 1);
  c.a.type = ADT_UINT8_ARRAY;
  return c.run(reg, 22) == 1;
}
bool online(uint16_t module, uint32_t on = 1) {
  Call c;
  AnyData_Set_Boolean_Point(&c.a, on);
  return c.run(module, 1031) == 1;
}
bool exists(uint16_t module) {
  Call c;
  return c.run(module, 1) == 1;
}

// 14 Waveform Recorders on the six Data Acquisition outputs, "16x96",
// Circular Depth 3 in the page pool: the default framework's twelve set up
// anew, and the two it leaves free.
bool make_waveform_recorders() {
  FrameworkLock lock;
  if (!create(kEpuManager, kExtPulse2)) return false;
  for (uint16_t i = 0; i < WRE_NUM_INSTANCES; ++i) {
    const auto module = static_cast<uint16_t>(WRE_FIRST_HANDLE + i);
    const auto depth = static_cast<uint16_t>(i < 12 ? 0x71B0 + i : 0x7212 + (i - 12));
    const auto format = static_cast<uint16_t>(i < 12 ? 0x7938 + i : 0x7A47 + (i - 12));
    const auto mode = static_cast<uint16_t>(i < 12 ? 0x792C + i : 0x7A45 + (i - 12));
    if (!(exists(module) ? online(module, 0) : create(kWreManager, module)) ||
        !link(module, {static_cast<uint16_t>(0x0F07 + i % 6), 0, kTrigger, 0}) || !write_text(mode, "Circular") ||
        !write_u32(depth, 3) || !write_text(format, "16x96") ||
        !write_text(static_cast<uint16_t>(0xC190 + i), "High Speed Continuous") || !online(module))
      return false;
  }
  return true;
}

benchmeter::Meter& log_meter();

// The 8 ms step in the meter of the log reads, its recorders made once: a
// repetition, or another benchmark run in between, finds them as they were.
void BM_WaveformStep(benchmark::State& state) {
  log_meter();
  static const bool made = make_waveform_recorders();
  if (!made) {
    state.SkipWithError("the recorders did not go online");
    return;
  }
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    FrameworkLock lock;
    for (uint16_t i = 0; i < MAIN_WAVEFORM_RECORDERS; ++i) WRE_WF_Operate(i);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  // Every recorder's current record has taken its half cycles.
  uint32_t full = 0;
  for (uint16_t i = 0; i < WRE_NUM_INSTANCES; ++i) full += DMM_WF_Is_WF_Full(LOG_get_log_handle(WRE_LogIndexOf[i]));
  state.counters["full_records"] = full;
  state.counters["percent_of_8ms"] = took.count() / static_cast<double>(state.iterations()) / 8e-3 * 100.0;
}
BENCHMARK(BM_WaveformStep);

// ---- log reads over VYN ----------------------------------------------------------

// Data Recorder `module` (0x0800 + i, i from 20 on) on 16 one-second Power
// Meter values, Depth 100, in the given Log Mode, recording on `trigger`.
bool make_recorder(uint16_t module, uint16_t trigger, const char* log_mode) {
  std::vector<uint16_t> links(19, 0);
  for (uint16_t k = 0; k < 16; ++k) links[k] = static_cast<uint16_t>(kFirstPowerValue + k);
  links[17] = trigger;
  const auto i = static_cast<uint16_t>(module - 0x0800);
  return create(kDreManager, module) && link(module, links) &&
         write_u32(static_cast<uint16_t>(0x4171 + (i - 20)), 100) &&
         write_text(static_cast<uint16_t>(0xC15E + i), log_mode) && online(module);
}

// 20 records of each recorder on `trigger`, made on one-second passes of a
// fixed clock.
void make_records(uint16_t trigger, uint32_t* now) {
  for (int k = 0; k < 20; ++k) {
    write_u32(trigger, 1);
    HOST_set_fixed_time(++*now);
    MAIN_module_execution_pass();
  }
}

// Data Recorder 39 in the page pool and 40 buffered, 20 records each, the
// buffered ones saved into the log file; then 20 of buffered Data Recorder
// 41, still in its ring.
void make_data_log() {
  FrameworkLock lock;
  CalcInit();
  HarmonicsInit();
  const bool made = create(kEpuManager, kExtPulse2) && create(kEpuManager, kExtPulse3) &&
                    make_recorder(kDataRec1, kTrigger, "High Speed Continuous") &&
                    make_recorder(kDataRec2, kTrigger, "Normal") && make_recorder(kDataRec3, kTrigger3, "Normal");
  if (!made) return;
  uint32_t now = 1700000000;
  HOST_set_fixed_time(now);
  STORAGE_servicePass();         // the log files are made
  MAIN_module_execution_pass();  // the values are there
  make_records(kTrigger, &now);
  STORAGE_servicePass();  // Data Recorder 40's records go into its file
  make_records(kTrigger3, &now);
  HOST_clear_fixed_time();
}

// The drive directory of the meter, removed at the end of the run.
struct Drive {
  std::string path;
  Drive() {
    std::string pattern = (std::filesystem::temp_directory_path() / "recorder_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Drive() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

benchmeter::Meter& log_meter() {
  CON_set_sink([](std::string_view) {});
  static Drive drive;
  static benchmeter::Meter meter(1, make_data_log, MAIN_PROTOCOL_VYN, drive.path.c_str());
  return meter;
}

std::vector<vyn::Call> log_read(uint16_t log = kDataLog1) { return {{log, 21, vyn::enc_range(0, 14)}}; }
std::vector<vyn::Call> register_reads() {
  std::vector<vyn::Call> calls;
  for (uint16_t k = 0; k < 15; ++k) calls.push_back({static_cast<uint16_t>(kFirstPowerValue + k), 21, {}});
  return calls;
}

void round_trips(benchmark::State& state, const std::vector<vyn::Call>& calls, std::size_t expected) {
  static std::unique_ptr<vyn::Client> client;
  if (!client) {
    client = std::make_unique<vyn::Client>();
    if (!vyn::connect_checked(*client, log_meter().port(), register_reads())) {
      state.SkipWithError("no connection");
      client.reset();
      return;
    }
  }
  auto first = client->call(calls);
  std::size_t records = 0;
  if (first && !first->empty())
    records = (*first)[0].kind == vyn::Value::List ? (*first)[0].fields.size() : first->size();
  if (records != expected) {
    state.SkipWithError("the reply does not hold what was asked");
    return;
  }
  // The reply's frames are received and acknowledged as a client does; its
  // values were checked once above.
  vyn::NetMessage m;
  m.data = vyn::program_message(calls);
  for (auto _ : state) {
    auto reply = client->exchange(m);
    if (!reply) {
      state.SkipWithError("no reply");
      break;
    }
    benchmark::DoNotOptimize(reply->data.data());
  }
  state.counters["values"] = static_cast<double>(expected);
}

// The meter's own work for one message: the program decoded, run through
// Map3 and its reply built (what a connection thread does between receiving
// the message and sending the reply).
void program(benchmark::State& state, const std::vector<vyn::Call>& calls) {
  log_meter();
  static pmhHandler handler{};
  pmhFactory(&handler);
  pmhInstall(&handler);
  vyn::Bytes request = vyn::program_message(calls);
  std::vector<uint8_t> reply(4096);
  uint32_t built = 0;
  for (auto _ : state) {
    if (pmhHandle(&handler, 0, static_cast<uint32_t>(request.size() - 1), request.data() + 1,
                  static_cast<uint32_t>(reply.size()), reply.data(), &built) == 0) {
      state.SkipWithError("no reply");
      break;
    }
    benchmark::DoNotOptimize(reply.data());
  }
  state.counters["reply_bytes"] = built;
}

void BM_ProgramLogRead15Records16Values(benchmark::State& state) { program(state, log_read()); }
BENCHMARK(BM_ProgramLogRead15Records16Values);

void BM_ProgramRead15NumericRegisters(benchmark::State& state) { program(state, register_reads()); }
BENCHMARK(BM_ProgramRead15NumericRegisters);

void BM_ProgramLogRead15BufferedFromFile(benchmark::State& state) { program(state, log_read(kDataLog2)); }
BENCHMARK(BM_ProgramLogRead15BufferedFromFile);

void BM_ProgramLogRead15BufferedFromRing(benchmark::State& state) { program(state, log_read(kDataLog3)); }
BENCHMARK(BM_ProgramLogRead15BufferedFromRing);

// The same over TCP: the reply of the log read takes several frames, each
// acknowledged by the client before the next is sent.
void BM_LogRead15Records16Values(benchmark::State& state) { round_trips(state, log_read(), 15); }
BENCHMARK(BM_LogRead15Records16Values)->UseRealTime();

void BM_Read15NumericRegisters(benchmark::State& state) { round_trips(state, register_reads(), 15); }
BENCHMARK(BM_Read15NumericRegisters)->UseRealTime();

void BM_LogRead15BufferedFromFile(benchmark::State& state) { round_trips(state, log_read(kDataLog2), 15); }
BENCHMARK(BM_LogRead15BufferedFromFile)->UseRealTime();

void BM_LogRead15BufferedFromRing(benchmark::State& state) { round_trips(state, log_read(kDataLog3), 15); }
BENCHMARK(BM_LogRead15BufferedFromRing)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
