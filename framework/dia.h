// The Diagnostics module (class 525, one instance, handle 0x0D80, manager
// 150): the meter's health panel. 47 output registers that other parts of
// the meter fill (battery, log memory, processing times, power-up and
// factory counts, time-sync status, lock and password state, temperatures,
// the 5 V rail, the meter's aggregate setup count and the IEC 61850 stack
// state), and the event register. It has no inputs, no setup registers and
// no step; its handle is the cause of internal and diagnostic events.
//
// Outputs no writer in this system fills keep their factory state (not
// available).
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/dia_shared.h"
#include "framework/provided.h"
#include "framework/regcat.h"

inline constexpr uint16_t DIA_CLASS_ID = 525;
inline constexpr uint16_t DIA_MODULE_HANDLE = 0x0D80;
inline constexpr uint16_t DIA_MANAGER_HANDLE = 150;
inline constexpr uint16_t DIA_numOutputs = 47;

inline constexpr uint16_t DIA_PERCENT_BATTERY_HANDLE = 23268;
// The hardware-lock switch (the access control's test-mode register): the
// battery counters may be reset only while it reads true.
inline constexpr uint16_t DIA_HARDWARE_LOCK_SWITCH_HANDLE = 24731;

// One output: its handle and its full default name.
struct DiaOutput {
  uint16_t handle;
  const char* name;
};
extern const std::array<DiaOutput, DIA_numOutputs> DIA_Outputs;

// Value cells of the outputs other than those of framework/dia_shared.h.
extern AnyData DIA_Percent_Battery_Remaining, DIA_AD_Status, DIA_Cycle_Time, DIA_Calc_Time, DIA_OneSec_Time;
extern AnyData DIA_Cyc_Period, DIA_Cal_Period, DIA_Sec_Period;
extern AnyData DIA_Power_Ups, DIA_Partials, DIA_Factory, DIA_CalConst, DIA_Meter_Clock_Ticks;
extern AnyData DIA_Time_Sync_Source, DIA_Time_Set_Count, DIA_Time_Sync_Count, DIA_Time_Since_Last_Time_Sync;
extern AnyData DIA_Time_Sync_Diag, DIA_GPS_Receiver_Status, DIA_Time_Sync_Status, DIA_Carrier_Detect_Status;
extern AnyData DIA_Display_Temp, DIA_External_Temp, DIA_Task_Number, DIA_Free_Task_Stack;
extern AnyData DIA_Outage_Dialback_Status, DIA_Power_Down_Time, DIA_BIST_Status, DIA_Meter_Status;
extern AnyData DIA_IEC61850_State, DIA_Setup_Count;
// The 5 V rail, which the calculation core measures: numeric registers
// 0xB59D, 0xB59E, 0xB59F (one second) and 0x5C39, 0x5C3A (high speed).
extern AnyData CALC_5vRailAvg1s, CALC_5vRailMin1s, CALC_5vRailSagCount;
extern AnyData QCALC_5vRailAvgHS, QCALC_5vRailMinHS;

// What the module asks of the glue of an IEC 61850 server stack: the stack
// state (0 not running, 1 CID file needs parsing, 2 parsing the CID file, 3
// running) and the state "DIA1 IEC61850 State" shows (the state, or 4 when
// the stack stopped with an error). Without the glue the stack is not
// running.
struct DiaIec61850Stack {
  int32_t (*state)();
  uint32_t (*published_state)();
};
extern Provided<DiaIec61850Stack> DIA_Iec61850Stack;

// Module state.
extern uint16_t DIA_State;  // 1 online, 0 offline
extern uint32_t DIA_SetupCount;
extern uint16_t DIA_Setup_Flag;
extern uint16_t DIA_Recalc_Flag;
extern uint16_t DIA_Prev_CRC;

extern const ModuleRegisters DIA_registers;
extern const std::array<MethodSecurity, 21> DIA_MethodSecurity;

// Factory: sanity flags, setup counter 0, online, the 5 V rail sag count 0,
// Time Set Count 0.
void DIA_Factory_Init();
// Power-up: the model's fill of its registers.
void DIA_PowerUp_Init();
// Model half: the lock and password state, the time-sync counters, the
// power-down time, the 5 V rail (5000 mV), the IEC 61850 state, the setup
// count and the battery's percent life remaining.
void DIA_HW_PowerUp_Init();
// Method 30041 after a client wrote Percent Battery Remaining: with a value
// above 0 and at most 100, and the hardware-lock switch reading true, the
// battery counters are set as for that much life left (with an "Old" and a
// "New Battery % Remaining" event). 1 when reset, else 0.
int DIA_reset_battery_counters(AnyData* written);
// "IEC61850 State" := the state the IEC 61850 glue publishes (4 for a stack
// stopped by an error); the module-execution pass calls it each second.
void DIA_followIec61850State();
