// The COMTRADE module's state, registers, initialisation, step, buffer ring
// and what it offers the Waveform Recorders and the file writer.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "framework/dtreg.h"
#include "framework/fac.h"
#include "framework/logreg.h"
#include "framework/map2.h"
#include "framework/record_fields.h"
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "framework/str_texts.h"
#include "host/amx_ravo.h"
#include "host/debug.h"
#include "measure/pow.h"
#include "storage/cmt.h"
#include "storage/dmm.h"
#include "storage/dmm_wf.h"
#include "storage/recorder.h"
#include "storage/ufsi.h"
#include "storage/wre.h"
#include "variant.h"

// Carries events from the recorders to the file writer through one ring of buffers per instance.
// Recorders store half cycles in the buffer at the head, the step closes that buffer when a Record
// Complete pulse arrives, and the writer copies the buffer at the tail and releases it. Ring
// descriptions and head and tail counters are shared between tasks and are changed inside a
// NonPreemptible section. Going online checks the inputs, reserves memory and then starts the
// handler; going offline stops the handler before the memory is given back.
std::array<AnyData, CMT_NUM_INSTANCES> CMT_LogState{};
std::array<TimeStamp, CMT_NUM_INSTANCES> CMT_LogStateTime{};
// Holds a signed number in Stop-when-Full mode: below zero it counts the events lost since the
// folder filled up. In Circular mode it is not available.
std::array<AnyData, CMT_NUM_INSTANCES> CMT_RecordsLeft{};
std::array<TimeStamp, CMT_NUM_INSTANCES> CMT_RecordsLeftTime{};
std::array<AnyData, CMT_NUM_INSTANCES> CMT_RecordComplete{};
std::array<AnyData, CMT_NUM_INSTANCES> CMT_ModuleEnable{};
std::array<AnyData, CMT_NUM_INSTANCES> CMT_RecordMode{};
std::array<AnyData, CMT_NUM_INSTANCES> CMT_LogMode{};
std::array<AnyData, CMT_NUM_INSTANCES> CMT_Depth{};
MODHELP_DEFINE_STATE(CMT, CMT_NUM_INSTANCES, CMT_NUM_INPUTS);
// Indexed by input position, with 0 in recorders for an unlinked input. Channel records in a
// buffer are packed without such gaps, so record_index must translate a position before it is used
// as a record number.
std::array<CmtConnectedWreInfo, CMT_NUM_INSTANCES> connectedWreInfo{};
std::array<CmtBufferInfo, CMT_NUM_INSTANCES> cmt_vynWfBuffInfo{};
std::array<CmtHeadTail, CMT_NUM_INSTANCES> cmt_vynWfBufHeadTailInfo{};
// Backs the ring in Normal log mode. In High Speed Continuous mode the buffers come from the log
// memory instead and these stay unused.
std::array<std::array<std::array<uint8_t, CMT_BUFFER_SIZE>, CMT_STATIC_BUFFERS>, CMT_NUM_INSTANCES>
    CMT_staticWfBuffer{};
std::array<uint32_t, CMT_NUM_INSTANCES> cmt_dmmBlocksAllocated{};
// The slot that all channels of an instance fill during the current step. The step moves it on
// once per run, which keeps the channels of an event aligned in time.
std::array<uint32_t, CMT_NUM_INSTANCES> cmt_currentHalfCycleIndex{};
std::array<uint16_t, CMT_NUM_INSTANCES> cmt_copyWfFlag = {1, 1};
KernelEventGroup CMT_comtradeEventGrp;

namespace {

using record_field::get;
using record_field::put;

// clang-format off
constexpr std::array<const char*, 15> CMT_Register_Names = {
    "Log State", "Records Left", "Record Complete", "Module Enable", "Record Mode", "Log Mode", "Depth", "Input 1",
    "Input 2",   "Input 3",      "Input 4",         "Input 5",       "Input 6",     "Delete Files", "Event",
};
// clang-format on

constexpr std::array<EnumEntry, 2> CMT_EnableEntries = {{{0, "Enabled"}, {1, "Disabled"}}};
constexpr EnumList CMT_Enables{CMT_EnableEntries.data(), 2};
constexpr std::array<EnumEntry, 2> CMT_RecordModeEntries = {{{0, "Circular"}, {1, "Stop-when-Full"}}};
constexpr EnumList CMT_RecordModes{CMT_RecordModeEntries.data(), 2};
constexpr std::array<EnumEntry, 2> CMT_LogModeEntries = {{{0, "Normal"}, {1, "High Speed Continuous"}}};
constexpr EnumList CMT_LogModes{CMT_LogModeEntries.data(), 2};
constexpr NBBounds CMT_DepthBounds{ADT_UINT32, 1, 1, CMT_MAX_DEPTH, ADT_UINT32};

constexpr std::array<RegisterDecl, 3> CMT_Outputs = {{
    MODHELP_boolean(0, MODHELP_runs({{1, 1, 0x66DB}, {2, 2, 0x6741}}), CMT_LogState, CMT_LogStateTime.data()),
    MODHELP_numeric(1, MODHELP_run(0xB696, CMT_NUM_INSTANCES), CMT_RecordsLeft, CMT_RecordsLeftTime),
    MODHELP_pulse(2, MODHELP_run(0x35A5, CMT_NUM_INSTANCES), CMT_RecordComplete),
}};

constexpr std::array<RegisterDecl, 4> CMT_Setups = {{
    MODHELP_enumerated(3, MODHELP_runs({{1, 1, 0xC108}, {2, 2, 0xC141}}), CMT_ModuleEnable, &CMT_Enables),
    MODHELP_enumerated(4, MODHELP_runs({{1, 1, 0xC109}, {2, 2, 0xC142}}), CMT_RecordMode, &CMT_RecordModes),
    MODHELP_enumerated(5, MODHELP_run(0xC15C, CMT_NUM_INSTANCES), CMT_LogMode, &CMT_LogModes),
    MODHELP_bounded(6, MODHELP_run(0xB95D, CMT_NUM_INSTANCES), CMT_Depth, &CMT_DepthBounds),
}};

// Channel ratings and units by channel code.
struct ChannelRating {
  uint16_t primary;
  uint16_t secondary;
  const char* unit;
};
// Codes 0 to 3 are voltages and everything above is treated as a current, so a code for "no
// waveform" must be refused before this is called, as cmt_goOnline does.
constexpr ChannelRating rating_of(uint16_t code) {
  if (code <= 2) return {0x7000, 0x7001, "V"};
  if (code == 3) return {0x75AB, 0x75AC, "V"};
  if (code <= 6) return {0x7002, 0x7003, "A"};
  return {0x75AD, 0x75AE, "A"};
}

// Per instance: what the writer needs of each buffer's event, and what it
// takes when its handler starts.
std::array<std::array<CmtEventInfo, CMT_MAX_BUFFERS>, CMT_NUM_INSTANCES> event_info{};
// A snapshot of depth and mode made by cmt_startCmtHandler, so a later change of the setup
// registers does not reach a handler that is already started.
std::array<CmtHandlerSetup, CMT_NUM_INSTANCES> handler_setup{};
// Counters shared with the writer.
std::array<std::atomic<uint16_t>, CMT_NUM_INSTANCES> records_generated{};
std::array<uint16_t, CMT_NUM_INSTANCES> records_acknowledged{};
std::array<std::atomic<uint16_t>, CMT_NUM_INSTANCES> cfg_files{};
std::array<std::atomic<uint16_t>, CMT_NUM_INSTANCES> dat_files{};
std::array<std::atomic<uint16_t>, CMT_NUM_INSTANCES> record_number{};
// While this is false, the step counts the handler as running and stopping does not wait for an
// answer.
std::atomic<bool> writer_present{false};

// The kernel's non-preemptible section, for one scope.
struct NonPreemptible {
  // Sections are nested here: close_head_buffer holds one while cmt_setCurrentWfBufHead opens
  // another. Each raise is therefore paired with exactly one lowering, and copying is forbidden
  // because a copy would lower a second time.
  NonPreemptible() { cjkspriv(1); }
  ~NonPreemptible() { cjkspriv(0); }
  NonPreemptible(const NonPreemptible&) = delete;
  NonPreemptible& operator=(const NonPreemptible&) = delete;
};

std::span<ModuleInput> inputs_of(uint16_t i) { return MODHELP_inputs(CMT_Type, i); }
uint32_t depth_of(uint16_t i) { return AnyData_CastTo_UINT32(&CMT_Depth[i]); }
bool stop_when_full(uint16_t i) { return AnyData_CastTo_UINT16(&CMT_RecordMode[i]) == 1; }
bool enabled(uint16_t i) { return AnyData_CastTo_UINT16(&CMT_ModuleEnable[i]) == 0; }
bool high_speed(uint16_t i) { return AnyData_CastTo_UINT16(&CMT_LogMode[i]) == 1; }

// The state is the first 32-bit word of a buffer, ahead of the channel records.
uint32_t state_of(const uint8_t* buffer) { return get<uint32_t>(buffer); }
void set_state(uint8_t* buffer, uint32_t state) { put<uint32_t>(buffer, state); }

// The .dat size of one event: half cycles x (2 x connected + 8) x samples.
uint32_t data_file_size(const CmtConnectedWreInfo& w) {
  // For 24 half cycles, 3 channels and 64 samples this gives 24 x 14 x 64 = 21504 bytes. The 8
  // covers the sample number and the time stamp word of each record.
  return uint32_t{w.half_cycles} * (2u * w.connected + 8u) * w.samples;
}
uint32_t folder_charge(const CmtConnectedWreInfo& w, uint32_t depth) {
  // The product is formed in 64 bits and held at the 32-bit maximum. A wrapped product would look
  // like a small charge and let a folder through that does not fit.
  return DMM_roundMemoryUpToNearestPageSize(static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t{CMT_CONFIGURATION_FILE_SIZE + data_file_size(w)} * depth, UINT32_MAX)));
}

int fail(AnyData* a, const char* text) {
  AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, text);
  return 0;
}

// A rating that cannot be read becomes 0, and the event is still recorded. The buffer gives the
// request a place for its result.
float read_rating(uint16_t handle) {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData value = AnyData_MakeBuffer(buffer.data());
  if (Map2(handle, VYN_READ_VALUE, &value, REQUESTER_INTERNAL) == 0) return 0.0f;
  return AnyData_CastTo_Float(&value);
}

// The channel record index (connected recorders before the input).
uint32_t record_index(const CmtConnectedWreInfo& w, uint16_t position) {
  // With inputs 1, 3 and 4 linked, position 3 has two linked inputs before it and so owns record
  // 2.
  uint32_t index = 0;
  for (uint16_t k = 0; k < position && k < CMT_MAX_RECORDERS; ++k)
    if (w.recorders[k] != 0) ++index;
  return index;
}

// The registers the writer needs for an event, read now.
CmtEventInfo take_event_info(uint16_t i) {
  const CmtConnectedWreInfo& w = connectedWreInfo[i];
  CmtEventInfo info;
  info.connected = w.connected;
  info.samples = w.samples;
  info.half_cycles = w.half_cycles;
  // n counts linked inputs only, in the same order as record_index, so entry n of the arrays
  // describes channel record n of the buffer.
  uint16_t n = 0;
  for (uint16_t k = 0; k < CMT_MAX_RECORDERS; ++k) {
    if (w.recorders[k] == 0) continue;
    info.codes[n] = w.codes[k];
    info.units[n] = w.units[k];
    info.primary[n] = read_rating(w.primary_register[k]);
    info.secondary[n] = read_rating(w.secondary_register[k]);
    ++n;
  }
  // Volts mode, nominal frequency and gain figures are kept with the event, because the writer may
  // get to it after the settings have changed.
  info.volts_mode = cmt_getVoltsMode();
  info.nominal_frequency = AnyData_CastTo_UINT32(&FAC_NomFreqNum);
  for (uint16_t g = 0; g < MAP3_WF_GAIN_CODES; ++g) info.figures[g] = MAP3_JQ_gain_figures(g);
  return info;
}

void set_log_state(uint16_t i, uint32_t full) { REC_set_boolean(&CMT_LogState[i], &CMT_LogStateTime[i], full); }
void set_records_left(uint16_t i, int32_t value) {
  REC_set_records_left(&CMT_RecordsLeft[i], &CMT_RecordsLeftTime[i], value);
}

// Step 5: the triggered recorders' newest record headers into the head
// buffer, which is closed; the next buffer becomes the head.
void close_head_buffer(uint16_t i, const std::array<bool, CMT_MAX_RECORDERS>& triggered) {
  const CmtConnectedWreInfo& w = connectedWreInfo[i];
  const uint32_t record_size = cmt_getWfRecSize(i);
  // Collected before the section starts, because it reads registers through Map2 and preemption
  // should not be held off for that long.
  const CmtEventInfo info = take_event_info(i);
  NonPreemptible section;
  CmtHeadTail& ht = cmt_vynWfBufHeadTailInfo[i];
  const CmtBufferInfo& ring = cmt_vynWfBuffInfo[i];
  // Tested inside the section, where the ring can no longer be taken away between the test and the
  // use.
  if (ht.head_address == nullptr || ring.buffers == 0) return;
  for (uint16_t k = 0; k < CMT_MAX_RECORDERS; ++k) {
    if (w.recorders[k] == 0) continue;
    uint8_t* record = cmt_determineWreRecAddr(ht.head_address, record_size, record_index(w, k));
    uint32_t present = 0;
    if (triggered[k]) {
      const uint16_t log = LOG_get_log_handle(WRE_getLogIndexFromModuleHandle(w.recorders[k]));
      const uint32_t counter = DMM_GetCounter(log);
      // The newest record is number counter - 1. The test for a counter above zero must come
      // first, since 0 - 1 would wrap to a huge record number. A failed read marks the channel as
      // not present and leaves the other channels in the event.
      present = counter > 0 && DMM_WF_Read(log, counter - 1, record + CMT_RECORD_HEADER_AT, 1) == 1 ? 1 : 0;
    }
    // Also written for recorders that did not trigger; otherwise a mark from an earlier use of
    // this buffer would make old data look valid.
    put<uint32_t>(record, present);
  }
  // Filed under the same index as the buffer, so cmt_takeTailEvent finds the geometry the event
  // was recorded with.
  event_info[i][ht.head % ring.buffers] = info;
  // The closed buffer must be marked before the head moves, because the next call changes
  // head_address, which ht refers to.
  set_state(ht.head_address, CMT_BUFFER_FILLED);
  cmt_setCurrentWfBufHead(i, ht.head + 1);
  // This is already the new head. In a high-speed ring it may still hold an event the writer has
  // not taken, which is given up here.
  set_state(ht.head_address, CMT_BUFFER_EMPTY);
}

// Needs the ring description to be in place already. Without a ring the loop does nothing and both
// addresses become null.
void reset_ring_counters(uint16_t i) {
  NonPreemptible section;
  const CmtBufferInfo& ring = cmt_vynWfBuffInfo[i];
  for (uint32_t k = 0; k < ring.buffers; ++k)
    if (uint8_t* b = cmt_getCmtBufMemPointer(i, ring, k)) set_state(b, CMT_BUFFER_EMPTY);
  cmt_setCurrentWfBufHead(i, 0);
  cmt_setCurrentWfBufTail(i, 0);
}

}  // namespace

constinit const ModuleRegisters CMT_registers{CMT_CLASS_ID, CMT_FIRST_HANDLE, 0,  CMT_NUM_INSTANCES,
                                              CMT_Outputs,  CMT_Setups,       {}, CMT_Register_Names};

// ---- initialisation ------------------------------------------------------------------

void CMTOBJ_resetOutputRegisters(uint16_t i) {
  REC_not_available(&CMT_LogState[i], &CMT_LogStateTime[i]);
  REC_not_available(&CMT_RecordsLeft[i], &CMT_RecordsLeftTime[i]);
  AnyData_Set_Delta(&CMT_RecordComplete[i], 0);
}

// Going offline comes first because it still needs the ring description to stop the handler and
// give back the memory. Only then are links, state and setup count cleared. A create flag of 1
// marks the instance as not existing.
void CMTOBJ_destroyCleanup(uint16_t i) {
  cmt_prepModuleForOfflineState(i);
  for (std::size_t k = 0; k < CMT_NUM_INPUTS; ++k) {
    ModuleInput& in = inputs_of(i)[k];
    in.handle = 0;
    in.value = DT_never_a_pulse_ptr;
    in.last_count = 0;
  }
  CMT_CreateFlag[i] = 1;
  CMT_State[i] = 0;
  CMT_SetupCount[i] = 0;
  cmt_dmmBlocksAllocated[i] = 0;
  connectedWreInfo[i] = CmtConnectedWreInfo{};
  CMTOBJ_resetOutputRegisters(i);
}

void CMTOBJ_factoryInit() {
  MODHELP_factory_init(CMT_Type);
  for (uint16_t i = 0; i < CMT_NUM_INSTANCES; ++i) {
    // The log memory was set up afresh before: no ring is held any more.
    {
      NonPreemptible section;
      // With the location at 0, the cleanup below finds no memory held and returns early, so a
      // stale handle is not released into the fresh log memory.
      cmt_vynWfBuffInfo[i] = CmtBufferInfo{};
      cmt_vynWfBufHeadTailInfo[i] = CmtHeadTail{};
    }
    CMTOBJ_destroyCleanup(i);
    cmt_copyWfFlag[i] = 1;
  }
}

// Restarts instances that were online and enabled, using the ring description they still hold. The
// ring and both record counters are reset before the handler starts, so it begins with an empty
// ring and no pulses owed.
void CMTOBJ_powerUpInit() {
  MODHELP_powerup_init(CMT_Type);
  for (uint16_t i = 0; i < CMT_NUM_INSTANCES; ++i) {
    CMTOBJ_resetOutputRegisters(i);
    const CmtBufferInfo& ring = cmt_vynWfBuffInfo[i];
    if (CMT_State[i] == 0 || CMT_CreateFlag[i] != 0 || !enabled(i)) continue;
    // A high-speed instance without a memory handle has no buffers to restart with.
    if (ring.dmm_handle == 0 && high_speed(i)) continue;
    reset_ring_counters(i);
    CMT_setRecordsGeneratedCounter(i, 0);
    CMT_setRecordsAcknowledgedCounter(i, 0);
    cmt_startCmtHandler(i);
    // The folder's charge alone, as going online charges it: the ring's
    // pages come from the page pool.
    DMM_decreaseAvailableBufferedMemory(ring.charge);
    DMM_updateAvailableMemoryOutputs();
    cmt_copyWfFlag[i] = 1;
  }
}

// ---- online and offline ----------------------------------------------------------------

int cmt_goOnline(uint16_t i, AnyData* a) {
  // Works in four stages: check the links, reserve folder limits and memory, enter the sequencer,
  // then start the handler. Each failure answers 0 with the exception in a, and later stages undo
  // what earlier ones reserved. A disabled module goes online as well, but without a ring or a
  // handler.
  const uint32_t depth = depth_of(i);
  cmt_copyWfFlag[i] = 1;
  std::span<ModuleInput> in = inputs_of(i);
  // A folder that stops when full can only be emptied through the delete input while the module
  // stays online, so that link is required.
  if (stop_when_full(i) && in[CMT_DELETE_INPUT].handle == 0) return fail(a, "Invalid Setup");

  // Filled locally and published only after all checks have passed, so recorders never see a
  // half-checked set of links.
  CmtConnectedWreInfo w;
  for (uint16_t k = 0; k < CMT_MAX_RECORDERS; ++k) {
    const uint16_t handle = in[k].handle;
    if (handle == 0) continue;
    AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
    AnyData parent = AnyData_MakeBuffer(buffer.data());
    uint16_t recorder = 0;
    if (Map2(handle, VYN_READ_PARENT, &parent, REQUESTER_INTERNAL) == 0 ||
        !MODHELP_instance_of(WRE_Type, AnyData_CastTo_UINT16(&parent), &recorder))
      return fail(a, "Input not connected to WRE module");
    uint16_t output = 0;
    if (WRE_isARegRecCompleteOutput(handle, &output) == 0)
      return fail(a, "Input not connected to 'record complete output'");
    w.recorders[k] = AnyData_CastTo_UINT16(&parent);
    w.record_complete[k] = handle;
    w.connected += 1;
  }
  if (w.connected == 0) return fail(a, "No inputs are connected");

  const uint16_t other = static_cast<uint16_t>(1 - i);
  // An instance that is offline, destroyed or disabled takes no half cycles, so its links do not
  // block this one.
  const bool other_busy = CMT_State[other] != 0 && CMT_CreateFlag[other] == 0 && enabled(other);
  uint16_t first = 0;
  bool have_first = false;
  for (uint16_t k = 0; k < CMT_MAX_RECORDERS; ++k) {
    const uint16_t r = w.recorders[k];
    if (r == 0) continue;
    for (uint16_t m = static_cast<uint16_t>(k + 1); m < CMT_MAX_RECORDERS; ++m)
      if (w.recorders[m] == r) return fail(a, "WRE connected to more than one input.");
    if (other_busy && std::find(connectedWreInfo[other].recorders.begin(), connectedWreInfo[other].recorders.end(),
                                r) != connectedWreInfo[other].recorders.end())
      return fail(a, "WRE connected to more than one CMT module.");
    if (!have_first) {
      first = r;
      have_first = true;
    } else if (WRE_getFormatRegVal(r) != WRE_getFormatRegVal(first) || WRE_getRdcRegVal(r) != WRE_getRdcRegVal(first)) {
      return fail(a, "Connected WREs have inconsistent register setup");
    }
  }
  // The first recorder can speak for all, because the loop above refused any other format or RDC
  // setting.
  WRE_getSampleAndCycleData(first, &w.samples, &w.half_cycles);
  for (uint16_t k = 0; k < CMT_MAX_RECORDERS; ++k) {
    if (w.recorders[k] == 0) continue;
    const uint16_t channel = WRE_getDaqOuputIndex(w.recorders[k]);
    const uint16_t code = channel < WRE_ChannelCode.size() ? WRE_ChannelCode[channel] : CMT_NO_WAVEFORM;
    if (code == CMT_NO_WAVEFORM) return fail(a, "Invalid WRE Source. Make sure connected WREs are Online.");
    const ChannelRating rating = rating_of(code);
    w.codes[k] = code;
    w.primary_register[k] = rating.primary;
    w.secondary_register[k] = rating.secondary;
    w.units[k] = rating.unit;
  }
  // Must be published before the ring is sized, since cmt_getWfRecSize reads its geometry from
  // here.
  connectedWreInfo[i] = w;
  // A refusal from here on leaves no recorder connected to this instance.
  auto refuse = [&](const char* text) {
    connectedWreInfo[i] = CmtConnectedWreInfo{};
    return fail(a, text);
  };

  // Memory and the folder's limits, for an enabled module.
  uint32_t old_files = 0;
  uint32_t old_bytes = 0;
  // The previous limits are read first so that a later refusal can put them back.
  UFSI_getCmtUfsiLimits(i, &old_files, &old_bytes);
  auto restore_limits = [&] { UFSI_setCmtUfsiLimits(i, old_files, old_bytes); };
  CmtBufferInfo ring;
  if (enabled(i)) {
    if (UFSI_initCmtUfsi(CMT_CONFIGURATION_FILE_SIZE, data_file_size(w), depth, i) == 0)
      return refuse("Not enough memory");
    const uint32_t charge = folder_charge(w, depth);
    // Covers the files of the full depth. The ring's own memory in high-speed mode is allocated
    // separately below.
    if (DMM_takeAvailableBufferedMemory(charge) == 0) {
      restore_limits();
      return refuse("Out of log space");
    }
    DMM_updateAvailableMemoryOutputs();
    ring.charge = charge;
    uint32_t size = 0;
    if (high_speed(i)) {
      const uint32_t one = cmt_getWfRecSize(i) * w.connected + static_cast<uint32_t>(CMT_STATE_SIZE);
      // One buffer more than the depth: with a depth of 10, ten events can wait while the eleventh
      // buffer is being filled.
      ring.buffers = static_cast<uint16_t>(depth + 1);
      ring.location = DMM_LOCATION_HIGH_SPEED;
      size = DMM_roundMemoryUpToNearestPageSize(one * ring.buffers);
      if (DMM_allocCmtBufferMemory(MODHELP_module_handle(CMT_Type, i), &ring.dmm_handle, one, ring.buffers) == 0 ||
          ring.dmm_handle == 0) {
        DMM_increaseAvailableBufferedMemory(charge);
        DMM_updateAvailableMemoryOutputs();
        restore_limits();
        return refuse("Not enough memory");
      }
    } else {
      ring.buffers = CMT_STATIC_BUFFERS;
      ring.location = DMM_LOCATION_BUFFERED;
    }
    ring.bytes_reserved = charge + size;
    {
      NonPreemptible section;
      // The description is replaced as a whole inside the section, so another task sees either no
      // ring or a complete one. Its addresses follow in reset_ring_counters.
      cmt_vynWfBuffInfo[i] = ring;
    }
    CMT_updateDmmBlocksAllocated(i, ring.bytes_reserved / 1024);
  }
  cmt_setNumCfgFilesInDir(i, 0);
  cmt_setNumDatFilesInDir(i, 0);
  cmt_setRecordNumber(i, 0);
  cmt_currentHalfCycleIndex[i] = 0;
  reset_ring_counters(i);

  alignas(8) std::array<uint16_t, CMT_NUM_INPUTS + 1> list{};
  AnyData argument = AnyData_MakeBuffer(list.data());
  argument.type = ADT_HANDLE_LIST;
  // Element 0 is zero and the seven input handles follow as elements 1 to 7, with 0 for an
  // unlinked input.
  AnyData_Set_UINT16_ARRAY_Element(&argument, CMT_NUM_INPUTS, 0);
  for (uint32_t k = 0; k < CMT_NUM_INPUTS; ++k) AnyData_Set_UINT16_ARRAY_Element(&argument, in[k].handle, k + 1);
  SqrBuildGuard build(MODHELP_module_handle(CMT_Type, i), &argument);
  if (!build.ok()) {
    if (enabled(i)) {
      // Gives back the ring and the folder charge together. The limits are not part of the ring
      // and are restored separately.
      cmt_deallocateAllCmtDmmMemory(i);
      restore_limits();
    }
    connectedWreInfo[i] = CmtConnectedWreInfo{};
    ExtException e{};
    // An exception left in the argument explains the refusal better, so it is passed on; the
    // internal error is used only when there is none.
    if (AnyData_Get_ExtExcept(&argument, &e)) {
      AnyData_Set_ExtExcept(a, e.code, e.value, e.text);
      return 0;
    }
    AnyData_Set_ExtExcept(a, EXC_INTERNAL, 0, Str_Internal);
    return 0;
  }
  CMT_SetupCount[i] += 1;
  CMT_State[i] = 1;
  // Pulses from before this moment belong to no event of this session and would otherwise trigger
  // a record, or a deletion, in the first step.
  for (uint16_t k = 0; k < CMT_MAX_RECORDERS; ++k) MODHELP_forget_pulses(in[k]);
  MODHELP_forget_pulses(in[CMT_DELETE_INPUT]);
  build.complete();
  if (enabled(i)) {
    set_log_state(i, 0);
    if (stop_when_full(i))
      set_records_left(i, static_cast<int32_t>(depth));
    else
      REC_not_available(&CMT_RecordsLeft[i], &CMT_RecordsLeftTime[i]);
    // Both counters restart together before the handler runs; a difference left between them would
    // come out as Record Complete pulses for files that were not written.
    CMT_setRecordsGeneratedCounter(i, 0);
    CMT_setRecordsAcknowledgedCounter(i, 0);
    cmt_startCmtHandler(i);
  }
  return REC_reply_true(a);
}

// The description is copied and cleared in one section and the memory is released afterwards.
// Anyone asking for an address from then on gets null instead of a buffer that is about to be
// freed. Calling it again without a ring releases nothing.
void cmt_deallocateAllCmtDmmMemory(uint16_t i) {
  CmtBufferInfo ring;
  {
    NonPreemptible section;
    ring = cmt_vynWfBuffInfo[i];
    cmt_vynWfBuffInfo[i] = CmtBufferInfo{};
    cmt_vynWfBufHeadTailInfo[i] = CmtHeadTail{};
  }
  if (ring.location == DMM_LOCATION_HIGH_SPEED && ring.dmm_handle != 0) DMM_deallocCmtFileOrBufMemory(ring.dmm_handle);
  if (ring.charge != 0) DMM_increaseAvailableBufferedMemory(ring.charge);
  DMM_updateAvailableMemoryOutputs();
  CMT_updateDmmBlocksAllocated(i, 0);
}

// Used both for going offline and for destroying, and may run on an instance that holds nothing.
// The handler is stopped before the memory goes, because the writer takes its events from that
// ring.
void cmt_prepModuleForOfflineState(uint16_t i) {
  REC_not_available(&CMT_LogState[i], &CMT_LogStateTime[i]);
  REC_not_available(&CMT_RecordsLeft[i], &CMT_RecordsLeftTime[i]);
  // An offline instance takes no recorder's half cycles, and another
  // instance may take them now.
  connectedWreInfo[i] = CmtConnectedWreInfo{};
  // An enabled module holds its ring (and a destroyed one's registers no
  // longer tell whether it was enabled).
  bool holds_memory = false;
  {
    NonPreemptible section;
    holds_memory = cmt_vynWfBuffInfo[i].location != 0;
  }
  if (!holds_memory) return;
  cmt_stopCmtHandler(i);
  cmt_deallocateAllCmtDmmMemory(i);
}

// ---- the step ------------------------------------------------------------------------

void CMTOBJ_operate(uint16_t i) {
  if constexpr (!variant::kHasComtrade) return;
  // Nothing is recorded until the handler has reported that it runs, so no trigger is taken before
  // the writer has dealt with the start.
  if (i >= CMT_NUM_INSTANCES || !enabled(i) || cmt_handlerInRunningState(i) == 0) return;
  const CmtConnectedWreInfo& w = connectedWreInfo[i];
  std::span<ModuleInput> in = inputs_of(i);
  const int32_t depth = static_cast<int32_t>(depth_of(i));

  if (stop_when_full(i)) {
    const int32_t free = std::min(cmt_getNumFreeFiles(i, false), cmt_getNumFreeFiles(i, true));
    // A negative count of lost events is kept until the folder is empty again. With a depth of 10,
    // a count of -2 stays at -2 while 4 places are free and returns to 10 once all 10 are.
    if (AnyData_CastTo_INT32(&CMT_RecordsLeft[i]) >= 0 || free == depth) set_records_left(i, free);
  }
  const uint32_t full = cmt_checkIfDirHasSpace(i) ? 0 : 1;
  // Written only on a change or when not yet available, so the time stamp keeps the moment of the
  // last change.
  if (!MODHELP_is_available(&CMT_LogState[i]) || AnyData_CastTo_UINT32(&CMT_LogState[i]) != full)
    set_log_state(i, full);

  const uint16_t generated = CMT_getNumRecordsGenerated(i);
  // The 16-bit difference stays right when the counter wraps: generated 1 against acknowledged
  // 65535 gives 2 pairs.
  const uint16_t pairs = static_cast<uint16_t>(generated - records_acknowledged[i]);
  if (pairs != 0) {
    AnyData_Set_Delta(&CMT_RecordComplete[i], static_cast<uint16_t>(CMT_RecordComplete[i].v.u16 + pairs));
    records_acknowledged[i] = generated;
  }

  if (cmtobj_checkForPulse(in[CMT_DELETE_INPUT]) == 1) CMT_comtradeEventGrp.set(CMT_EV_DELETE_ALL(i) | CMT_EV_WORK);

  std::array<bool, CMT_MAX_RECORDERS> triggered{};
  bool any = false;
  for (uint16_t k = 0; k < CMT_MAX_RECORDERS; ++k) {
    // The pulse check stands first so that each input is examined in every step, linked or not.
    // Recorders that pulse in the same step share one event.
    triggered[k] = cmtobj_checkForPulse(in[k]) == 1 && w.recorders[k] != 0;
    any = any || triggered[k];
  }
  if (any) {
    // Without space the trigger is dropped and the head buffer simply goes on being filled. In
    // Stop-when-Full mode the loss is counted by taking Records Left further down.
    if (cmt_checkIfDirHasSpace(i)) {
      close_head_buffer(i, triggered);
      CMT_comtradeEventGrp.set(CMT_EV_WORK);
    } else if (stop_when_full(i)) {
      set_records_left(i, AnyData_CastTo_INT32(&CMT_RecordsLeft[i]) - 1);
    }
  }
  // Moves on last, after a head buffer may have been closed, and wraps so that the newest half
  // cycle replaces the oldest.
  if (w.half_cycles != 0) cmt_currentHalfCycleIndex[i] = (cmt_currentHalfCycleIndex[i] + 1) % w.half_cycles;
}

// ---- the buffer ring ------------------------------------------------------------------

uint32_t cmt_getHalfCycleInfoSize(uint16_t samples) { return 2u * samples + 10u; }

// With 64 samples a half cycle takes 2 x 64 + 10 = 138 bytes, so 24 of them add 3312 bytes to the
// channel header. It follows the present links; for an event already closed, cmt_takeTailEvent
// uses the stored geometry instead.
uint32_t cmt_getWfRecSize(uint16_t i) {
  const CmtConnectedWreInfo& w = connectedWreInfo[i];
  return static_cast<uint32_t>(CMT_CHANNEL_HEADER) + uint32_t{w.half_cycles} * cmt_getHalfCycleInfoSize(w.samples);
}

// Skips the state word and then whole channel records; index is the packed number from
// record_index, not the input position.
uint8_t* cmt_determineWreRecAddr(uint8_t* buffer, uint32_t record_size, uint32_t index) {
  return buffer + CMT_STATE_SIZE + std::size_t{record_size} * index;
}

uint8_t* cmt_getHalfCycleAddr(uint8_t* channel_record, uint32_t slot, uint16_t samples) {
  return channel_record + CMT_CHANNEL_HEADER + std::size_t{slot} * cmt_getHalfCycleInfoSize(samples);
}

// Gives null for a ring that is not set up or an index beyond it. When the description is the live
// one, the caller holds the section.
uint8_t* cmt_getCmtBufMemPointer(uint16_t i, const CmtBufferInfo& info, uint32_t k) {
  if (i >= CMT_NUM_INSTANCES || info.buffers == 0 || k >= info.buffers) return nullptr;
  if (info.location == DMM_LOCATION_HIGH_SPEED) return DMM_getCmtBufMemPointer(info.dmm_handle, k);
  if (info.location == DMM_LOCATION_BUFFERED) return CMT_staticWfBuffer[i][k].data();
  return nullptr;
}

namespace {

// A head or tail counter and the address of its buffer.
void set_counter(uint16_t i, uint32_t value, uint32_t& counter, uint8_t*& address) {
  // Counter and address change together, so no task can pair a new counter with an old buffer. The
  // counter itself is not reduced: the value 7 in a ring of 3 buffers selects buffer 1.
  NonPreemptible section;
  const CmtBufferInfo& ring = cmt_vynWfBuffInfo[i];
  counter = value;
  address = ring.buffers != 0 ? cmt_getCmtBufMemPointer(i, ring, value % ring.buffers) : nullptr;
}

}  // namespace

void cmt_setCurrentWfBufHead(uint16_t i, uint32_t head) {
  CmtHeadTail& ht = cmt_vynWfBufHeadTailInfo[i];
  set_counter(i, head, ht.head, ht.head_address);
}

void cmt_setCurrentWfBufTail(uint16_t i, uint32_t tail) {
  CmtHeadTail& ht = cmt_vynWfBufHeadTailInfo[i];
  set_counter(i, tail, ht.tail, ht.tail_address);
}

uint8_t* cmt_getWfBufferPointerAtHead(uint16_t i) {
  NonPreemptible section;
  return cmt_vynWfBufHeadTailInfo[i].head_address;
}

uint8_t* cmt_getWfBufferPointerAtTail(uint16_t i) {
  NonPreemptible section;
  return cmt_vynWfBufHeadTailInfo[i].tail_address;
}

// Normally moves on by one. After an overrun it jumps to the oldest event still intact: with head
// 10, tail 4 and 4 buffers it becomes 7, since buffer 10 is being filled and 7 to 9 are closed. It
// assumes that the tail is behind the head.
void cmt_incrementWfBufferTail(uint16_t i) {
  NonPreemptible section;
  const CmtHeadTail& ht = cmt_vynWfBufHeadTailInfo[i];
  const uint32_t buffers = cmt_vynWfBuffInfo[i].buffers;
  if (buffers == 0) return;
  cmt_setCurrentWfBufTail(i, ht.head - ht.tail < buffers ? ht.tail + 1 : ht.head - buffers + 1);
}

// Counts closed buffers behind the one at the tail, which is left out: head 5 and tail 3 give 1.
// After an overrun the count is limited to what the ring can hold.
int32_t cmt_getNumWaitingBuffers(uint16_t i) {
  NonPreemptible section;
  const CmtHeadTail& ht = cmt_vynWfBufHeadTailInfo[i];
  if (ht.head == ht.tail) return 0;
  const uint32_t buffers = cmt_vynWfBuffInfo[i].buffers;
  return static_cast<int32_t>(std::min(ht.head - ht.tail, buffers)) - 1;
}

// Waiting events count as files already, so the folder is not promised twice: a depth of 10 with 6
// files and 1 waiting buffer leaves 3. The result can be negative.
int32_t cmt_getNumFreeFiles(uint16_t i, bool data_files) {
  const int32_t files = data_files ? CMT_getNumDatFilesInDir(i) : cmt_getNumCfgFilesInDir(i);
  return static_cast<int32_t>(depth_of(i)) - files - cmt_getNumWaitingBuffers(i);
}

// In Stop-when-Full mode both kinds of file need a free place. A high-speed ring then accepts the
// event even if it overwrites the oldest, while a static ring refuses when the next head would
// land on the tail: with 3 buffers, head 4 and tail 2, both 5 and 2 select buffer 2.
bool cmt_checkIfDirHasSpace(uint16_t i) {
  if (stop_when_full(i) && (cmt_getNumFreeFiles(i, false) < 1 || cmt_getNumFreeFiles(i, true) < 1)) return false;
  NonPreemptible section;
  const CmtBufferInfo& ring = cmt_vynWfBuffInfo[i];
  if (ring.location == DMM_LOCATION_HIGH_SPEED) return true;
  if (ring.buffers == 0) return false;
  const CmtHeadTail& ht = cmt_vynWfBufHeadTailInfo[i];
  return !((ht.head + 1) % ring.buffers == ht.tail % ring.buffers && ht.head != ht.tail);
}

// ---- what the writer asks ----------------------------------------------------------

bool cmt_ringLive(uint16_t i) {
  NonPreemptible section;
  return cmt_vynWfBuffInfo[i].buffers != 0 && cmt_vynWfBufHeadTailInfo[i].tail_address != nullptr;
}

// State and flags are read in one section so that they describe the same moment. An overrun means
// the head has come round to the tail's buffer, whose state then no longer speaks for the tail's
// event. Without a ring the answer is empty.
uint32_t cmt_tailState(uint16_t i, bool* overrun, bool* caught_up) {
  NonPreemptible section;
  const CmtHeadTail& ht = cmt_vynWfBufHeadTailInfo[i];
  const uint32_t buffers = cmt_vynWfBuffInfo[i].buffers;
  *overrun = buffers != 0 && ht.head - ht.tail >= buffers;
  *caught_up = ht.head == ht.tail;
  if (buffers == 0 || ht.tail_address == nullptr) return CMT_BUFFER_EMPTY;
  return state_of(ht.tail_address);
}

bool cmt_takeTailEvent(uint16_t i, uint8_t* copy, std::size_t size, CmtEventInfo* info) {
  NonPreemptible section;
  const CmtHeadTail& ht = cmt_vynWfBufHeadTailInfo[i];
  const CmtBufferInfo& ring = cmt_vynWfBuffInfo[i];
  // Once the head is a full ring ahead, this buffer is being filled again and its old event is
  // lost.
  if (ring.buffers == 0 || ht.tail_address == nullptr || ht.head - ht.tail >= ring.buffers) return false;
  if (state_of(ht.tail_address) != CMT_BUFFER_FILLED) return false;
  // The event's own geometry, as the step took it.
  const CmtEventInfo& event = event_info[i][ht.tail % ring.buffers];
  const std::size_t record =
      CMT_CHANNEL_HEADER + std::size_t{event.half_cycles} * cmt_getHalfCycleInfoSize(event.samples);
  const std::size_t used = CMT_STATE_SIZE + record * event.connected;
  // An event too large for the caller's copy is refused before anything changes, so the buffer
  // stays marked as filled.
  if (used > size) return false;
  // The writer works on this copy, so slow file operations do not hold up the ring and a later
  // overrun cannot damage the event.
  std::memcpy(copy, ht.tail_address, used);
  *info = event;
  set_state(ht.tail_address, CMT_BUFFER_WRITING);
  return true;
}

// Follows a successful cmt_takeTailEvent. If the head overran the buffer in the meantime, its
// state is no longer "writing" and is left to its new use; the tail moves on either way.
void cmt_releaseTailEvent(uint16_t i) {
  NonPreemptible section;
  uint8_t* tail = cmt_vynWfBufHeadTailInfo[i].tail_address;
  if (tail != nullptr && state_of(tail) == CMT_BUFFER_WRITING) set_state(tail, CMT_BUFFER_WRITTEN);
  cmt_incrementWfBufferTail(i);
}

// Gives up the buffer at the tail without touching its state, and catches up in one call after an
// overrun.
void cmt_skipTailBuffer(uint16_t i) { cmt_incrementWfBufferTail(i); }

CmtHandlerSetup cmt_handlerSetup(uint16_t i) {
  NonPreemptible section;
  return handler_setup[i];
}

uint16_t CMT_getNumDatFilesInDir(uint16_t i) { return i < CMT_NUM_INSTANCES ? dat_files[i].load() : 0; }
uint16_t cmt_getNumCfgFilesInDir(uint16_t i) { return i < CMT_NUM_INSTANCES ? cfg_files[i].load() : 0; }
void cmt_setNumCfgFilesInDir(uint16_t i, uint16_t files) { cfg_files[i] = files; }
void cmt_setNumDatFilesInDir(uint16_t i, uint16_t files) { dat_files[i] = files; }
uint16_t cmt_getCurrentRecordNumber(uint16_t i) { return record_number[i].load(); }
void cmt_setRecordNumber(uint16_t i, uint16_t number) { record_number[i] = number; }
// Adding wraps from 65535 to 0, which the step allows for by taking a 16-bit difference.
void CMT_incrementRecordsGeneratedCounter(uint16_t i) { records_generated[i].fetch_add(1); }
uint16_t CMT_getNumRecordsGenerated(uint16_t i) { return records_generated[i].load(); }
void CMT_setRecordsGeneratedCounter(uint16_t i, uint16_t value) { records_generated[i] = value; }
uint16_t CMT_getNumRecordsAcknowledged(uint16_t i) { return records_acknowledged[i]; }
void CMT_setRecordsAcknowledgedCounter(uint16_t i, uint16_t value) { records_acknowledged[i] = value; }
int32_t cmt_getVoltsMode() { return AnyData_CastTo_INT32(&POW_VoltsMode); }
void CMT_setCopyWfFlag(uint16_t i, uint16_t flag) { cmt_copyWfFlag[i] = flag; }
uint16_t CMT_getCopyWfFlag(uint16_t i) { return cmt_copyWfFlag[i]; }
void CMT_updateDmmBlocksAllocated(uint16_t i, uint32_t kib) { cmt_dmmBlocksAllocated[i] = kib; }

// Several pulses since the last look count as one trigger.
int cmtobj_checkForPulse(ModuleInput& input) { return MODHELP_pulses(input) != 0 ? 1 : 0; }

// ---- what the recorders and others ask -----------------------------------------------

int CMT_getConnectedCmtInfo(uint16_t recorder_module_handle, uint16_t* instance, uint16_t* position) {
  if constexpr (!variant::kHasComtrade) return 0;
  // Unlinked inputs are stored as 0, so a zero handle would match the first of them.
  if (recorder_module_handle == 0) return 0;
  for (uint16_t i = 0; i < CMT_NUM_INSTANCES; ++i)
    for (uint16_t k = 0; k < CMT_MAX_RECORDERS; ++k)
      if (connectedWreInfo[i].recorders[k] == recorder_module_handle) {
        *instance = i;
        *position = k;
        return 1;
      }
  return 0;
}

int CMT_isModuleOnline(uint16_t i) { return i < CMT_NUM_INSTANCES && CMT_State[i] != 0 ? 1 : 0; }
int CMT_isModuleEnabled(uint16_t i) { return i < CMT_NUM_INSTANCES && enabled(i) ? 1 : 0; }

// Gives a recorder the place for its current half cycle, or null when it should store nothing: not
// linked, module offline or disabled, copying switched off, or no ring. The address belongs to the
// head buffer of this moment, so it must be asked for again for each half cycle.
uint8_t* CMTOBJ_getHalfCycleDestLocation(uint16_t recorder, uint32_t* slot) {
  uint16_t i = 0;
  uint16_t position = 0;
  if (CMT_getConnectedCmtInfo(static_cast<uint16_t>(WRE_FIRST_HANDLE + recorder), &i, &position) == 0) return nullptr;
  if (CMT_isModuleOnline(i) == 0 || !enabled(i) || cmt_copyWfFlag[i] == 0) return nullptr;
  const CmtConnectedWreInfo& w = connectedWreInfo[i];
  if (w.half_cycles == 0) return nullptr;
  uint32_t& index = cmt_currentHalfCycleIndex[i];
  // Going online with fewer half cycles can leave the index beyond the new range; it restarts at 0
  // so the address stays within the record.
  if (index >= w.half_cycles) index = 0;
  uint8_t* head = cmt_getWfBufferPointerAtHead(i);
  if (head == nullptr) return nullptr;
  uint8_t* record = cmt_determineWreRecAddr(head, cmt_getWfRecSize(i), record_index(w, position));
  if (slot != nullptr) *slot = index;
  return cmt_getHalfCycleAddr(record, index, w.samples);
}

uint32_t CMT_getRecordCompletePulseCount(uint16_t i) {
  // The error value cannot be mistaken for a count, which has only 16 bits.
  return i < CMT_NUM_INSTANCES ? uint32_t{CMT_RecordComplete[i].v.u16} : 0xFFFFFFFFu;
}

// Chooses by the linked recorders' samples per half cycle; a handle that is not of this class gets
// the first cost.
uint32_t CMT_getProcessingPower(uint16_t module_handle, uint32_t cost_a, uint32_t cost_b) {
  uint16_t i = 0;
  if (!MODHELP_instance_of(CMT_Type, module_handle, &i)) return cost_a;
  return connectedWreInfo[i].samples != CMT_HALF_CYCLE_SAMPLES_A ? cost_b : cost_a;
}

// ---- the handler ---------------------------------------------------------------------

void CMT_setWriterPresent(bool present) { writer_present = present; }
bool CMT_writerPresent() { return writer_present.load(); }

// Without a writer no one would set the running bit, so the answer is yes and the step can work on
// its own.
int cmt_handlerInRunningState(uint16_t i) {
  if (!CMT_writerPresent()) return 1;
  return (CMT_comtradeEventGrp.bits() & CMT_EV_RUNNING(i)) != 0 ? 1 : 0;
}

void cmt_startCmtHandler(uint16_t i) {
  {
    NonPreemptible section;
    // Stored before the start bit is set, so the writer finds the new depth and mode when it
    // reacts.
    handler_setup[i] = CmtHandlerSetup{depth_of(i), static_cast<uint16_t>(stop_when_full(i) ? 1 : 0)};
  }
  // A stop request left over from going offline must be gone before the start is announced, or the
  // writer could see both at once.
  CMT_comtradeEventGrp.clear(CMT_EV_STOP(i));
  CMT_comtradeEventGrp.set(CMT_EV_START(i));
}

// Waits until the writer clears its running bit, at most CMT_STOP_WAIT_MS. Without a writer there
// is no one to clear it, so only the request is left behind.
void cmt_stopCmtHandler(uint16_t i) {
  CMT_comtradeEventGrp.set(CMT_EV_STOP(i));
  if (CMT_writerPresent())
    CMT_comtradeEventGrp.wait_clear(CMT_EV_RUNNING(i), std::chrono::milliseconds(CMT_STOP_WAIT_MS));
}

// Stops the handlers only; rings and charges stay reserved.
void CMT_stopAllCmtHandlers() {
  for (uint16_t i = 0; i < CMT_NUM_INSTANCES; ++i) cmt_stopCmtHandler(i);
}

void CMT_terminalPrintBufferStates(uint16_t i) {
  if (i > 1) {
    varg_debugp(0, "\nModule Index out of range");
    return;
  }
  CmtBufferInfo ring;
  {
    NonPreemptible section;
    ring = cmt_vynWfBuffInfo[i];
  }
  if (ring.dmm_handle == 0) {
    varg_debugp(0, "\nModule not online");
    return;
  }
  for (uint32_t k = 0; k < ring.buffers; ++k) {
    uint32_t state = 0;
    {
      // One short section per buffer keeps the slow printing outside it. The states may therefore
      // come from slightly different moments.
      NonPreemptible section;
      if (const uint8_t* b = cmt_getCmtBufMemPointer(i, ring, k)) state = state_of(b);
    }
    varg_debugp(0, "\nBuffer State %d: %d", static_cast<int>(k), static_cast<int>(state));
  }
}
