// A stand-in Modbus master task for the tests of the Modbus master modules:
// the engine's own task, begun for a comm task's handle (so its queue is
// published and the task registered with the Options module), turned in the
// test's own thread, with a device of the test's own in place of every
// connection (MODMAST_set_device).
//
//   modkit::Meter meter;
//   mmtest::StandInMaster master;          // queue 2, the TCP task's
//   master.device().holding[0] = 70;         // what the slave holds
//   meter.pass();                          // the module queues its request
//   master.serve();                        // taken, answered, reported
//   meter.pass();                          // the module publishes
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comms/modmast.h"
#include "comms/modpl.h"
#include "framework/fwlock.h"
#include "netmods/mmo.h"
#include "support/common_calls.h"

namespace mmtest {

// A Modbus slave in memory: the four tables, what it answers instead of a
// reply, and the writes it took.
struct Device {
  std::array<uint16_t, 65536> coils{}, discrete{}, input{}, holding{};
  uint8_t exception = 0;  // answer this exception code
  bool silent = false;    // no reply (the exchange fails)
  uint16_t short_by = 0;  // a read answers this many items fewer
  struct Write {
    uint8_t unit;
    uint16_t table, start;
    uint32_t single;
    std::vector<uint16_t> items;
  };
  std::vector<Write> writes;
  std::vector<MODMASTTransaction> requests;  // every transaction answered, in order

  std::array<uint16_t, 65536>& table(uint16_t t) {
    switch (t) {
      case MODPL_COILS: return coils;
      case MODPL_DISCRETE_INPUTS: return discrete;
      case MODPL_INPUT_REGISTERS: return input;
      default: return holding;
    }
  }
  void answer(const MODMASTTransaction& t, MODMASTResult* r, uint16_t* reply) {
    requests.push_back(t);
    if (silent) return;  // success 0
    r->success = 1;
    if (exception != 0) {
      r->exception = 1;
      r->exception_code = exception;
      return;
    }
    std::array<uint16_t, 65536>& memory = table(t.table);
    if (t.operation == 1) {
      const uint16_t n = (t.single & 1u) != 0 ? 1 : t.count;
      writes.push_back({t.unit, t.table, t.start, t.single, std::vector<uint16_t>(t.items, t.items + n)});
      for (uint16_t k = 0; k < n; ++k) memory[static_cast<uint16_t>(t.start + k)] = t.items[k];
      return;
    }
    const uint16_t n = t.count > short_by ? static_cast<uint16_t>(t.count - short_by) : 0;
    for (uint16_t k = 0; k < n; ++k) reply[k] = memory[static_cast<uint16_t>(t.start + k)];
    r->received = n;
    r->items = reply;
  }
};

inline Device*& current_device() {
  static Device* device = nullptr;
  return device;
}

class StandInMaster {
 public:
  explicit StandInMaster(uint16_t comm_handle = MMO_TCP_TASK_HANDLE)
      : settings_(std::make_unique<MODMASTSettings>()), device_(std::make_unique<Device>()) {
    current_device() = device_.get();
    MODMAST_set_device(
        [](const MODMASTTransaction& t, MODMASTResult* r, uint16_t* reply) { current_device()->answer(t, r, reply); });
    MODMASTInstall(settings_.get(), "", 0, 9600, 0, 0);
    settings_->comm_handle = comm_handle;
    MODMASTSetDonePtr(settings_.get(), &done_);
    FrameworkLock lock;
    queue_ = MODMAST_task_begin(settings_.get());
  }
  ~StandInMaster() {
    if (queue_ >= 0) end();
    MODMAST_set_device(nullptr);
    current_device() = nullptr;
  }
  StandInMaster(const StandInMaster&) = delete;
  StandInMaster& operator=(const StandInMaster&) = delete;

  int queue() const { return queue_; }
  // Every queued request taken and answered, turn by turn; how many.
  int serve() {
    int served = 0;
    for (int guard = 0; guard < 1000 && !MODMAST_task_idle(settings_.get()); ++guard)
      if (MODMAST_task_turn(settings_.get())) ++served;
    return served;
  }
  // The requests queued now.
  std::size_t queued() const {
    std::size_t n = 0;
    cjkspriv(1);
    for (const MODMASTNode* node = settings_->queue.head; node != nullptr; node = node->next) ++n;
    cjkspriv(0);
    return n;
  }
  // The task's end (the requests left answered as failed), without its wait.
  void end() {
    MODMAST_task_end(settings_.get(), queue_, false);
    queue_ = -1;
  }

  Device& device() { return *device_; }

 private:
  std::unique_ptr<MODMASTSettings> settings_;
  std::unique_ptr<Device> device_;
  std::atomic<int16_t> done_{0};
  int queue_ = -1;
};

}  // namespace mmtest

namespace mmtest {

// TCP connection `n` (1-10) of the Options module set to `text` (the module
// taken offline, written, and online again); "" when it went online, else
// its refusal.
inline std::string set_tcp_connection(uint16_t n, const char* text) {
  comtest::Call c;
  if (c.boolean(0).run(MMO_HANDLE, VYN_WRITE_STATE) != 1) return "offline refused";
  if (c.text(text).run(static_cast<uint16_t>(0x9A74 + n - 1), VYN_WRITE_VALUE) != 1) return "write refused";
  if (c.boolean(1).run(MMO_HANDLE, VYN_WRITE_STATE) == 1) return "";
  return c.exception().text != nullptr ? c.exception().text : "(no text)";
}

}  // namespace mmtest
