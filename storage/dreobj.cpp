// The Data Recorder's state, registers, initialisation, step and outage
// fill-in.
#include <cstring>

#include "framework/dtreg.h"
#include "framework/logreg.h"
#include "framework/record_fields.h"
#include "framework/sqr.h"
#include "host/amx_ravo.h"
#include "host/debug.h"
#include "host/time_ravo.h"
#include "storage/dmm.h"
#include "storage/dre.h"
#include "storage/recorder.h"

// Runs a bank of recorders that copy their linked source values into a log when their Record input
// pulses. DRE_Operate is the regular step: it reads the log position once, passes it to record,
// and lets a Rearm pulse set the position at which a Stop-when-Full recorder is full. While
// fill-in is enabled, written records also feed a state machine that learns the recording interval
// in DRE_FillIn. After an outage, DRE_perform_data_recorder_log_fill_in uses that interval to
// write the records that were missed. Both paths read the compact source lists, which
// DRE_PowerUp_Init builds.
std::array<AnyData, DRE_NUM_INSTANCES> DRE_LogState{};
std::array<TimeStamp, DRE_NUM_INSTANCES> DRE_LogStateTime{};
std::array<AnyData, DRE_NUM_INSTANCES> DRE_RecordsLeft{};
std::array<TimeStamp, DRE_NUM_INSTANCES> DRE_RecordsLeftTime{};
std::array<AnyData, DRE_NUM_INSTANCES> DRE_RecordComplete{};
std::array<AnyData, DRE_NUM_INSTANCES> DRE_Depth{};
std::array<AnyData, DRE_NUM_INSTANCES> DRE_RecordMode{};
std::array<AnyData, DRE_NUM_INSTANCES> DRE_InsertOutage{};
std::array<AnyData, DRE_NUM_INSTANCES> DRE_LogMode{};
MODHELP_DEFINE_STATE(DRE, DRE_NUM_INSTANCES, DRE_NUM_INPUTS);
std::array<uint16_t, DRE_NUM_INSTANCES> DRE_LinkedSources{};
// Pointers to the live source values, packed without gaps: the first DRE_LinkedSources entries are
// set and the rest are null. The types and values in DRE_FillIn use the same index.
std::array<std::array<const AnyData*, DRE_NUM_SOURCES>, DRE_NUM_INSTANCES> DRE_CompactSources{};
// A log position, not a number of records: rearming at position 250 with Depth 100 stores 350, and
// recording stops once the position reaches 350.
std::array<uint32_t, DRE_NUM_INSTANCES> DRE_StopWhenFullCount{};
std::array<uint32_t, DRE_NUM_INSTANCES> DRE_RecordsMissed{};
std::array<uint8_t, DRE_NUM_INSTANCES> DRE_ExecPeriod{};
std::array<uint32_t, DRE_NUM_INSTANCES> DRE_ExecCheckTick{};
std::array<DreFillIn, DRE_NUM_INSTANCES> DRE_FillIn{};

namespace {

// clang-format off
constexpr std::array<const char*, 13> DRE_Register_Names = {
    "Data Log", "Log State", "Records Left", "Record Complete", "Depth",  "Record Mode", "Insert Outage Records",
    "Log Mode", "Source",    "Enable",       "Record",          "Rearm",  "Event",
};
// clang-format on

constexpr NBBounds DRE_DepthBounds{ADT_UINT32, 0, 0, DRE_MAX_DEPTH, ADT_UINT32};
constexpr std::array<EnumEntry, 2> DRE_RecordModeEntries = {{{0, "Circular"}, {1, "Stop-when-Full"}}};
constexpr EnumList DRE_RecordModes{DRE_RecordModeEntries.data(), 2};
constexpr std::array<EnumEntry, 3> DRE_InsertOutageEntries = {
    {{0, "No"}, {1, "Yes - Zero Fill Disabled"}, {2, "Yes - Zero Fill Enabled"}}};
constexpr EnumList DRE_InsertOutages{DRE_InsertOutageEntries.data(), 3};
constexpr std::array<EnumEntry, 2> DRE_LogModeEntries = {{{0, "Normal"}, {1, "High Speed Continuous"}}};
constexpr EnumList DRE_LogModes{DRE_LogModeEntries.data(), 2};

// Handles of instances 1 to 20 and 21 to 50.
constexpr std::array<HandleRun, REGCAT_MAX_RUNS> split(uint16_t low, uint16_t high) {
  return MODHELP_runs({{1, 20, low}, {21, 50, high}});
}

// The first argument is the register number and also the index into DRE_Register_Names, so outputs
// (0 to 3), setups (4 to 7) and the name list must keep the same order.
constexpr std::array<RegisterDecl, 4> DRE_Outputs = {{
    MODHELP_log(0, split(0x0F80, 0x0FA2)),
    MODHELP_boolean(1, split(0x60AF, 0x6320), DRE_LogState, DRE_LogStateTime.data()),
    MODHELP_numeric(2, split(0x5D7B, 0x4F8C), DRE_RecordsLeft, DRE_RecordsLeftTime),
    MODHELP_pulse(3, split(0x6A80, 0x6F66), DRE_RecordComplete),
}};

constexpr std::array<RegisterDecl, 4> DRE_Setups = {{
    MODHELP_bounded(4, split(0x719C, 0x4171), DRE_Depth, &DRE_DepthBounds),
    MODHELP_enumerated(5, split(0x7918, 0x7E1F), DRE_RecordMode, &DRE_RecordModes),
    MODHELP_enumerated(6, MODHELP_run(0x8B7E, DRE_NUM_INSTANCES), DRE_InsertOutage, &DRE_InsertOutages),
    MODHELP_enumerated(7, MODHELP_run(0xC15E, DRE_NUM_INSTANCES), DRE_LogMode, &DRE_LogModes),
}};

uint32_t depth_of(uint16_t i) { return AnyData_CastTo_UINT32(&DRE_Depth[i]); }
bool stop_when_full(uint16_t i) { return AnyData_CastTo_UINT16(&DRE_RecordMode[i]) == DRE_STOP_WHEN_FULL; }
// Signed, because refused records take the count below 0.
int32_t records_left(uint16_t i) { return AnyData_CastTo_INT32(&DRE_RecordsLeft[i]); }

void set_records_left(uint16_t i, int32_t value) {
  REC_set_records_left(&DRE_RecordsLeft[i], &DRE_RecordsLeftTime[i], value);
}
void set_log_state(uint16_t i, uint32_t full) { REC_set_boolean(&DRE_LogState[i], &DRE_LogStateTime[i], full); }

// The stored record: the time stamp, then {tag; 4 value bytes} per value.
struct DreRecord {
  std::array<uint8_t, LOG_DRE_MAX_RECORD> bytes{};
  uint16_t values = 0;
  void stamp(uint32_t seconds, uint32_t microseconds) {
    record_field::put<uint32_t>(bytes.data(), seconds);
    record_field::put<uint32_t>(bytes.data() + 4, microseconds);
  }
  void add(uint8_t tag, uint32_t value) {
    // Values follow the 8 bytes of time stamp in steps of 5, so the third one starts at 8 + 5 * 2
    // = 18. Nothing checks the end here; callers add at most one value per linked source.
    uint8_t* at = bytes.data() + 8 + 5 * std::size_t{values};
    at[0] = tag;
    record_field::put<uint32_t>(at + 1, value);
    ++values;
  }
  // Stores the raw 32 bits whatever the type; the tag tells a reader how to interpret them.
  void add(const AnyData& value) { add(value.type, value.v.u32); }
};

// 0, or a stored float, in the form of the source's type.
AnyData value_as(uint8_t tag, float stored, bool zero) {
  AnyData v{};
  if (zero)
    AnyData_Set_UINT32(&v, 0);
  else
    AnyData_Set_Float(&v, stored);
  AnyData_ConvertTo(&v, tag);
  // The tag is forced after the conversion so that the stored record keeps the column type of the
  // source.
  v.type = tag;
  return v;
}

// A written record moves the recorder on: the counter, Records Left and Log
// State of a Stop-when-Full recorder.
void count_record(uint16_t i, uint32_t* position) {
  *position += 1;
  if (stop_when_full(i)) {
    set_records_left(i, records_left(i) - 1);
    // The position is already advanced here, so the record that reaches the limit sets Log State
    // itself. With a limit of 350, the record written at position 349 makes it 350 and the state
    // 1.
    set_log_state(i, *position >= DRE_StopWhenFullCount[i] ? 1 : 0);
  }
}

// Step 3 of the operate step: a Record pulse while enabled.
void record(uint16_t i, uint32_t* position) {
  DreFillIn& fill = DRE_FillIn[i];
  if (stop_when_full(i) && *position >= DRE_StopWhenFullCount[i]) {
    set_records_left(i, records_left(i) - 1);  // counts the refused records below 0
    DRE_Update_RecordCount(i);
    return;
  }
  TimeStamp now{};
  TimeGet(&now);
  if (fill.first_after_power_up != 0 && now.seconds == fill.last_time) {
    // A record for this second exists already: the pulse waits for the next step.
    fill.first_after_power_up = 0;
    // Returning without DRE_Update_RecordCount leaves the pulse unconsumed. With the flag now
    // cleared, the next step records it under a later time stamp instead of duplicating the last
    // one.
    return;
  }
  DreRecord r;
  r.stamp(now.seconds, now.microseconds);
  for (uint16_t k = 0; k < DRE_LinkedSources[i]; ++k) r.add(*DRE_CompactSources[i][k]);
  const int written = LOG_Write(DRE_LogIndex(i), r.bytes.data());
  // The pulse is consumed whether or not the write succeeded, so a failed record is counted as
  // missed and not tried again.
  DRE_Update_RecordCount(i);
  if (written) {
    if (DRE_is_data_recorder_log_fill_in_enabled(i)) {
      // Fill-in records take their tags from here, so they match the columns of the last real
      // record.
      for (uint16_t k = 0; k < DRE_LinkedSources[i]; ++k) fill.types[k] = DRE_CompactSources[i][k]->type;
      // Must come before count_record, so that last_position is the position of the record just
      // written and not the next free one.
      DRE_update_interval_measurement_state(i, now.seconds, *position);
    }
    count_record(i, position);
    DT_GenPulse(&DRE_RecordComplete[i]);
  } else {
    DRE_RecordsMissed[i] += 1;
  }
  fill.first_after_power_up = 0;
}

// The records of the intervals a recorder missed while the meter was off.
void fill_in(uint16_t i) {
  DreFillIn& fill = DRE_FillIn[i];
  TimeStamp now{};
  TimeGet(&now);
  const uint32_t interval = fill.interval;
  uint32_t position = LOG_LogReg_read_position(DRE_LogIndex(i));
  // Records noted as written but absent from the log after the outage. With last_position 120 and
  // the log at 118, records 118 to 120 are gone, so lost is 3 and the start time moves back three
  // intervals.
  const uint32_t lost = fill.last_position >= position ? fill.last_position - position + 1 : 0;
  // Values used by an earlier fill-in are used again if the record that held them was lost too;
  // otherwise the state returns to 0 and present values are taken.
  if (fill.value_state == 3) fill.value_state = fill.values_position >= position ? 2 : 0;
  const uint32_t last = fill.last_time - lost * interval;
  // Leaves when no interval is known, when the clock is not past the last record, or when no more
  // than one interval has gone by. The middle test also keeps the unsigned subtraction from
  // wrapping.
  if (interval == 0 || now.seconds <= last || now.seconds - last <= interval) return;

  // Rounds down: with last 1000, interval 60 and now 1185 this gives 3, for the stamps 1060, 1120
  // and 1180.
  uint32_t missed = (now.seconds - last) / interval;
  uint32_t first = 1;
  if (AnyData_CastTo_UINT16(&DRE_InsertOutage[i]) == DRE_FILL_ZERO_DISABLED) {
    missed = 1;
  } else if (missed > depth_of(i)) {
    // Only the newest Depth records are written: 500 missed with Depth 100 starts at 401. The loop
    // then never reaches k == 1, so the values are zeros, and state 2 still lets the closing pulse
    // out.
    first = missed - depth_of(i) + 1;
    fill.value_state = 2;
  }
  for (uint32_t k = first; k <= missed; ++k) {
    // Can hold only on the first pass, since the check after count_record ends the loop once the
    // limit is reached. A recorder that was already full loses one from Records Left, however many
    // intervals were missed.
    if (stop_when_full(i) && position >= DRE_StopWhenFullCount[i]) {
      set_records_left(i, records_left(i) - 1);
      break;
    }
    const uint32_t stamp = last + k * interval;
    DreRecord r;
    r.stamp(stamp, 0);
    for (uint16_t s = 0; s < DRE_LinkedSources[i]; ++s) {
      const uint8_t tag = fill.types[s];
      // Only the first missed interval can carry source values; later ones are zero in the type of
      // their column.
      if (k > 1) {
        r.add(value_as(tag, 0, true));
      } else if (fill.value_state == 2) {
        r.add(value_as(tag, fill.values[s], fill.values_position < position));
      } else {
        const AnyData& present = *DRE_CompactSources[i][s];
        r.add(tag, present.v.u32);
        fill.values[s] = AnyData_CastTo_Float(&present);
      }
    }
    if (k == 1 && fill.value_state != 2) {
      fill.value_state = 2;  // 0 became 1 with the present values, and 1 becomes 2
      fill.values_position = position;
    }
    // A failed write leaves position and last_time alone, and the loop goes on with the next
    // interval.
    if (LOG_Write(DRE_LogIndex(i), r.bytes.data()) == 0) {
      DRE_RecordsMissed[i] += 1;
      continue;
    }
    fill.last_time = stamp;
    fill.last_position = position;
    count_record(i, &position);
    if (stop_when_full(i) && position >= DRE_StopWhenFullCount[i]) break;
  }
  // One pulse stands for the whole fill-in, not one per record.
  if (fill.value_state == 2) DT_GenPulse(&DRE_RecordComplete[i]);
}

}  // namespace

constinit const ModuleRegisters DRE_registers{DRE_CLASS_ID, DRE_FIRST_HANDLE, 0,  DRE_NUM_INSTANCES,
                                              DRE_Outputs,  DRE_Setups,       {}, DRE_Register_Names};

// Instances 0 to 19 use their own number; from 20 on the index skips LOG_WF_LOGS entries, so
// instance 20 gets 20 + LOG_WF_LOGS.
uint16_t DRE_LogIndex(uint16_t instance) {
  return instance < 20 ? instance : static_cast<uint16_t>(instance + LOG_WF_LOGS);
}

std::span<ModuleInput> DRE_Inputs(uint16_t instance) { return MODHELP_inputs(DRE_Type, instance); }

int DRE_Check_Record(uint16_t instance) { return REC_new_pulse(DRE_Inputs(instance)[DRE_RECORD_INPUT]) ? 1 : 0; }
int DRE_Check_ReArm(uint16_t instance) { return REC_new_pulse(DRE_Inputs(instance)[DRE_REARM_INPUT]) ? 1 : 0; }
// Consumes the pending Record pulses; it does not count records. DRE_Check_Record keeps reporting
// a pulse until this is called.
void DRE_Update_RecordCount(uint16_t instance) { MODHELP_forget_pulses(DRE_Inputs(instance)[DRE_RECORD_INPUT]); }
void DRE_Update_ReArmCount(uint16_t instance) { MODHELP_forget_pulses(DRE_Inputs(instance)[DRE_REARM_INPUT]); }
uint32_t DRE_Get_StopWhenFullCount(uint16_t instance) { return DRE_StopWhenFullCount[instance]; }
void DRE_Set_StopWhenFullCount(uint16_t instance, uint32_t count) { DRE_StopWhenFullCount[instance] = count; }

void DRE_rebuild_compact_sources(uint16_t instance) {
  const std::span<ModuleInput> inputs = DRE_Inputs(instance);
  uint16_t n = 0;
  DRE_CompactSources[instance].fill(nullptr);
  // With only inputs 0, 2 and 3 linked, they become columns 0, 1 and 2. The lists do not follow
  // later link changes until this runs again.
  for (uint16_t k = 0; k < DRE_NUM_SOURCES; ++k)
    if (inputs[k].handle != 0 && inputs[k].value != nullptr) DRE_CompactSources[instance][n++] = inputs[k].value;
  DRE_LinkedSources[instance] = n;
}

void DRE_update_data_recorder_execution_speed(uint16_t instance) {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  // A read that returns 0 leaves the previously known period in place.
  if (COM_Module_Read_UpdatePeriod(MODHELP_module_handle(DRE_Type, instance), &a) != 0)
    DRE_ExecPeriod[instance] = AnyData_CastTo_UINT8(&a);
  DRE_ExecCheckTick[instance] = cjtmtick() + 1000;
}

void DRE_Factory_Init() {
  MODHELP_factory_init(DRE_Type);
  for (uint16_t i = 0; i < DRE_NUM_INSTANCES; ++i) {
    REC_not_available(&DRE_RecordsLeft[i], &DRE_RecordsLeftTime[i]);
    REC_not_available(&DRE_LogState[i], &DRE_LogStateTime[i]);
    DRE_LinkedSources[i] = 0;
    DRE_CompactSources[i].fill(nullptr);
    DRE_FillIn[i] = DreFillIn{};
  }
}

void DRE_PowerUp_Init() {
  MODHELP_powerup_init(DRE_Type);
  for (uint16_t i = 0; i < DRE_NUM_INSTANCES; ++i) {
    DRE_rebuild_compact_sources(i);
    if (DRE_CreateFlag[i] == 0) DRE_update_data_recorder_execution_speed(i);
    DRE_FillIn[i].first_after_power_up = 1;
    DRE_RecordsMissed[i] = 0;
  }
}

// Learns the recording interval from successive record times. State 1 has one time, 2 has a
// candidate interval, and 3 has an interval seen twice. Records at 100, 160, 220 and 280 give
// state 1, then interval 60 in state 2, then state 3 with matches 1, then matches 2. Only state 3
// permits fill-in.
void DRE_update_interval_measurement_state(uint16_t instance, uint32_t seconds, uint32_t position) {
  DreFillIn& f = DRE_FillIn[instance];
  const uint32_t last = f.last_time;
  const uint32_t diff = seconds - last;
  switch (f.state) {
    case 0: f.state = 1; break;
    case 1:
      if (seconds > last) {
        f.interval = diff;
        f.state = 2;
      }
      break;
    case 2:
      if (seconds > last) {
        if (diff == f.interval) {
          f.matches = 1;
          f.state = 3;
        } else {
          f.interval = diff;
        }
      }
      break;
    case 3:
      // The clock stood still or went back, so no usable difference exists; losing the last match
      // therefore restarts at state 1 and not at 2.
      if (seconds <= last) {
        if (f.matches > 0) --f.matches;
        if (f.matches == 0) {
          f.interval = 0;
          f.state = 1;
        }
      } else if (diff == f.interval) {
        if (f.matches < 2) ++f.matches;
      } else {
        // With matches at 2, one odd gap is forgiven: after 280, a record at 290 only lowers
        // matches to 1 and keeps interval 60. A second odd gap in a row makes that gap the new
        // candidate.
        if (f.matches > 0) --f.matches;
        if (f.matches == 0) {
          f.interval = diff;
          f.state = 2;
        }
      }
      break;
    default: f = DreFillIn{}; break;
  }
  f.last_time = seconds;
  f.last_position = position;
}

int DRE_is_data_recorder_log_fill_in_enabled(uint16_t instance) {
  if (AnyData_CastTo_UINT16(&DRE_InsertOutage[instance]) == DRE_FILL_NO) return 0;
  // The signed difference survives a wrap of the tick counter: tick 5 against a check tick of
  // 0xFFFFFFF0 gives 21, which is due.
  const auto since = static_cast<int32_t>(cjtmtick() - DRE_ExecCheckTick[instance]);
  // A cached one-second period is read again on every call, so leaving that speed is noticed at
  // once; any other period is read again only when the check tick is due.
  if (DRE_ExecPeriod[instance] == SQR_SPEED_ONE_SECOND || since >= 0)
    DRE_update_data_recorder_execution_speed(instance);
  return DRE_ExecPeriod[instance] == SQR_SPEED_ONE_SECOND ? 1 : 0;
}

void DRE_Operate(uint16_t i) {
  DreFillIn& fill = DRE_FillIn[i];
  if (fill.value_state == 2) fill.value_state = 3;
  // Read before recording and advanced by record, so a Rearm in the same step counts its Depth
  // from after the new record.
  uint32_t position = LOG_LogReg_read_position(DRE_LogIndex(i));
  const std::span<ModuleInput> inputs = DRE_Inputs(i);
  const uint32_t enable = AnyData_CastTo_Boolean(inputs[DRE_ENABLE_INPUT].value);
  if (enable != 0 && DRE_Check_Record(i))
    record(i, &position);
  else if (enable == 0)
    DRE_Update_RecordCount(i);  // pulses while disabled are dropped
  // Rearm works even while Enable is off.
  if (stop_when_full(i) && DRE_Check_ReArm(i)) {
    set_log_state(i, 0);
    DRE_StopWhenFullCount[i] = position + depth_of(i);
    set_records_left(i, static_cast<int32_t>(depth_of(i)));
    DRE_Update_ReArmCount(i);
  }
  fill.last_enable = enable;
}

void DRE_perform_data_recorder_log_fill_in() {
  for (uint16_t i = 0; i < DRE_NUM_INSTANCES; ++i) {
    if (DRE_CreateFlag[i] != 0 || DRE_State[i] == 0) continue;
    if (DRE_is_data_recorder_log_fill_in_enabled(i) == 0) continue;
    // Needs Enable to have been on at the last operate step and a confirmed interval.
    if (DRE_FillIn[i].last_enable == 0 || DRE_FillIn[i].state != 3) continue;
    fill_in(i);
  }
}

void DRE_printDiagInfo(uint32_t slot) {
  varg_debugp(slot, "\nData recorder diagnostic information:\n\n");
  varg_debugp(slot, "       Module                 Records\n");
  varg_debugp(slot, "Idx:   State     LogMode      Missed\n");
  varg_debugp(slot, "====   =====     =======      =======\n\n");
  for (uint16_t i = 0; i < DRE_NUM_INSTANCES; ++i) {
    // Ends the listing early if the debug output does not make room.
    if (DMM_waitForDebugRoom(200) == 0) return;
    varg_debugp(slot, "%3d:   ", i);
    if (DRE_State[i] != 0) {
      varg_debugp(slot, "Online    ");
      varg_debugp(slot,
                  AnyData_CastTo_UINT16(&DRE_LogMode[i]) == DRE_LOG_HIGH_SPEED ? "High-speed   " : "Buffered     ");
      varg_debugp(slot, "%d", static_cast<int>(DRE_RecordsMissed[i]));
    } else {
      varg_debugp(slot, "Offline   N/A          N/A");
    }
    varg_debugp(slot, "\n");
  }
  varg_debugp(slot, "\n");
}
