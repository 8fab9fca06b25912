// The thread routines of the program entry: connection threads and their
// port names, the once-per-second module pass, and a port that cannot be
// opened.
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
#include <thread>

#include "comms/napp.h"
#include "comms/prot.h"
#include "framework/elc.h"
#include "framework/fwlock.h"
#include "framework/vyninit.h"
#include "host/main.h"
#include "host/tcp_channel.h"
#include "host/time_ravo.h"
#include "measure/calibrat.h"
#include "measure/smp_rate.h"

namespace {

using namespace std::chrono_literals;

TEST(ConnectionThreads, ModbusTcpPortNamesGetTheSuffixOnce) {
  MAIN_reset_options();
  main_protocolToUse = MAIN_PROTOCOL_MODBUS_TCP;
  main_maxNumCommTasks = 3;
  PROT_SetMaxNumCommTask(3);
  std::atomic<bool> stop{false};
  std::array<std::thread, 3> threads;
  for (uint32_t i = 0; i < 3; ++i) threads[i] = std::thread([i, &stop] { main_tcpipCommThread(i, stop); });
  for (uint32_t i = 0; i < 3; ++i) {
    ProtRecord* r = PROT_PointToBuffer(i);
    char name[PROT_PORT_NAME_SIZE] = "";
    for (int tries = 0; tries < 200 && PROT_CurrentProtocol(r) != MAIN_PROTOCOL_MODBUS_TCP; ++tries)
      std::this_thread::sleep_for(10ms);
    for (int tries = 0; tries < 200 && name[0] == '\0'; ++tries) {
      PROT_PortName(r, name, sizeof name);
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_STREQ(name, ":7700/TCP");
  }
  // As at shut-down: the Modbus applications wait in their channels for a
  // client until the channels are shut down.
  stop.store(true);
  for (uint32_t i = 0; i < 3; ++i) PROT_Terminate(PROT_PointToBuffer(i));
  TCPCH_shutdown_all();
  for (auto& t : threads) t.join();
  TCPCH_restart();
  for (uint32_t i = 0; i < 3; ++i) EXPECT_STREQ(main_tcpPort[i], ":7700/TCP");
  MAIN_reset_options();
  PROT_SetMaxNumCommTask(1);
}

TEST(ModuleExecutionThread, RunsOncePerWallClockSecond) {
  {
    // No modules whose passes log events.
    FrameworkLock lock;
    cali_FullScales_Init();
    SMP_RATE_FactoryInit(SMP_RATE_DEFAULT);
    VYNINIT_factory(1, 1);
  }
  HOST_set_fixed_time(1'000'000);
  std::atomic<bool> stop{false};
  std::thread modules([&stop] { main_vynModuleExecutionThread(stop); });
  std::this_thread::sleep_for(300ms);
  // The clock stands still: no pass resets the event count.
  ELC_number_events_this_second.store(5);
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(ELC_number_events_this_second.load(), 5u);
  HOST_set_fixed_time(1'000'001);
  bool reset = false;
  for (int i = 0; i < 100 && !reset; ++i) {
    std::this_thread::sleep_for(10ms);
    reset = ELC_number_events_this_second.load() == 0;
  }
  EXPECT_TRUE(reset);
  stop.store(true);
  modules.join();
  HOST_clear_fixed_time();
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
  std::thread loop([&] {
    timespec before{};
    timespec after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    nappMain(buffer.get());
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    cpu_seconds = static_cast<double>(after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) / 1e9;
  });
  std::this_thread::sleep_for(1200ms);
  const auto asked = std::chrono::steady_clock::now();
  done.store(-1);
  loop.join();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 200ms);
  EXPECT_LT(cpu_seconds, 0.2);
  ::close(holder);
}

}  // namespace
