// The front panel as a user sees and presses it: the program started with
// its own identifier and port, the panel read and pressed with meter_panel,
// the registers read over VYN. Waits are tolerant: the panel serves one
// message every 200 ms and the modules step once per wall-clock second.
// What a press did not do is asserted only once something after it shows
// that the panel has served it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

#include "display/viewer_link.h"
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
    // The panel is up once its first screen has followed the splash: the
    // buttons are read from before, and the panel serves its messages.
    const std::string splash = golden("splash");
    ASSERT_FALSE(splash.empty());
    ASSERT_TRUE(eventually(
        [&] {
          const std::string now = raster();
          return !now.empty() && now != splash;
        },
        10s));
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
  // Whether the program has taken the event (press `button`, or "release")
  // that meter_panel signalled: its named semaphore is back at zero.
  bool taken(const std::string& button) const {
    const std::array<std::string, BTN_EVENTS> names = {"up", "down", "enter", "demand", "release"};
    const auto index = static_cast<std::size_t>(std::find(names.begin(), names.end(), button) - names.begin());
    sem_t* event = sem_open((std::string(BTN_RAVO_eventNames.at(index)) + id_).c_str(), 0);
    if (event == SEM_FAILED) return false;
    int value = -1;
    sem_getvalue(event, &value);
    sem_close(event);
    return value == 0;
  }
  // A press held for 300 ms, as a finger does it. The button thread takes
  // each event before the next is signalled (it takes the signalled ones in
  // its own order), so the panel gets the messages in the order pressed.
  void press(const std::string& button) {
    EXPECT_EQ(panel({"press", button}).status, 0);
    EXPECT_TRUE(eventually([&] { return taken(button); }, 10s, 5ms));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(panel({"release"}).status, 0);
    EXPECT_TRUE(eventually([&] { return taken("release"); }, 10s, 5ms));
  }
  // A button held for `seconds`, until the program has taken the release
  // (so that a press after it is not taken before it).
  void hold(const std::string& button, const std::string& seconds) {
    EXPECT_EQ(panel({"hold", button, seconds}).status, 0);
    EXPECT_TRUE(eventually([&] { return taken("release"); }, 10s, 5ms));
  }
  // Up pressed, and its scroll pulse seen: the panel serves its button
  // messages in order, so what was pressed before has been served. Outside
  // setup mode only (there Up moves in the menu).
  bool served_so_far() {
    const auto scrolls = [&] { return read(kScrollFreeze) + read(kScrollUp); };
    const uint64_t before = scrolls();
    press("up");
    return eventually([&] { return scrolls() != before; });
  }

  static bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = 6s,
                         std::chrono::milliseconds poll = 100ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (check()) return true;
      std::this_thread::sleep_for(poll);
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
      auto read =
          client_.call({Call{kEventLog, 21, vyn::enc_range(static_cast<uint32_t>(n), static_cast<uint32_t>(n))}});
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
      hold(button, "3.5");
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
  // The frozen picture tests/display/golden/<name>.pbm.
  static std::string golden(const std::string& name) {
    std::ifstream in(std::string(METER_SOURCE_DIR) + "/tests/display/golden/" + name + ".pbm", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // True once the panel shows the golden picture `name`.
  bool shows(const std::string& name) {
    const std::string picture = golden(name);
    return !picture.empty() && eventually([&] { return raster() == picture; }, 3s);
  }
  // Holds a button for 5 s, watching the panel meanwhile: true once it has
  // shown the dialog of the golden picture `name` (a dialog of a long hold
  // lasts until the release; the status bar under it, with the time, is not
  // compared). Tried three times, as hold_until.
  bool hold_showing(const std::string& button, const std::string& name) {
    const std::string picture = golden(name);
    if (picture.empty()) return false;
    const std::size_t above_status_bar = picture.size() - 8 * DISP_BYTES_PER_ROW;
    for (int attempt = 0; attempt < 3; ++attempt) {
      MeterProcess holding(METER_PANEL_BIN, {"-i", id_, "hold", button, "5"});
      bool shown = false;
      while (!shown && holding.running()) {
        const std::string now = raster();
        shown = now.size() == picture.size() && now.compare(0, above_status_bar, picture, 0, above_status_bar) == 0;
      }
      EXPECT_EQ(holding.wait_exit(), 0) << holding.output();
      EXPECT_TRUE(eventually([&] { return taken("release"); }, 10s, 5ms));
      if (shown) return true;
    }
    return false;
  }
  // Setup mode entered by holding Enter: the menu's first page shows.
  bool enter_setup() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      hold("enter", "3.5");
      if (shows("setup_menu")) return true;
    }
    return false;
  }
  // A button pressed and released, then a pause, as a user steps through
  // the menu: the panel serves a message every 200 ms and its ring keeps
  // at most nine, so steps given faster than that would be dropped.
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
      hold("up", "1.5");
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
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"press", "left"},
                                               {"hold", "up", "x"},
                                               {"hold", "up", "-1"},
                                               {"snapshot"},
                                               {"show", "extra"},
                                               {"frobnicate"}}) {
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
  press("enter");  // the panel takes test mode up as it serves the press, before it acts
  ASSERT_TRUE(served_so_far());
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
  // The lockout holds on a locked meter: the next long hold is refused with
  // its dialog, and nothing is reset.
  ASSERT_TRUE(hold_showing("demand", "dialog_15"));
  EXPECT_EQ(read(kPeakDemandReset), resets + 1);
  // In test mode (the long hold reads the lock as it comes) it resets again.
  write_bool(kTestMode, true);
  EXPECT_TRUE(hold_until("demand", [&] { return read(kPeakDemandReset) == resets + 2; }));
}

TEST_F(PanelE2E, LockedProgrammingMakesTheLongEnterToggleTwice) {
  auto setup =
      client_.call({Call{kDop, 1031, vyn::enc_boolean(false)}, Call{kProgramming, 22, vyn::enc_text("Disallowed")},
                    Call{kDop, 1031, vyn::enc_boolean(true)}});
  ASSERT_TRUE(setup);
  for (const Value& v : *setup) EXPECT_FALSE(v.is_exception()) << v.exception_text();
  // The panel reads the new setup from its message of the module's change,
  // served before the long hold's message three seconds into the hold.
  bool twice = false;
  for (int attempt = 0; attempt < 3 && !twice; ++attempt) {
    const uint64_t first = events_written();
    // The long hold refused with its dialog, after its own toggle: both
    // toggles are logged once the dialog shows.
    const bool refused = hold_showing("enter", "dialog_31");
    int toggles = 0;
    for (const Event& e : events_since(first))
      if (e.effect == kNormAlt && e.cause == 0x0C01) ++toggles;
    twice = refused && toggles == 2;
    if (!refused && toggles == 1) press("enter");  // the long hold was missed: back to normal
  }
  EXPECT_TRUE(twice);
  EXPECT_TRUE(eventually([&] { return read(kNormAlt) == 1; }));
}

TEST_F(PanelE2E, AShownAllSegmentsScreenFillsTheRaster) {
  // Display 65 and Ext Pulse 27, which the default framework leaves free
  // ("Screen Type" 31879).
  auto made =
      client_.call({Call{0x91, 1500, vyn::enc_text("Ext Pulse 27")}, Call{0xA9, 1500, vyn::enc_text("Display 65")}});
  ASSERT_TRUE(made);
  for (const Value& v : *made) ASSERT_FALSE(v.is_exception()) << v.exception_text();
  const uint16_t trigger = 0x68AE + 26, display = 0x1D40;
  auto setup = client_.call({Call{31879, 22, vyn::enc_text("All Segments")},
                             Call{display, 1001, vyn::enc_handles({0, 0, 0, 0, trigger, 0, 0})},
                             Call{display, 1031, vyn::enc_boolean(true)}});
  ASSERT_TRUE(setup);
  for (const Value& v : *setup) ASSERT_FALSE(v.is_exception()) << v.exception_text();
  const std::string file = "/tmp/" + id_ + ".pbm";
  const auto full = [&] {
    if (panel({"snapshot", file}).status != 0) return false;
    std::ifstream in(file, std::ios::binary);
    const std::string pbm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string header = "P4\n248 65\n";
    if (pbm.size() != header.size() + 2015 || pbm.compare(0, header.size(), header) != 0) return false;
    for (std::size_t i = header.size(); i < pbm.size(); ++i)
      if (static_cast<uint8_t>(pbm[i]) != 0xFF) return false;
    return true;
  };
  // The module counts its trigger's pulses from its first pass online on:
  // pulsed until the screen shows.
  bool shown = false;
  for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
    pulse(trigger);
    shown = eventually(full, 2s);
  }
  std::remove(file.c_str());
  EXPECT_TRUE(shown);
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
    return after.size() == before.size() &&
           after.compare(0, after.size() - 8 * 31, before, 0, before.size() - 8 * 31) != 0;
  }));
  std::remove(file.c_str());
}

TEST_F(PanelE2E, AMasterResetPulseWritesNoMasterResetEvent) {
  const uint64_t first = events_written();
  pulse(kMasterReset);
  // The External Pulse's own event, then a message the panel served after
  // it (each reads the master-reset count).
  ASSERT_TRUE(eventually([&] {
    for (const Event& e : events_since(first))
      if (e.effect == kMasterReset && e.priority == 15) return true;
    return false;
  }));
  ASSERT_TRUE(served_so_far());
  for (const Event& e : events_since(first)) EXPECT_EQ(e.text.find("Master Reset"), std::string::npos) << e.text;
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
  ASSERT_TRUE(served_so_far());  // Up scrolls again: out of setup mode
  EXPECT_NE(raster(), golden("setup_menu"));
}

TEST_F(PanelE2E, SetupChangesUnderPasswordSecurityNeedThePassword) {
  constexpr uint32_t kPassword = 3;  // three Up presses on the last digit
  const vyn::Bytes field = vyn::password_field(0, kPassword);
  ASSERT_EQ(client_.service(vyn::set_password_request(field)), (vyn::Bytes{31, 1}));
  const uint64_t first = events_written();
  ASSERT_TRUE(enter_setup());
  change_contrast();
  EXPECT_TRUE(shows("setup_password"));  // eight digits, all but one masked
  step("up");                            // 1: wrong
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
  ASSERT_TRUE(served_so_far());  // Up scrolls again: out of setup mode
  EXPECT_EQ(read(kNormAlt), 1u);
  EXPECT_NE(raster(), golden("setup_menu"));
}

}  // namespace
