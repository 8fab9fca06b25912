// The Modbus master's costs.
//
// BM_OneSecondPass: the module-execution thread's one-second pass of the
// default framework, alone (Arg 0) and with 64 Modbus Master Device modules
// reading a map of 32 entries, 64 Imports of 16 values and 64 Exports of 16
// Sources writing every second (Arg 1), each second's requests then served
// by a master task turned in the same thread with a device in memory in
// place of the link (the callbacks' work: the transactions filled, the
// replies decoded), so the difference is the modules' whole share of a
// second of the meter's time.
//
// BM_MasterRead / BM_LibmodbusRead: reads of 125 registers (the default
// framework's Modbus Slave windows from 400011) from the program's own
// Modbus TCP slave on loopback, by the meter's master engine (queued as a
// one-shot request, taken by the task, sent, the reply decoded and handed
// to the result callback) beside a libmodbus client's modbus_read_registers.
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_calls.h"
#include "comms/modmast.h"
#include "host/console_io.h"
#include "netmods/mdm.h"
#include "netmods/mme.h"
#include "netmods/mmi.h"
#include "netmods/mmm.h"
#include "netmods/mmo.h"
#include "support/meter_server.h"

namespace {

using namespace benchcalls;

constexpr uint16_t kInstances = 64;
constexpr uint16_t kPulseManager = 145, kPulseModule = 0x1200 + 99, kPulseTrigger = 0x68AE + 99;  // Ext Pulse 100

bool write_u32(uint16_t reg, uint32_t v) {
  Request r;
  AnyData_Set_UINT32_POINT(&r.a, v);
  return r.run(reg, VYN_WRITE_VALUE);
}

// A device in memory answering every transaction.
std::array<uint16_t, 256> device_words{};
void device(const MODMASTTransaction& t, MODMASTResult* r, uint16_t* reply) {
  r->success = 1;
  if (t.operation == 1) return;
  for (uint16_t k = 0; k < t.count; ++k) reply[k] = device_words[(t.start + k) & 0xFF];
  r->received = t.count;
  r->items = reply;
}

// The Options module's TCP connection 1, and the three module kinds on it.
bool set_up_modules() {
  FrameworkLock lock;
  bool ok = state(MMO_HANDLE, 0) && write_text(0x9A74, "127.0.0.1:502") && state(MMO_HANDLE, 1);
  std::string map;
  for (int k = 0; k < 32; ++k)
    map += "Lbv" + std::to_string(k) + ",SR" + std::to_string(40001 + 2 * k) + ",FSINT32,NR2,S" +
           (k % 2 == 0 ? "1" : "10") + ",O0,";
  ok = ok && create(MMM_MANAGER_HANDLE, MMM_FIRST_HANDLE) && write_text(0x9908, "bench") && write_text(0x9912, map) &&
       state(0x2980, 1);
  ok = ok && create(kPulseManager, kPulseModule);
  for (uint16_t i = 0; i < kInstances && ok; ++i) {
    const auto d = static_cast<uint16_t>(MDM_FIRST_HANDLE + i);
    ok = create(MDM_MANAGER_HANDLE, d) && write_text(static_cast<uint16_t>(0xC032 + i), "TCP Connection 1") &&
         write_text(static_cast<uint16_t>(0x991C + i), "bench") && state(d, 1);
    const auto m = static_cast<uint16_t>(MMI_FIRST_HANDLE + i);
    ok = ok && create(MMI_MANAGER_HANDLE, m) && write_text(static_cast<uint16_t>(0x8F54 + i), "TCP Connection 1") &&
         write_u32(static_cast<uint16_t>(0x4374 + i), 32) &&
         write_text(static_cast<uint16_t>(0x7F3A + i), "Signed 32B") && state(m, 1);
    const auto e = static_cast<uint16_t>(MME_FIRST_HANDLE + i);
    std::vector<uint16_t> links(MME_NUM_INPUTS, 0);
    for (uint16_t k = 0; k < 16; ++k) links[k] = static_cast<uint16_t>(0x5800 + k);  // Power Meter values
    links[MME_INPUT_WRITE_NOW] = kPulseTrigger;
    ok = ok && create(MME_MANAGER_HANDLE, e) && write_text(static_cast<uint16_t>(0x8F14 + i), "TCP Connection 1") &&
         write_text(static_cast<uint16_t>(0x8840 + i), "IEEE Float") && link(e, links) && state(e, 1);
  }
  return ok;
}

void BM_OneSecondPass(benchmark::State& state) {
  start_meter();
  const bool with_modules = state.range(0) == 1;
  auto master = std::make_unique<MODMASTSettings>();
  std::atomic<int16_t> done{0};
  MODMASTInstall(master.get(), "", 0, 9600, 0, 0);
  master->comm_handle = MMO_TCP_TASK_HANDLE;
  MODMASTSetDonePtr(master.get(), &done);
  MODMAST_set_device(device);
  int queue = -1;
  if (with_modules) {
    if (!set_up_modules()) {
      state.SkipWithError("the modules did not go online");
      stop_meter();
      return;
    }
    FrameworkLock lock;
    queue = MODMAST_task_begin(master.get());
  }
  for (uint16_t k = 0; k < device_words.size(); ++k) device_words[k] = k;
  uint64_t requests = 0;
  for (auto _ : state) {
    if (with_modules) {
      FrameworkLock lock;
      write_u32(kPulseTrigger, 1);
    }
    MAIN_module_execution_pass();
    while (with_modules && !MODMAST_task_idle(master.get()))
      if (MODMAST_task_turn(master.get())) ++requests;
  }
  state.counters["requests/pass"] =
      benchmark::Counter(static_cast<double>(requests) / static_cast<double>(state.iterations()));
  if (queue >= 0) MODMAST_task_end(master.get(), queue, false);
  MODMAST_set_device(nullptr);
  stop_meter();
}
BENCHMARK(BM_OneSecondPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- reads of 125 registers from the program's own slave -------------------------

struct Slave {
  static benchmeter::Meter& get() {
    CON_set_sink([](std::string_view) {});
    static benchmeter::Meter meter(2, MAIN_module_execution_pass, MAIN_PROTOCOL_MODBUS_TCP);
    return meter;
  }
};

std::string device_port_text;
MMO_ConnectionStatus connection_in_use;
const MODMASTOptions kOptions = {
    [](uint16_t) { return 2; },
    [](uint16_t) { return 2; },
    [](uint16_t) { return 2; },
    [](uint16_t, uint32_t) {},
    [](uint32_t c) -> MMO_ConnectionStatus* { return c == 4 ? &connection_in_use : nullptr; },
    [](const MODMASTSettings*, uint32_t, char* text) {
      std::snprintf(text, MODMAST_PORT_TEXT, "%s", device_port_text.c_str());
      return 1;
    },
    [](uint32_t, uint32_t) {},
};

std::atomic<uint32_t> results{0};
std::atomic<uint32_t> words_received{0};
void read_request(MODMASTTransaction* t) {
  t->unit = 100;
  t->connection = 4;
  t->table = 4;
  t->start = 10;
  t->operation = 0;
  t->count = 125;
}
void read_result(const MODMASTResult* r) {
  words_received = r->success == 1 ? r->received : 0;
  ++results;
}

void BM_MasterRead(benchmark::State& state) {
  const int port = Slave::get().port();
  device_port_text = "127.0.0.1:" + std::to_string(port) + "/TCP";
  connection_in_use.valid = 1;
  connection_in_use.in_use = 1;
  MODMAST_set_options(&kOptions);
  auto master = std::make_unique<MODMASTSettings>();
  std::atomic<int16_t> done{0};
  MODMASTInstall(master.get(), "", 0, 9600, 0, 0);
  master->comm_handle = MMO_TCP_TASK_HANDLE;
  MODMASTSetDonePtr(master.get(), &done);
  const int queue = MODMAST_task_begin(master.get());
  results = 0;
  MODMASTRequest request;
  request.kind = MODMAST_ONE_SHOT;
  request.request = read_request;
  request.result = read_result;
  for (auto _ : state) {
    request.id = MODMASTGetNextRequestId(queue);
    MODMASTQAdd(&request, queue);
    MODMAST_task_turn(master.get());  // a polling turn finds nothing
    MODMAST_task_turn(master.get());
    if (words_received != 125) {
      state.SkipWithError("the read failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(results.load()));
  MODMAST_task_end(master.get(), queue, false);
  MODMAST_set_options(nullptr);
}
BENCHMARK(BM_MasterRead)->UseRealTime();

void BM_LibmodbusRead(benchmark::State& state) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", Slave::get().port());
  modbus_set_slave(ctx, 100);
  if (modbus_connect(ctx) != 0) {
    state.SkipWithError("no connection");
    modbus_free(ctx);
    return;
  }
  std::array<uint16_t, 125> words{};
  for (auto _ : state) {
    if (modbus_read_registers(ctx, 10, 125, words.data()) != 125) {
      state.SkipWithError("the read failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  modbus_close(ctx);
  modbus_free(ctx);
}
BENCHMARK(BM_LibmodbusRead)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
