// The serial channel on a pseudo terminal pair, and the Modbus RTU slave
// over it.
#include "host/serial_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/startup.h"
#include "comms/modapp.h"
#include "comms/port.h"
#include "host/console_io.h"
#include "support/bytes.h"
#include "support/memory_port.h"
#include "support/system_modules.h"
#include "support/wait_until.h"

namespace {

using fixture::Bytes;
using fixture::hex;

// The test plays the far end of the line through master_, while the channel under test opens the
// other end by its device name, as it would a real serial port.
class Pty : public ::testing::Test {
 protected:
  // The slave descriptor is closed at once because just its name is needed. The pair stays alive
  // through master_, so the name can be opened, closed and opened again during a test.
  void SetUp() override {
    int slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
    name_ = name;
    ::close(slave);
  }
  // The channel goes before the master, so its close still finds a live device. A master_ of -1
  // means the test has closed it already, and a second close could hit a reused descriptor.
  void TearDown() override {
    posIoDestroyCommPort(&port_);
    if (master_ >= 0) ::close(master_);
  }
  int open() { return posIoCreateCommPort(&port_, name_.c_str()); }
  // Asks the device through a descriptor of its own, also while the channel holds it open, so a
  // plain open must still succeed then. Were it refused, t would stay zero and the CSTOPB check
  // below would fail.
  termios settings() const {
    termios t{};
    const int fd = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::tcgetattr(fd, &t);
    ::close(fd);
    return t;
  }
  // Collects until n bytes are in or the time is up, and returns what it has. That may be fewer
  // than n, or more, since one read takes up to 256 bytes; callers compare the whole result, so
  // either shows.
  Bytes read_master(std::size_t n, int timeout_ms = 2000) {
    Bytes out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out.size() < n && std::chrono::steady_clock::now() < until) {
      // The wait is cut into 20 ms slices so that the deadline is looked at again even when
      // nothing arrives.
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      uint8_t b[256];
      const ssize_t got = ::read(master_, b, sizeof b);
      if (got > 0) out.insert(out.end(), b, b + got);
    }
    return out;
  }
  int master_ = -1;
  std::string name_;
  posIo port_;
};

TEST_F(Pty, ControlsFramingAndTimeouts) {
  ASSERT_EQ(open(), POS_OK);
  posIoFraming f{9, 0};
  ASSERT_EQ(posIoControl(&port_, POS_CTL_SET_FRAMING, posIoArgOf(&f)), POS_OK);
  // A pseudo terminal always keeps 8 bits without parity; the stop bits
  // and the flow control show.
  const termios t = settings();
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  // Starts from zeros, so the 9 checked below must have come from the channel.
  posIoFraming back{0, 0};
  ASSERT_EQ(posIoControl(&port_, POS_CTL_GET_FRAMING, posIoArgOf(&back)), POS_OK);
  EXPECT_EQ(back.code, 9u);
  f = {0, 1};  // 8N1, output flow control on CTS
  ASSERT_EQ(posIoControl(&port_, POS_CTL_SET_FRAMING, posIoArgOf(&f)), POS_OK);
  EXPECT_NE(settings().c_cflag & CRTSCTS, 0u);
  ASSERT_EQ(posIoControl(&port_, POS_CTL_SET_BAUD, 19200), POS_OK);
  // Binding the returned temporary to a const reference makes it something whose address can be
  // taken; it lives until the whole expression ends.
  EXPECT_EQ(::cfgetospeed(&(const termios&)settings()), static_cast<speed_t>(B19200));
  EXPECT_EQ(posIoControl(&port_, POS_CTL_SET_BAUD, 12345), POS_ERR_GENERAL);
  uint32_t value = 0;
  // A time-out of 2 is accepted but reads back as 5: the channel raises so small a value instead
  // of refusing it.
  ASSERT_EQ(posIoControl(&port_, POS_CTL_SET_INTERBYTE_TIMEOUT, 2), POS_OK);
  ASSERT_EQ(posIoControl(&port_, POS_CTL_GET_INTERBYTE_TIMEOUT, posIoArgOf(&value)), POS_OK);
  EXPECT_EQ(value, 5u);
  ASSERT_EQ(posIoControl(&port_, POS_CTL_GET_RX_BUFFER_SIZE, posIoArgOf(&value)), POS_OK);
  EXPECT_EQ(value, 1024u);
  EXPECT_EQ(posIoControl(&port_, POS_CTL_SET_RX_BUFFER_SIZE, 2048), POS_ERR_GENERAL);
  EXPECT_EQ(posIoControl(&port_, 999, 0), POS_ERR_NOT_SUPPORTED);
  ASSERT_EQ(posIoControl(&port_, POS_CTL_SET_READ_TIMEOUT, 50), POS_OK);
  uint8_t b[4];
  // A count of 9 beforehand shows that a read that times out still writes its count, as 0.
  uint32_t n = 9;
  EXPECT_EQ(posIoRead(&port_, b, sizeof b, &n), POS_ERR_TIMEOUT);
  EXPECT_EQ(n, 0u);
}

TEST_F(Pty, OpenIsExclusiveAndSettingsComeBackAtClose) {
  // Taken before the channel touches the device, as the state that close must bring back after
  // both the open and the framing change.
  const termios before = settings();
  ASSERT_EQ(open(), POS_OK);
  // Opening the same channel twice and opening a second channel on the same device are told apart
  // by their error codes.
  EXPECT_EQ(posIoOpen(&port_), POS_ERR_IS_OPEN);
  posIo second;
  EXPECT_EQ(posIoCreateCommPort(&second, name_.c_str()), POS_ERR_ACCESS);
  posIoDestroyCommPort(&second);
  posIoFraming f{5, 0};
  ASSERT_EQ(posIoControl(&port_, POS_CTL_SET_FRAMING, posIoArgOf(&f)), POS_OK);
  ASSERT_EQ(posIoClose(&port_), POS_OK);
  const termios after = settings();
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  uint8_t b[4];
  uint32_t n = 0;
  EXPECT_EQ(posIoRead(&port_, b, sizeof b, &n), POS_ERR_NOT_OPEN);
  EXPECT_EQ(posIoClose(&port_), POS_ERR_NOT_OPEN);
}

TEST_F(Pty, BytesBothWaysAndTheFarSideHangingUp) {
  ASSERT_EQ(open(), POS_OK);
  uint32_t n = 0;
  ASSERT_EQ(posIoWrite(&port_, "\x01\x02\x03", 3, &n), POS_OK);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(hex(read_master(3)), hex({1, 2, 3}));
  // 0x0A is a newline. A device left in line mode would end the first read there and hold back
  // 0x0B, so getting both bytes at once also depends on raw mode.
  ASSERT_EQ(::write(master_, "\x0A\x0B", 2), 2);
  ASSERT_EQ(posIoControl(&port_, POS_CTL_SET_READ_TIMEOUT, 1000), POS_OK);
  uint8_t b[8];
  ASSERT_EQ(posIoRead(&port_, b, sizeof b, &n), POS_OK);
  EXPECT_EQ(hex(Bytes(b, b + n)), hex({0x0A, 0x0B}));
  ::close(master_);
  // Keeps TearDown from closing the descriptor again. The read that follows must report the
  // hang-up, not a time-out.
  master_ = -1;
  EXPECT_EQ(posIoRead(&port_, b, sizeof b, &n), POS_ERR_BROKEN);
}

// The shut-down comes once the read is blocked in its wait (the waiting
// probe), so the wake-up is what ends it; without it the read would answer
// 4 "Timed out" after 20 s.
TEST_F(Pty, AShutDownWakesAWaitingRead) {
  ASSERT_EQ(open(), POS_OK);
  ASSERT_EQ(posIoControl(&port_, POS_CTL_SET_READ_TIMEOUT, 20000), POS_OK);
  bool blocked = false;
  std::thread wake([&blocked] {
    // Written by the thread and read after the join, so a plain bool is enough.
    blocked = fixture::wait_until([] { return SERCH_waiting() == 1; });
    SERCH_shutdown_all();
  });
  uint8_t b[4];
  uint32_t n = 0;
  EXPECT_EQ(posIoRead(&port_, b, sizeof b, &n), POS_ERR_ABORTED);
  wake.join();
  EXPECT_TRUE(blocked);
  // The shut-down names no channel and stays in force until undone, so it is lifted here for the
  // tests that follow.
  SERCH_restart();
}

TEST_F(Pty, ModbusRtuSlaveServesOverTheDevice) {
  sysmod::fresh_program_state();
  CON_set_sink([](std::string_view) {});
  STARTUP_run();
  auto app = std::make_unique<modappBuffer>();
  std::atomic<int16_t> done{0};
  // Unit 100 is the address the slave answers to, and matches the first byte of the request below.
  modappInstall(app.get(), name_.c_str(), 100, 19200, 1000, 0);
  modappSetDonePtr(app.get(), &done);
  std::thread run([&] { modappMain(app.get()); });
  // A request split over two writes, and a request to another unit first,
  // once the slave reads the device (set raw by then).
  const Bytes other = fixture::rtu({17, 3, 0x07, 0x6C, 0, 4});
  // Address 0x076C is 1900, counted from zero, hence register 401901. Four registers are 8 bytes,
  // the byte count in the expected answer.
  const Bytes request = fixture::rtu({100, 3, 0x07, 0x6C, 0, 4});  // 401901-401904
  EXPECT_TRUE(fixture::wait_until([] { return SERCH_waiting() == 1; }));
  ASSERT_EQ(::write(master_, other.data(), other.size()), static_cast<ssize_t>(other.size()));
  // The first part ends in the middle of the register address: 0x07 goes now, 0x6C after the
  // pause.
  ASSERT_EQ(::write(master_, request.data(), 3), 3);
  // A client that is slow between the two parts: the pause is the case.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(::write(master_, request.data() + 3, request.size() - 3), static_cast<ssize_t>(request.size() - 3));
  const Bytes expected = fixture::rtu({100, 3, 8, 'T', 'u', 'l', 'm', 'V', '4', '0', '3'});
  // An answer to unit 17 would arrive first and spoil this comparison, so it also proves that the
  // other unit's request stayed unanswered.
  EXPECT_EQ(hex(read_master(expected.size())), hex(expected));
  // Tells modappMain to return. The join must come before app and done go out of scope, as the
  // thread uses both.
  done.store(-1);
  run.join();
  CON_set_sink(nullptr);
}

}  // namespace
