// The program's Modbus master supervisor (see modmast_ravo.h).
#include "app/modmast_ravo.h"

#include <memory>

#include "comms/modmast.h"
#include "host/amx_ravo.h"
#include "host/host_thread.h"
#include "netmods/mmo.h"

namespace {

constexpr unsigned kLookMs = 500;
constexpr int kMasterTaskId = 28;
// The Ethernet port's master task settings: baud and time-outs as the
// connection threads have them; serial connections do not run here.
constexpr int32_t kBaud = 9600;

std::atomic<bool> enabled{false};
std::atomic<bool> task_running{false};

// The master TCP task and its done flag.
class MasterTask {
 public:
  bool running() const { return thread_.running(); }
  bool finished() const { return finished_.load(); }
  void start() {
    join();
    if (settings_ == nullptr) settings_ = std::make_unique<MODMASTSettings>();
    MODMASTInstall(settings_.get(), "", 0, kBaud, 0, 0);
    settings_->comm_handle = MMO_TCP_TASK_HANDLE;
    MODMASTSetDonePtr(settings_.get(), &done_);
    finished_ = false;
    task_running = true;
    thread_.start([this](const std::atomic<bool>&) {
      HOST_set_task_id(kMasterTaskId);
      MODMASTMain(settings_.get());
      finished_ = true;
    });
  }
  void stop() { done_.store(1); }
  void join() {
    thread_.join();
    task_running = false;
  }

 private:
  std::unique_ptr<MODMASTSettings> settings_;
  std::atomic<int16_t> done_{0};
  std::atomic<bool> finished_{false};
  HostThread thread_;
};

}  // namespace

void MODMAST_RAVO_enable(bool on) { enabled = on; }
bool MODMAST_RAVO_enabled() { return enabled.load(); }
bool MODMAST_RAVO_taskRunning() { return task_running.load(); }

void MODMAST_RAVO_supervisorThread(const std::atomic<bool>& stop) {
  MasterTask task;
  while (!stop.load()) {
    const uint8_t state = MMO_ScanForConfigChanges();
    if (task.running() && task.finished()) task.join();
    if (state == MMO_TASK_START_REQUESTED && !task.running()) task.start();
    if (state == MMO_TASK_STOP_REQUESTED && task.running()) task.stop();
    HOST_sleep_unless_stopped(stop, kLookMs);
  }
  task.stop();
  task.join();
}
