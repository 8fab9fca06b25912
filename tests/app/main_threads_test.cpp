// The thread routines of the program entry: connection threads and their
// port names, the once-per-second module pass, the high-speed step while a
// recorder records, the threads' end, and a port that cannot be opened.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main.h"
#include "comms/napp.h"
#include "comms/prot.h"
#include "display/btn_ravo.h"
#include "display/dis_tsk_ravo.h"
#include "framework/elc.h"
#include "framework/fwlock.h"
#include "framework/logreg.h"
#include "framework/vyninit.h"
#include "host/host_thread.h"
#include "host/tcp_channel.h"
#include "host/time_ravo.h"
#include "measure/calibrat.h"
#include "measure/smp_rate.h"
#include "modules/ext.h"
#include "storage/dmm_wf.h"
#include "storage/wre.h"
#include "support/module_kit.h"
#include "support/tcp_listen.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;

TEST(ConnectionThreads, ModbusTcpPortNamesGetTheSuffixOnce) {
  MAIN_reset_options();
  const int port = loopback_listening_port();
  const std::string name = ":" + std::to_string(port);
  const std::string with_suffix = name + "/TCP";
  for (auto& n : main_tcpPort) std::snprintf(n, sizeof n, "%s", name.c_str());
  main_protocolToUse = MAIN_PROTOCOL_MODBUS_TCP;
  main_maxNumCommTasks = 3;
  PROT_SetMaxNumCommTask(3);
  std::atomic<bool> stop{false};
  std::array<std::thread, 3> threads;
  for (uint32_t i = 0; i < 3; ++i) threads[i] = std::thread([i, &stop] { main_tcpipCommThread(i, stop); });
  // Each Modbus application has opened its port and waits for a client.
  EXPECT_TRUE(fixture::wait_until([] { return TCPCH_waiting() == 3; }));
  for (uint32_t i = 0; i < 3; ++i) {
    ProtRecord* r = PROT_PointToBuffer(i);
    char name_used[PROT_PORT_NAME_SIZE] = "";
    PROT_PortName(r, name_used, sizeof name_used);
    EXPECT_EQ(PROT_CurrentProtocol(r), MAIN_PROTOCOL_MODBUS_TCP);
    EXPECT_EQ(name_used, with_suffix);
  }
  // As at shut-down: the Modbus applications wait in their channels for a
  // client until the channels are shut down.
  stop.store(true);
  for (uint32_t i = 0; i < 3; ++i) PROT_Terminate(PROT_PointToBuffer(i));
  TCPCH_shutdown_all();
  for (auto& t : threads) t.join();
  TCPCH_restart();
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(main_tcpPort[i], with_suffix);
  MAIN_reset_options();
  PROT_SetMaxNumCommTask(1);
}

// The loop of the module-execution thread on a fixed clock: each wait for
// the next second moves the clock on as the seconds below say (a wake-up
// within the same second, and a second skipped).
TEST(ModuleExecutionThread, PassesOncePerSecondOfTheClock) {
  const std::vector<uint32_t> clock = {1'000'000, 1'000'000, 1'000'001, 1'000'001, 1'000'003, 1'000'004};
  // A pass resets the event count; the loop's waits set it high again.
  constexpr uint32_t kNoPass = 1000;
  std::atomic<bool> stop{false};
  std::vector<bool> passed;
  std::size_t next = 0;
  HOST_set_fixed_time(clock[next++]);
  MAIN_module_execution_loop(stop, 999'999, [&](const std::atomic<bool>&) {
    passed.push_back(ELC_number_events_this_second.load() < kNoPass);
    ELC_number_events_this_second.store(kNoPass);
    if (next < clock.size())
      HOST_set_fixed_time(clock[next++]);
    else
      stop.store(true);
  });
  EXPECT_EQ(passed, (std::vector<bool>{true, false, true, false, true, true}));
  ELC_number_events_this_second.store(0);
  HOST_clear_fixed_time();
}

// The thread itself on a fixed clock: it looks at the clock each time it
// wakes at the turn of a wall-clock second, and a pass (which starts with
// the event count) runs only when the clock's second has changed.
TEST(ModuleExecutionThread, RunsOncePerWallClockSecond) {
  {
    // No modules whose passes log events.
    FrameworkLock lock;
    cali_FullScales_Init();
    SMP_RATE_FactoryInit(SMP_RATE_DEFAULT);
    VYNINIT_factory(1, 1);
  }
  HOST_set_fixed_time(1'000'000);
  const uint32_t before = HOST_fixed_clock_reads();
  std::atomic<bool> stop{false};
  std::thread modules([&stop] { main_vynModuleExecutionThread(stop); });
  // The second it starts in, and its first round after its set-up.
  EXPECT_TRUE(fixture::wait_until([before] { return HOST_fixed_clock_reads() >= before + 2; }));
  // The clock stands still: a wake-up later no pass has reset the event
  // count.
  ELC_number_events_this_second.store(5);
  const uint32_t reads = HOST_fixed_clock_reads();
  EXPECT_TRUE(fixture::wait_until([reads] { return HOST_fixed_clock_reads() >= reads + 2; }));
  EXPECT_EQ(ELC_number_events_this_second.load(), 5u);
  HOST_set_fixed_time(1'000'001);
  EXPECT_TRUE(fixture::wait_until([] { return ELC_number_events_this_second.load() == 0; }));
  stop.store(true);
  modules.join();
  HOST_clear_fixed_time();
}

// The high-speed loop steps while a Waveform Recorder records and waits for
// one otherwise; a recorder going online gives the wake-up it waits for.
TEST(HighSpeedThread, StepsOnlyWhileARecorderRecords) {
  constexpr uint16_t kRecorder = WRE_FIRST_HANDLE;
  modkit::Meter meter;
  modkit::Meter::create(WRE_MANAGER_HANDLE, kRecorder);
  modkit::Meter::create(EPU_MANAGER_HANDLE, EPU_FIRST_HANDLE);
  modkit::Meter::link(kRecorder, {0x0F07, 0, 0x68AE, 0});  // Data Acquisition V1, Ext Pulse 1
  ASSERT_EQ(modkit::Meter::write_u32(0x71B0, 3), 1);       // Depth, Record Mode, Format, Log Mode
  ASSERT_EQ(modkit::Meter::write_text(0x792C, "Circular"), 1);
  ASSERT_EQ(modkit::Meter::write_text(0x7938, "16x96"), 1);
  ASSERT_EQ(modkit::Meter::write_text(0xC190, "High Speed Continuous"), 1);
  const std::atomic<bool> never{false};
  const auto half_cycles = [] {
    const uint8_t* record = dmm_wf_hsGetCurrentMemPtr(LOG_get_log_handle(LOG_FIRST_WF_INDEX));
    return record == nullptr ? 0 : record[2] | record[3] << 8;
  };
  WRE_WF_RecordingStarted.wait_until(never, std::chrono::steady_clock::now());  // nothing left from before

  std::atomic<bool> stop{false};
  std::vector<std::string> waits;
  std::vector<int> filled;
  MAIN_high_speed_loop(
      stop,
      [&](const std::atomic<bool>&) {
        waits.push_back("step");
        filled.push_back(half_cycles());
        if (waits.size() == 4) modkit::Meter::offline(kRecorder);
      },
      [&](const std::atomic<bool>&) {
        waits.push_back("idle");
        if (waits.size() > 1) {
          stop.store(true);
          return;
        }
        modkit::Meter::online(kRecorder);
        EXPECT_TRUE(WRE_WF_RecordingStarted.wait_until(never, std::chrono::steady_clock::now()));
      });
  EXPECT_EQ(waits, (std::vector<std::string>{"idle", "step", "step", "step", "idle"}));
  EXPECT_EQ(filled, (std::vector<int>{1, 2, 3}));
}

// Asked to stop, the module threads and the panel's threads end at once
// from their sleeps: the module pass's wait for the next second, the
// high-speed thread's wait for a recorder, the display's wait for a message
// and the buttons' waits for their events.
TEST(ThreadShutDown, EverySleepingThreadEnds) {
  const std::string id = "stop" + std::to_string(::getpid());
  HostThread modules;
  HostThread high_speed;
  HostThread display;
  modules.start(main_vynModuleExecutionThread);
  high_speed.start(main_vynModuleHsExecutionThread);
  display.start([&id](const std::atomic<bool>& stop) { DIS_TSK_RAVO_displayThread(id.c_str(), stop); });
  modules.stop_and_join();
  high_speed.stop_and_join();
  display.stop_and_join();
  DIS_TSK_RAVO_closeDisplayHandles();
  // The button thread and the watchers of its events.
  BTN_RAVO_start(id.c_str());
  BTN_RAVO_stop();
  BTN_RAVO_destroySharedMem();
}

// A port that cannot be opened is tried again after a pause: the loop does
// not spin while it waits.
TEST(VynApplication, PortThatCannotBeOpenedIsRetriedWithAPause) {
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t size = sizeof address;
  getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size);
  char name[NAPP_PORT_NAME_SIZE];
  std::snprintf(name, sizeof name, ":%d", ntohs(address.sin_port));

  auto buffer = std::make_unique<nappBuffer>();
  std::atomic<int16_t> done{0};
  nappInstall(buffer.get(), name, 100, 9600, 1000, 0);
  nappSetDonePtr(buffer.get(), &done);
  double cpu_seconds = 0;
  const uint32_t pauses = PROT_PausesBegun();
  std::thread loop([&] {
    timespec before{};
    timespec after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    nappMain(buffer.get());
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    cpu_seconds = static_cast<double>(after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) / 1e9;
  });
  // Three opens have failed, each followed by its pause; the third pause
  // has just begun when the loop is told to end.
  EXPECT_TRUE(fixture::wait_until([pauses] { return PROT_PausesBegun() >= pauses + 3; }));
  const auto asked = std::chrono::steady_clock::now();
  done.store(-1);
  loop.join();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 200ms);
  EXPECT_LT(cpu_seconds, 0.2);
  ::close(holder);
}

}  // namespace
