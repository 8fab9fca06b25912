// The Waveform Recorder's state, registers, initialisation and steps.
#include "framework/dtreg.h"
#include "framework/logreg.h"
#include "host/debug.h"
#include "measure/calc_JZ.h"
#include "measure/qcalc_JZ.h"
#include "storage/dmm.h"
#include "storage/dmm_wf.h"
#include "storage/recorder.h"
#include "storage/wre.h"

// Fills the current record of each recorder's log and freezes it when a Record pulse asks for it.
// WRE_WF_Operate writes one half cycle at a time, while WRE_Operate counts pulses and lets
// `trigger` delay, wait for a full record, freeze it and open the next one. The two steps meet in
// WRE_BufferAvailable, which says whether the record can be used, and in WRE_Channel, which
// decides whether samples are taken at all. WRE_PowerUp_Init rebuilds the derived values from
// setups and links, and the getters at the end answer by module handle.
std::array<AnyData, WRE_NUM_INSTANCES> WRE_LogState{};
std::array<TimeStamp, WRE_NUM_INSTANCES> WRE_LogStateTime{};
std::array<AnyData, WRE_NUM_INSTANCES> WRE_RecordsLeft{};
std::array<TimeStamp, WRE_NUM_INSTANCES> WRE_RecordsLeftTime{};
std::array<AnyData, WRE_NUM_INSTANCES> WRE_RecordComplete{};
std::array<AnyData, WRE_NUM_INSTANCES> WRE_Depth{};
std::array<AnyData, WRE_NUM_INSTANCES> WRE_RecordMode{};
std::array<AnyData, WRE_NUM_INSTANCES> WRE_LogMode{};
std::array<AnyData, WRE_NUM_INSTANCES> WRE_Format{};
std::array<AnyData, WRE_NUM_INSTANCES> WRE_RecordDelayCycles{};
MODHELP_DEFINE_STATE(WRE, WRE_NUM_INSTANCES, WRE_NUM_INPUTS);
std::array<uint16_t, WRE_NUM_INSTANCES> WRE_Samples{};
std::array<uint16_t, WRE_NUM_INSTANCES> WRE_Slots{};
std::array<uint16_t, WRE_NUM_INSTANCES> WRE_DelayOps{};
std::array<uint16_t, WRE_NUM_INSTANCES> WRE_Channel{};
std::array<uint16_t, WRE_NUM_INSTANCES> WRE_LogIndexOf{};
// The result of the last header write. With 1 both steps use the record, with 0 the 8 ms step
// tries the header again, and with another value no samples are written; a Record pulse counts as
// missed unless it is 1.
std::array<uint32_t, WRE_NUM_INSTANCES> WRE_BufferAvailable{};
std::array<uint32_t, WRE_NUM_INSTANCES> WRE_StopWhenFullCount{};
std::array<uint32_t, WRE_NUM_INSTANCES> WRE_RecordsMissed{};
std::array<WreTrigger, WRE_NUM_INSTANCES> WRE_Trigger{};
// The time kept for a freeze still to come; it applies only while use_stored_time is set in the
// trigger state.
std::array<TimeStamp, WRE_NUM_INSTANCES> WRE_Stored_Record_Timestamp{};
HostSignal WRE_WF_RecordingStarted;

const std::array<uint16_t, 13> WRE_ChannelCode = {7, 0, 1, 2, 4, 5, 6, 7, 7, 7, 7, 7, 3};

namespace {

constexpr uint16_t kNoWaveform = 7;

// Positions matter: the outputs use 0 to 3, the setups 4 to 8 and the inputs 9 to 12
// (WRE_InputNames), so a name inserted in the middle would shift those after it.
constexpr std::array<const char*, 14> WRE_Register_Names = {
    "Wform Log", "Log State",           "Records Left", "Record Complete", "Depth",  "Record Mode", "Log Mode",
    "Format",    "Record Delay Cycles", "Source",       "Enable",          "Record", "Rearm",       "Event",
};

// The top of the Depth range fits an int32, which Records Left needs, and twice the largest delay
// is 4000, which fits the 16-bit WRE_DelayOps.
constexpr NBBounds WRE_DepthBounds{ADT_UINT32, 0, 0, 2000000000, ADT_UINT32};
constexpr NBBounds WRE_DelayBounds{ADT_UINT32, 0, 0, 2000, ADT_UINT32};
constexpr std::array<EnumEntry, 2> WRE_RecordModeEntries = {{{0, "Circular"}, {1, "Stop-when-Full"}}};
constexpr EnumList WRE_RecordModes{WRE_RecordModeEntries.data(), 2};
constexpr std::array<EnumEntry, 2> WRE_LogModeEntries = {{{0, "Normal"}, {1, "High Speed Continuous"}}};
constexpr EnumList WRE_LogModes{WRE_LogModeEntries.data(), 2};
constexpr EnumList WRE_Formats{WRE_Format_Enums.data(), WRE_WF_NumberOfSetupChoices};

// Instances 1 to 12 and 13, 14.
constexpr std::array<HandleRun, REGCAT_MAX_RUNS> split(uint16_t low, uint16_t high) {
  // Two runs because the handles are not contiguous. For Record Mode the first twelve end at
  // 0x7937, directly before the Format run at 0x7938, so instance 13 continues at 0x7A45.
  return MODHELP_runs({{1, 12, low}, {13, 14, high}});
}

constexpr std::array<RegisterDecl, 4> WRE_Outputs = {{
    MODHELP_log(0, MODHELP_run(0x0F94, WRE_NUM_INSTANCES)),
    MODHELP_boolean(1, MODHELP_run(0x60C3, WRE_NUM_INSTANCES), WRE_LogState, WRE_LogStateTime.data()),
    MODHELP_numeric(2, MODHELP_run(0x5CD1, WRE_NUM_INSTANCES), WRE_RecordsLeft, WRE_RecordsLeftTime),
    MODHELP_pulse(3, MODHELP_run(0x6A38, WRE_NUM_INSTANCES), WRE_RecordComplete),
}};

constexpr std::array<RegisterDecl, 5> WRE_Setups = {{
    MODHELP_bounded(4, split(0x71B0, 0x7212), WRE_Depth, &WRE_DepthBounds),
    MODHELP_enumerated(5, split(0x792C, 0x7A45), WRE_RecordMode, &WRE_RecordModes),
    MODHELP_enumerated(6, MODHELP_run(0xC190, WRE_NUM_INSTANCES), WRE_LogMode, &WRE_LogModes),
    MODHELP_enumerated(7, split(0x7938, 0x7A47), WRE_Format, &WRE_Formats),
    MODHELP_bounded(8, MODHELP_run(0x736E, WRE_NUM_INSTANCES), WRE_RecordDelayCycles, &WRE_DelayBounds),
}};

// The waveform scale and dc offset of the Sources 0x0F07 to 0x0F12 (V1, V2,
// V3, I1, I2, I3, I4, Ax1 to Ax4, V4) in the calculation core's tables.
constexpr std::array<uint8_t, 12> WRE_WF_Info = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 3};

std::span<ModuleInput> inputs_of(uint16_t i) { return MODHELP_inputs(WRE_Type, i); }
uint32_t depth_of(uint16_t i) { return AnyData_CastTo_UINT32(&WRE_Depth[i]); }
bool stop_when_full(uint16_t i) { return AnyData_CastTo_UINT16(&WRE_RecordMode[i]) == 1; }
uint16_t log_of(uint16_t i) { return LOG_get_log_handle(WRE_LogIndexOf[i]); }

void set_log_state(uint16_t i, uint32_t v) { REC_set_boolean(&WRE_LogState[i], &WRE_LogStateTime[i], v); }
// The count is kept only in the output itself. Call this for Stop-when-Full recorders alone, since
// a Circular one has no number there.
void lower_records_left(uint16_t i) {
  REC_set_records_left(&WRE_RecordsLeft[i], &WRE_RecordsLeftTime[i], AnyData_CastTo_INT32(&WRE_RecordsLeft[i]) - 1);
}

// WRE_Slots and WRE_Samples must be current before this call, as they shape the record.
void new_header(uint16_t i) { WRE_BufferAvailable[i] = DMM_WF_Write_Header(log_of(i), WRE_Slots[i], WRE_Samples[i]); }

// A Record pulse with a buffer: the delay, then the freeze once the current
// record is full.
void trigger(uint16_t i, uint16_t rc, uint32_t position) {
  WreTrigger& tr = WRE_Trigger[i];
  ModuleInput& record = inputs_of(i)[WRE_RECORD_INPUT];
  const uint16_t d = WRE_DelayOps[i];
  TimeStamp& stored = WRE_Stored_Record_Timestamp[i];
  TimeStamp t{};
  QCALC_getHalfCycleDataEndTime(&t);
  // Compares with the count at the end of the previous step, not with record.last_count, to tell a
  // fresh pulse from the one still being served.
  const bool another_pulse = tr.last_record_count < rc;
  // Once the recorder waits for a full record the delay is over and must not start again.
  if (d > 0 && tr.waiting_for_full == 0) {
    if (tr.delay_pending == 0) {
      tr.delay_pending = 1;
      tr.delay_counter = 1;
      stored = t;
      tr.use_stored_time = 1;
      return;  // the pulse waits for the delay
    }
    // Only the first further pulse during the delay has its time kept; later ones do not replace
    // it.
    if (another_pulse && tr.use_second_time == 0) {
      tr.second_time = t;
      tr.use_second_time = 1;
    }
    // A delay of 3 cycles gives d = 6. The pulse's own step sets the counter to 1, the next five
    // raise it to 6, and the sixth goes on to the freeze.
    if (tr.delay_counter < d) {
      ++tr.delay_counter;
      return;
    }
    tr.delay_pending = 0;
    tr.delay_counter = 0;
  }
  if (stop_when_full(i) && position >= WRE_StopWhenFullCount[i]) {
    lower_records_left(i);
    record.last_count = rc;
    return;
  }
  const uint16_t log = log_of(i);
  if (DMM_WF_Is_WF_Full(log) == 0) {
    // The freeze follows once the record is full, with this pulse's time.
    tr.waiting_for_full = 1;
    // Only the first waiting step takes the time. Later steps find use_stored_time set, so the
    // record carries the time of the pulse and not the time it filled up.
    if (tr.use_stored_time == 0) {
      stored = t;
      tr.use_stored_time = 1;
    } else if (d > 0 && another_pulse && tr.use_second_time == 0) {
      tr.second_time = t;
      tr.use_second_time = 1;
    }
    return;
  }
  // These values stand when the Source has no entry in the scale table, because the call then
  // leaves them alone.
  float scale = 1.0f;
  int16_t offset = 0;
  WRE_WF_Get_ScaleAndOffset(i, &scale, &offset);
  const TimeStamp when = tr.use_stored_time != 0 ? stored : t;
  tr.use_stored_time = 0;
  DMM_WF_Is_Full_So_TriggerFreeze(log, when, offset, scale);
  if (d > 0 && tr.use_second_time != 0) {
    // The second trigger is served by the next record.
    record.last_count = static_cast<uint16_t>(rc - 1);
    tr.waiting_for_full = 1;
    stored = tr.second_time;
    tr.use_stored_time = 1;
    tr.use_second_time = 0;
  } else {
    record.last_count = rc;
    tr.waiting_for_full = 0;
  }
  if (stop_when_full(i)) {
    lower_records_left(i);
    // The local position was read before the freeze, so it is moved on by hand. With a stop
    // position of 105, a freeze at 104 gives 105 and the recorder stops.
    ++position;
  }
  if (stop_when_full(i) && position >= WRE_StopWhenFullCount[i]) {
    set_log_state(i, 1);  // no new record
  } else {
    set_log_state(i, 0);
    new_header(i);
  }
  // Reached only after a freeze; the delay, the wait and an already full log return earlier
  // without a pulse.
  DT_GenPulse(&WRE_RecordComplete[i]);
}

}  // namespace

constinit const ModuleRegisters WRE_registers{WRE_CLASS_ID, WRE_FIRST_HANDLE, 0,  WRE_NUM_INSTANCES,
                                              WRE_Outputs,  WRE_Setups,       {}, WRE_Register_Names};

// The count must be the current one: with 0, the next step could take pulses from the past for a
// fresh one.
void WRE_reset_trigger(uint16_t i, uint16_t record_count) {
  WRE_Trigger[i] = WreTrigger{};
  WRE_Trigger[i].last_record_count = record_count;
}

// 0x0F07 gives 1 and 0x0F13 gives 13. As 0 is not a valid channel, online_check uses it to detect
// a missing Source link.
uint16_t WRE_channel_of_source(uint16_t source) {
  return source >= WRE_FIRST_SOURCE && source <= WRE_LAST_SOURCE
             ? static_cast<uint16_t>(source - (WRE_FIRST_SOURCE - 1))
             : 0;
}

void WRE_Factory_Init() {
  MODHELP_factory_init(WRE_Type);
  for (uint16_t i = 0; i < WRE_NUM_INSTANCES; ++i) {
    WRE_reset_trigger(i, 0);
    WRE_Channel[i] = 0;
    WRE_LogIndexOf[i] = static_cast<uint16_t>(LOG_FIRST_WF_INDEX + i);
    REC_not_available(&WRE_RecordsLeft[i], &WRE_RecordsLeftTime[i]);
    REC_not_available(&WRE_LogState[i], &WRE_LogStateTime[i]);
  }
}

// The order matters within each instance: log index and sizes before the header, forgotten pulses
// before the trigger reset that reads last_count, and the channel last because it can wake the
// high-speed thread.
void WRE_PowerUp_Init() {
  MODHELP_powerup_init(WRE_Type);
  for (uint16_t i = 0; i < WRE_NUM_INSTANCES; ++i) {
    WRE_LogIndexOf[i] = static_cast<uint16_t>(LOG_FIRST_WF_INDEX + i);
    uint16_t samples = 0;
    uint16_t half_cycles = 0;
    WRE_WF_Get_SamplesAndCyclesOrHalfCycles(i, &samples, &half_cycles);
    WRE_Samples[i] = samples;
    WRE_Slots[i] = half_cycles;
    WRE_DelayOps[i] = static_cast<uint16_t>(2 * AnyData_CastTo_UINT32(&WRE_RecordDelayCycles[i]));
    new_header(i);
    std::span<ModuleInput> in = inputs_of(i);
    MODHELP_forget_pulses(in[WRE_RECORD_INPUT]);
    MODHELP_forget_pulses(in[WRE_REARM_INPUT]);
    WRE_reset_trigger(i, in[WRE_RECORD_INPUT].last_count);
    WRE_set_channel(i, WRE_channel_of_source(in[WRE_SOURCE_INPUT].handle));
  }
}

// The channel is stored before the signal, so the woken thread finds it. A channel without
// waveform wakes nobody.
void WRE_set_channel(uint16_t instance, uint16_t channel) {
  WRE_Channel[instance] = channel;
  if (WRE_WF_records(instance)) WRE_WF_RecordingStarted.notify();
}

bool WRE_WF_records(uint16_t instance) {
  if (instance >= WRE_NUM_INSTANCES) return false;
  const uint16_t channel = WRE_Channel[instance];
  // The size test is needed because Source 0x0F13 gives channel 13, one past the end of the
  // 13-entry code table.
  return channel != 0 && channel < WRE_ChannelCode.size() && WRE_ChannelCode[channel] != kNoWaveform;
}

bool WRE_WF_recording() {
  for (uint16_t i = 0; i < WRE_NUM_INSTANCES; ++i)
    if (WRE_WF_records(i)) return true;
  return false;
}

void WRE_WF_Operate(uint16_t r) {
  if (r >= WRE_NUM_INSTANCES) return;
  TimeStamp start{};
  QCALC_getHalfCycleDataStartTime(&start);
  if (!WRE_WF_records(r)) return;
  const uint16_t code = WRE_ChannelCode[WRE_Channel[r]];
  // A header that could not be written earlier is tried again here, every 8 ms; if there is still
  // no buffer, this half cycle is dropped.
  if (WRE_BufferAvailable[r] == 0) new_header(r);
  if (WRE_BufferAvailable[r] != 1) return;
  // More than a lookup: the call also refreshes WFR_Offset, the table from which the offset is
  // read at a freeze.
  const uint16_t gain = WRE_JQ_Get_Scale_Flag_Or_Gain_Channel(code);
  DMM_WF_Write(log_of(r), r, start, QCALC_GetSamplesPtr(CALC_GetChannel(gain)), gain);
}

void WRE_Operate(uint16_t i) {
  std::span<ModuleInput> in = inputs_of(i);
  WreTrigger& tr = WRE_Trigger[i];
  const uint16_t rc = REC_pulse_count(in[WRE_RECORD_INPUT]);
  const uint32_t position = LOG_LogReg_read_position(WRE_LogIndexOf[i]);
  // While disabled, pulses are consumed and a pending delay or wait is dropped, so enabling the
  // recorder later does not fire on old pulses.
  if (AnyData_CastTo_Boolean(in[WRE_ENABLE_INPUT].value) == 0) {
    in[WRE_RECORD_INPUT].last_count = rc;
    WRE_reset_trigger(i, rc);
  } else if (REC_new_pulse(in[WRE_RECORD_INPUT])) {
    // Without a buffer the pulse is given up rather than kept for later. Several pulses within one
    // step count as a single missed record.
    if (WRE_BufferAvailable[i] != 1) {
      in[WRE_RECORD_INPUT].last_count = rc;
      WRE_RecordsMissed[i] += 1;
    } else {
      trigger(i, rc, position);
    }
  }
  // Unlike method 1032 with a position, a Rearm pulse keeps no record. With Depth 5 and the log at
  // 105, the new stop position is 110.
  if (stop_when_full(i) && REC_new_pulse(in[WRE_REARM_INPUT])) {
    LOG_WF_UnFreezeSome(WRE_LogIndexOf[i], 0);
    set_log_state(i, 0);
    const uint32_t now_at = LOG_LogReg_read_position(WRE_LogIndexOf[i]);
    WRE_StopWhenFullCount[i] = depth_of(i) + now_at;
    REC_set_records_left(&WRE_RecordsLeft[i], &WRE_RecordsLeftTime[i], static_cast<int32_t>(depth_of(i)));
    WRE_reset_trigger(i, rc);
    MODHELP_forget_pulses(in[WRE_REARM_INPUT]);
  }
  // Must stay after the call to trigger, which compares against the count of the previous step.
  tr.last_record_count = rc;
}

uint32_t WRE_Get_Stored_Record_Seconds(uint16_t index) {
  return index < WRE_NUM_INSTANCES ? WRE_Stored_Record_Timestamp[index].seconds : 0;
}

// On 0 the two results are untouched, so callers that ignore the return value must preset them, as
// WRE_PowerUp_Init does with zeros. The instance is not range-checked.
int WRE_WF_Get_SamplesAndCyclesOrHalfCycles(uint16_t instance, uint16_t* samples, uint16_t* half_cycles) {
  const uint16_t format = AnyData_CastTo_UINT16(&WRE_Format[instance]);
  if (format >= WRE_WF_NumberOfSetupChoices) return 0;
  *samples = WRE_WF_Samples_Cycles_Or_Half_Cycles[format].samples;
  *half_cycles = WRE_WF_Samples_Cycles_Or_Half_Cycles[format].half_cycles;
  return 1;
}

// The table puts V4 in row 3: Source 0x0F12 reads row 3, and 0x0F0A, the first current, reads row
// 4. Source 0x0F13 is just outside and changes nothing.
void WRE_WF_Get_ScaleAndOffset(uint16_t instance, float* scale, int16_t* offset) {
  const uint16_t source = inputs_of(instance)[WRE_SOURCE_INPUT].handle;
  if (source < WRE_FIRST_SOURCE || source >= WRE_FIRST_SOURCE + WRE_WF_Info.size()) return;
  const uint8_t k = WRE_WF_Info[source - WRE_FIRST_SOURCE];
  *scale = WFR_Scale[k];
  *offset = static_cast<int16_t>(-WFR_Offset[k]);
}

void WRE_printDiagInfo(uint32_t slot) {
  varg_debugp(slot, "\nWaveform recorder diagnostic information:\n\n");
  varg_debugp(slot, "       Module                 Buffer      Records\n");
  varg_debugp(slot, "Idx:   State     LogMode      Available   Missed\n");
  varg_debugp(slot, "====   =====     =======      =========   =======\n\n");
  for (uint16_t i = 0; i < WRE_NUM_INSTANCES; ++i) {
    // Asked before each row; a 0 ends the table early.
    if (DMM_waitForDebugRoom(200) == 0) return;
    varg_debugp(slot, "%3d:   ", i);
    if (WRE_State[i] != 0) {
      varg_debugp(slot, "Online    ");
      varg_debugp(slot, AnyData_CastTo_UINT16(&WRE_LogMode[i]) == 1 ? "High-speed   " : "Buffered     ");
      varg_debugp(slot, "%d           %d", static_cast<int>(WRE_BufferAvailable[i]),
                  static_cast<int>(WRE_RecordsMissed[i]));
    } else {
      varg_debugp(slot, "Offline   N/A          N/A         N/A");
    }
    varg_debugp(slot, "\n");
  }
}

// ---- what the COMTRADE module asks ------------------------------------------

namespace {
// The getters below answer 0 for a handle that is no recorder's. Since 0 can also be a real value,
// such as Format 0, it does not prove that the handle was wrong.
bool instance_of(uint16_t module_handle, uint16_t* i) { return MODHELP_instance_of(WRE_Type, module_handle, i); }
}  // namespace

uint16_t WRE_getFormatRegVal(uint16_t module_handle) {
  uint16_t i = 0;
  return instance_of(module_handle, &i) ? AnyData_CastTo_UINT16(&WRE_Format[i]) : 0;
}

uint16_t WRE_getRdcRegVal(uint16_t module_handle) {
  uint16_t i = 0;
  return instance_of(module_handle, &i) ? AnyData_CastTo_UINT16(&WRE_RecordDelayCycles[i]) : 0;
}

int WRE_getSampleAndCycleData(uint16_t module_handle, uint16_t* samples, uint16_t* half_cycles) {
  uint16_t i = 0;
  return instance_of(module_handle, &i) ? WRE_WF_Get_SamplesAndCyclesOrHalfCycles(i, samples, half_cycles) : 0;
}

// Also 0 for a recorder that is offline, because going offline clears the channel.
uint16_t WRE_getDaqOuputIndex(uint16_t module_handle) {
  uint16_t i = 0;
  return instance_of(module_handle, &i) ? WRE_Channel[i] : 0;
}

uint16_t WRE_getLogIndexFromModuleHandle(uint16_t module_handle) {
  uint16_t i = 0;
  return instance_of(module_handle, &i) ? WRE_LogIndexOf[i] : 0;
}

uint16_t WRE_getModuleState(uint16_t module_handle) {
  uint16_t i = 0;
  return instance_of(module_handle, &i) ? WRE_State[i] : 0;
}

// Tied to the fourth entry of WRE_Outputs, so Record Complete must keep that place.
int WRE_isARegRecCompleteOutput(uint16_t handle, uint16_t* instance) {
  return REGCAT_instance_of(WRE_Outputs[3], handle, instance) ? 1 : 0;
}
