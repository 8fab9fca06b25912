// The front-panel setup menu: a fixed tree of menu pages walked with Up,
// Down and Enter while the display is in setup mode, with the password
// gate, the confirmation and error pages, and the drawing of the menu and
// edit pages. Changing one value is display/vyn_up.h.
//
// The page table and everything that names a page are data of the build
// variant (`SetupMenu`, `DIS_CON_menu`): the pseudo-targets, the pages the
// rules name, the pages editable under the hardware lock, the pages where a
// held button always moves the cursor, a per-handle range hook and the
// leave-setup hook that runs on every exit from setup mode.
//
// Only the display thread calls into this, under the framework lock.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "display/screen.h"
#include "host/amx_ravo.h"

inline constexpr std::size_t DIS_CON_MAX_TARGETS = 16;
inline constexpr std::size_t DIS_CON_MAX_LINES = 23;

// One menu page: for each line the page Enter leads to (or a
// pseudo-target), its label (with at most one phase placeholder '?', '$'
// or '^') and its register (0: none).
struct MenuNode {
  int32_t page;
  std::array<int32_t, DIS_CON_MAX_TARGETS> next;
  int32_t lineCount;
  const char* title;
  std::array<const char*, DIS_CON_MAX_LINES> labels;
  std::array<uint16_t, DIS_CON_MAX_LINES> handles;
};

// Pseudo-handles of the SECURITY page.
inline constexpr uint16_t DIS_CON_HANDLE_PASSWORD = 0xFFFF;
inline constexpr uint16_t DIS_CON_HANDLE_SECURITY = 0xFFFE;

// A variant's menu.
struct SetupMenu {
  std::span<const MenuNode> pages;
  // Pseudo-targets.
  int32_t targetEdit;
  int32_t targetLeave;
  int32_t targetView;
  // The pages the rules name.
  int32_t pagePassword;
  int32_t pageConfirm;
  int32_t pageOutOfRange;
  int32_t pageInvalidPassword;
  int32_t pageLockout;
  int32_t pageNotAvailable;
  int32_t pageInconsistent;
  int32_t pageNetwork;
  int32_t pageSecurity;
  // Bit n set: page n is editable while the hardware lock is engaged.
  uint32_t hardwareLockEditable;
  // Bit n set: on page n a held button always moves the cursor.
  uint32_t heldCursorPages;
  // The range check of a register, before the editor's own: -1 leaves the
  // decision to the editor, anything else is the check's result (null: no
  // hook).
  int (*rangeCheck)(uint16_t handle);
  // Runs on every exit from setup mode (null: nothing).
  void (*leaveSetup)();
};

// The menu of this build.
const SetupMenu& DIS_CON_menu();
// Tests run the menu over a table of their own (null: the build's again).
void DIS_CON_useMenu(const SetupMenu* menu);

// The menu state.
inline constexpr int32_t DIS_CON_WALK = 0;  // access modes
inline constexpr int32_t DIS_CON_CHANGE = 1;
inline constexpr int32_t DIS_CON_VIEW = 2;

struct DisConState {
  int32_t currentNode;
  int32_t lastNode;
  int32_t accessMode;
  int32_t hilight;
  int32_t passwordVerified;
  int32_t editSelect;
  int32_t lastHeldEvent;
};
extern DisConState cState;

extern ScreenParams selectScreen;
extern ScreenParams editScreen;

// The setup time-out and the hold repeat (kernel timers: they never expire
// on the desktop host).
extern KernelTimer DIS_CON_ConfigExitVar;
extern KernelTimer DIS_CON_incrementVar;
inline constexpr uint32_t configTimeout = 300000;
inline constexpr uint32_t incTimer = 1000;

// One display message in setup mode (codes 1, 2, 3, 5, 6, 7, 12, 20; any
// other returns at once).
void DIS_CON_HandleEvent(uint32_t code);

void DIS_CON_SetCurrentNode(int32_t page);
void DIS_CON_SetLastNode(int32_t page);
void DIS_CON_SetEditSelect(int32_t line);
void DIS_CON_SetLastHeldEvent(int32_t code);
void DIS_CON_ResetHilight();
// Mode 1 under the engaged hardware lock is granted only on the variant's
// editable pages; elsewhere the view mode (2) is set.
void DIS_CON_SetAccessMode(int32_t mode);
void DIS_CON_InitState();
// Leaves setup mode: the state cleared and code 14 posted.
void DIS_CON_ConfigExit();
void DIS_CON_configTimerExpire();
// The held-button step (and the hold-repeat expiry).
void DIS_CON_IncrementTimer();
int DIS_CON_CheckHandleType(uint16_t handle);
// Copies the label with its first phase placeholder replaced.
void DIS_CON_CheckPhaseID(const char* source, char* destination, std::size_t size);
void DIS_CON_DrawEditType(int32_t page, int32_t line, const struct VynEditBuffer* edit);
// The variant's leave-setup hook; the display task runs it whenever setup
// mode is left (code 14, and code 4 in setup mode).
void DIS_CON_LeaveSetup();
