// The Setpoint module (class 513, "Setpoint", prefix "SP"; 65 instances,
// handles 0x680 to 0x6C0, manager 140): watches one numeric or boolean
// Source and drives a boolean Status with hysteresis and time delays. It
// operates when the Source has been beyond one limit for at least the
// pickup delay (SusUntlON) and releases when it has been back beyond the
// other limit for at least the dropout delay (SusUntlOFF); each operation
// pulses the Trigger. Alarm events (operate, release, loss of the Status)
// are logged at EvPriority (0: none), and an "Extreme" event records the
// most extreme Source value seen while operated.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "host/timestamp.h"

inline constexpr uint16_t SET_CLASS_ID = 513;
inline constexpr uint16_t SET_FIRST_HANDLE = 0x0680;
inline constexpr uint16_t SET_NUM_INSTANCES = 65;
inline constexpr uint16_t SET_MANAGER_HANDLE = 140;
inline constexpr std::size_t SET_NUM_INPUTS = 2;  // Source, Enable
inline constexpr std::size_t SET_SOURCE = 0, SET_ENABLE = 1;

// Setup values: Input Mode 0 "Signed", 1 "Absolute"; Eval Mode 0
// "LessThan", 1 "GreaterThan".
inline constexpr uint16_t SET_ABSOLUTE = 1;
inline constexpr uint16_t SET_GREATER_THAN = 1;

// Whether the first operand lies beyond the second (AnyData_Greater and its
// like).
using SetCompare = int (*)(const AnyData*, const AnyData*);

// The working record.
struct SetInternal {
  uint16_t idle = 1;         // 1 not operated (watching the operate condition), 0 operated
  TimeStamp pending{};       // when the watched condition became true; seconds 0: nothing pending
  AnyData pickup_extreme{};  // most extreme value while the operate condition was pending
  AnyData active_extreme{};  // most extreme value in the operate direction since operating
  TimeStamp active_time{};
  AnyData dropout_extreme{};  // most extreme value in the release direction while releasing
  const AnyData* operate_limit = nullptr;
  const AnyData* release_limit = nullptr;
  SetCompare operate = nullptr;
  SetCompare release = nullptr;
};

extern std::array<SetInternal, SET_NUM_INSTANCES> SET_Internal;
extern std::array<AnyData, SET_NUM_INSTANCES> SET_BVReg;  // Status
extern std::array<TimeStamp, SET_NUM_INSTANCES> SET_UpdateTime;
extern std::array<AnyData, SET_NUM_INSTANCES> SET_DTReg;  // Trigger
extern std::array<AnyData, SET_NUM_INSTANCES> SET_HiLim, SET_LoLim, SET_TDOperate, SET_TDRelease;
extern std::array<AnyData, SET_NUM_INSTANCES> SET_InMode, SET_EvalMode, SET_EvPri;
MODHELP_DECLARE_STATE(SET, SET_NUM_INSTANCES, SET_NUM_INPUTS);

extern const ModuleRegisters SET_registers;
extern const ModuleType SET_Type;

// Factory: every instance unlinked, idle, nothing pending, Status not
// available, offline, not created.
void SET_Factory_Init();
// Power-up: links checked; every instance idle, nothing pending, Status not
// available.
void SET_PowerUp_Init();

// No pending operation or release: the instance waits for its first evaluation.
void SET_idle(uint16_t instance);
// The step, for each instance online at the class's speed.
void SET_Operate(uint16_t instance);
