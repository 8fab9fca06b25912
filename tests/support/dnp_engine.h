// A DNP3 engine of the tests' own in place of the desktop answers of
// host/dnp_ravo.cpp: it records every call of the DNP modules (points added
// and removed, events, frozen values, option changes), answers the dead-band
// values from the point values it is given, and serves the modules from a
// task of its own as an engine does: point reads, a master's freeze
// commands, the DNP Slave Options' parameter record (read on its task after
// each change it is told of) and the DNP Slave Import's methods 30035 and
// 30036, each under the framework lock.
//
//   dnptest::Engine engine;                 // installed until it goes out of scope
//   engine.freeze(0, 1, 2);                 // DSE 1, source 2, port 3, from the engine's task
//   engine.settle();                        // its task has done what it was given
//   engine.calls("addFrzBinCntrEvent");     // what the modules queued
//
// The caller must not hold the framework lock while it waits for the
// engine's task.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/dnp_ravo.h"
#include "netmods/dso.h"

namespace dnptest {

// One call of an entry point; the fields the entry point has, others 0.
struct Call {
  std::string name;  // the table's field name: "addBinInputEvent", "addExportPnt", ...
  int port = 0;      // or the module instance for the point and option calls
  uint32_t point = 0;
  uint32_t value = 0;  // a counter value; for addExportPnt the source index
  double f64 = 0;      // an analog point value
  uint8_t flags = 0;
  uint32_t seconds = 0;        // the time stamp's seconds
  std::array<int, 4> extra{};  // addExportPnt: static type, event class, frozen statics, frozen events;
                               // addImportPoint: object group
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  std::vector<Call> calls() const;
  std::vector<Call> calls(const std::string& name) const;
  void clear();

  // Runs `work` on the engine's task under the framework lock and waits for
  // it to end.
  void run(const std::function<void()>& work);
  // Waits until the task has done everything it was given.
  void settle();

  // The engine's requests to the modules, made from its task.
  void freeze(uint16_t dse_instance, uint16_t source, int port);
  // getPointValueAndFlag: its answer, the point and the flags.
  struct Point {
    int ok = 0;
    DNP_PointValue value{};
    uint8_t flags = 0;
  };
  Point read_point(uint16_t dse_instance, uint16_t source, uint16_t static_type);
  // Method 30035 with {2; value or code; on-time}, or with `elements`
  // elements as given; the answer and the exception text (empty on success).
  std::pair<int, std::string> command(uint16_t dsi_instance, const std::vector<int32_t>& elements);
  // Method 30036: the answer and the value (a boolean or signed 32-bit).
  std::pair<int, int32_t> read_import(uint16_t dsi_instance);

  // The parameter record the task read after the latest change of that
  // options instance it was told of, and how many it has read.
  DsoParameterRecord parameters(uint16_t dso_instance) const;
  int parameter_reads(uint16_t dso_instance) const;

 private:
  static std::atomic<Engine*> active_;
  void record(Call call);
  void post(std::function<void()> work);
  void task();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  bool busy_ = false;
  bool stop_ = false;
  std::vector<Call> calls_;
  std::array<DsoParameterRecord, DSO_NUM_INSTANCES> parameters_{};
  std::array<int, DSO_NUM_INSTANCES> parameter_reads_{};
  DnpEngine table_{};
  std::thread thread_;

  friend struct EngineCalls;
};

}  // namespace dnptest
