// The Waveform Recorder's type description and method handler: its Source
// check, going online and offline with its log, the re-arm method 1032.
#include "framework/logreg.h"
#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "framework/str_texts.h"
#include "host/amx_ravo.h"
#include "measure/demo.h"
#include "storage/cmt.h"
#include "storage/dmm.h"
#include "storage/dmm_wf.h"
#include "storage/recorder.h"
#include "storage/wre.h"
#include "variant.h"

namespace {

// Controls when a recorder may be linked, set up, put online and re-armed. Requests enter through
// `method`, which handles re-arming, offline link changes and going online, and passes the rest
// on. Going online splits into callbacks that depend on each other: create_log uses the sizes
// online_check stored, and went_online starts the capture by setting the channel. The log index,
// the stop position and the trigger state are shared with the steps in wreobj.cpp, so a change
// here must keep them consistent there.
constexpr uint16_t WRE_METHOD_REARM = 1032;

// The typical table with 134, and the re-arm.
constexpr std::array<MethodSecurity, 26> WRE_MethodSecurity = [] {
  // The table is filled at compile time, so a base table too long to leave room for the extra row
  // stops the build instead of writing past the end.
  std::array<MethodSecurity, 26> table{};
  const auto base = MODHELP_security<SECF_WITH_134>();
  for (std::size_t k = 0; k < base.size(); ++k) table[k] = base[k];
  table[base.size()] = {WRE_METHOD_REARM, SEC_SETUP};
  return table;
}();

// Source (an AN register of the Data Acquisition module), Enable, Record, Rearm.
constexpr InputClassTable WRE_InputClasses = MODHELP_input_classes({
    {1, {InputClass::ChannelReference}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 4> WRE_InputNames = {9, 10, 11, 12};
// In input order. An unlinked Enable reads as on, which is why online_check asks for Source and
// Record links but not for Enable.
constexpr std::array<const AnyData*, WRE_NUM_INPUTS> WRE_Unlinked = {NV_always_zero_ptr, BV_always_on_ptr,
                                                                     DT_never_a_pulse_ptr, DT_never_a_pulse_ptr};

constexpr const char kNotDaq[] = "Source must be a Data Acquisition Module output register";
constexpr const char kCmtSource[] = "CMT module connected to this WRE must be disabled before changing Source input.";
constexpr const char kCmtSetup[] = "CMT module connected to this WRE must be disabled before setup changes.";
constexpr const char kOutOfRange[] = "position out of range";

std::span<ModuleInput> inputs_of(uint16_t i) { return MODHELP_inputs(WRE_Type, i); }
uint32_t depth_of(uint16_t i) { return AnyData_CastTo_UINT32(&WRE_Depth[i]); }
bool stop_when_full(uint16_t i) { return AnyData_CastTo_UINT16(&WRE_RecordMode[i]) == 1; }

// Returns 0 so that a handler can set the error text and refuse in one return statement.
int fail(AnyData* a, const char* text) {
  AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, text);
  return 0;
}

// A COMTRADE module connected to the recorder is online and enabled.
bool comtrade_busy(uint16_t i) {
  if constexpr (!variant::kHasComtrade) return false;
  uint16_t instance = 0;
  uint16_t position = 0;
  // The order of the tests matters: `instance` is filled in by the first call and then used by the
  // other two.
  return CMT_getConnectedCmtInfo(MODHELP_module_handle(WRE_Type, i), &instance, &position) == 1 &&
         CMT_isModuleOnline(instance) == 1 && CMT_isModuleEnabled(instance) == 1;
}

// 1001: the new links as the helper will take them, then the Source: an
// output of the Data Acquisition module, and no busy COMTRADE module when it
// changes.
int check_links(uint16_t i, AnyData* a) {
  // The links are worked out on copies, so a refusal below leaves the module's own inputs as they
  // were, and the old Source is still there to compare with.
  std::array<uint16_t, WRE_NUM_INPUTS> handles{};
  std::array<const AnyData*, WRE_NUM_INPUTS> values{};
  for (std::size_t k = 0; k < WRE_NUM_INPUTS; ++k) {
    handles[k] = inputs_of(i)[k].handle;
    values[k] = inputs_of(i)[k].value;
  }
  if (!COM_Write_InputHandles(MODHELP_module_handle(WRE_Type, i), a, WRE_InputClasses, handles.data(), values.data()))
    return 0;
  const uint16_t source = handles[WRE_SOURCE_INPUT];
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData parent = AnyData_MakeBuffer(buffer.data());
  if (Map2(source, VYN_READ_PARENT, &parent, REQUESTER_INTERNAL) == 0 ||
      AnyData_CastTo_UINT16(&parent) != WRE_DAQ_MODULE)
    return fail(a, kNotDaq);
  // Writing the same Source again is accepted even with a busy COMTRADE module; only a different
  // handle is refused.
  if (source != inputs_of(i)[WRE_SOURCE_INPUT].handle && comtrade_busy(i)) return fail(a, kCmtSource);
  return MODHELP_PASS;
}

// Format and Record Delay Cycles are found by their positions 3 and 4 in the setups table, so
// reordering that table moves this guard to other registers.
int may_change(uint16_t i, AnyData* a, uint16_t register_handle) {
  const bool format = register_handle == REGCAT_handle_of(WRE_registers.setups[3], i);
  const bool delay = register_handle == REGCAT_handle_of(WRE_registers.setups[4], i);
  if ((format || delay) && comtrade_busy(i)) return fail(a, kCmtSetup);
  return 1;
}

// The derived sizes are stored before the checks, even if one then refuses. The first failing
// check supplies the text. Checks that need the half cycle count are skipped for an unknown
// format, which would leave it 0, and the last branch reports that case. For a format of 32 half
// cycles, 16 cycles, a delay of 15 passes and 16 is refused.
const char* online_check(uint16_t i) {
  uint16_t samples = 0;
  uint16_t half_cycles = 0;
  const bool format_known = WRE_WF_Get_SamplesAndCyclesOrHalfCycles(i, &samples, &half_cycles) == 1;
  WRE_Samples[i] = samples;
  WRE_Slots[i] = half_cycles;
  WRE_DelayOps[i] = static_cast<uint16_t>(2 * AnyData_CastTo_UINT32(&WRE_RecordDelayCycles[i]));
  const std::span<ModuleInput> in = inputs_of(i);
  const char* refusal = nullptr;
  if (depth_of(i) == 0)
    refusal = "Wform Rec Setup Error: Depth Must Be Greater Than 0";
  else if (WRE_channel_of_source(in[WRE_SOURCE_INPUT].handle) == 0)
    refusal = "Wform Rec Setup Error: Source Input Must Be Linked";
  else if (in[WRE_RECORD_INPUT].handle == 0)
    refusal = "Wform Rec Setup Error: Record Input Must Be Linked";
  else if (stop_when_full(i) && in[WRE_REARM_INPUT].handle == 0)
    refusal = "Wform Rec Setup Error: Rearm Input Must Be Linked";
  else if (format_known && AnyData_CastTo_UINT32(&WRE_RecordDelayCycles[i]) >= half_cycles / 2u)
    refusal = "Wform Rec Setup Error: Record Delay must be less than number of cycles in Waveform";
  else if (format_known && WRE_JQ_IsFormatValid(AnyData_CastTo_UINT16(&WRE_Format[i])) == 0)
    refusal = "Wform Rec Setup Error: The sampling rate required for the selected format is not enabled";
  else if (!format_known)
    refusal = "Wform Rec Setup Error: Internal Error";
  // After a refusal Log State shows neither 0 nor 1 but not available.
  if (refusal != nullptr) REC_not_available(&WRE_LogState[i], &WRE_LogStateTime[i]);
  return refusal;
}

// Depth + 1 records for Circular, Depth for Stop-when-Full; a count beyond
// the log's 16 bits has no log.
int create_log(uint16_t i) {
  // Counted in 64 bits so that adding 1 cannot wrap ahead of the range test. A Circular Depth of
  // 65534 needs 65535 records and passes, 65535 is refused; Stop-when-Full still accepts 65535.
  const uint64_t records = uint64_t{depth_of(i)} + (stop_when_full(i) ? 0 : 1);
  if (records > 0xFFFF) return 0;
  const uint16_t location =
      AnyData_CastTo_UINT16(&WRE_LogMode[i]) == 1 ? DMM_LOCATION_HIGH_SPEED : DMM_LOCATION_BUFFERED;
  const uint16_t index = WRE_LogIndexOf[i];
  if (LOG_WF_Create(index, WRE_Samples[i], WRE_Slots[i], static_cast<uint16_t>(records), location) == 0 ||
      LOG_get_log_handle(index) == 0)
    return 0;
  // The header can be written only after the log exists, and its result tells the two steps
  // whether they may use the record.
  WRE_BufferAvailable[i] = DMM_WF_Write_Header(LOG_get_log_handle(index), WRE_Slots[i], WRE_Samples[i]);
  // The log position at which a Stop-when-Full recorder stops: from position 100 with Depth 5 it
  // is 105. A Circular recorder gets a value too, but its mode keeps it from being used.
  WRE_StopWhenFullCount[i] = LOG_LogReg_read_position(index) + static_cast<uint32_t>(records);
  return 1;
}

void destroy_log(uint16_t i) { LOG_WF_Destroy(WRE_LogIndexOf[i]); }

// The pulses are forgotten first because the trigger reset takes over the last_count they leave.
// The channel comes last: it lets the 8 ms step record and can wake the high-speed thread, so the
// rest must be ready by then.
void went_online(uint16_t i) {
  std::span<ModuleInput> in = inputs_of(i);
  MODHELP_forget_pulses(in[WRE_RECORD_INPUT]);
  MODHELP_forget_pulses(in[WRE_REARM_INPUT]);
  WRE_reset_trigger(i, in[WRE_RECORD_INPUT].last_count);
  WRE_LogIndexOf[i] = static_cast<uint16_t>(LOG_FIRST_WF_INDEX + i);
  if (stop_when_full(i))
    REC_set_records_left(&WRE_RecordsLeft[i], &WRE_RecordsLeftTime[i], static_cast<int32_t>(depth_of(i)));
  else
    REC_not_available(&WRE_RecordsLeft[i], &WRE_RecordsLeftTime[i]);
  REC_set_boolean(&WRE_LogState[i], &WRE_LogStateTime[i], 0);
  WRE_set_channel(i, WRE_channel_of_source(in[WRE_SOURCE_INPUT].handle));
}

constexpr RecorderOnline WRE_Online = {online_check, create_log, destroy_log, went_online, nullptr};

// The channel is cleared before the log goes, so that the 8 ms step no longer finds a recorder to
// write for.
void went_offline(uint16_t i) {
  WRE_Channel[i] = 0;
  LOG_WF_Destroy(WRE_LogIndexOf[i]);
}

int create_values(uint16_t i, AnyData*) {
  REC_set_boolean(&WRE_LogState[i], &WRE_LogStateTime[i], 1);
  return 1;
}

void destroyed(uint16_t i) { WRE_Channel[i] = 0; }

// 1032: re-arm a Stop-when-Full recorder, keeping no record (void) or the
// records after a position it still holds.
int rearm(uint16_t i, AnyData* a) {
  if (a->type != ADT_VOID && a->type != ADT_UINT32_PTR) return fail(a, Str_WrongDataType);
  if (!stop_when_full(i)) return REC_reply_true(a);
  // Paired with cjkspriv(0) on both ways out below; a new return in between needs it as well.
  cjkspriv(1);
  const uint16_t index = WRE_LogIndexOf[i];
  const uint32_t position = LOG_LogReg_read_position(index);
  const uint32_t depth = depth_of(i);
  uint32_t& full_at = WRE_StopWhenFullCount[i];
  uint32_t kept = 0;
  if (a->type == ADT_UINT32_PTR) {
    const uint32_t u = AnyData_CastTo_UINT32(a);
    if (full_at - depth > u || u >= position) {
      cjkspriv(0);
      return fail(a, kOutOfRange);
    }
    full_at = u + depth + 1;
    kept = position - u - 1;
  } else {
    full_at = position + depth;
  }
  LOG_WF_UnFreezeSome(index, kept);
  REC_set_records_left(&WRE_RecordsLeft[i], &WRE_RecordsLeftTime[i], static_cast<int32_t>(depth - kept));
  REC_set_boolean(&WRE_LogState[i], &WRE_LogStateTime[i], 0);
  WRE_reset_trigger(i, REC_pulse_count(inputs_of(i)[WRE_RECORD_INPUT]));
  cjkspriv(0);
  return REC_reply_true(a);
}

// The link check applies only while the recorder is offline (WRE_State 0).
int method(uint16_t i, uint16_t method, AnyData* a, uint16_t) {
  if (method == WRE_METHOD_REARM) return rearm(i, a);
  if (method == VYN_WRITE_INPUT_HANDLES && WRE_State[i] == 0) return check_links(i, a);
  if (REC_is_online_request(WRE_Type, i, method, a)) return REC_go_online(WRE_Type, i, a, WRE_Online);
  return MODHELP_PASS;
}

}  // namespace

// constinit guarantees that the description is complete before any dynamic initialisation runs, so
// registering it does not depend on the order of source files.
constinit const ModuleType WRE_Type{.registers = &WRE_registers,
                                    .manager = WRE_MANAGER_HANDLE,
                                    .security = WRE_MethodSecurity,
                                    .input_classes = WRE_InputClasses,
                                    .input_names = WRE_InputNames,
                                    .unlinked = WRE_Unlinked,
                                    MODHELP_STATE(WRE),
                                    .hooks = {.went_offline = went_offline,
                                              .create_values = create_values,
                                              .destroy = destroyed,
                                              .may_change = may_change,
                                              .method = method},
                                    .sequencer = {.row = 39,
                                                  .dependencies = 4,
                                                  .speed_source = 2,
                                                  .forced_speed = SQR_SPEED_HIGH,
                                                  .step = WRE_Operate,
                                                  .costs = MODHELP_costs(SQR_COST_UNSUPPORTED, 6900)},
                                    .factory = MODHELP_INIT(33, WRE_Factory_Init),
                                    .powerup = MODHELP_INIT(28, WRE_PowerUp_Init)};
MODHELP_REGISTER(WRE_Type);

// `index` is left untouched when 0 is returned, so the caller must test the result before using
// it.
int WRE_getModuleIndexForLogRegister(uint16_t log_register, uint16_t* index) {
  if (!LOG_is_handle_a_waveform_recorder_log(log_register)) return 0;
  *index = static_cast<uint16_t>(LOG_get_compact_log_index(LOG_convert_handle_to_log_register_index(log_register)) -
                                 LOG_DATA_RECORDER_LOGS);
  return 1;
}

constinit const DemoWaveformRecorders WRE_DemoRecords{WRE_Get_Stored_Record_Seconds};
PROVIDE(DEMO_WaveformRecorders, WRE_DemoRecords);
