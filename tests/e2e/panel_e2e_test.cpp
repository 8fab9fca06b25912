// The front panel as a user sees and presses it: the program started with
// its own identifier and port, the panel read and pressed with meter_panel,
// the registers read over VYN. Waits are tolerant: the panel serves one
// message every 200 ms and the modules step once per wall-clock second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "meter_process.h"
#include "vyn_client.h"
#include "vyn_security.h"

namespace {

using namespace std::chrono_literals;
using vyn::Call;
using vyn::Value;

constexpr uint16_t kTestMode = 24731, kNormAlt = 24732, kFreezeNormal = 25214;
constexpr uint16_t kScrollFreeze = 26817, kScrollUp = 26818, kScrollDown = 26819;
constexpr uint16_t kPeakDemandReset = 26798, kMasterReset = 26816;
constexpr uint16_t kDop = 0x1D80, kProgramming = 32038;
constexpr uint16_t kEventLog = 0x1000;
constexpr std::size_t kBlockBytes = 2017;
constexpr uint16_t kContrast = 31760, kFrontPanel = 0x0C01;

struct PanelRun {
  int status = -1;
  std::string output;
};

class PanelE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = e2e_start_on_a_free_port(meter_, METER_BIN_A, [this](int port) {
      id_ = "e2e" + std::to_string(getpid()) + "p" + std::to_string(port);
      return std::vector<std::string>{"-i", id_, "-p", std::to_string(port)};
    });
    ASSERT_NE(port_, 0) << meter_->output();
    ASSERT_TRUE(client_.connect(port_));
    // The panel is up once the block exists and the first idle tick has
    // been served.
    ASSERT_TRUE(eventually([&] { return panel({"show"}).status == 0; }, 10s));
    std::this_thread::sleep_for(1500ms);
  }
  void TearDown() override {
    client_.close();
    if (meter_) {
      meter_->send("q\r");
      EXPECT_EQ(meter_->wait_exit(30s), 0) << meter_->output();
    }
  }

  PanelRun panel(const std::vector<std::string>& args) const {
    std::string command = std::string(METER_PANEL_BIN) + " -i " + id_;
    for (const std::string& a : args) command += " " + a;
    command += " 2>&1";
    PanelRun run;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return run;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) run.output.append(buffer.data(), n);
    const int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  void press(const std::string& button) {
    EXPECT_EQ(panel({"press", button}).status, 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(panel({"release"}).status, 0);
  }

  static bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = 6s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (check()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return check();
  }

  Value one(const Call& c) {
    auto values = client_.call({c});
    EXPECT_TRUE(values && !values->empty());
    return values && !values->empty() ? (*values)[0] : Value{};
  }
  uint64_t read(uint16_t handle) { return one(Call{handle, 21, {}}).u; }
  void write_bool(uint16_t handle, bool v) { EXPECT_FALSE(one(Call{handle, 22, vyn::enc_boolean(v)}).is_exception()); }
  void pulse(uint16_t handle) { EXPECT_FALSE(one(Call{handle, 22, vyn::enc_unsigned(1)}).is_exception()); }

  // The event-log records from record `first` on: {priority, cause, effect, effect text}.
  struct Event {
    uint64_t priority, cause, effect;
    std::string text;
  };
  uint64_t events_written() { return one(Call{kEventLog, 40, {}}).u; }
  std::vector<Event> events_since(uint64_t first) {
    std::vector<Event> out;
    const uint64_t end = events_written();
    // A read answers a list of records {number, time, event}.
    for (uint64_t n = first; n < end; ++n) {
      auto read = client_.call({Call{kEventLog, 21, vyn::enc_range(static_cast<uint32_t>(n), static_cast<uint32_t>(n))}});
      EXPECT_TRUE(read && !read->empty() && (*read)[0].kind == Value::List);
      if (!read || read->empty()) continue;
      for (const Value& record : (*read)[0].fields) {
        if (record.fields.size() != 3 || record.fields[2].fields.size() != 6) continue;
        const Value& e = record.fields[2];
        out.push_back({e.fields[0].u, e.fields[2].u, e.fields[4].u, e.fields[5].text});
      }
    }
    return out;
  }

  // Holds a button for 3.5 s until `done` holds (a hold can miss the
  // whole third second of the button thread's count).
  bool hold_until(const std::string& button, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      EXPECT_EQ(panel({"hold", button, "3.5"}).status, 0);
      if (eventually(done, 2s)) return true;
    }
    return false;
  }


  // The raster the panel shows now, as the body of its PBM snapshot.
  std::string raster() const {
    const std::string file = "/tmp/" + id_ + "-now.pbm";
    if (panel({"snapshot", file}).status != 0) return {};
    std::ifstream in(file, std::ios::binary);
    const std::string pbm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    return pbm;
  }
  // True once the panel shows the frozen picture tests/display/golden/<name>.pbm.
  bool shows(const std::string& name) {
    std::ifstream in(std::string(METER_SOURCE_DIR) + "/tests/display/golden/" + name + ".pbm", std::ios::binary);
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !golden.empty() && eventually([&] { return raster() == golden; }, 3s);
  }
  // Setup mode entered by holding Enter: the menu's first page shows.
  bool enter_setup() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      EXPECT_EQ(panel({"hold", "enter", "3.5"}).status, 0);
      if (shows("setup_menu")) return true;
    }
    return false;
  }
  // A button pressed and released, then time for the panel to serve both.
  void step(const std::string& button, int times = 1) {
    for (int i = 0; i < times; ++i) {
      press(button);
      std::this_thread::sleep_for(300ms);
    }
  }
  // Up held for a second and a half: the edit cursor one digit left, until
  // the panel shows the picture `name`. A hold whose one-second message the
  // button thread missed (a busy machine) was an Up step on its release:
  // Down takes it back and the hold is tried again.
  bool move_cursor_left(const std::string& name) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      EXPECT_EQ(panel({"hold", "up", "1.5"}).status, 0);
      if (shows(name)) return true;
      step("down");
    }
    return false;
  }
  // DISPLAY SETUP, CONTRAST, one choice down and Enter: the confirmation
  // or the password page follows.
  void change_contrast() {
    step("down", 8);
    step("enter");
    step("down", 2);
    step("enter");
    step("down");
    step("enter");
  }
  uint64_t setup_count(uint16_t module) { return one(Call{module, 80, {}}).u; }
  std::string text(uint16_t handle) { return one(Call{handle, 21, {}}).text; }

  std::string block_path() const { return "/dev/shm/VYNTulmOM_sharedMemory" + id_; }

  int port_ = 0;
  std::string id_;
  std::unique_ptr<MeterProcess> meter_;
  vyn::Client client_;
};

TEST_F(PanelE2E, TheBlockIsTheUsersOwnAndZeroAfterQuit) {
  struct stat st {};
  ASSERT_EQ(stat(block_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(kBlockBytes));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  const PanelRun shown = panel({"show"});
  EXPECT_NE(shown.output.find("LED 1 (watt): off   LED 2 (var): off"), std::string::npos) << shown.output;
  const int fd = open(block_path().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* view = mmap(nullptr, kBlockBytes, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(view, MAP_FAILED);
  const auto* bytes = static_cast<const uint8_t*>(view);
  int drawn = 0;
  for (std::size_t i = 0; i < 2015; ++i) drawn += bytes[i] != 0;
  EXPECT_GT(drawn, 0);
  EXPECT_EQ(bytes[2015], 0);
  EXPECT_EQ(bytes[2016], 0);

  client_.close();
  meter_->send("q\r");
  EXPECT_EQ(meter_->wait_exit(30s), 0) << meter_->output();
  meter_.reset();
  int left = 0;
  for (std::size_t i = 0; i < kBlockBytes; ++i) left += bytes[i] != 0;
  EXPECT_EQ(left, 0);
  munmap(view, kBlockBytes);
  EXPECT_NE(stat(block_path().c_str(), &st), 0);
  const PanelRun gone = panel({"show"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.output.find("no running meter"), std::string::npos) << gone.output;
  EXPECT_EQ(panel({"press", "enter"}).status, 1);
}

TEST_F(PanelE2E, BadArgumentsAreRefused) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"press", "left"}, {"hold", "up", "x"}, {"hold", "up", "-1"}, {"snapshot"},
        {"show", "extra"}, {"frobnicate"}}) {
    const PanelRun run = panel(args);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Usage"), std::string::npos) << run.output;
  }
  const PanelRun bad_id = [&] {
    PanelRun r;
    FILE* p = popen((std::string(METER_PANEL_BIN) + " -i 'a/b' show 2>&1").c_str(), "r");
    std::array<char, 1024> b{};
    r.output.assign(b.data(), std::fread(b.data(), 1, b.size(), p));
    const int s = pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
  }();
  EXPECT_EQ(bad_id.status, 1) << bad_id.output;
}

TEST_F(PanelE2E, EnterTogglesTheDisplayUnlessInTestMode) {
  ASSERT_EQ(read(kNormAlt), 1u);
  press("enter");
  EXPECT_TRUE(eventually([&] { return read(kNormAlt) == 0; }));
  press("enter");
  EXPECT_TRUE(eventually([&] { return read(kNormAlt) == 1; }));
  write_bool(kTestMode, true);
  std::this_thread::sleep_for(1500ms);  // the panel follows at its next message
  press("enter");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(read(kNormAlt), 1u);
}

TEST_F(PanelE2E, UpAndDownPulseWhatTheFreezeStateNames) {
  ASSERT_TRUE(eventually([&] { return one(Call{kFreezeNormal, 21, {}}).kind == Value::Boolean; }));
  ASSERT_EQ(read(kFreezeNormal), 0u);
  const uint64_t freeze = read(kScrollFreeze), up = read(kScrollUp), down = read(kScrollDown);
  press("up");  // scrolling: the first press freezes
  ASSERT_TRUE(eventually([&] { return read(kScrollFreeze) == freeze + 1; }));
  ASSERT_TRUE(eventually([&] { return read(kFreezeNormal) == 1; }));
  press("up");
  EXPECT_TRUE(eventually([&] { return read(kScrollUp) == up + 1; }));
  press("down");
  EXPECT_TRUE(eventually([&] { return read(kScrollDown) == down + 1; }));
  EXPECT_EQ(read(kScrollFreeze), freeze + 1);
}

TEST_F(PanelE2E, DemandHoldResetsPeakDemandOncePerLockout) {
  const uint64_t resets = read(kPeakDemandReset);
  ASSERT_TRUE(hold_until("demand", [&] { return read(kPeakDemandReset) == resets + 1; }));
  EXPECT_EQ(panel({"hold", "demand", "3.5"}).status, 0);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(read(kPeakDemandReset), resets + 1);  // the lockout holds on a locked meter
  write_bool(kTestMode, true);
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(hold_until("demand", [&] { return read(kPeakDemandReset) == resets + 2; }));
}

TEST_F(PanelE2E, LockedProgrammingMakesTheLongEnterToggleTwice) {
  auto setup = client_.call({Call{kDop, 1031, vyn::enc_boolean(false)}, Call{kProgramming, 22, vyn::enc_text("Disallowed")},
                             Call{kDop, 1031, vyn::enc_boolean(true)}});
  ASSERT_TRUE(setup);
  for (const Value& v : *setup) EXPECT_FALSE(v.is_exception()) << v.exception_text();
  std::this_thread::sleep_for(1500ms);
  bool twice = false;
  for (int attempt = 0; attempt < 3 && !twice; ++attempt) {
    const uint64_t first = events_written();
    EXPECT_EQ(panel({"hold", "enter", "3.5"}).status, 0);
    std::this_thread::sleep_for(1500ms);
    int toggles = 0;
    for (const Event& e : events_since(first))
      if (e.effect == kNormAlt && e.cause == 0x0C01) ++toggles;
    twice = toggles == 2;
    if (toggles == 1) press("enter");  // the long hold was missed: back to normal
  }
  EXPECT_TRUE(twice);
  EXPECT_TRUE(eventually([&] { return read(kNormAlt) == 1; }));
}

TEST_F(PanelE2E, AShownAllSegmentsScreenFillsTheRaster) {
  // Display 65, which the default framework leaves free ("Screen Type" 31879).
  auto made = client_.call({Call{0x91, 1500, vyn::enc_text("Ext Pulse 10")}, Call{0xA9, 1500, vyn::enc_text("Display 65")}});
  ASSERT_TRUE(made);
  for (const Value& v : *made) ASSERT_FALSE(v.is_exception()) << v.exception_text();
  const uint16_t trigger = 0x68AE + 9, display = 0x1D40;
  auto setup = client_.call({Call{31879, 22, vyn::enc_text("All Segments")},
                             Call{display, 1001, vyn::enc_handles({0, 0, 0, 0, trigger, 0, 0})},
                             Call{display, 1031, vyn::enc_boolean(true)}});
  ASSERT_TRUE(setup);
  for (const Value& v : *setup) ASSERT_FALSE(v.is_exception()) << v.exception_text();
  std::this_thread::sleep_for(1200ms);
  pulse(trigger);
  const std::string file = "/tmp/" + id_ + ".pbm";
  const bool full = eventually([&] {
    if (panel({"snapshot", file}).status != 0) return false;
    std::ifstream in(file, std::ios::binary);
    const std::string pbm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string header = "P4\n248 65\n";
    if (pbm.size() != header.size() + 2015 || pbm.compare(0, header.size(), header) != 0) return false;
    for (std::size_t i = header.size(); i < pbm.size(); ++i)
      if (static_cast<uint8_t>(pbm[i]) != 0xFF) return false;
    return true;
  });
  std::remove(file.c_str());
  EXPECT_TRUE(full);
}

// The normal scroll steps through the default framework's screens: each
// new "Last Trigger" of "Norm Scroll SD" brings another screen.
TEST_F(PanelE2E, TheNormalScrollsLastTriggerAdvancesWithTheRaster) {
  constexpr uint16_t kLastTrigger = 18844;
  const std::string file = "/tmp/" + id_ + ".pbm";
  auto raster = [&] {
    if (panel({"snapshot", file}).status != 0) return std::string();
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  ASSERT_TRUE(eventually([&] { return read(kLastTrigger) >= 1; }, 10s));
  const uint64_t first = read(kLastTrigger);
  const std::string before = raster();
  // Scroll Delay 6 s: the next trigger within about 8 s.
  ASSERT_TRUE(eventually([&] { return read(kLastTrigger) != first; }, 12s));
  EXPECT_EQ(read(kLastTrigger), first % 8 + 1);
  std::string after;
  EXPECT_TRUE(eventually([&] {
    after = raster();
    // Another screen: the part above the status bar differs.
    return after.size() == before.size() && after.compare(0, after.size() - 8 * 31, before, 0, before.size() - 8 * 31) != 0;
  }));
  std::remove(file.c_str());
}

TEST_F(PanelE2E, AMasterResetPulseWritesNoMasterResetEvent) {
  const uint64_t first = events_written();
  pulse(kMasterReset);
  std::this_thread::sleep_for(2500ms);
  bool pulsed = false;
  for (const Event& e : events_since(first)) {
    if (e.effect == kMasterReset && e.priority == 15) pulsed = true;  // the External Pulse's own event
    EXPECT_EQ(e.text.find("Master Reset"), std::string::npos) << e.text;
  }
  EXPECT_TRUE(pulsed);
}

TEST_F(PanelE2E, SetupMenuChangesTheContrastAndTheClientSeesIt) {
  ASSERT_EQ(text(kContrast), "5");
  const uint64_t count = setup_count(kDop), first = events_written();
  ASSERT_TRUE(enter_setup());
  change_contrast();
  EXPECT_TRUE(shows("setup_confirm"));
  step("down");
  step("enter");  // "YES"
  EXPECT_TRUE(eventually([&] { return text(kContrast) == "6"; }));
  // Offline, the setup change, online again.
  EXPECT_EQ(setup_count(kDop), count + 3);
  bool logged = false;
  for (const Event& e : events_since(first)) logged = logged || (e.effect == kContrast && e.cause == kFrontPanel);
  EXPECT_TRUE(logged);
  // "RETURN" twice: the list, then page 0 and out of setup mode.
  step("enter");
  step("enter");
  EXPECT_TRUE(eventually([&] { return read(kNormAlt) == 1u; }));
  EXPECT_FALSE(shows("setup_menu"));
}

TEST_F(PanelE2E, SetupChangesUnderPasswordSecurityNeedThePassword) {
  constexpr uint32_t kPassword = 3;  // three Up presses on the last digit
  const vyn::Bytes field = vyn::password_field(0, kPassword);
  ASSERT_EQ(client_.service(vyn::set_password_request(field)), (vyn::Bytes{31, 1}));
  const uint64_t first = events_written();
  ASSERT_TRUE(enter_setup());
  change_contrast();
  EXPECT_TRUE(shows("setup_password"));  // eight digits, all but one masked
  step("up");  // 1: wrong
  step("enter");
  EXPECT_TRUE(shows("setup_invalid_password"));
  int refused = 0;
  for (const Event& e : events_since(first)) refused += e.cause == kFrontPanel && e.text == "Auth FAIL" ? 1 : 0;
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(text(kContrast), "5");
  step("enter");  // back to the list
  step("down", 2);
  step("enter");
  step("down");
  step("enter");
  EXPECT_TRUE(shows("setup_password"));
  step("up", 3);
  step("enter");
  EXPECT_TRUE(shows("setup_confirm"));
  step("down");
  step("enter");
  EXPECT_TRUE(eventually([&] { return text(kContrast) == "6"; }));
}

TEST_F(PanelE2E, SetupMenuSetsANetworkAddressDigitByDigit) {
  constexpr uint16_t kSmtpAddress = 4991;
  const std::string before = text(kSmtpAddress);
  ASSERT_TRUE(enter_setup());
  step("down", 6);  // NETWORK SETUP
  step("enter");
  step("down", 4);  // SMTP ADDRESS
  step("enter");
  step("up", 2);  // the last part's units: 2
  ASSERT_TRUE(move_cursor_left("setup_address_tens"));
  step("up");  // 12
  step("enter");
  EXPECT_TRUE(shows("setup_confirm"));
  step("down");
  step("enter");
  EXPECT_TRUE(eventually([&] { return text(kSmtpAddress) == "0.0.0.12"; })) << before << " -> " << text(kSmtpAddress);
}

TEST_F(PanelE2E, ReturnOnTheFirstSetupPageLeavesNormalDisplay) {
  ASSERT_TRUE(enter_setup());  // the hold's press toggled to alternate
  step("enter");
  EXPECT_TRUE(eventually([&] { return read(kNormAlt) == 1u; }));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(read(kNormAlt), 1u);
  EXPECT_FALSE(shows("setup_menu"));
}

}  // namespace
