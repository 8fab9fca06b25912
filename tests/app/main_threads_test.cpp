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

#include "app/main.h"
#include "comms/napp.h"
#include "comms/prot.h"
#include "framework/elc.h"
#include "framework/fwlock.h"
#include "framework/vyninit.h"
#include "host/tcp_channel.h"
#include "host/time_ravo.h"
#include "measure/calibrat.h"
#include "measure/smp_rate.h"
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

// The thread looks at the clock once a round; a pass (which starts with the
// event count) runs only when the second has changed.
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
  // The clock stands still: a whole round later no pass has reset the
  // event count.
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
