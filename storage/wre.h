// The Waveform Recorder module type (class 536, "Wform Rec", 14 instances
// 0x0880 to 0x088D, manager 133; variant A only, the manager of variants B
// and C creates none). It keeps a running capture of one measurement
// channel in the current record of its waveform log (storage/dmm_wf.h):
// every 8 ms the high-speed thread hands it the latest half cycle
// (WRE_WF_Operate). When its Record input pulses, the normal step
// (WRE_Operate, in the high-speed sequence) freezes the record with the
// trigger time, after an optional delay of Record Delay Cycles, and the next
// record starts.
//
// Inputs (4): Source (a Data Acquisition output, 0x0F07 to 0x0F0C), Enable
// (boolean), Record and Rearm (pulse). Outputs: Wform Log (log register),
// Log State (boolean), Records Left (numeric int32), Record Complete
// (pulse). Setups: Depth (uint32 0 to 2,000,000,000), Record Mode, Log
// Mode, Format (the 14 formats of storage/dmm_wf.h), Record Delay Cycles
// (uint32 0 to 2000).
//
// A Circular recorder keeps Depth + 1 records, a Stop-when-Full recorder
// Depth; a slot count beyond 16 bits is refused ("Not Enough Memory").
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "host/host_thread.h"
#include "host/timestamp.h"

inline constexpr uint16_t WRE_CLASS_ID = 536;
inline constexpr uint16_t WRE_FIRST_HANDLE = 0x0880;
inline constexpr uint16_t WRE_NUM_INSTANCES = 14;
inline constexpr uint16_t WRE_MANAGER_HANDLE = 133;
inline constexpr uint16_t WRE_NUM_INPUTS = 4;
inline constexpr uint16_t WRE_SOURCE_INPUT = 0;
inline constexpr uint16_t WRE_ENABLE_INPUT = 1;
inline constexpr uint16_t WRE_RECORD_INPUT = 2;
inline constexpr uint16_t WRE_REARM_INPUT = 3;
inline constexpr uint16_t WRE_DAQ_MODULE = 0x0C80;
inline constexpr uint16_t WRE_FIRST_SOURCE = 0x0F07;  // channel = Source - 0x0F06
inline constexpr uint16_t WRE_LAST_SOURCE = 0x0F13;

// The trigger state of the normal step.
struct WreTrigger {
  uint16_t last_record_count = 0;  // the Record count at the end of the last step
  uint16_t waiting_for_full = 0;
  uint16_t delay_pending = 0;
  uint16_t delay_counter = 0;
  uint16_t use_stored_time = 0;
  uint16_t use_second_time = 0;
  TimeStamp second_time{};
};

// Outputs and their time stamps, setups, per-instance state.
extern std::array<AnyData, WRE_NUM_INSTANCES> WRE_LogState;
extern std::array<TimeStamp, WRE_NUM_INSTANCES> WRE_LogStateTime;
extern std::array<AnyData, WRE_NUM_INSTANCES> WRE_RecordsLeft;
extern std::array<TimeStamp, WRE_NUM_INSTANCES> WRE_RecordsLeftTime;
extern std::array<AnyData, WRE_NUM_INSTANCES> WRE_RecordComplete;
extern std::array<AnyData, WRE_NUM_INSTANCES> WRE_Depth;
extern std::array<AnyData, WRE_NUM_INSTANCES> WRE_RecordMode;
extern std::array<AnyData, WRE_NUM_INSTANCES> WRE_LogMode;
extern std::array<AnyData, WRE_NUM_INSTANCES> WRE_Format;
extern std::array<AnyData, WRE_NUM_INSTANCES> WRE_RecordDelayCycles;
MODHELP_DECLARE_STATE(WRE, WRE_NUM_INSTANCES, WRE_NUM_INPUTS);
extern std::array<uint16_t, WRE_NUM_INSTANCES> WRE_Samples;     // samples per half cycle
extern std::array<uint16_t, WRE_NUM_INSTANCES> WRE_Slots;       // half cycles per record
extern std::array<uint16_t, WRE_NUM_INSTANCES> WRE_DelayOps;    // 2 x Record Delay Cycles
extern std::array<uint16_t, WRE_NUM_INSTANCES> WRE_Channel;     // 0: no channel
extern std::array<uint16_t, WRE_NUM_INSTANCES> WRE_LogIndexOf;  // log-register index of the Wform Log
extern std::array<uint32_t, WRE_NUM_INSTANCES> WRE_BufferAvailable;
extern std::array<uint32_t, WRE_NUM_INSTANCES> WRE_StopWhenFullCount;
extern std::array<uint32_t, WRE_NUM_INSTANCES> WRE_RecordsMissed;
extern std::array<WreTrigger, WRE_NUM_INSTANCES> WRE_Trigger;
extern std::array<TimeStamp, WRE_NUM_INSTANCES> WRE_Stored_Record_Timestamp;

// Channel table of the high-speed step (channel 0 to 12): the measurement
// channel code, 7 for a channel without waveform.
extern const std::array<uint16_t, 13> WRE_ChannelCode;

extern const ModuleRegisters WRE_registers;
extern const ModuleType WRE_Type;

void WRE_Factory_Init();
void WRE_PowerUp_Init();
// The normal step, in the high-speed sequence (once a second here).
void WRE_Operate(uint16_t instance);
// The 8 ms step: the latest half cycle into the current record.
void WRE_WF_Operate(uint16_t instance);
// The recorder has a channel with a waveform, so its 8 ms step records;
// WRE_WF_recording: one of them has. The caller holds the framework lock.
bool WRE_WF_records(uint16_t instance);
bool WRE_WF_recording();
// Sets the recorder's channel; one that records gives WRE_WF_RecordingStarted,
// which wakes the high-speed thread.
void WRE_set_channel(uint16_t instance, uint16_t channel);
extern HostSignal WRE_WF_RecordingStarted;
// The diagnostic table on a debug slot.
void WRE_printDiagInfo(uint32_t slot);

// The trigger state reset (no delay, nothing waiting, no stored time) with
// the Record count seen last.
void WRE_reset_trigger(uint16_t instance, uint16_t record_count);
// The channel of a Source handle (Source - 0x0F06 for 0x0F07 to 0x0F13), 0
// for any other.
uint16_t WRE_channel_of_source(uint16_t source);

// 1 and the instance index when the handle is a Waveform Recorder's Wform
// Log (0x0F94 to 0x0FA1 for instances 0 to 13), else 0.
int WRE_getModuleIndexForLogRegister(uint16_t log_register, uint16_t* index);
// Seconds of the recorder's stored record time stamp (the demo waveform
// record's time).
uint32_t WRE_Get_Stored_Record_Seconds(uint16_t index);

// What the COMTRADE module asks, by the recorder's module handle.
uint16_t WRE_getFormatRegVal(uint16_t module_handle);
uint16_t WRE_getRdcRegVal(uint16_t module_handle);
int WRE_getSampleAndCycleData(uint16_t module_handle, uint16_t* samples, uint16_t* half_cycles);
uint16_t WRE_getDaqOuputIndex(uint16_t module_handle);
uint16_t WRE_getLogIndexFromModuleHandle(uint16_t module_handle);
uint16_t WRE_getModuleState(uint16_t module_handle);
// 1 and the instance when the handle is one of the Record Complete outputs.
int WRE_isARegRecCompleteOutput(uint16_t handle, uint16_t* instance);

// Samples per half cycle and half cycles of the instance's Format; 0 for a
// Format above 13.
int WRE_WF_Get_SamplesAndCyclesOrHalfCycles(uint16_t instance, uint16_t* samples, uint16_t* half_cycles);
// The channel's waveform scale and negated dc offset for a Source 0x0F07 to
// 0x0F12; left unchanged for any other.
void WRE_WF_Get_ScaleAndOffset(uint16_t instance, float* scale, int16_t* offset);

// Model hooks (wre_JZxx): the sampling rate holds the format (at least 2 x
// its samples per half cycle per cycle), and the gain stage of the channel's
// current samples (its waveform offset stored in WFR_Offset first).
int WRE_JQ_IsFormatValid(uint16_t format);
uint16_t WRE_JQ_Get_Scale_Flag_Or_Gain_Channel(uint16_t channel_code);
