// The COMTRADE module type (class 610, "CMT", 2 instances 0xCA40 and 0xCA41,
// manager 206; variant A only: in B and C its handler answers every request
// with exception 9 and its step does nothing). It gathers the waveforms of
// up to six Waveform Recorders triggered together and hands them, one
// buffer per event, to the COMTRADE file writer (storage/cmtfile.h), which
// makes a .cfg/.dat pair of each in the module's user folder
// ("/COMTRADE_1", "/COMTRADE_2").
//
// Inputs (7, pulse): 1 to 6 the Record Complete outputs of Waveform
// Recorders, 7 the delete-all-files trigger. Outputs: Log State (boolean:
// no room for another record), Records Left (numeric int32), Record
// Complete (pulse: one per pair written). Setups: Module Enable ("Enabled",
// "Disabled"), Record Mode ("Circular", "Stop-when-Full"), Log Mode
// ("Normal": 20 static buffers, "High Speed Continuous": Depth + 1 buffers
// in log memory), Depth (1 to 75 pairs kept in the folder).
//
// Buffer (one event): u32 state (0 empty, 1 filled, 3 being written, 2
// written), then one channel record per connected recorder, in input order:
//   0  u32 present (the recorder was triggered)   4  unit text ("V"/"A")
//   6  f32 primary rating   10 f32 secondary rating   14 channel name (4)
//   18 phase text (2)   20 unused   21 the recorder's 30-byte waveform record
//   header   51 the half-cycle slots, as in a waveform record
//
// Threads: the step runs in the module-execution thread and the half-cycle
// writes in the high-speed thread, both under the framework lock. The
// writer, a thread of its own that never takes the framework lock, meets
// the module only through the buffer states, the head and tail counters,
// the file counts, the record number, the generated counter and the event
// group; states and counters change inside the kernel's non-preemptible
// section. What the writer needs of registers for an event is copied by the
// step as it closes the buffer (CmtEventInfo).
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "host/event_group.h"
#include "host/timestamp.h"
#include "measure/wfscale.h"

inline constexpr uint16_t CMT_CLASS_ID = 610;
inline constexpr uint16_t CMT_FIRST_HANDLE = 0xCA40;
inline constexpr uint16_t CMT_NUM_INSTANCES = 2;
inline constexpr uint16_t CMT_MANAGER_HANDLE = 206;
inline constexpr uint16_t CMT_NUM_INPUTS = 7;
inline constexpr uint16_t CMT_MAX_RECORDERS = 6;
inline constexpr uint16_t CMT_DELETE_INPUT = 6;
inline constexpr uint32_t CMT_CONFIGURATION_FILE_SIZE = 808;
inline constexpr uint16_t CMT_STATIC_BUFFERS = 20;
inline constexpr uint32_t CMT_BUFFER_SIZE = 30720;
inline constexpr uint32_t CMT_MAX_DEPTH = 75;
inline constexpr uint16_t CMT_MAX_BUFFERS = CMT_MAX_DEPTH + 1;
inline constexpr uint16_t CMT_NO_WAVEFORM = 7;
inline constexpr std::size_t CMT_STATE_SIZE = 4;
inline constexpr std::size_t CMT_CHANNEL_HEADER = 51;  // a channel record's fields before its slots
inline constexpr std::size_t CMT_RECORD_HEADER_AT = 21;
inline constexpr uint16_t CMT_HALF_CYCLE_SAMPLES_A = 512;  // the samples of the cheaper sequencer cost

enum CmtBufferState : uint32_t {
  CMT_BUFFER_EMPTY = 0,
  CMT_BUFFER_FILLED = 1,
  CMT_BUFFER_WRITTEN = 2,
  CMT_BUFFER_WRITING = 3,
};

// Bits of the handler's event group, per instance i (0 or 1).
constexpr uint32_t CMT_EV_START(uint16_t i) { return 0x01u << i; }
constexpr uint32_t CMT_EV_STOP(uint16_t i) { return 0x04u << i; }
constexpr uint32_t CMT_EV_DELETE_ALL(uint16_t i) { return 0x10u << i; }
constexpr uint32_t CMT_EV_RUNNING(uint16_t i) { return 0x40u << i; }
inline constexpr uint32_t CMT_EV_WORK = 0x100;      // a buffer was filled
inline constexpr uint32_t CMT_EV_SHUTDOWN = 0x200;  // the writer's thread is asked to end
// The longest wait for the writer to stop an instance.
inline constexpr uint32_t CMT_STOP_WAIT_MS = 5000;

// The recorders connected to an instance, by input (0 = none).
struct CmtConnectedWreInfo {
  std::array<uint16_t, CMT_MAX_RECORDERS> recorders{};
  std::array<uint16_t, CMT_MAX_RECORDERS> record_complete{};
  std::array<uint16_t, CMT_MAX_RECORDERS> primary_register{};
  std::array<uint16_t, CMT_MAX_RECORDERS> secondary_register{};
  std::array<const char*, CMT_MAX_RECORDERS> units{};
  std::array<uint16_t, CMT_MAX_RECORDERS> codes{};  // 0 V1 .. 6 I3; 7 none
  uint16_t connected = 0;
  uint16_t samples = 0;      // per half cycle
  uint16_t half_cycles = 0;  // per record
};

// The buffer ring of an instance.
struct CmtBufferInfo {
  uint16_t dmm_handle = 0;  // of a high-speed ring; 0 with the static buffers
  uint16_t buffers = 0;
  uint16_t location = 0;  // 2 high-speed pages, 1 static buffers, 0 none
  uint32_t bytes_reserved = 0;
  uint32_t charge = 0;  // the folder's part of the budget charge
};

struct CmtHeadTail {
  uint32_t head = 0;
  uint8_t* head_address = nullptr;
  uint32_t tail = 0;
  uint8_t* tail_address = nullptr;
};

// What the writer needs of registers for one event, by connected recorder
// (in input order, compacted), taken as the buffer closed.
struct CmtEventInfo {
  uint16_t connected = 0;
  uint16_t samples = 0;
  uint16_t half_cycles = 0;
  std::array<uint16_t, CMT_MAX_RECORDERS> codes{};
  std::array<float, CMT_MAX_RECORDERS> primary{};
  std::array<float, CMT_MAX_RECORDERS> secondary{};
  std::array<const char*, CMT_MAX_RECORDERS> units{};
  int32_t volts_mode = 0;
  uint32_t nominal_frequency = 60;
  std::array<Map3GainFigures, MAP3_WF_GAIN_CODES> figures{};
};

// What the writer takes of an instance when its handler starts.
struct CmtHandlerSetup {
  uint32_t depth = 0;
  uint16_t record_mode = 0;  // 1 Stop-when-Full
};

// ---- state -----------------------------------------------------------------------
extern std::array<AnyData, CMT_NUM_INSTANCES> CMT_LogState;
extern std::array<TimeStamp, CMT_NUM_INSTANCES> CMT_LogStateTime;
extern std::array<AnyData, CMT_NUM_INSTANCES> CMT_RecordsLeft;
extern std::array<TimeStamp, CMT_NUM_INSTANCES> CMT_RecordsLeftTime;
extern std::array<AnyData, CMT_NUM_INSTANCES> CMT_RecordComplete;
extern std::array<AnyData, CMT_NUM_INSTANCES> CMT_ModuleEnable;
extern std::array<AnyData, CMT_NUM_INSTANCES> CMT_RecordMode;
extern std::array<AnyData, CMT_NUM_INSTANCES> CMT_LogMode;
extern std::array<AnyData, CMT_NUM_INSTANCES> CMT_Depth;
MODHELP_DECLARE_STATE(CMT, CMT_NUM_INSTANCES, CMT_NUM_INPUTS);
extern std::array<CmtConnectedWreInfo, CMT_NUM_INSTANCES> connectedWreInfo;
extern std::array<CmtBufferInfo, CMT_NUM_INSTANCES> cmt_vynWfBuffInfo;
extern std::array<CmtHeadTail, CMT_NUM_INSTANCES> cmt_vynWfBufHeadTailInfo;
extern std::array<std::array<std::array<uint8_t, CMT_BUFFER_SIZE>, CMT_STATIC_BUFFERS>, CMT_NUM_INSTANCES>
    CMT_staticWfBuffer;
extern std::array<uint32_t, CMT_NUM_INSTANCES> cmt_dmmBlocksAllocated;  // KiB
extern std::array<uint32_t, CMT_NUM_INSTANCES> cmt_currentHalfCycleIndex;
extern std::array<uint16_t, CMT_NUM_INSTANCES> cmt_copyWfFlag;
extern KernelEventGroup CMT_comtradeEventGrp;

extern const ModuleRegisters CMT_registers;
extern const ModuleType CMT_Type;

// ---- module ------------------------------------------------------------------------
void CMTOBJ_factoryInit();
void CMTOBJ_powerUpInit();
// The step, in the high-speed sequence (once a second here).
void CMTOBJ_operate(uint16_t instance);
void CMTOBJ_destroyCleanup(uint16_t instance);
void CMTOBJ_resetOutputRegisters(uint16_t instance);
// Going offline: the outputs not available and, for an enabled instance,
// the writer stopped (its files deleted) and the memory given back.
void cmt_prepModuleForOfflineState(uint16_t instance);
void cmt_deallocateAllCmtDmmMemory(uint16_t instance);
// Going online (1031 true): 1, or 0 with the refusal in `a`.
int cmt_goOnline(uint16_t instance, AnyData* a);

// ---- what the Waveform Recorders and the waveform log memory ask ---------------------
// 1 and the instance and the recorder's input (0..5) for the first instance
// connected to the recorder's module handle; else 0.
int CMT_getConnectedCmtInfo(uint16_t recorder_module_handle, uint16_t* instance, uint16_t* position);
// 1 when the instance (below 2) is online, or its Module Enable is
// "Enabled".
int CMT_isModuleOnline(uint16_t instance);
int CMT_isModuleEnabled(uint16_t instance);
// The half-cycle slot of the head buffer that takes recorder r's next half
// cycle ({u16 gain stage; u32 seconds; u32 microseconds; samples}), or null;
// its index in the channel record goes to `slot` when one is given.
uint8_t* CMTOBJ_getHalfCycleDestLocation(uint16_t recorder, uint32_t* slot = nullptr);

// ---- for the IEC 61850 modules and the sequencer ------------------------------------
uint16_t CMT_getNumDatFilesInDir(uint16_t instance);
uint32_t CMT_getRecordCompletePulseCount(uint16_t instance);  // 0xFFFFFFFF above 1
// Cost b when the connected recorders' samples per half cycle differ from
// 512, else cost a.
uint32_t CMT_getProcessingPower(uint16_t module_handle, uint32_t cost_a, uint32_t cost_b);

// ---- the buffer ring ---------------------------------------------------------------
// Record size of one channel: 51 + half cycles x (10 + 2 x samples).
uint32_t cmt_getWfRecSize(uint16_t instance);
uint32_t cmt_getHalfCycleInfoSize(uint16_t samples);  // 2 x samples + 10
// The channel record `index` (0 = first connected) of a buffer.
uint8_t* cmt_determineWreRecAddr(uint8_t* buffer, uint32_t record_size, uint32_t index);
// Half-cycle slot `slot` of a channel record.
uint8_t* cmt_getHalfCycleAddr(uint8_t* channel_record, uint32_t slot, uint16_t samples);
// The k-th buffer of the instance's ring (static, or a block of log memory).
uint8_t* cmt_getCmtBufMemPointer(uint16_t instance, const CmtBufferInfo& info, uint32_t k);
void cmt_setCurrentWfBufHead(uint16_t instance, uint32_t head);
void cmt_setCurrentWfBufTail(uint16_t instance, uint32_t tail);
uint8_t* cmt_getWfBufferPointerAtHead(uint16_t instance);
uint8_t* cmt_getWfBufferPointerAtTail(uint16_t instance);
// Tail + 1 while head - tail is below the number of buffers, else head -
// buffers + 1 (skipping overwritten buffers); the new tail becomes current.
void cmt_incrementWfBufferTail(uint16_t instance);
// Buffers filled and not yet taken, less one (signed): min(head - tail,
// buffers) - 1 when they differ, else 0.
int32_t cmt_getNumWaitingBuffers(uint16_t instance);
// Depth - files of the kind in the folder - waiting buffers.
int32_t cmt_getNumFreeFiles(uint16_t instance, bool data_files);
bool cmt_checkIfDirHasSpace(uint16_t instance);

// ---- what the writer asks (each inside the non-preemptible section) ------------------
// The state of the tail buffer; `overrun` when head - tail reached the
// number of buffers, `caught_up` when tail equals head. CMT_BUFFER_EMPTY
// when the instance has no ring.
uint32_t cmt_tailState(uint16_t instance, bool* overrun, bool* caught_up);
// The tail buffer (state 1, not overrun) copied with its event's
// information and made state 3; false when it is no longer such a buffer.
bool cmt_takeTailEvent(uint16_t instance, uint8_t* copy, std::size_t size, CmtEventInfo* info);
// A taken buffer becomes state 2; the tail advances.
void cmt_releaseTailEvent(uint16_t instance);
// The tail advances without a change of state.
void cmt_skipTailBuffer(uint16_t instance);
bool cmt_ringLive(uint16_t instance);
CmtHandlerSetup cmt_handlerSetup(uint16_t instance);

uint16_t cmt_getNumCfgFilesInDir(uint16_t instance);
void cmt_setNumCfgFilesInDir(uint16_t instance, uint16_t files);
void cmt_setNumDatFilesInDir(uint16_t instance, uint16_t files);
uint16_t cmt_getCurrentRecordNumber(uint16_t instance);
void cmt_setRecordNumber(uint16_t instance, uint16_t number);
void CMT_incrementRecordsGeneratedCounter(uint16_t instance);
uint16_t CMT_getNumRecordsGenerated(uint16_t instance);
void CMT_setRecordsGeneratedCounter(uint16_t instance, uint16_t value);
uint16_t CMT_getNumRecordsAcknowledged(uint16_t instance);
void CMT_setRecordsAcknowledgedCounter(uint16_t instance, uint16_t value);
int32_t cmt_getVoltsMode();
void CMT_setCopyWfFlag(uint16_t instance, uint16_t flag);
uint16_t CMT_getCopyWfFlag(uint16_t instance);
void CMT_updateDmmBlocksAllocated(uint16_t instance, uint32_t kib);
// 1 when an input's pulse count differs from the count seen last (which it
// then becomes).
int cmtobj_checkForPulse(ModuleInput& input);

// ---- the handler -------------------------------------------------------------------
// Whether a writer thread serves the event group. Without one the module
// acts as the meter's desktop program does: every poll of the group answers
// yes, and nothing waits for the writer.
void CMT_setWriterPresent(bool present);
bool CMT_writerPresent();
// 1 when the instance's handler runs (always 1 without a writer).
int cmt_handlerInRunningState(uint16_t instance);
// Clears the stop bit and sets the start bit, with the setup the writer
// takes.
void cmt_startCmtHandler(uint16_t instance);
// Signals stop and waits (at most 5 s, while a writer runs) for the
// running bit to clear.
void cmt_stopCmtHandler(uint16_t instance);
void CMT_stopAllCmtHandlers();
void CMT_terminalPrintBufferStates(uint16_t instance);
