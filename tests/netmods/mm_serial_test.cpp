// A serial Modbus master connection in process: the engine's task for
// COM1 on one pseudo terminal, the program's own Modbus RTU slave on
// another, the two joined by a relay as a null-modem cable joins two ports;
// an Import module on "Serial Connection 1" reads the slave's firmware
// revision, and the connection's status shows it open.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "comms/modapp.h"
#include "comms/modmast.h"
#include "host/serial_channel.h"
#include "netmods/mmi.h"
#include "netmods/mmo.h"
#include "support/module_kit.h"
#include "support/wait_until.h"

namespace {

using modkit::Meter;

// A pseudo terminal whose far side the program opens by its name.
struct Pty {
  Pty() {
    int slave = -1;
    char path[128] = {};
    if (::openpty(&master, &slave, path, nullptr, nullptr) == 0) {
      name = path;
      ::close(slave);
    }
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  int master = -1;
  std::string name;
};

// Copies what each side writes to the other.
class NullModem {
 public:
  NullModem(int a, int b) : thread_([this, a, b] { run(a, b); }) {}
  ~NullModem() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run(int a, int b) {
    while (!stop_) {
      std::array<pollfd, 2> p{{{a, POLLIN, 0}, {b, POLLIN, 0}}};
      if (::poll(p.data(), 2, 20) <= 0) continue;
      for (int k = 0; k < 2; ++k) {
        if ((p[k].revents & POLLIN) == 0) continue;
        uint8_t bytes[256];
        const ssize_t n = ::read(p[k].fd, bytes, sizeof bytes);
        if (n > 0) (void)!::write(k == 0 ? b : a, bytes, static_cast<std::size_t>(n));
      }
    }
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

uint32_t locked(const uint32_t& word) {
  FrameworkLock lock;
  return word;
}

TEST(ModbusMasterSerial, AnImportReadsTheProgramsRtuSlaveOverAPseudoTerminal) {
  Meter meter;
  Pty to_master, to_slave;
  ASSERT_FALSE(to_master.name.empty());
  ASSERT_FALSE(to_slave.name.empty());
  NullModem cable(to_master.master, to_slave.master);

  // COM1 is serial connection 1; an Import reads 401901 to 401904 of unit 100.
  Meter::offline(MMO_HANDLE);
  ASSERT_EQ(Meter::write_text(0x8FCC, "COM1"), 1);
  Meter::online(MMO_HANDLE);
  Meter::create(MMI_MANAGER_HANDLE, MMI_FIRST_HANDLE);
  ASSERT_EQ(Meter::write_text(0x8F54, "Serial Connection 1"), 1);
  ASSERT_EQ(Meter::write_u32(0x4334, 100), 1);
  ASSERT_EQ(Meter::write_text(0x552A, "41901"), 1);
  ASSERT_EQ(Meter::write_u32(0x4374, 4), 1);
  Meter::online(MMI_FIRST_HANDLE);

  auto slave = std::make_unique<modappBuffer>();
  std::atomic<int16_t> slave_done{0};
  modappInstall(slave.get(), to_slave.name.c_str(), 100, 9600, 1000, 0);
  modappSetDonePtr(slave.get(), &slave_done);
  std::thread slave_task([&] { modappMain(slave.get()); });

  auto master = std::make_unique<MODMASTSettings>();
  std::atomic<int16_t> master_done{0};
  MODMASTInstall(master.get(), to_master.name.c_str(), 0, 9600, 0, 0);
  master->comm_handle = 0x0C00;
  MODMASTSetDonePtr(master.get(), &master_done);
  std::thread master_task([&] { MODMASTMain(master.get()); });
  ASSERT_TRUE(fixture::wait_until([] { return MMO_isRegistered(0) == 1; }));

  // Pass by pass, each waiting for the master's answer to the request the
  // pass queued.
  for (int pass = 0; pass < 10 && locked(MMI_Request[0].result.success) == 0; ++pass) {
    meter.pass();
    ASSERT_TRUE(fixture::wait_until([] { return locked(MMI_Request[0].pending) == 0; }));
  }
  meter.pass();
  {
    FrameworkLock lock;
    EXPECT_EQ(modkit::count(MMI_SuccessfulRead[0]), 1);
    EXPECT_EQ(modkit::number(MMI_Value[0][0]), 0x5475);  // "Tu"
    EXPECT_EQ(modkit::number(MMI_Value[0][3]), 0x3033);  // "03"
    EXPECT_EQ(MMO_ConnectionStatusOutput[0].v.u32, 1u) << "the master opened COM1";
  }

  master_done.store(1);
  slave_done.store(-1);
  SERCH_shutdown_all();
  master_task.join();
  slave_task.join();
  SERCH_restart();
  FrameworkLock lock;
  EXPECT_EQ(MMO_ConnectionStatusOutput[0].v.u32, 0u) << "and closed it at its end";
  EXPECT_EQ(MMO_isRegistered(0), 0);
}

}  // namespace
