// The Event Log Controller: the one module (class 522, handle 0x0B80) that
// owns the event log's memory, its depth and its cutoff priority, and the
// two logging paths that take a finished event record.
//
// Its setup registers are bounded numeric uint32 registers: Depth (29158,
// 0 to 20,000, default 500), Protection (29159, fixed at 128) and Cutoff
// (29445, 0 to 255, default 5). Its output is the event-log register
// (0x1000); its one input, "Event", is the event register, linked by the
// system. The controller is online from factory initialisation on, and
// while online its setup registers cannot change.
#pragma once
#include <atomic>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/evr.h"
#include "framework/regcat.h"
#include "host/amx_ravo.h"

inline constexpr uint16_t ELC_CLASS_ID = 522;
inline constexpr uint16_t ELC_MANAGER_HANDLE = 147;
inline constexpr uint16_t ELC_DEPTH_HANDLE = 29158;
inline constexpr uint16_t ELC_PROTECTION_HANDLE = 29159;
inline constexpr uint16_t ELC_CUTOFF_HANDLE = 29445;
inline constexpr uint32_t ELC_DEPTH_MAX = 20000;
inline constexpr uint32_t ELC_DEPTH_DEFAULT = 500;
inline constexpr uint32_t ELC_PROTECTION_PRIORITY = 128;
inline constexpr uint32_t ELC_CUTOFF_DEFAULT = 5;
// Ticks a writer waits for the event lock before it drops its record.
inline constexpr int32_t ELC_LOCK_TIMEOUT = 40;

// Events logged since the last reset (once per wall-clock second). Module
// steps that write through `ELC_write_log` read it for their own check:
// below 70 their record, at exactly 70 the threshold record (effect
// ELC_MODULE_HANDLE with `AnyStr_eventLimitReached`), above 70 nothing.
extern std::atomic<uint32_t> ELC_number_events_this_second;
// 1 while events are logged.
extern std::atomic<uint16_t> ELC_event_log_enable;

// Value cells of the setup registers (uint32).
extern AnyData ELC_Depth;
extern AnyData ELC_AlmPri;
extern AnyData ELC_CutoffPri;

// The log-memory object of the event records (owner 0x1000, record size 26,
// Depth + 1 records); 0 when there is none.
extern uint16_t ELC_MHandle;

extern uint16_t ELC_State;  // 1 online, 0 offline
extern uint32_t ELC_SetupCount;
extern uint16_t ELC_Setup_Flag;
extern uint16_t ELC_Recalc_Flag;
extern uint16_t ELC_Prev_CRC;

// The event lock: serialises the per-second test, the append and the count.
extern KernelSemaphore semevnt;

// The controller's registers in the catalogue, and its security levels.
extern const ModuleRegisters ELC_registers;
extern const std::array<MethodSecurity, 21> ELC_MethodSecurity;

// Appends a finished record: dropped while eventing is off, when its
// priority is at or below the cutoff, or when the event lock is not had in
// 40 ticks; otherwise appended and counted. No per-second limit.
void ELC_write_log(const EventRecord* record);
// As `ELC_write_log`, with the per-second limit: above 70 the record is
// dropped; at exactly 70 its effect becomes the threshold effect (handle
// 0x0B80, "Event log has exceeded its threshold of 70 events per second.").
void ELC_write_log_alarm(const EventRecord* record);
// The path of `EVR_write_event`: as `ELC_write_log_alarm`, and the threshold
// record also gets state 0.
void ELC_write_log_event(const EventRecord* record);
// The per-second count starts anew.
void ELC_reset_event_counter();

uint16_t ELC_Get_EvDepthHandle();     // 29158
AnyData* ELC_Get_CutoffPriPointer();  // the Cutoff register's value cell
// Handle 0x1000 gives index 0 and 1; any other handle 0.
int ELC_getModuleIndexForLogRegister(uint16_t handle, int32_t* index);
void ELC_Inc_SetupCount(uint16_t instance);

// Factory: sanity flags, log memory for Depth + 1 records, setup counter 0,
// count 0, online. Runs after the log memory's own factory init.
void ELC_Factory_Init();
// Power-up: count 0, eventing on.
void ELC_PowerUp_Init();
