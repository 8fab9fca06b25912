// The front-panel setup menu (see dis_con.h).
#include "display/dis_con.h"

#include <cstdio>
#include <cstring>

#include "display/dis_dat.h"
#include "display/dis_tsk.h"
#include "display/dispdrv.h"
#include "display/font.h"
#include "display/panel_access.h"
#include "display/vyn_up.h"
#include "framework/common.h"
#include "framework/revlk.h"

// Runs the setup menu as a state machine: DIS_CON_HandleEvent takes one display message, changes
// cState, and draw() then picks the list, choice or edit view from that state. Enter goes to
// enter_walking or enter_editing depending on accessMode. A changed value passes the range check,
// then the password if one is still needed, then the confirm page, where YES saves it; the
// SECURITY page asks for the password before the edit instead. lastNode and editSelect carry the
// edited register through those pages, so they must survive until the save. The value itself lives
// in VYNbuffer, shared with the VYN_UP functions.
DisConState cState{};
ScreenParams selectScreen{SCREEN_ID_SELECT, {}, {}};
ScreenParams editScreen{SCREEN_ID_EDIT, {}, {}};
KernelTimer DIS_CON_ConfigExitVar{[](void*) { DIS_CON_configTimerExpire(); }, nullptr, 0};
KernelTimer DIS_CON_incrementVar{[](void*) { DIS_CON_IncrementTimer(); }, nullptr, 0};

namespace {

constexpr uint32_t kCodeLeft = 14;
// Posted after a cursor shift; it comes back through DIS_CON_HandleEvent, which refreshes the edit
// text before drawing.
constexpr uint32_t kCodeRedraw = 20;

// Lines of a page: {label, target, register}.
struct Line {
  // A line's position in its table is the value kept in hilight and editSelect, so reordering
  // lines changes what those indices select.
  const char* label;
  int32_t target;
  uint16_t handle;
};

template <std::size_t N>
constexpr MenuNode page(int32_t number, const char* title, const Line (&lines)[N]) {
  // The limit is the 16 targets, not the 23 label slots, because each line fills one entry of all
  // three arrays.
  static_assert(N <= DIS_CON_MAX_TARGETS);
  // Entries past N stay zero: target 0, a null label and register 0, which line_label turns into
  // an empty string.
  MenuNode node{number, {}, static_cast<int32_t>(N), title, {}, {}};
  for (std::size_t i = 0; i < N; ++i) {
    node.next[i] = lines[i].target;
    node.labels[i] = lines[i].label;
    node.handles[i] = lines[i].handle;
  }
  return node;
}

// The menu of variants A and B. "edit", "view" and "leave" are the
// pseudo-targets 17, 19 and 18.
namespace menu_a {

// These lie just past the last page number, 16, so they cannot collide with a page of this table.
constexpr int32_t edit = 17, leave = 18, view = 19;

constexpr Line kMain[] = {{"RETURN", leave, 0},     {"BASIC SETUP", 8, 0},   {"COM1 SETUP", 9, 0},
                          {"COM2 SETUP", 10, 0},    {"COM3 SETUP", 11, 0},   {"COM4 SETUP", 12, 0},
                          {"NETWORK SETUP", 13, 0}, {"FORMAT SETUP", 14, 0}, {"DISPLAY SETUP", 15, 0},
                          {"SECURITY", 16, 0}};
constexpr Line kConfirm[] = {{"NO", edit, 0}, {"YES", 0, 0}};
constexpr Line kOutOfRange[] = {{"EXIT", edit, 0}, {"EDIT VALUE", 0, 0}};
constexpr Line kReturnOnly[] = {{"RETURN", edit, 0}};
constexpr Line kInconsistent[] = {{"RETURN", edit, 0},
                                  {"EDIT IP", 13, 0},
                                  {"EDIT SUBNET", 13, 0},
                                  {"EDIT GATEWAY", 13, 0},
                                  {"DEFAULT SUBNT/GATE", 0, 0}};
// The characters '?', '$' and '^' are replaced by the phase indicators 0, 1 and 2 when the label
// is drawn.
constexpr Line kBasic[] = {{"RETURN", 0, 0},
                           {"VOLTS MODE", edit, 0x7800},
                           {"PT PRIMARY", edit, 0x7000},
                           {"PT SECONDARY", edit, 0x7001},
                           {"CT PRIMARY", edit, 0x7002},
                           {"CT SECONDARY", edit, 0x7003},
                           {"V? POLARITY", edit, 0x7A4A},
                           {"V$ POLARITY", edit, 0x7A4B},
                           {"V^ POLARITY", edit, 0x7A4C},
                           {"I? POLARITY", edit, 0x7801},
                           {"I$ POLARITY", edit, 0x7802},
                           {"I^ POLARITY", edit, 0x7803},
                           {"PHASE ROTATION", edit, 0x7804}};
constexpr Line kCom1[] = {{"RETURN", 0, 0},
                          {"PROTOCOL", edit, 0x7A4F},
                          {"BAUD RATE", edit, 0x7987},
                          {"TRANSMIT DELAY", edit, 0x71E8},
                          {"UNIT ID", edit, 0x71E9},
                          {"SERIAL PORT", edit, 0x8EF2},
                          {"RS232 OR RS485", edit, 0x7986},
                          {"RTS/CTS HANDSHAKE", edit, 0x7988},
                          {"RS485 BIAS", edit, 0xC0CD}};
constexpr Line kCom2[] = {{"RETURN", 0, 0},
                          {"PROTOCOL", edit, 0x7A50},
                          {"BAUD RATE", edit, 0x7A4D},
                          {"TRANSMIT DELAY", edit, 0x7232},
                          {"UNIT ID", edit, 0x7234}};
constexpr Line kCom3[] = {{"RETURN", 0, 0},
                          {"PROTOCOL", edit, 0x7A51},
                          {"BAUD RATE", edit, 0x7A4E},
                          {"TRANSMIT DELAY", edit, 0x7233},
                          {"UNIT ID", edit, 0x7235},
                          {"SERIAL PORT", edit, 0x8EF4}};
constexpr Line kCom4[] = {{"RETURN", 0, 0},
                          {"PROTOCOL", edit, 0x7DB4},
                          {"BAUD RATE", edit, 0x7DB3},
                          {"TRANSMIT DELAY", edit, 0x77E2},
                          {"UNIT ID", edit, 0x77E3},
                          {"SERIAL PORT", edit, 0x8EF5},
                          {"RS485 BIAS", edit, 0xC30C}};
// The MAC address uses the view target, so Enter opens it in view mode, whether or not the
// hardware lock is engaged.
constexpr Line kNetwork[] = {{"RETURN", 0, 0},          {"IP ADDRESS", edit, 0x1348},   {"MASK", edit, 0x1349},
                             {"GATEWAY", edit, 0x134A}, {"SMTP ADDRESS", edit, 0x137F}, {"MAC ADDRESS", view, 0x9A9C}};
constexpr Line kFormat[] = {{"RETURN", 0, 0},
                            {"PHASE LABELS", edit, 0x7805},
                            {"PF SYMBOL", edit, 0x7C09},
                            {"DIGIT GROUP", edit, 0x7C0A},
                            {"DATE FORMAT", edit, 0x7C0B},
                            {"SHOW DST", edit, 0x7C0C},
                            {"VOLTS DECIMAL", edit, 0x7C0D},
                            {"CURRENT DECIMAL", edit, 0x7C0E},
                            {"POWER DECIMAL", edit, 0x7C0F}};
constexpr Line kDisplay[] = {{"RETURN", 0, 0},
                             {"UPDATE RATE", edit, 0x7C11},
                             {"CONTRAST", edit, 0x7C10},
                             {"BACKLIGHT TO", edit, 0x75A9},
                             {"DMD LOCK TO", edit, 0x75CD},
                             {"TEST MODE TO", edit, 0x772D},
                             {"DISPLAY SCALE", edit, 0x77E1},
                             {"SCALING MODE", edit, 0x7E85},
                             {"DELTA VECTORS", edit, 0x8FF5}};
// The two pseudo-handles are not register numbers, which is why this page is in heldCursorPages
// and skips the class read in DIS_CON_CheckHandleType.
constexpr Line kSecurity[] = {{"RETURN", 0, 0},
                              {"MODIFY PASSWD", edit, DIS_CON_HANDLE_PASSWORD},
                              {"DISABLE SECURITY", edit, DIS_CON_HANDLE_SECURITY},
                              {"WEB CONFIG", edit, 0x7EBD}};

// The password page has no lines; its one label is drawn over the entry.
constexpr MenuNode password_page() {
  // The line count of 0 keeps Up and Down from moving a highlight here, while label 0 is still
  // found by DIS_CON_DrawEditType, as line_label checks against the array size and not the line
  // count.
  MenuNode node{1, {}, 0, "ENTER PASSWD", {}, {}};
  node.next[0] = edit;
  node.labels[0] = "ENTER PASSWD";
  return node;
}

// clang-format off
constexpr std::array<MenuNode, 17> setupPagesEnglish = {
    page(0, "Tulm SETUP", kMain),
    password_page(),
    page(2, "CONFIRM CHANGE", kConfirm),
    page(3, "OUT OF RANGE", kOutOfRange),
    page(4, "INVALID PASSWD", kReturnOnly),
    page(5, "PASSWD LOCKOUT", kReturnOnly),
    page(6, "NOT AVAILABLE", kReturnOnly),
    page(7, "INCONSISTENT SETUP", kInconsistent),
    page(8, "BASIC SETUP", kBasic),
    page(9, "COM1 SETUP", kCom1),
    page(10, "COM2 SETUP", kCom2),
    page(11, "COM3 SETUP", kCom3),
    page(12, "COM4 SETUP", kCom4),
    page(13, "NETWORK SETUP", kNetwork),
    page(14, "FORMAT SETUP", kFormat),
    page(15, "DISPLAY SETUP", kDisplay),
    page(16, "SECURITY", kSecurity),
};
// clang-format on

constexpr uint32_t bits(std::initializer_list<int> pages) {
  // Page numbers must be below 32 to fit the mask. For example, pages 1 and 16 give 0x2 | 0x10000
  // = 0x10002.
  uint32_t mask = 0;
  for (int p : pages) mask |= 1u << p;
  return mask;
}

// The fields are filled by position, so this order must follow SetupMenu's. The page numbers must
// also match the positions in setupPagesEnglish, because pages are looked up by index.
constexpr SetupMenu kMenu{
    setupPagesEnglish,
    edit,
    leave,
    view,
    /*pagePassword=*/1,
    /*pageConfirm=*/2,
    /*pageOutOfRange=*/3,
    /*pageInvalidPassword=*/4,
    /*pageLockout=*/5,
    /*pageNotAvailable=*/6,
    /*pageInconsistent=*/7,
    /*pageNetwork=*/13,
    /*pageSecurity=*/16,
    /*hardwareLockEditable=*/bits({7, 9, 10, 11, 12, 13, 16}),
    /*heldCursorPages=*/bits({1, 16}),
    /*rangeCheck=*/nullptr,
    /*leaveSetup=*/nullptr,
};
// Bits 7, 9 to 13 and 16: 0x80 + 0x3E00 + 0x10000 = 0x13E80.
static_assert(kMenu.hardwareLockEditable == 0x13E80);

}  // namespace menu_a

// Not null at any time: DIS_CON_useMenu puts the built-in menu back when given null, so the
// functions here dereference it unchecked.
const SetupMenu* dis_con_menu = &menu_a::kMenu;

// Takes the page by its position in the table, not by its own page field. A number outside the
// table, such as -1 or 17 here, yields page 0, so the table must hold at least one page.
const MenuNode& node(int32_t page) {
  const std::span<const MenuNode> pages = dis_con_menu->pages;
  return pages[page >= 0 && static_cast<std::size_t>(page) < pages.size() ? static_cast<std::size_t>(page) : 0];
}

// Returns 0, the mark for no register, when the line is outside the label array.
uint16_t line_handle(int32_t page, int32_t line) {
  const MenuNode& n = node(page);
  return line >= 0 && static_cast<std::size_t>(line) < DIS_CON_MAX_LINES ? n.handles[static_cast<std::size_t>(line)]
                                                                         : 0;
}

const char* line_label(int32_t page, int32_t line) {
  const MenuNode& n = node(page);
  const char* label = line >= 0 && static_cast<std::size_t>(line) < DIS_CON_MAX_LINES
                          ? n.labels[static_cast<std::size_t>(line)]
                          : nullptr;
  // The result is never null, so callers may copy or scan it directly.
  return label != nullptr ? label : "";
}

// A line out of range gives 0, which is the main page.
int32_t line_target(int32_t page, int32_t line) {
  return line >= 0 && static_cast<std::size_t>(line) < DIS_CON_MAX_TARGETS
             ? node(page).next[static_cast<std::size_t>(line)]
             : 0;
}

// A correct password counts until DIS_CON_InitState clears the state, so it is asked for once per
// stay in setup mode.
bool password_needed() { return cState.passwordVerified == 0 && REVLK_Get_Password_Security_Enable() != 0; }

// Leaves accessMode, lastNode and editSelect alone. The password step depends on that: the mode
// stays at change, so the next Enter reaches enter_on_password_page.
void show_page(int32_t page) {
  cState.currentNode = page;
  cState.hilight = 0;
}

void not_available() {
  // The mode must go back to walking, or the next Enter would be taken as the end of an edit
  // instead of dismissing the page.
  cState.accessMode = DIS_CON_WALK;
  show_page(dis_con_menu->pageNotAvailable);
}

// Starts the edit (or view) of the register of the highlighted line.
void start_edit(int32_t target) {
  const SetupMenu& m = *dis_con_menu;
  // Set before the register is opened, so that RETURN on the NOT AVAILABLE page leads back to this
  // page if opening fails.
  cState.lastNode = cState.currentNode;
  if (VYN_UP_SetupVynEdit(&VYNbuffer, line_handle(cState.currentNode, cState.hilight)) == 0) {
    not_available();
    return;
  }
  // Called while currentNode is still the menu page, because the hardware lock is judged by that
  // page. The granted mode may be view although change was asked for.
  DIS_CON_SetAccessMode(target == m.targetEdit ? DIS_CON_CHANGE : DIS_CON_VIEW);
  cState.editSelect = cState.hilight;
}

// ---- Enter ------------------------------------------------------------------

void enter_on_security_page() {
  const SetupMenu& m = *dis_con_menu;
  const int32_t target = line_target(cState.currentNode, cState.hilight);
  if (target != m.targetEdit) {
    show_page(target);
    return;
  }
  // Must come before the password page is shown: page 16 is editable under the hardware lock but
  // page 1 is not, so the other order would give view mode while locked.
  DIS_CON_SetAccessMode(DIS_CON_CHANGE);
  cState.editSelect = cState.hilight;
  cState.lastNode = m.pageSecurity;
  // The register is not opened yet in this case; enter_on_password_page opens it from editSelect
  // once the password is accepted.
  if (password_needed()) {
    show_page(m.pagePassword);
    VYN_UP_SetupVerify(&VYNbuffer);
  } else if (VYN_UP_SetupVynEdit(&VYNbuffer, line_handle(m.pageSecurity, cState.editSelect)) == 0) {
    not_available();
  }
}

void enter_on_inconsistent_page() {
  const SetupMenu& m = *dis_con_menu;
  const int32_t line = cState.hilight;
  if (line == 0) {
    show_page(cState.lastNode);
    return;
  }
  if (line <= 3) {
    // Asked for while still on the inconsistent page, whose bit is set in hardwareLockEditable.
    DIS_CON_SetAccessMode(DIS_CON_CHANGE);
    cState.editSelect = line;
    // lastNode is not touched: this page is reached from an edit, so it still names the page that
    // edit started from.
    cState.currentNode = line_target(m.pageInconsistent, line);
    VYN_UP_SelectIPEdit(&VYNbuffer, line_handle(m.pageNetwork, cState.editSelect));
    return;
  }
  // Walking mode is already set on the other branch; here change mode is needed so that the
  // password entry takes the arrow keys and Enter.
  if (password_needed()) {
    DIS_CON_SetAccessMode(DIS_CON_CHANGE);
    show_page(m.pagePassword);
    VYN_UP_SetupVerify(&VYNbuffer);
  } else {
    show_page(m.pageConfirm);
  }
}

// The pages named by the menu are tested first, since their lines mean something other than their
// table targets. The password page does nothing in walking mode.
void enter_walking() {
  const SetupMenu& m = *dis_con_menu;
  const int32_t page = cState.currentNode;
  if (page == m.pageSecurity) {
    enter_on_security_page();
  } else if (page == m.pageConfirm) {
    // The register comes from lastNode and editSelect, because currentNode is the confirm page by
    // now. NO skips the save through the short circuit and falls to the return below.
    if (cState.hilight != 0 && VYN_UP_SaveVynRegister(line_handle(cState.lastNode, cState.editSelect)) == 0) {
      not_available();
      return;
    }
    show_page(cState.lastNode);
  } else if (page == m.pageOutOfRange) {
    // Read before show_page, which clears the highlight.
    const bool again = cState.hilight != 0;
    show_page(cState.lastNode);
    // Follows show_page so that the lock is judged by the edited page rather than by the OUT OF
    // RANGE page. The register is not opened again, so the edit goes on with what VYNbuffer holds.
    if (again) DIS_CON_SetAccessMode(DIS_CON_CHANGE);
  } else if (page == m.pageInvalidPassword || page == m.pageLockout || page == m.pageNotAvailable) {
    show_page(cState.lastNode);
  } else if (page == m.pageInconsistent) {
    enter_on_inconsistent_page();
  } else if (page != m.pagePassword) {
    const int32_t target = line_target(page, cState.hilight);
    if (target == m.targetEdit || target == m.targetView) {
      start_edit(target);
    } else if (target == m.targetLeave) {
      // Leaving: the state goes back to page 0; the pseudo-target is never
      // taken as a page.
      DIS_CON_ConfigExit();
    } else {
      show_page(target);
    }
  }
}

// Two flows end here. From the SECURITY page the edit has yet to begin; from any other page the
// new value is already entered and range-checked, so the confirm page follows.
void enter_on_password_page() {
  const SetupMenu& m = *dis_con_menu;
  const int verdict = VYN_UP_DoVerify();
  if (verdict != VYN_UP_VERIFY_OK) {
    // lastNode is kept, so Enter on the error page returns to the page where the edit began;
    // nothing has been saved.
    cState.accessMode = DIS_CON_WALK;
    show_page(verdict == VYN_UP_VERIFY_LOCKED_OUT ? m.pageLockout : m.pageInvalidPassword);
    return;
  }
  cState.passwordVerified = 1;
  if (cState.lastNode == m.pageSecurity) {
    show_page(m.pageSecurity);
    // accessMode is still change from enter_on_security_page, so the opened register can be edited
    // at once; a failure puts it back to walking.
    if (VYN_UP_SetupVynEdit(&VYNbuffer, line_handle(m.pageSecurity, cState.editSelect)) == 0) not_available();
  } else {
    cState.accessMode = DIS_CON_WALK;
    show_page(m.pageConfirm);
  }
}

// Enter in change or view mode. The password page is handled first because it has no register to
// check.
void enter_editing() {
  const SetupMenu& m = *dis_con_menu;
  if (cState.currentNode == m.pagePassword) {
    enter_on_password_page();
    return;
  }
  const uint16_t handle = line_handle(cState.currentNode, cState.editSelect);
  // With nothing to update, the range check, password and confirm page are skipped and the menu
  // page returns.
  if (VYN_UP_CheckUpdate(handle) == 0) {
    show_page(cState.lastNode);
    cState.accessMode = DIS_CON_WALK;
    cState.editSelect = 0;
    return;
  }
  // The hook's -1 means no decision, so a missing hook and an undecided one both fall through to
  // the editor's check.
  int range = m.rangeCheck != nullptr ? m.rangeCheck(handle) : -1;
  if (range < 0) range = VYN_UP_CheckRange(handle);
  switch (range) {
    case VYN_UP_RANGE_OK:
      if (password_needed()) {
        // No mode is set here: accessMode stays as it is, which sends the following Enter back to
        // this function and on to the password check.
        VYN_UP_ResetVerifyCursor();
        show_page(m.pagePassword);
        VYN_UP_SetupVerify(&VYNbuffer);
      } else {
        cState.accessMode = DIS_CON_WALK;
        show_page(m.pageConfirm);
      }
      VYN_UP_ResetCursor();
      break;
    case VYN_UP_RANGE_MASK:
    case VYN_UP_RANGE_GATEWAY:
      cState.accessMode = DIS_CON_WALK;
      show_page(m.pageInconsistent);
      break;
    default:
      cState.accessMode = DIS_CON_WALK;
      // An enumerated register has no numeric range to correct, so its failure shows NOT AVAILABLE
      // without the EDIT VALUE choice.
      show_page(VYNbuffer.regClass == VYN_UP_CLASS_ENUM ? m.pageNotAvailable : m.pageOutOfRange);
      break;
  }
  cState.hilight = 0;
}

// ---- Up and Down on the release --------------------------------------------------

void step(uint32_t direction) {
  // In view mode neither branch applies, so Up and Down change nothing.
  const SetupMenu& m = *dis_con_menu;
  if (cState.accessMode == DIS_CON_WALK) {
    const int32_t lines = node(cState.currentNode).lineCount;
    // Also keeps the modulo below from dividing by zero on a page without lines.
    if (lines <= 0) return;
    // Both directions wrap. With 10 lines, Up from 0 gives 10 - 1 = 9 and from 3 gives 2; Down
    // from 9 gives 10 % 10 = 0.
    if (direction == VYN_UP_UP)
      cState.hilight = (cState.hilight != 0 ? cState.hilight : lines) - 1;
    else
      cState.hilight = (cState.hilight + 1) % lines;
  } else if (cState.accessMode == DIS_CON_CHANGE) {
    if (cState.currentNode == m.pagePassword)
      VYN_UP_EditVerify(&VYNbuffer, direction);
    else
      VYN_UP_EditVynRegister(&VYNbuffer, line_handle(cState.currentNode, cState.editSelect), direction);
  }
}

// ---- drawing ------------------------------------------------------------------------

std::array<std::array<char, VYN_UP_TEXT_SIZE>, 4> dis_con_rows{};
// Static like the rows above, because set_item stores pointers and the screens still hold them
// after the drawing function has returned.
ScreenHighlightData dis_con_cursor{};
constexpr const char kMin[] = "MIN:";
constexpr const char kMax[] = "MAX:";
constexpr const char kHint[] = "HOLD ARROW KEY TO MOVE CURSOR";

void show(ScreenParams& screen) {
  // The raster is shared by both screens, so it is cleared first or the previous page would show
  // through.
  FONTfillRasterMap(0, &DISPDRVscreen);
  SCREENrasterize(&screen, &DISPDRVscreen);
  DISPDRVshowBuffer(&DISPDRVscreen);
}

void set_item(ScreenParams& screen, std::size_t item, const void* data) {
  // Pointer and attribute are set together, so a null clears an item left over from an earlier
  // drawing.
  screen.data[item] = data;
  screen.attributes[item] = data != nullptr ? 1 : 0;
}

// The select screen: a title and the three rows (null: empty).
void draw_select(const char* title, const char* row1, const char* row2, const char* row3) {
  set_item(selectScreen, 0, title);
  set_item(selectScreen, 4, row1);
  set_item(selectScreen, 8, row2);
  set_item(selectScreen, 12, row3);
  show(selectScreen);
}

void draw_choices() {
  const VynEditBuffer& e = VYNbuffer;
  char* title = dis_con_rows[0].data();
  // Uses lastNode, the page the edit started from, together with the line kept in editSelect.
  DIS_CON_CheckPhaseID(line_label(cState.lastNode, cState.editSelect), title, VYN_UP_TEXT_SIZE);
  // A single line goes in the middle row, where draw_list also puts the highlighted line.
  if (e.lineCount == 1) {
    draw_select(title, nullptr, e.text1.data(), nullptr);
    return;
  }
  draw_select(title, e.lineCount >= 1 ? e.text1.data() : nullptr, e.lineCount >= 2 ? e.text2.data() : nullptr,
              e.lineCount >= 3 ? e.text3.data() : nullptr);
}

void draw_list() {
  const MenuNode& n = node(cState.currentNode);
  const int32_t lines = n.lineCount;
  if (lines <= 1) {
    if (lines == 1) DIS_CON_CheckPhaseID(line_label(cState.currentNode, 0), dis_con_rows[2].data(), VYN_UP_TEXT_SIZE);
    draw_select(n.title, nullptr, lines == 1 ? dis_con_rows[2].data() : nullptr, nullptr);
    return;
  }
  // Starts one line above the highlight so that the highlighted line lands in the middle row. With
  // 10 lines and highlight 0, first is 9 and the rows are 9, 0, 1.
  const int32_t first = (cState.hilight != 0 ? cState.hilight : lines) - 1;
  const char* rows[3] = {nullptr, nullptr, nullptr};
  for (int32_t k = 0; k < 3 && k < lines; ++k) {
    char* row = dis_con_rows[static_cast<std::size_t>(k + 1)].data();
    DIS_CON_CheckPhaseID(line_label(cState.currentNode, (first + k) % lines), row, VYN_UP_TEXT_SIZE);
    rows[k] = row;
  }
  draw_select(n.title, rows[0], rows[1], rows[2]);
}

void draw() {
  const SetupMenu& m = *dis_con_menu;
  // The password test must come first, since VYNbuffer is also in use there and the later tests
  // would label the entry with the edited register.
  if (cState.accessMode != DIS_CON_WALK && cState.currentNode == m.pagePassword)
    DIS_CON_DrawEditType(m.pagePassword, cState.hilight, &VYNbuffer);
  else if (cState.accessMode != DIS_CON_WALK && VYNbuffer.regClass != VYN_UP_CLASS_ENUM && VYNbuffer.lineCount < 2)
    DIS_CON_DrawEditType(cState.lastNode, cState.editSelect, &VYNbuffer);
  else if (cState.accessMode != DIS_CON_WALK)
    draw_choices();
  else
    draw_list();
}

}  // namespace

const SetupMenu& DIS_CON_menu() { return *dis_con_menu; }
void DIS_CON_useMenu(const SetupMenu* menu) { dis_con_menu = menu != nullptr ? menu : &menu_a::kMenu; }

void DIS_CON_SetCurrentNode(int32_t page) { cState.currentNode = page; }
void DIS_CON_SetLastNode(int32_t page) { cState.lastNode = page; }
void DIS_CON_SetEditSelect(int32_t line) { cState.editSelect = line; }
void DIS_CON_SetLastHeldEvent(int32_t code) { cState.lastHeldEvent = code; }
void DIS_CON_ResetHilight() { cState.hilight = 0; }

// Judges the lock by currentNode, so callers must have the right page set before the call. Only a
// request for change mode can be altered.
void DIS_CON_SetAccessMode(int32_t mode) {
  const bool locked = REVLK_Get_Hardware_Lock_Enable() != 0 && REVLK_Get_Hardware_Lock_State() != 0;
  const int32_t page = cState.currentNode;
  // The range test keeps the shift valid. Page 8: 0x13E80 >> 8 = 0x13E, low bit 0, not editable;
  // page 9: 0x9F, low bit 1, editable.
  const bool editable = page >= 0 && page < 32 && (dis_con_menu->hardwareLockEditable >> page & 1u) != 0;
  cState.accessMode = mode == DIS_CON_CHANGE && locked && !editable ? DIS_CON_VIEW : mode;
}

void DIS_CON_InitState() {
  // Page 0 in walking mode, with the accepted password forgotten.
  cState = DisConState{};
  VYN_UP_ClearVerify();
}

void DIS_CON_ConfigExit() {
  DIS_CON_InitState();
  Send_To_Display(kCodeLeft);
}

void DIS_CON_configTimerExpire() {
  cjtmwrite(&DIS_CON_ConfigExitVar, 0);
  DIS_CON_ConfigExit();
}

// Runs once directly when a hold begins and again on each expiry, because it rearms its own timer;
// the release handling writes 0 to that timer.
void DIS_CON_IncrementTimer() {
  const uint32_t direction = cState.lastHeldEvent == 5   ? VYN_UP_UP
                             : cState.lastHeldEvent == 6 ? VYN_UP_DOWN
                                                         : VYN_UP_REFRESH;
  if (cState.currentNode == dis_con_menu->pagePassword)
    VYN_UP_ShiftVerifyCursor(direction);
  else
    VYN_UP_ShiftCursor(direction);
  cjtmwrite(&DIS_CON_incrementVar, incTimer);
  Send_To_Display(kCodeRedraw);
}

// Returns 1 when a hold should move the cursor. A register whose class cannot be read counts as 0.
int DIS_CON_CheckHandleType(uint16_t handle) {
  const int32_t page = cState.currentNode;
  if (page >= 0 && page < 32 && (dis_con_menu->heldCursorPages >> page & 1u) != 0) return 1;
  PanelCall c;
  if (!c.run(handle, VYN_READ_CLASS)) return 0;
  const uint32_t cls = AnyData_CastTo_UINT32(&c.a);
  return cls == VYN_UP_CLASS_NUMERIC || cls == VYN_UP_CLASS_STRING ? 1 : 0;
}

void DIS_CON_CheckPhaseID(const char* source, char* destination, std::size_t size) {
  // Longer labels are cut to fit. The size must be at least 1, as the scan below needs the
  // terminator.
  std::snprintf(destination, size, "%s", source != nullptr ? source : "");
  for (char* p = destination; *p != '\0'; ++p) {
    const int index = *p == '?' ? 0 : *p == '$' ? 1 : *p == '^' ? 2 : -1;
    if (index >= 0) {
      *p = DIS_DAT_GetPhaseIndicator(index);
      break;
    }
  }
}

void DIS_CON_DrawEditType(int32_t page, int32_t line, const VynEditBuffer* edit) {
  char* label = dis_con_rows[0].data();
  DIS_CON_CheckPhaseID(line_label(page, line), label, VYN_UP_TEXT_SIZE);
  set_item(editScreen, 0, label);
  set_item(editScreen, 4, edit->text1.data());
  // The marker's character is counted from the end of the text.
  const int32_t length = static_cast<int32_t>(std::strlen(edit->text1.data()));
  // The cursor is 1-based and 0 means none. For a text of 4 characters, cursor 4 gives position 3
  // and cursor 5 draws no marker.
  if (edit->cursor > 0 && edit->cursor <= length) {
    dis_con_cursor.first = edit->cursor - 1;
    set_item(editScreen, 5, &dis_con_cursor);
  } else {
    set_item(editScreen, 5, nullptr);
  }
  set_item(editScreen, 8, edit->text2.data());
  set_item(editScreen, 9, edit->text3.data());
  set_item(editScreen, 12, kHint);
  set_item(editScreen, 16, kMin);
  set_item(editScreen, 17, kMax);
  show(editScreen);
}

void DIS_CON_LeaveSetup() {
  if (dis_con_menu->leaveSetup != nullptr) dis_con_menu->leaveSetup();
}

void DIS_CON_HandleEvent(uint32_t code) {
  // Presses, releases and entry restart the setup time-out; the hold codes 5 and 6 and the redraw
  // code 20 do not.
  if (code == 1 || code == 2 || code == 3 || code == 7 || code == 12) cjtmwrite(&DIS_CON_ConfigExitVar, configTimeout);
  switch (code) {
    case 7: DIS_CON_InitState(); break;
    case 2:
    // Only remembered, without a redraw: the step waits for the release, so that a hold can take
    // its place.
    case 3: cState.lastHeldEvent = static_cast<int32_t>(code); return;
    case 12:
      // A hold has replaced 2 or 3 by 5 or 6, so the release after it makes no step. Clearing the
      // code below likewise keeps a repeated 12 from stepping again.
      if (cState.lastHeldEvent == 2) step(VYN_UP_UP);
      if (cState.lastHeldEvent == 3) step(VYN_UP_DOWN);
      cjtmwrite(&DIS_CON_incrementVar, 0);
      cState.lastHeldEvent = 0;
      break;
    case 5:
    case 6:
      cState.lastHeldEvent = static_cast<int32_t>(code);
      if (cState.accessMode == DIS_CON_CHANGE &&
          DIS_CON_CheckHandleType(line_handle(cState.currentNode, cState.editSelect)) == 1)
        DIS_CON_IncrementTimer();
      break;
    case 20:
      if (cState.accessMode != DIS_CON_WALK) {
        if (cState.currentNode == dis_con_menu->pagePassword)
          VYN_UP_EditVerify(&VYNbuffer, VYN_UP_REFRESH);
        else
          VYN_UP_EditVynRegister(&VYNbuffer, line_handle(cState.currentNode, cState.editSelect), VYN_UP_REFRESH);
      }
      break;
    case 1:
      // Replaces any remembered arrow press, so the release that follows Enter moves nothing.
      cState.lastHeldEvent = 1;
      if (cState.accessMode == DIS_CON_WALK)
        enter_walking();
      else
        enter_editing();
      break;
    default: return;
  }
  draw();
}
