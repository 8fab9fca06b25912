// The managers: one object of class 2000 per module class (handles 0x80 to
// 0xCE, manager handle = 128 + row of the manager table). A manager creates
// and destroys the instances of its class, lists them and keeps the class's
// setup counters. Which module classes this build offers is decided here:
// a manager whose support flag is not 1 does not exist for any request, so
// none of its modules can be created.
//
// Everything here runs under the framework lock held by the outermost
// caller; the per-manager arrays belong to this file.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/map2.h"

inline constexpr std::size_t MAN_NUM_MANAGERS = 79;
inline constexpr uint16_t MAN_FIRST_HANDLE = 0x0080;  // the manager of row 0
inline constexpr uint32_t MAN_CLASS_ID = 2000;        // managers and the Feature Manager
inline constexpr uint16_t MAN_SECURITY_PAIRS = 34;

// Methods only managers and the Feature Manager answer.
inline constexpr uint16_t MAN_READ_AGGREGATE = 100;
inline constexpr uint16_t MAN_CREATE_MODULE = 1500;
inline constexpr uint16_t MAN_DESTROY_MODULE = 1501;
inline constexpr uint16_t MAN_READ_MANAGED_CLASS = 1502;
inline constexpr uint16_t MAN_WRITE_AGGREGATE = 1503;
inline constexpr uint16_t MAN_ALL_ONLINE = 1505;
inline constexpr uint16_t MAN_READ_MAX_INSTANCES = 1506;
inline constexpr uint16_t MAN_INT_SETUP_NOTICE = 30015;
inline constexpr uint16_t MAN_INT_FIND_WEB_PAGE = 30060;  // Web Page manager only
inline constexpr uint16_t WEP_INT_PAGE_LOCATION = 30057;  // asked of each Web Page module

inline constexpr const char Str_CreateNotSupported[] = "Create not supported for this Manager";

// One row of the manager table.
struct ManagerRow {
  uint32_t class_id;      // module class managed
  uint16_t first_handle;  // handle of instance 0
  uint16_t second_block;  // handle of instance 128 when the class has more than 128 instances, else 0
  int (*supported)();     // 1 = the class is offered in this build
  std::span<const MethodSecurity> security;
  uint8_t max_instances;
};

// The manager security tables (34 pairs): the typical module table with
// 134 after 133, then 100, 1502, 1505, 1506, 1503, 1500, 1501, 101 and 1504.
// Creation (1500, 1501) at level 48 for classes that can be created and
// destroyed, at level 1 (never) for the fixed classes.
extern const std::array<MethodSecurity, MAN_SECURITY_PAIRS> MAN_MethodSecurity_SupportCreate;
extern const std::array<MethodSecurity, MAN_SECURITY_PAIRS> MAN_MethodSecurity;

extern const std::array<ManagerRow, MAN_NUM_MANAGERS> MAN_Element;

// Per-manager state, indexed by row.
extern std::array<uint32_t, MAN_NUM_MANAGERS> MAN_setup_count;            // the manager's own counter
extern std::array<uint32_t, MAN_NUM_MANAGERS> MAN_destroyed_setup_count;  // counts of destroyed instances
extern std::array<uint32_t, MAN_NUM_MANAGERS> MAN_aggregate_setup_count;  // cached aggregate
extern std::array<uint16_t, MAN_NUM_MANAGERS> MAN_setup_change_flag;      // 1 = recompute the aggregate

// Support flags. Every class the build offers answers 1.
inline constexpr int TOU_Modules_Supported = 1;
int MAN_get_true_support_flag();
int MAN_are_wfrs_supported();
int MAN_is_transient_supported();
int MAN_are_tou_modules_supported();
int MAN_is_flicker_supported();
int MAN_is_bin_supported();
int MAN_is_harmonics_evaluation_supported();
int MAN_is_mains_signal_evaluation_supported();
int MAN_is_disturbance_analyzer_supported();
int MAN_is_harmonics_measurement_supported();
int MAN_is_voltage_selection_supported();
int MAN_is_signal_limit_evaluation_supported();
int MAN_are_pwhs_supported();
int MAN_is_modbus_master_import_supported();
int MAN_is_modbus_master_export_supported();
int MAN_is_instrument_transformer_correction_supported();
int MAN_is_modbus_master_options_supported();
int MAN_is_modbus_master_map_supported();
int MAN_is_modbus_master_device_supported();
int MAN_isPqaModuleSupported();
int man_isMxuModuleSupported();
int man_isMtrModuleSupported();
int man_isMstModuleSupported();
int man_isMsqModuleSupported();
int man_isGcaModuleSupported();
int man_isGcdModuleSupported();
int man_isGioModuleSupported();
int man_isGieModuleSupported();
int man_isMhaModuleSupported();
int man_isComtradeModuleSupported();

// Table look-ups by row; a row beyond the table answers 0.
uint16_t MAN_Get_BaseHandle(uint16_t row);
uint16_t MAN_Get_SecondBaseHandle(uint16_t row);
uint16_t MAN_Get_NumberOf_Modules(uint16_t row);
// Instance k: first handle + k below 128, second block + (k - 128) from 128
// on; 0 for k at or beyond the class's instance count.
uint16_t MAN_Get_ModuleHandle(uint16_t row, uint16_t k);
// 1 when the handle is one of the manager's instance handles (first block
// up to instance min(max, 128) - 1, second block up to the last instance).
int MAN_IsModuleManaged(uint16_t row, uint16_t handle);
// 1 when the row's support flag answers 1.
int MAN_is_mgr_supported(uint16_t row);
// The manager's own setup counter + 1; its aggregate and the Feature
// Manager's are recomputed at their next read.
void MAN_Inc_SetupCount(uint16_t row);
// Method 2 of a manager: "<type name> Modules" (tag 28, 40-byte buffer).
int MAN_Read_Name(uint16_t row, AnyData* a);

// ---- replies and calls shared with the Feature Manager ---------------------

// One value through the caller's pointer when it brings a buffer (a void
// argument may come with one), else in place; 1.
int MAN_Reply_UINT32(AnyData* a, uint32_t value);
int MAN_Reply_Boolean(AnyData* a, uint32_t value);
// Method 2 of an object of class 2000: the name get_manager_name gives for
// the class id (tag 28, written only when the caller brings a buffer);
// exception 8 "Internal Error" when it has none.
int MAN_Reply_ManagerName(AnyData* a, uint32_t class_id);
// Method 3 of an object of class 2000: the label (kind 0) of the handle,
// else the name as MAN_Reply_ManagerName gives it (handed the caller's
// AnyData as it came in).
int MAN_Reply_LabelOrName(AnyData* a, uint16_t handle, uint32_t class_id);

// One call through Map2 over a local buffer of the given tag.
struct ManLocalCall {
  AnyBuffer<32> buffer{};
  AnyData d{};
  explicit ManLocalCall(uint8_t tag);
  int call(uint16_t handle, uint16_t method, uint16_t requester = REQUESTER_INTERNAL);
};

// Factory: counters 0, every change flag set. Power-up: every change flag set.
void MAN_Factory_Init();
void MAN_PowerUp_Init();

// Method handler.
int MAN_Map(uint16_t row, uint16_t method, AnyData* a, uint16_t requester);
