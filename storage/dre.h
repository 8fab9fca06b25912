// The Data Recorder module type (class 537, "Data Rec", 50 instances
// 0x0800 to 0x0831, manager 132; the manager creates at most 50, 45 or 4 by
// variant): each time its Record input pulses it records the time and the
// typed value of up to 16 linked sources into its Data Log, a log register
// (framework/logreg.h). A recorder is Circular (the oldest record is
// overwritten) or Stop-when-Full (it stops after Depth records until it is
// re-armed). Its log exists only while it is online: in the page pool for
// Log Mode "High Speed Continuous", as a buffered log for "Normal".
//
// Inputs (19): Source 1 to 16 (numeric, bounded numeric or boolean), Enable
// (boolean), Record and Rearm (pulse). Outputs: Data Log, Log State
// (boolean), Records Left (numeric int32), Record Complete (pulse). Setups:
// Depth (uint32 0 to 2,000,000,000), Record Mode, Insert Outage Records,
// Log Mode.
//
// Record (the log's record size is 8 + 5 x linked sources, at most 88):
// {u32 seconds; u32 microseconds; per linked source in input order {u8
// AnyData tag; the 4 value bytes}}.
//
// Both Record Modes keep Depth + 1 slots, so a full log offers its last
// Depth records; a Stop-when-Full recorder stops at the record counter
// F = counter + Depth, and a refused record lowers Records Left below 0.
//
// At start-up a recorder that records at a regular one-second-driven
// interval inserts the records of the intervals the meter was off
// (DRE_perform_data_recorder_log_fill_in).
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t DRE_CLASS_ID = 537;
inline constexpr uint16_t DRE_FIRST_HANDLE = 0x0800;
inline constexpr uint16_t DRE_NUM_INSTANCES = 50;
inline constexpr uint16_t DRE_MANAGER_HANDLE = 132;
inline constexpr uint16_t DRE_NUM_SOURCES = 16;
inline constexpr uint16_t DRE_NUM_INPUTS = 19;
inline constexpr uint16_t DRE_ENABLE_INPUT = 16;
inline constexpr uint16_t DRE_RECORD_INPUT = 17;
inline constexpr uint16_t DRE_REARM_INPUT = 18;
inline constexpr uint32_t DRE_MAX_DEPTH = 2000000000;

enum DreRecordMode : uint16_t { DRE_CIRCULAR = 0, DRE_STOP_WHEN_FULL = 1 };
enum DreInsertOutage : uint16_t { DRE_FILL_NO = 0, DRE_FILL_ZERO_DISABLED = 1, DRE_FILL_ZERO_ENABLED = 2 };
enum DreLogMode : uint16_t { DRE_LOG_NORMAL = 0, DRE_LOG_HIGH_SPEED = 1 };

// The outage fill-in state of one recorder.
struct DreFillIn {
  uint32_t last_time = 0;      // seconds of the last record
  uint32_t last_position = 0;  // its log position
  uint32_t interval = 0;       // measured interval in seconds
  uint8_t state = 0;           // interval detector 0 to 3 (3: two equal intervals seen)
  uint8_t matches = 0;         // matching intervals 0 to 2
  uint32_t last_enable = 0;
  uint32_t first_after_power_up = 0;
  uint8_t value_state = 0;  // 0 to 3
  std::array<float, DRE_NUM_SOURCES> values{};
  uint32_t values_position = 0;
  std::array<uint8_t, DRE_NUM_SOURCES> types{};
};

// Outputs and their time stamps, setups, per-instance state.
extern std::array<AnyData, DRE_NUM_INSTANCES> DRE_LogState;
extern std::array<TimeStamp, DRE_NUM_INSTANCES> DRE_LogStateTime;
extern std::array<AnyData, DRE_NUM_INSTANCES> DRE_RecordsLeft;
extern std::array<TimeStamp, DRE_NUM_INSTANCES> DRE_RecordsLeftTime;
extern std::array<AnyData, DRE_NUM_INSTANCES> DRE_RecordComplete;
extern std::array<AnyData, DRE_NUM_INSTANCES> DRE_Depth;
extern std::array<AnyData, DRE_NUM_INSTANCES> DRE_RecordMode;
extern std::array<AnyData, DRE_NUM_INSTANCES> DRE_InsertOutage;
extern std::array<AnyData, DRE_NUM_INSTANCES> DRE_LogMode;
MODHELP_DECLARE_STATE(DRE, DRE_NUM_INSTANCES, DRE_NUM_INPUTS);
extern std::array<uint16_t, DRE_NUM_INSTANCES> DRE_LinkedSources;
extern std::array<std::array<const AnyData*, DRE_NUM_SOURCES>, DRE_NUM_INSTANCES> DRE_CompactSources;
extern std::array<uint32_t, DRE_NUM_INSTANCES> DRE_StopWhenFullCount;
extern std::array<uint32_t, DRE_NUM_INSTANCES> DRE_RecordsMissed;
extern std::array<uint8_t, DRE_NUM_INSTANCES> DRE_ExecPeriod;
extern std::array<uint32_t, DRE_NUM_INSTANCES> DRE_ExecCheckTick;
extern std::array<DreFillIn, DRE_NUM_INSTANCES> DRE_FillIn;

extern const ModuleRegisters DRE_registers;
extern const ModuleType DRE_Type;

void DRE_Factory_Init();
// Links checked again, compact sources and execution periods rebuilt, the
// first record after power-up marked, records missed 0.
void DRE_PowerUp_Init();
// The step of an online recorder, at the speed of its Record input.
void DRE_Operate(uint16_t instance);
// Once at start-up after every class's power-up: the records of the
// intervals missed while the meter was off.
void DRE_perform_data_recorder_log_fill_in();
// The diagnostic table on a debug slot (records missed per online recorder).
void DRE_printDiagInfo(uint32_t slot);

// 1 and the instance index when the handle is a Data Recorder's Data Log
// (0x0F80 to 0x0F93 for instances 0 to 19, 0x0FA2 to 0x0FBF for 20 to
// 49), else 0.
int DRE_getModuleIndexForLogRegister(uint16_t log_register, uint16_t* index);
// The log-register index of an instance's Data Log.
uint16_t DRE_LogIndex(uint16_t instance);

// The instance's input records, and the pulse checks of Record and Rearm.
std::span<ModuleInput> DRE_Inputs(uint16_t instance);
int DRE_Check_Record(uint16_t instance);
int DRE_Check_ReArm(uint16_t instance);
void DRE_Update_RecordCount(uint16_t instance);
void DRE_Update_ReArmCount(uint16_t instance);
uint32_t DRE_Get_StopWhenFullCount(uint16_t instance);
void DRE_Set_StopWhenFullCount(uint16_t instance, uint32_t count);
// The linked sources' value pointers in input order, and their count.
void DRE_rebuild_compact_sources(uint16_t instance);
// The module's update period from the sequencer; the next check one second
// (1000 ticks) on.
void DRE_update_data_recorder_execution_speed(uint16_t instance);
// The interval detector, with the record's seconds and log position.
void DRE_update_interval_measurement_state(uint16_t instance, uint32_t seconds, uint32_t position);
// 1 when Insert Outage Records is not "No" and the recorder runs once a
// second (its execution period, read again at most once a second).
int DRE_is_data_recorder_log_fill_in_enabled(uint16_t instance);
