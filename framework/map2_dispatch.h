// The parts the universal method call is made of. `Map2` runs on the meter's
// own dispatch (its table, its access gate, its Feature Manager and Factory
// handlers and its persistent store); a test runs the very same code over a
// dispatch of its own, so that it can watch which handler is called with
// which index and which notices follow a setup change.
#pragma once
#include <cstdint>
#include <span>

#include "framework/map2.h"

using Map2Gate = int (*)(uint16_t handle, uint16_t method, AnyData* a, uint16_t requester);
using Map2StoreSignal = void (*)();

struct Map2Dispatch {
  std::span<const Map2Row> rows;  // indexed by the decoded row
  Map2Gate gate;                  // access approval of every call
  MapHandler feature_manager;     // handle 2, called with index 0
  MapHandler factory;             // handle 3, called with index 0
  Map2StoreSignal signal_store;   // the persistent store's setup-change signal
};

// The meter's own dispatch.
extern const Map2Dispatch MAP2_meter_dispatch;

// The rows of the framework's own classes: the Feature Manager, the
// managers, the AN, log, event-log and event registers, the string
// registers' first block, the calendar registers, and the blocks of 2048 of
// the register classes. The module classes' rows are made from their types'
// descriptions (framework/modreg.h).
struct Map2FrameworkRow {
  uint8_t row;
  Map2Row value;
};
extern const std::array<Map2FrameworkRow, 27> MAP2_framework_rows;

// Installs the whole table; the module registry calls it once, before
// anything else runs.
void MAP2_install_rows(const std::array<Map2Row, MAP2_NUM_ROWS>& rows);

// Makes `Map2` (and every call the framework makes through it) run over
// another dispatch, so that a test can put fixture classes into rows of the
// table; nullptr returns to the meter's own. Only tests call this.
void MAP2_use_dispatch(const Map2Dispatch* d);

// The method call and the setup-change notice over a given dispatch; the
// notice's own calls (class, parent, 30015) go through the same dispatch.
int MAP2_dispatch(const Map2Dispatch& d, uint16_t handle, uint16_t method, AnyData* a, uint16_t requester);
void MAP2_dispatch_setup_change(const Map2Dispatch& d, uint16_t handle, uint16_t method);

// The methods after whose success the owner of the object is told of a setup
// change.
bool MAP2_is_setup_change_method(uint16_t method);

// Method numbers the notice uses.
inline constexpr uint16_t MAP2_METHOD_READ_CLASS = 1;
inline constexpr uint16_t MAP2_METHOD_READ_PARENT = 131;
inline constexpr uint16_t MAP2_METHOD_SETUP_CHANGED = 30015;

// Class numbers the notice tells apart.
inline constexpr int32_t CLASS_MODULE = 500;
inline constexpr int32_t CLASS_MANAGER = 2000;

// Code and text of the answer for an object that does not exist.
inline constexpr uint16_t MAP2_EXC_DOES_NOT_EXIST = 9;
inline constexpr const char* MAP2_TEXT_DOES_NOT_EXIST = "VYN Object Does Not Exist";
