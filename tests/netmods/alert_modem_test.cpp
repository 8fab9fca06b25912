// The dialling application on an openpty pair, against a scripted modem of
// our own (a Hayes command set, an alarm server that answers "ACK" and a
// TAP paging terminal behind it): the comm task of a serial port runs the
// VYN application, the alert switches it to protocol 5, and the port goes
// back to VYN when the alert is done. The modem's silences move the fake
// tick once the dialling application waits in a read.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comms/prot.h"
#include "framework/fwlock.h"
#include "host/host_thread.h"
#include "host/pos_time.h"
#include "host/ravo_interfaces.h"
#include "host/serial_channel.h"
#include "netmods/alert.h"
#include "support/module_kit.h"
#include "support/wait_until.h"

namespace {

constexpr char STX = 2, ETX = 3, EOT = 4, ACK = 6, NAK = 0x15, ESC = 0x1B, RS = 0x1E;

// What the modem answers a unit (the bytes up to a CR) or "+++": text to
// send back, or nothing (silence: the test moves the fake tick on).
struct Answer {
  std::string text;
  bool silent = false;
};

class ScriptedModem {
 public:
  using Script = std::function<Answer(const std::string& unit, bool connected)>;
  explicit ScriptedModem(Script script) : script_(std::move(script)) {
    int slave = -1;
    char name[128] = {};
    EXPECT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
    name_ = name;
    ::close(slave);
    thread_.start([this](const std::atomic<bool>& stop) { run(stop); });
  }
  ~ScriptedModem() {
    thread_.stop_and_join();
    ::close(master_);
  }
  const std::string& device() const { return name_; }
  // Everything the meter wrote while connected, and every command.
  std::string data() {
    std::lock_guard g(lock_);
    return data_;
  }
  std::vector<std::string> commands() {
    std::lock_guard g(lock_);
    return commands_;
  }
  std::string raw() {
    std::lock_guard g(lock_);
    return raw_;
  }

 private:
  void reply(const Answer& a) {
    if (a.silent) {
      // Once the application waits in its read, its time-out has passed.
      fixture::wait_until([] { return SERCH_waiting() > 0; });
      POS_advance_fake_tick(100000);
      return;
    }
    if (!a.text.empty()) (void)!::write(master_, a.text.data(), a.text.size());
  }
  void run(const std::atomic<bool>& stop) {
    std::string unit;
    while (!stop.load()) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0 || (p.revents & POLLIN) == 0) continue;
      char chunk[256];
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      for (ssize_t k = 0; k < n; ++k) {
        const char c = chunk[k];
        std::lock_guard g(lock_);
        raw_ += c;
        if (connected_) data_ += c;
        unit += c;
        const bool plus = unit.size() >= 3 && unit.compare(unit.size() - 3, 3, "+++") == 0;
        if ((c & 0x7F) != '\r' && !plus) continue;
        std::string u = plus ? "+++" : unit.substr(0, unit.size() - 1);
        unit.clear();
        Answer a;
        if (plus) {
          if (connected_) data_.erase(data_.size() - 3);
          connected_ = false;
          a = script_("+++", false);
        } else if (connected_) {
          a = script_(u, true);
        } else {
          commands_.push_back(u);
          a = script_(u, false);
          if (a.text.find("CONNECT") != std::string::npos) connected_ = true;
        }
        lock_.unlock();
        reply(a);
        lock_.lock();
      }
    }
  }
  Script script_;
  int master_ = -1;
  std::string name_;
  std::mutex lock_;
  bool connected_ = false;
  std::string data_, raw_;
  std::vector<std::string> commands_;
  HostThread thread_;
};

// A Hayes modem: OK to commands, CONNECT to a dial; `channel` answers in
// data mode.
ScriptedModem::Script hayes(std::function<Answer(const std::string&)> channel,
                            std::function<Answer(const std::string&)> command = nullptr) {
  return [channel, command](const std::string& u, bool connected) -> Answer {
    if (connected) return channel(u);
    if (command) {
      Answer a = command(u);
      if (!a.text.empty() || a.silent) return a;
    }
    if (u.rfind("ATD", 0) == 0) return {"\r\nCONNECT 9600\r\n"};
    return {"\r\nOK\r\n"};
  };
}

class AlertDial : public ::testing::Test {
 protected:
  AlertDial() {
    RAVO_INT_Init();
    POS_use_fake_tick(true);
    FrameworkLock lock;
    alert_InitializeInterface();
  }
  ~AlertDial() override {
    if (comm_ != nullptr) {
      PROT_Terminate(comm_);
      task_.stop_and_join();
    }
    POS_use_fake_tick(false);
  }
  // The comm task of "Comm 1" on the modem's serial device, running VYN.
  void start_comm_task(const std::string& device) {
    PROT_SetMaxNumCommTask(1);
    comm_ = PROT_PointToBuffer(0);
    PROT_Init(comm_, PROT_VYN);
    PROT_Install(comm_, device.c_str(), 100, 9600, 1000, 0);
    task_.start([this](const std::atomic<bool>&) { PROT_Run(comm_); });
  }
  // Sends the alert and waits for its end; the result code.
  int16_t send(AlertRequest r) {
    r.port = ALERT_PORT_COMM1;
    r.comm_task = 0;
    r.priority = r.priority == 0 ? 128 : r.priority;
    int16_t code = 0;
    {
      FrameworkLock lock;
      EXPECT_EQ(alert_SendAlert(0x1880, &r, &code), 1) << alert_MsgText(code);
    }
    bool done = false;
    EXPECT_TRUE(fixture::wait_until(
        [&] {
          FrameworkLock lock;
          done = alert_IsAlertDone(0x1880, &code) == 1;
          return done;
        },
        std::chrono::seconds(20)));
    {
      FrameworkLock lock;
      alert_FreeInterface(0x1880);
    }
    EXPECT_TRUE(fixture::wait_until([&] { return PROT_CurrentProtocol(comm_) == PROT_VYN; }));
    return code;
  }
  static AlertRequest request(uint8_t type, const char* destination, const char* message) {
    AlertRequest r;
    r.type = type;
    std::snprintf(r.destination.data(), r.destination.size(), "%s", destination);
    std::snprintf(r.message.data(), r.message.size(), "%s", message);
    std::snprintf(r.location.data(), r.location.size(), "%s", "Plant 7");
    std::snprintf(r.modem_command.data(), r.modem_command.size(), "%s", "AT Q0V1E0");
    return r;
  }

  modkit::Meter meter;
  ProtRecord* comm_ = nullptr;
  HostThread task_;
};

TEST_F(AlertDial, AlarmServerMessageByteForByte) {
  ScriptedModem modem(hayes([](const std::string& u) -> Answer {
    if (u == "\nEND") return {"ACK\r\n"};
    return {};
  }));
  start_comm_task(modem.device());
  AlertRequest r = request(ALERT_TYPE_VELORIN, "5551234", "Breaker\topen\r\n");
  r.trigger_time = 0;
  std::snprintf(r.location.data(), r.location.size(), "%s", "A\tB");
  EXPECT_EQ(send(r), ALERT_SENT);
  // Five wake-up CRs, then the text; control characters of location and
  // message are blanks.
  EXPECT_EQ(modem.data(), std::string("\r\r\r\r\r") + "\rBEGIN\r\nALARM\tA B\t0\t128\tBreaker open  \r\nEND\r\n");
  // The modem answers the first "+++" too, so the hang-up before the
  // reset sends ATH.
  const std::vector<std::string> expected = {"ATH", "ATZ0", "AT Q0V1E0", "", "ATDT5551234", "ATH", "ATZ0"};
  EXPECT_EQ(modem.commands(), expected);
  EXPECT_EQ(comm_->requested_protocol.load(), PROT_VYN);
}

TEST_F(AlertDial, NoCarrierWhileWaitingForTheAck) {
  ScriptedModem modem(hayes([](const std::string& u) -> Answer {
    if (u == "\nEND") return {"\r\nNO CARRIER\r\n"};
    return {};
  }));
  start_comm_task(modem.device());
  EXPECT_EQ(send(request(ALERT_TYPE_VYN, "5551234", "m")), ALERT_ERR_CARRIER);
}

TEST_F(AlertDial, InitAndDialForms) {
  struct Case {
    const char* modem;
    const char* dial;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"Q0V1E0", "ATDP 5551234", {"ATH", "ATZ0", "ATQ0V1E0", "", "ATDP 5551234"}},
      {"", "5551234", {"ATH", "ATZ0", "", "ATDT5551234"}},
  };
  for (const Case& c : cases) {
    ScriptedModem modem(hayes([](const std::string&) -> Answer { return {}; }));
    start_comm_task(modem.device());
    AlertRequest r = request(ALERT_TYPE_NUMERIC_PAGER, c.dial, "m");
    std::snprintf(r.modem_command.data(), r.modem_command.size(), "%s", c.modem);
    EXPECT_EQ(send(r), ALERT_SENT);  // a numeric page is the call itself
    const std::vector<std::string> got = modem.commands();
    ASSERT_GE(got.size(), c.commands.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(c.commands.size())), c.commands);
    PROT_Terminate(comm_);
    task_.stop_and_join();
  }
}

TEST_F(AlertDial, ModemAnswersAndSilence) {
  struct Case {
    const char* name;
    std::function<Answer(const std::string&)> command;
    int16_t code;
  };
  // clang-format off
  const Case cases[] = {
      {"busy", [](const std::string& u) { return u.rfind("ATD", 0) == 0 ? Answer{"\r\nBUSY\r\n"} : Answer{}; },
       ALERT_ERR_BUSY},
      {"no dial tone",
       [](const std::string& u) { return u.rfind("ATD", 0) == 0 ? Answer{"\r\nNO DIALTONE\r\n"} : Answer{}; },
       ALERT_ERR_NO_DIALTONE},
      // Two responses in one read: the second is not lost.
      {"ring then connect",
       [](const std::string& u) { return u.rfind("ATD", 0) == 0 ? Answer{"\r\nRING\r\n\r\nCONNECT\r\n"} : Answer{}; },
       ALERT_SENT},
      {"user init refused", [](const std::string& u) { return u == "AT Q0V1E0" ? Answer{"\r\nERROR\r\n"} : Answer{}; },
       ALERT_ERR_USER_INIT},
      {"silent to ATZ", [](const std::string& u) { return u == "ATZ0" ? Answer{"", true} : Answer{}; },
       ALERT_ERR_ATZ},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedModem modem(hayes([](const std::string&) -> Answer { return {}; }, c.command));
    start_comm_task(modem.device());
    EXPECT_EQ(send(request(ALERT_TYPE_ASCII, "5551234", "m")), c.code);
    PROT_Terminate(comm_);
    task_.stop_and_join();
  }
}

TEST_F(AlertDial, AsciiAlertText) {
  ScriptedModem modem(hayes([](const std::string&) -> Answer { return {}; }));
  start_comm_task(modem.device());
  AlertRequest r = request(ALERT_TYPE_ASCII, "5551234", "Over voltage");
  r.trigger_time = 1700000000;
  r.priority = 200;
  EXPECT_EQ(send(r), ALERT_SENT);
  EXPECT_EQ(modem.data(), std::string("\r\r\r\r\r") +
                              "ALERT MESSAGE: Over voltage\r\nFROM: Plant 7\r\nTIME: 14/11/2023 22:13:20\r\nPRIORITY "
                              "200\r\n");
}

// A TAP terminal: "ID=" to a CR, ACK and go-ahead to the sign-on, then
// `block` answers the block.
struct Terminal {
  int sign_on_naks = 0;
  std::string pending;
  std::function<std::string(const std::string&)> block;
};
ScriptedModem::Script tap(std::shared_ptr<Terminal> t) {
  return hayes([t](const std::string& raw) -> Answer {
    std::string u;
    for (char c : raw) u += static_cast<char>(c & 0x7F);
    if (u.empty() && t->pending.empty()) return {"ID=\r"};
    if (u == std::string(1, ESC) + "PG1") {
      if (t->sign_on_naks > 0) {
        --t->sign_on_naks;
        return {std::string{NAK, '\r'}};
      }
      return {std::string{ACK, '\r', ESC, '[', 'p', '\r'}};
    }
    // A block holds CRs: it is answered once its ETX line came.
    if (u[0] == STX || !t->pending.empty()) {
      t->pending += u + "\r";
      if (u.find(ETX) == std::string::npos) return {};
      const std::string block = t->pending;
      t->pending.clear();
      return {t->block(block)};
    }
    if (u == std::string(1, EOT)) return {std::string{ESC, EOT, '\r'}};
    return {};
  });
}

bool even_parity(const std::string& bytes) {
  for (char c : bytes)
    if ((__builtin_popcount(static_cast<unsigned char>(c)) & 1) != 0) return false;
  return true;
}

TEST_F(AlertDial, TapPageWithParityOnTwoAlerts) {
  auto terminal = std::make_shared<Terminal>();
  std::vector<std::string> blocks;
  terminal->block = [&blocks](const std::string& u) {
    blocks.push_back(u);
    return std::string{ACK, '\r'};
  };
  ScriptedModem modem(tap(terminal));
  start_comm_task(modem.device());
  for (int k = 0; k < 2; ++k) {
    AlertRequest r = request(ALERT_TYPE_ALPHA_PAGER, "5551234", std::string(70, 'M').c_str());
    std::snprintf(r.pager_id.data(), r.pager_id.size(), "%s", "1234567890");
    EXPECT_EQ(send(r), ALERT_SENT);
  }
  // The modem's lock, taken here, orders the blocks its thread kept.
  const std::string data = modem.data();
  ASSERT_EQ(blocks.size(), 2u);
  // 83 characters cut to 71, "...", CR; then ETX and the checksum.
  const std::string text = std::string(1, STX) + "1234567890\r" + std::string(59, 'M') + "...";
  EXPECT_EQ(blocks[0].substr(0, text.size()), text);
  EXPECT_EQ(blocks[0], blocks[1]);
  // Every byte of the exchange in data mode has even parity.
  EXPECT_TRUE(even_parity(data));
}

TEST_F(AlertDial, TapRepliesToTheBlock) {
  struct Case {
    const char* name;
    int sign_on_naks;
    int block_naks;
    std::string reply;
    int16_t code;
  };
  const Case cases[] = {
      {"abandoned", 0, 0, std::string{RS, '\r'}, ALERT_SENT},
      {"forced disconnect", 0, 0, std::string{ESC, EOT, '\r'}, ALERT_ERR_FORCED_DISCONNECT},
      {"block NAKs within bound", 0, 3, std::string{ACK, '\r'}, ALERT_SENT},
      {"block NAKs beyond bound", 0, 4, std::string{ACK, '\r'}, ALERT_ERR_PAGING_TIMEOUT},
      {"sign-on NAKs beyond bound", 4, 0, std::string{ACK, '\r'}, ALERT_ERR_PAGING_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto terminal = std::make_shared<Terminal>();
    terminal->sign_on_naks = c.sign_on_naks;
    auto naks = std::make_shared<int>(c.block_naks);
    terminal->block = [naks, reply = c.reply](const std::string&) {
      if (*naks > 0) {
        --*naks;
        return std::string{NAK, '\r'};
      }
      return reply;
    };
    ScriptedModem modem(tap(terminal));
    start_comm_task(modem.device());
    AlertRequest r = request(ALERT_TYPE_ALPHA_PAGER, "5551234", "A");
    std::snprintf(r.pager_id.data(), r.pager_id.size(), "%s", "1");
    EXPECT_EQ(send(r), c.code);
    PROT_Terminate(comm_);
    task_.stop_and_join();
  }
}

TEST(AlertPager, BlockAndChecksum) {
  std::array<char, 128> block{};
  const std::size_t n = alertAlphaPager_BuildBlock("1", "A", block.data(), block.size());
  std::string b(block.data(), n);
  for (char& c : b) c = static_cast<char>(c & 0x7F);
  // 2 + 49 + 13 + 65 + 13 + 3 = 145 = 0x091.
  const std::string expected{STX, '1', '\r', 'A', '\r', ETX, '0', '9', '1', '\r'};
  EXPECT_EQ(b, expected);
  // 75 characters are sent uncut.
  const std::size_t m = alertAlphaPager_BuildBlock("12", std::string(70, 'x').c_str(), block.data(), block.size());
  EXPECT_EQ(m, 75u + 5u);
  EXPECT_EQ(std::string(block.data() + 4, 70), std::string(70, 'x'));
}

TEST(AlertPager, ReplyClassesAndTheModemReader) {
  std::size_t at = 0;
  EXPECT_EQ(InterpretTAPResponse("xx\x06\r\x1b[p\r", &at), TAP_RDY);
  EXPECT_EQ(InterpretTAPResponse("ID=", &at), TAP_ID);
  EXPECT_EQ(InterpretTAPResponse("\x1b\x04\r", &at), TAP_DISCONNECT);
  EXPECT_EQ(InterpretTAPResponse("NO CARRIER", &at), TAP_CARRIER);
  EXPECT_EQ(InterpretTAPResponse("nothing", &at), TAP_NONE);
  char text[] = "RING\r\nOK\r\nOK";
  EXPECT_EQ(alertMdm_InterpretModemResponse(text), 0);
  EXPECT_EQ(alertMdm_InterpretModemResponse(text), 0);
  EXPECT_EQ(alertMdm_InterpretModemResponse(text), 7);
  EXPECT_EQ(alertMdm_InterpretModemResponse(text), 9);
  // A full reply text keeps its newest characters.
  AlertReplyText<8> r;
  r.append("0123456", 7);
  EXPECT_EQ(r.append("ACK", 3), 2u);
  EXPECT_STREQ(r.c_str(), "23456ACK");
}

// A port that takes no byte: the writer gives up after 10 s without
// progress.
int stalled_write(posIo*, const void*, uint32_t, uint32_t* count) {
  *count = 0;
  POS_advance_fake_tick(750);
  return POS_ERR_TIMEOUT;
}
TEST(AlertModemWrite, NoByteMovedForTenSecondsAnswersMinus2) {
  POS_use_fake_tick(true);
  posIo port;
  port.write = stalled_write;
  EXPECT_EQ(alertMdm_Write(&port, "ATZ0\r"), -2);
  POS_use_fake_tick(false);
}

}  // namespace
