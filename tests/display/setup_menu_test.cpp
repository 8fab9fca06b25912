// The setup menu and register editing in process: the panel's codes served
// as the display thread serves them, over the default framework with every
// comm port present, and the registers read back as a client reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/dis_con.h"
#include "display/dis_tsk.h"
#include "display/dispdrv.h"
#include "display/dop.h"
#include "display/vyn_up.h"
#include "framework/authlog.h"
#include "framework/factory_passwords.h"
#include "framework/revlk.h"
#include "framework/sop.h"
#include "host/ravo_interfaces.h"
#include "support/common_calls.h"
#include "support/event_log.h"
#include "support/golden.h"
#include "support/panel.h"

namespace {

using comtest::Call;
using modkit::Meter;
using paneltest::codes;
using paneltest::take_messages;

// Lines of the pages walked here.
constexpr int kMainBasic = 1, kMainCom3 = 4, kMainNetwork = 6, kMainFormat = 7, kMainDisplay = 8, kMainSecurity = 9;
constexpr uint16_t kPtPrimary = 0x7000, kCom3UnitId = 0x7235, kVaPolarity = 0x7A4A, kPhaseLabels = 0x7805;
constexpr uint16_t kContrast = 0x7C10, kIp = 0x1348, kEthernet = 0x0C04, kCom3 = 0x0C03;
// Two passwords of the tests' own (never the factory default).
constexpr uint32_t kPassword = 4321, kOtherPassword = 1234;

std::string text_of(uint16_t handle) {
  Call c;
  if (c.run(handle, VYN_READ_VALUE) != 1) return "(unreadable)";
  return c.reply_text();
}

uint32_t setup_count(uint16_t module) {
  Call c;
  EXPECT_EQ(c.run(module, VYN_READ_SETUP_COUNT), 1);
  return c.reply_u32();
}

uint16_t owner_of(uint16_t handle) {
  Call c;
  EXPECT_EQ(c.run(handle, VYN_READ_PARENT), 1);
  return AnyData_CastTo_UINT16(&c.a);
}

std::string row(std::size_t item) {
  const auto* t = static_cast<const char*>(selectScreen.data[item]);
  return selectScreen.attributes[item] != 0 && t != nullptr ? t : "(empty)";
}

// The raster the panel shows now.
rastertest::Raster shown() {
  rastertest::Raster r;
  std::copy(DISPDRVscreen.data, DISPDRVscreen.data + DISP_RASTER_BYTES, r.bytes.begin());
  return r;
}

// Every comm port present, as the program's start sets the card up.
struct CardPresent {
  CardPresent() { RAVO_INT_Init(); }
};

class SetupMenuTest : public ::testing::Test {
 protected:
  ~SetupMenuTest() override {
    FrameworkLock lock;
    DIS_CON_useMenu(nullptr);
    REVLK_Set_Password_Security_Disabled();
    REVLK_Set_Hardware_Lock_Enable(0);
    AUTHLOG_resetSessionData();
  }

  void serve(uint32_t code) { panel.serve(code); }
  // Serves what the menu posted (its redraws and its exit), as the display
  // thread would next.
  void serve_posted() {
    for (const DispMessage& m : take_messages()) panel.serve(m);
  }
  void enter() {
    serve(1);
    serve(12);
    serve_posted();
  }
  void up() {
    serve(2);
    serve(12);
  }
  void down() {
    serve(3);
    serve(12);
  }
  void downs(int n) {
    for (int i = 0; i < n; ++i) down();
  }
  // A held button: the cursor one digit left (Up) or right (Down).
  void hold_up() {
    serve(2);
    serve(5);
    serve_posted();
    serve(12);
  }
  void hold_down() {
    serve(3);
    serve(6);
    serve_posted();
    serve(12);
  }
  void enter_setup() {
    serve(7);
    ASSERT_EQ(DIS_TSK_state.displayMode, DIS_MODE_SETUP);
  }
  // From page 0: the page of main line `page_line`, then its line `line`.
  void open(int page_line, int line) {
    downs(page_line);
    enter();
    downs(line);
    enter();
  }
  // Types the digits of a number into the password entry, last digit first.
  void type_password(uint32_t n) {
    for (int digit = 0; digit < 8; ++digit) {
      for (uint32_t k = n % 10; k > 0; --k) up();
      n /= 10;
      if (digit < 7) hold_up();
    }
  }
  std::string value_text() const { return VYNbuffer.text1.data(); }

  CardPresent card;
  paneltest::Panel panel;
};

TEST_F(SetupMenuTest, WalkingWrapsAndShowsOneTwoAndManyLinePages) {
  enter_setup();
  EXPECT_EQ(cState.currentNode, 0);
  EXPECT_EQ(row(0), "Tulm SETUP");
  EXPECT_EQ(row(4), "SECURITY");  // the line before line 0
  EXPECT_EQ(row(8), "RETURN");
  EXPECT_EQ(row(12), "BASIC SETUP");
  golden::expect_matches(shown(), "setup_menu");
  up();  // line 0 wraps to the last line
  EXPECT_EQ(cState.hilight, 9);
  EXPECT_EQ(row(8), "SECURITY");
  EXPECT_EQ(row(12), "RETURN");
  down();
  EXPECT_EQ(cState.hilight, 0);
  serve(5);  // a held button while walking moves nothing
  serve(12);
  EXPECT_EQ(cState.hilight, 0);

  // A two-line page (CONFIRM CHANGE).
  open(kMainDisplay, 2);  // CONTRAST
  down();
  enter();
  ASSERT_EQ(cState.currentNode, 2);
  EXPECT_EQ(row(4), "YES");
  EXPECT_EQ(row(8), "NO");
  EXPECT_EQ(row(12), "(empty)");
}

TEST_F(SetupMenuTest, PhaseLettersFollowThePhaseLabels) {
  Meter::offline(owner_of(kPhaseLabels));
  ASSERT_EQ(Meter::write_text(kPhaseLabels, "RST"), 1);
  Meter::online(owner_of(kPhaseLabels));
  enter_setup();
  downs(kMainBasic);
  enter();
  downs(7);  // "V$ POLARITY" in the middle row
  EXPECT_EQ(row(4), "VR POLARITY");
  EXPECT_EQ(row(8), "VS POLARITY");
  EXPECT_EQ(row(12), "VT POLARITY");
  enter();
  EXPECT_EQ(row(0), "VS POLARITY");   // the edit's title, substituted too
  EXPECT_EQ(row(0 + 4), "Inverted");  // two entries: rows 1 and 2
  EXPECT_EQ(row(8), "Normal");
  EXPECT_EQ(row(12), "(empty)");
}

TEST_F(SetupMenuTest, ContrastChangedAndConfirmed) {
  const uint32_t before = setup_count(DOP_HANDLE);
  enter_setup();
  open(kMainDisplay, 2);
  EXPECT_EQ(cState.accessMode, DIS_CON_CHANGE);
  EXPECT_EQ(row(0), "CONTRAST");
  EXPECT_EQ(row(8), "5");
  serve(5);  // a held button on an enumeration moves nothing
  serve_posted();
  serve(12);
  EXPECT_EQ(row(8), "5");
  down();
  EXPECT_EQ(row(4), "5");
  EXPECT_EQ(row(8), "6");
  enter();
  ASSERT_EQ(cState.currentNode, 2);  // no password while security is off
  golden::expect_matches(shown(), "setup_confirm");
  down();
  enter();
  EXPECT_EQ(cState.currentNode, 15);
  EXPECT_EQ(cState.hilight, 0);
  EXPECT_EQ(text_of(kContrast), "6");
  // The Display Options module went offline, took the value and came back.
  EXPECT_EQ(setup_count(DOP_HANDLE), before + 3);
  panel.meter.pass();  // the pass writes the queued events into the log
  bool logged = false;
  for (const EventRecord& e : fixture::logged_events())
    logged = logged || (e.effect_handle == kContrast && e.cause_handle == REQUESTER_FRONT_PANEL);
  EXPECT_TRUE(logged);
  // Its code 19 reaches the display task, which takes the new contrast.
  serve_posted();
  EXPECT_EQ(DIS_TSK_operation.contrast, 6);
}

TEST_F(SetupMenuTest, UnchangedValuesReturnWithoutWriting) {
  const uint32_t before = setup_count(kCom3);
  enter_setup();
  open(kMainCom3, 4);  // UNIT ID
  EXPECT_EQ(cState.accessMode, DIS_CON_CHANGE);
  up();
  down();
  enter();
  EXPECT_EQ(cState.currentNode, 11);
  EXPECT_EQ(cState.hilight, 0);
  EXPECT_EQ(cState.accessMode, DIS_CON_WALK);
  EXPECT_EQ(setup_count(kCom3), before);
  // An address set entered and left unchanged.
  enter();  // back to page 0 ("RETURN")
  EXPECT_EQ(cState.currentNode, 0);
  open(kMainNetwork, 1);
  EXPECT_EQ(value_text(), "None");
  enter();
  EXPECT_EQ(cState.currentNode, 13);
  EXPECT_EQ(text_of(kIp), "0.0.0.0");  // as it was
}

struct NumericCase {
  const char* name;
  uint16_t handle;
  uint32_t value;  // written before the edit (a float register takes it as a float)
  int left;        // held Up presses: the cursor digits to the left
  int steps;       // Up (> 0) or Down (< 0) presses
  const char* text;
  int marker;  // the cursor's character index in the text (-1: none)
  const char* stored;
};

TEST_F(SetupMenuTest, NumbersChangeDigitByDigit) {
  const NumericCase cases[] = {
      {"hundreds of 5 shows leading zeros", kCom3UnitId, 5, 2, 0, "005", 0, nullptr},
      {"9 rolls to 0 without a carry", kCom3UnitId, 199, 1, 1, "109", 1, "109"},
      {"unsigned 5 keeps its value on Down", kCom3UnitId, 5, 1, -1, "05", 0, nullptr},
      {"0 rolls to 9 without a borrow", kCom3UnitId, 1205, 1, -1, "1295", 2, "1295"},
      {"the cursor stops at the maximum's digit", kCom3UnitId, 7, 9, 1, "1007", 0, "1007"},
      {"float tens digit", kPtPrimary, 5, 3, 0, "05.00", 0, nullptr},
      {"float hundredths", kPtPrimary, 120, 0, 2, "120.02", 5, "120.02"},
  };
  for (const NumericCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t owner = owner_of(c.handle);
    Meter::offline(owner);
    if (c.handle == kPtPrimary)
      ASSERT_EQ(Meter::write_float(c.handle, static_cast<float>(c.value)), 1);
    else
      ASSERT_EQ(Meter::write_u32(c.handle, c.value), 1);
    Meter::online(owner);
    serve(14);
    enter_setup();
    if (c.handle == kPtPrimary)
      open(kMainBasic, 2);
    else
      open(kMainCom3, 4);
    ASSERT_EQ(cState.accessMode, DIS_CON_CHANGE);
    for (int i = 0; i < c.left; ++i) hold_up();
    for (int i = 0; i < c.steps; ++i) up();
    for (int i = 0; i > c.steps; --i) down();
    EXPECT_EQ(value_text(), c.text);
    const int length = static_cast<int>(value_text().size());
    EXPECT_EQ(VYNbuffer.cursor > 0 ? length - VYNbuffer.cursor : -1, c.marker);
    if (c.handle == kPtPrimary && c.left == 3) golden::expect_matches(shown(), "setup_edit_float");
    enter();
    if (c.stored == nullptr) {
      EXPECT_EQ(cState.accessMode, DIS_CON_WALK);
      continue;
    }
    ASSERT_EQ(cState.currentNode, 2);
    down();
    enter();
    Call read;
    ASSERT_EQ(read.run(c.handle, VYN_READ_VALUE), 1);
    char printed[48] = {};
    AnyData value{};
    AnyData_Copy_PointToSimple(&read.a, &value);
    VYN_UP_WriteNumericToBuffer(printed, sizeof printed, &value, 0);
    EXPECT_STREQ(printed, c.stored);
  }
}

TEST_F(SetupMenuTest, OutOfRangeOffersTheEditAgain) {
  Meter::offline(kCom3);
  ASSERT_EQ(Meter::write_u32(kCom3UnitId, 1), 1);  // the minimum
  Meter::online(kCom3);
  enter_setup();
  open(kMainCom3, 4);
  down();
  EXPECT_EQ(value_text(), "0");
  enter();
  ASSERT_EQ(cState.currentNode, 3);
  EXPECT_EQ(row(0), "OUT OF RANGE");
  down();
  enter();  // "EDIT VALUE": the rejected value again
  EXPECT_EQ(cState.accessMode, DIS_CON_CHANGE);
  EXPECT_EQ(value_text(), "0");
  up();
  enter();
  EXPECT_EQ(cState.accessMode, DIS_CON_WALK);  // back to its first value: unchanged
  Call read;
  ASSERT_EQ(read.run(kCom3UnitId, VYN_READ_VALUE), 1);
  EXPECT_EQ(read.reply_u32(), 1u);
}

TEST_F(SetupMenuTest, NetworkAddressesEditDigitByDigit) {
  Meter::offline(kEthernet);
  ASSERT_EQ(Meter::write_text(kIp, "10.0.0.5"), 1);
  Meter::online(kEthernet);
  enter_setup();
  open(kMainNetwork, 1);
  EXPECT_EQ(value_text(), "10.0.0.5");
  hold_up();
  EXPECT_EQ(value_text(), "10.0.0.05");
  EXPECT_EQ(VYNbuffer.cursor, 2);
  hold_up();
  EXPECT_EQ(value_text(), "10.0.0.005");
  up();
  up();  // 205
  EXPECT_EQ(value_text(), "10.0.0.205");
  up();  // 305 is refused
  EXPECT_EQ(value_text(), "10.0.0.205");
  hold_up();  // the units digit of the next part
  down();     // 0 rolls to 9
  EXPECT_EQ(value_text(), "10.0.9.205");
  enter();
  ASSERT_EQ(cState.currentNode, 2);
  down();
  enter();
  EXPECT_EQ(text_of(kIp), "10.0.9.205");
  EXPECT_EQ(text_of(0x1349), "0.0.0.0");  // the unchanged mask is not written

  // "None" until the cursor moves; the MAC address only in view.
  enter();
  open(kMainNetwork, 2);
  EXPECT_EQ(value_text(), "None");
  EXPECT_EQ(VYNbuffer.cursor, 0);
  hold_up();
  EXPECT_EQ(value_text(), "0.0.0.00");
  enter();  // unchanged
  downs(5);
  enter();
  EXPECT_EQ(cState.accessMode, DIS_CON_VIEW);
  EXPECT_EQ(value_text(), "000000000000");
  up();
  hold_up();
  EXPECT_EQ(value_text(), "000000000000");
  enter();
  EXPECT_EQ(cState.accessMode, DIS_CON_WALK);
  EXPECT_EQ(cState.currentNode, 13);

  // The picture the end-to-end walk expects after its first cursor move.
  downs(4);  // SMTP ADDRESS
  enter();
  up();
  up();
  hold_up();
  EXPECT_EQ(value_text(), "0.0.0.02");
  golden::expect_matches(shown(), "setup_address_tens");
}

TEST_F(SetupMenuTest, EnumerationsWrapAndSaveTheirText) {
  enter_setup();
  open(kMainFormat, 1);  // PHASE LABELS, "ABC" of six
  EXPECT_EQ(row(4), "123");
  EXPECT_EQ(row(8), "ABC");
  EXPECT_EQ(row(12), "RST");
  up();  // the first entry: Up selects the last
  EXPECT_EQ(row(8), "123");
  down();
  down();
  EXPECT_EQ(row(8), "RST");
  enter();
  down();
  enter();
  EXPECT_EQ(text_of(kPhaseLabels), "RST");
}

TEST_F(SetupMenuTest, HardwareLockLeavesOnlyTheCommNetworkAndSecurityPagesEditable) {
  {
    FrameworkLock lock;
    REVLK_Set_Hardware_Lock_Enable(1);
  }
  ASSERT_EQ(REVLK_Get_Hardware_Lock_State(), 1);
  enter_setup();
  open(kMainBasic, 4);  // CT PRIMARY
  EXPECT_EQ(cState.accessMode, DIS_CON_VIEW);
  const std::string shown = value_text();
  up();
  serve(5);
  serve_posted();
  serve(12);
  EXPECT_EQ(value_text(), shown);
  enter();
  EXPECT_EQ(cState.accessMode, DIS_CON_WALK);
  EXPECT_EQ(cState.currentNode, 8);
  enter();
  open(kMainDisplay, 2);
  EXPECT_EQ(cState.accessMode, DIS_CON_VIEW);
  enter();
  enter();
  open(kMainCom3, 1);
  EXPECT_EQ(cState.accessMode, DIS_CON_CHANGE);
  enter();
  enter();
  open(kMainSecurity, 3);
  EXPECT_EQ(cState.accessMode, DIS_CON_CHANGE);
}

TEST_F(SetupMenuTest, PasswordIsAskedOncePerStayAndNeverShown) {
  {
    FrameworkLock lock;
    ASSERT_EQ(REVLKJQ_SetUser0Password(kPassword), 1);
  }
  enter_setup();
  open(kMainDisplay, 2);
  down();
  enter();
  ASSERT_EQ(cState.currentNode, 1);
  EXPECT_EQ(cState.accessMode, DIS_CON_CHANGE);
  EXPECT_EQ(value_text(), "*******0");
  golden::expect_matches(shown(), "setup_password");
  type_password(kPassword);
  EXPECT_EQ(value_text(), "0*******");  // only the digit under the cursor, now the eighth
  enter();
  ASSERT_EQ(cState.currentNode, 2);
  EXPECT_EQ(cState.passwordVerified, 1);
  down();
  enter();
  EXPECT_EQ(text_of(kContrast), "6");
  // A second change in the same stay goes straight to the confirmation.
  downs(2);
  enter();
  up();
  enter();
  EXPECT_EQ(cState.currentNode, 2);
  enter();   // "NO"
  serve(4);  // Enter held: setup mode left
  enter_setup();
  EXPECT_EQ(cState.passwordVerified, 0);
  open(kMainDisplay, 2);
  up();
  enter();
  EXPECT_EQ(cState.currentNode, 1);  // asked again in the next stay
}

TEST_F(SetupMenuTest, WrongPasswordsAreRefusedAndCountTowardTheLockout) {
  {
    FrameworkLock lock;
    ASSERT_EQ(REVLKJQ_SetUser0Password(kPassword), 1);
  }
  const uint32_t limit = AnyData_CastTo_UINT32(&SOP_Frontpanel_Lock_Attempts);
  ASSERT_GT(limit, 1u);
  enter_setup();
  open(kMainDisplay, 2);
  for (uint32_t attempt = 1; attempt <= limit; ++attempt) {
    SCOPED_TRACE(attempt);
    if (attempt > 1) {
      enter();  // back to the list from the error page
      downs(2);
      enter();
    }
    down();
    enter();
    ASSERT_EQ(cState.currentNode, 1);
    type_password(kOtherPassword + attempt);
    enter();
    EXPECT_EQ(cState.currentNode, attempt < limit ? 4 : 5);
    if (attempt == 1) golden::expect_matches(shown(), "setup_invalid_password");
    EXPECT_EQ(cState.accessMode, DIS_CON_WALK);
    EXPECT_EQ(text_of(kContrast), "5");
  }
  EXPECT_EQ(row(0), "PASSWD LOCKOUT");  // a one-line page: its line in the middle row
  EXPECT_EQ(row(4), "(empty)");
  EXPECT_EQ(row(8), "RETURN");
  EXPECT_EQ(row(12), "(empty)");
  // Locked out, even the right password is refused.
  enter();
  downs(2);
  enter();
  down();
  enter();
  type_password(kPassword);
  enter();
  EXPECT_EQ(cState.currentNode, 5);
  EXPECT_EQ(text_of(kContrast), "5");
}

TEST_F(SetupMenuTest, SecuritySwitchAndPasswordChange) {
  {
    FrameworkLock lock;
    ASSERT_EQ(REVLKJQ_SetUser0Password(kPassword), 1);
  }
  enter_setup();
  open(kMainSecurity, 2);  // DISABLE SECURITY: the password first
  ASSERT_EQ(cState.currentNode, 1);
  type_password(kPassword);
  enter();
  ASSERT_EQ(cState.currentNode, 16);
  EXPECT_EQ(row(4), "PROCEED");
  EXPECT_EQ(row(8), "RETURN");
  up();
  EXPECT_EQ(row(4), "RETURN");
  EXPECT_EQ(row(8), "PROCEED");
  enter();
  ASSERT_EQ(cState.currentNode, 2);
  down();
  enter();
  EXPECT_EQ(REVLK_Get_Password_Security_Enable(), 0);

  // Security off: the switch only says how to turn it on again.
  downs(2);
  enter();
  EXPECT_EQ(row(4), "MODIFY PASSWORD");
  EXPECT_EQ(row(8), "TO RE-ENABLE");
  EXPECT_EQ(row(12), "SECURITY");
  up();
  enter();
  EXPECT_EQ(cState.currentNode, 16);
  EXPECT_EQ(cState.accessMode, DIS_CON_WALK);

  // MODIFY PASSWD starts from "FAC DEFAULT" and its first step from zero.
  down();
  enter();
  EXPECT_EQ(value_text(), "FAC DEFAULT");
  EXPECT_EQ(VYNbuffer.cursor, 0);
  up();
  EXPECT_EQ(value_text(), "*******1");
  hold_up();
  up();
  up();
  EXPECT_EQ(value_text(), "******2*");
  enter();
  ASSERT_EQ(cState.currentNode, 2);  // no password asked again
  down();
  enter();
  EXPECT_EQ(REVLK_Get_Password_Security_Enable(), 1);
  EXPECT_EQ(REVLKJQ_GetUser0Password(), 21u);
  // With security on, the edit starts from eight zeros (shown by name when
  // zero is the factory default).
  down();
  enter();
  EXPECT_EQ(value_text(), REVLK_factory_default_password(0) == 0 ? "FAC DEFAULT" : "*******0");
}

// The build's menu renumbered as another variant's may be: a page inserted
// at 3 (the later pages one up) and the pseudo-targets 21, 22 and 23. The
// rules follow the variant's constants, not the numbers of this build.
struct RenumberedMenu {
  static constexpr int32_t kInserted = 3;
  static int32_t moved(int32_t page) { return page < kInserted ? page : page + 1; }
  static uint32_t moved_mask(uint32_t mask) {
    uint32_t out = 0;
    for (int32_t p = 0; p < 31; ++p)
      if ((mask >> p & 1u) != 0) out |= 1u << moved(p);
    return out;
  }

  explicit RenumberedMenu(const ::SetupMenu& m) {
    for (const MenuNode& n : m.pages) {
      MenuNode c = n;
      c.page = moved(n.page);
      for (int32_t& t : c.next) {
        if (t == m.targetEdit)
          t = 21;
        else if (t == m.targetLeave)
          t = 22;
        else if (t == m.targetView)
          t = 23;
        else
          t = moved(t);
      }
      pages.push_back(c);
    }
    MenuNode note{kInserted, {}, 1, "NOTE", {}, {}};
    note.labels[0] = "RETURN";
    pages.insert(pages.begin() + kInserted, note);
    menu = m;
    menu.pages = pages;
    menu.targetEdit = 21;
    menu.targetLeave = 22;
    menu.targetView = 23;
    for (int32_t* p :
         {&menu.pagePassword, &menu.pageConfirm, &menu.pageOutOfRange, &menu.pageInvalidPassword, &menu.pageLockout,
          &menu.pageNotAvailable, &menu.pageInconsistent, &menu.pageNetwork, &menu.pageSecurity})
      *p = moved(*p);
    menu.hardwareLockEditable = moved_mask(m.hardwareLockEditable);
    menu.heldCursorPages = moved_mask(m.heldCursorPages);
  }
  std::vector<MenuNode> pages;
  ::SetupMenu menu{};
};

TEST_F(SetupMenuTest, RulesFollowTheVariantsPageNumbers) {
  const RenumberedMenu renumbered(DIS_CON_menu());
  DIS_CON_useMenu(&renumbered.menu);
  {
    FrameworkLock lock;
    ASSERT_EQ(REVLKJQ_SetUser0Password(kPassword), 1);
    REVLK_Set_Hardware_Lock_Enable(1);
  }
  enter_setup();
  open(kMainDisplay, 2);  // DISPLAY SETUP is page 16 now: view only under the lock
  EXPECT_EQ(cState.currentNode, 16);
  EXPECT_EQ(cState.accessMode, DIS_CON_VIEW);
  enter();
  enter();
  open(kMainCom3, 4);  // COM3 SETUP, page 12: editable
  ASSERT_EQ(cState.currentNode, 12);
  ASSERT_EQ(cState.accessMode, DIS_CON_CHANGE);
  up();
  enter();
  ASSERT_EQ(cState.currentNode, 1);
  type_password(kOtherPassword);
  enter();
  EXPECT_EQ(cState.currentNode, 5);  // INVALID PASSWD
  EXPECT_EQ(row(0), "INVALID PASSWD");
  enter();
  EXPECT_EQ(cState.currentNode, 12);
  downs(4);
  enter();
  up();
  enter();
  type_password(kPassword);
  enter();
  ASSERT_EQ(cState.currentNode, 2);
  down();
  enter();
  Call read;
  ASSERT_EQ(read.run(kCom3UnitId, VYN_READ_VALUE), 1);
  EXPECT_EQ(read.reply_u32(), 103u);
  enter();  // "RETURN" to page 0, whose "RETURN" leaves
  enter();
  EXPECT_EQ(DIS_TSK_state.displayMode, DIS_MODE_NORMAL);
}

// A copy of the build's menu whose leave hook counts its calls.
int leaves = 0;
void count_leave() { ++leaves; }

TEST_F(SetupMenuTest, TheLeaveHookRunsOnEveryExit) {
  ::SetupMenu menu = DIS_CON_menu();
  menu.leaveSetup = count_leave;
  DIS_CON_useMenu(&menu);
  leaves = 0;
  // "RETURN" on page 0: the state stays on page 0 and code 14 follows.
  enter_setup();
  serve(1);
  EXPECT_EQ(cState.currentNode, 0);
  EXPECT_EQ(codes(take_messages()), std::vector<uint32_t>{14});
  serve(14);
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(DIS_TSK_state.displayMode, DIS_MODE_NORMAL);
  Call norm;
  ASSERT_EQ(norm.run(DIS_TSK_NORM_ALT, VYN_READ_VALUE), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&norm.a), 1u);
  // The time-out.
  enter_setup();
  DIS_CON_configTimerExpire();
  serve_posted();
  EXPECT_EQ(leaves, 2);
  EXPECT_EQ(DIS_TSK_state.displayMode, DIS_MODE_NORMAL);
  // Enter held 1 s (code 4); outside setup mode it leaves nothing.
  enter_setup();
  serve(4);
  EXPECT_EQ(leaves, 3);
  serve(4);
  EXPECT_EQ(leaves, 3);
}

}  // namespace
