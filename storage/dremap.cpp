// The Data Recorder's type description and method handler: going online and
// offline with its log, the re-arm method 1032, its create and destroy.
#include "framework/logreg.h"
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "framework/str_texts.h"
#include "host/amx_ravo.h"
#include "storage/dmm.h"
#include "storage/dre.h"
#include "storage/recorder.h"

namespace {

// Connects the Data Recorder to the module framework through a constant type description and the
// hooks it names. An online request goes to REC_go_online with the check, log creation and
// start-up steps gathered in DRE_Online, and going offline destroys the log. The re-arm method
// moves the position at which a Stop-when-Full recorder counts as full, a mark that create_log
// first sets. State lives in per-instance arrays indexed by i.
constexpr uint16_t DRE_METHOD_REARM = 1032;

// The typical table without the setup-counter writes, and the re-arm.
constexpr std::array<MethodSecurity, 22> DRE_MethodSecurity = [] {
  // Built at compile time, so a base table too long to leave room for the re-arm entry fails the
  // build instead of writing past the end.
  std::array<MethodSecurity, 22> table{};
  const auto base = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();
  for (std::size_t k = 0; k < base.size(); ++k) table[k] = base[k];
  table[base.size()] = {DRE_METHOD_REARM, SEC_SETUP};
  return table;
}();

// Sources (numeric, bounded numeric, boolean), Enable (boolean), Record and
// Rearm (pulse).
constexpr InputClassTable DRE_InputClasses = MODHELP_input_classes({
    {16, {InputClass::Numeric, InputClass::BoundedNumeric, InputClass::Boolean}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
});
// The register-name columns of Source, Enable, Record and Rearm.
constexpr std::array<uint16_t, 4> DRE_InputNames = {8, 9, 10, 11};

// clang-format off
constexpr std::array<const AnyData*, DRE_NUM_INPUTS> DRE_Unlinked = {
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr,
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr,
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr,
    NV_always_zero_ptr, BV_always_on_ptr,   DT_never_a_pulse_ptr, DT_never_a_pulse_ptr,
};
// clang-format on

constexpr const char kDepthZero[] = "Recorder Setup Error: Depth Must Be Greater Than 0";
constexpr const char kNoSource[] = "Recorder Setup Error: At Least One Source Input Must Be Linked";
constexpr const char kNoRecord[] = "Recorder Setup Error: Record Input Must Be Linked";
constexpr const char kNoRearm[] = "Recorder Setup Error: Rearm Input Must Be Linked";
constexpr const char kOutOfRange[] = "position out of range";

uint32_t depth_of(uint16_t i) { return AnyData_CastTo_UINT32(&DRE_Depth[i]); }
bool stop_when_full(uint16_t i) { return AnyData_CastTo_UINT16(&DRE_RecordMode[i]) == DRE_STOP_WHEN_FULL; }

const char* online_check(uint16_t i) {
  // The first failing test decides the text, so a depth of 0 is reported even when no source is
  // linked. Rearm must be linked in Stop-when-Full mode alone. Null means the recorder may go
  // online.
  const char* refusal = nullptr;
  const std::span<ModuleInput> inputs = DRE_Inputs(i);
  if (depth_of(i) == 0)
    refusal = kDepthZero;
  else if (!MODHELP_any_linked(DRE_Type, i, 0, DRE_NUM_SOURCES))
    refusal = kNoSource;
  else if (inputs[DRE_RECORD_INPUT].handle == 0)
    refusal = kNoRecord;
  else if (stop_when_full(i) && inputs[DRE_REARM_INPUT].handle == 0)
    refusal = kNoRearm;
  if (refusal != nullptr) REC_not_available(&DRE_LogState[i], &DRE_LogStateTime[i]);
  return refusal;
}

uint16_t linked_sources(uint16_t i) {
  uint16_t n = 0;
  for (uint16_t k = 0; k < DRE_NUM_SOURCES; ++k) n += DRE_Inputs(i)[k].handle != 0 ? 1 : 0;
  return n;
}

// Depth + 1 slots in either mode, so that a full log offers Depth records.
int create_log(uint16_t i) {
  // Three linked sources give 8 + 5 x 3 = 23 bytes; the largest size, 88, is far inside 16 bits.
  const auto size = static_cast<uint16_t>(8 + 5 * linked_sources(i));
  const uint16_t location =
      AnyData_CastTo_UINT16(&DRE_LogMode[i]) == DRE_LOG_HIGH_SPEED ? DMM_LOCATION_HIGH_SPEED : DMM_LOCATION_BUFFERED;
  // A nonzero result is not enough: the log register must also hold a nonzero log handle, or going
  // online fails.
  if (LOG_Create(DRE_LogIndex(i), size, depth_of(i) + 1, location) == 0 || LOG_get_log_handle(DRE_LogIndex(i)) == 0)
    return 0;
  DRE_RecordsMissed[i] = 0;
  // Read after the log exists, because the mark is relative to its position: at position 40 with
  // depth 100 the recorder is full at 140.
  DRE_StopWhenFullCount[i] = LOG_LogReg_read_position(DRE_LogIndex(i)) + depth_of(i);
  return 1;
}

void destroy_log(uint16_t i) { LOG_Destroy(DRE_LogIndex(i)); }

void went_online(uint16_t i) {
  DRE_Update_RecordCount(i);
  DRE_Update_ReArmCount(i);
  DRE_rebuild_compact_sources(i);
  // Records Left has a meaning for Stop-when-Full alone; a Circular recorder shows it as not
  // available.
  if (stop_when_full(i))
    REC_set_records_left(&DRE_RecordsLeft[i], &DRE_RecordsLeftTime[i], static_cast<int32_t>(depth_of(i)));
  else
    REC_not_available(&DRE_RecordsLeft[i], &DRE_RecordsLeftTime[i]);
  // Intervals measured in an earlier online period must not carry over to the new log.
  DRE_FillIn[i] = DreFillIn{};
  REC_set_boolean(&DRE_LogState[i], &DRE_LogStateTime[i], 0);
  DRE_ExecPeriod[i] = SQR_SPEED_NOT_EXECUTED;
}

// Filled by position, so the order of the functions must follow the members of RecorderOnline.
constexpr RecorderOnline DRE_Online = {online_check, create_log, destroy_log, went_online,
                                       DRE_update_data_recorder_execution_speed};

void went_offline(uint16_t i) { LOG_Destroy(DRE_LogIndex(i)); }

// Keeps the stored count in step with the links; create_log counts them afresh instead of using
// it.
void after_link(uint16_t i) { DRE_LinkedSources[i] = linked_sources(i); }

int create_values(uint16_t i, AnyData*) {
  // A recorder created with depth 0 starts with Log State 1, any other with 0.
  REC_set_boolean(&DRE_LogState[i], &DRE_LogStateTime[i], depth_of(i) == 0 ? 1 : 0);
  return 1;
}

void destroyed(uint16_t i) {
  DRE_LinkedSources[i] = 0;
  // Drops the pointers to other modules' values so that none outlives the instance.
  DRE_CompactSources[i].fill(nullptr);
  DRE_FillIn[i] = DreFillIn{};
}

// 1032: re-arm a Stop-when-Full recorder, from now (void) or after the
// record at a position it still holds.
int rearm(uint16_t i, AnyData* a) {
  if (a->type != ADT_VOID && a->type != ADT_UINT32_PTR) {
    AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_WrongDataType);
    return 0;
  }
  // A Circular recorder never fills, so the request succeeds and changes nothing; a wrong argument
  // type has already been refused above.
  if (!stop_when_full(i)) return REC_reply_true(a);
  // Paired with cjkspriv(0), which both ways out below must call before they reply.
  cjkspriv(1);
  const uint32_t position = LOG_LogReg_read_position(DRE_LogIndex(i));
  const uint32_t depth = depth_of(i);
  uint32_t& full_at = DRE_StopWhenFullCount[i];
  int32_t left = static_cast<int32_t>(depth);
  if (a->type == ADT_UINT32_PTR) {
    const uint32_t u = AnyData_CastTo_UINT32(a);
    // full_at - depth is where the present arming began. With depth 10, full_at 50 and position
    // 46, u may be 40 to 45; an earlier record or one not yet written is refused.
    if (full_at - depth > u || u >= position) {
      cjkspriv(0);
      AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, kOutOfRange);
      return 0;
    }
    full_at = u + depth + 1;
    // Records already written after u count against the depth: u = 43 in that example gives
    // full_at 54 and left 10 - (46 - 43 - 1) = 8, which is again 54 - 46.
    left = static_cast<int32_t>(depth - (position - u - 1));
  } else {
    // Without a position the whole depth is available again, counted from the next record.
    full_at = position + depth;
  }
  REC_set_records_left(&DRE_RecordsLeft[i], &DRE_RecordsLeftTime[i], left);
  REC_set_boolean(&DRE_LogState[i], &DRE_LogStateTime[i], 0);
  cjkspriv(0);
  return REC_reply_true(a);
}

int method(uint16_t i, uint16_t method, AnyData* a, uint16_t) {
  if (method == DRE_METHOD_REARM) return rearm(i, a);
  if (REC_is_online_request(DRE_Type, i, method, a)) return REC_go_online(DRE_Type, i, a, DRE_Online);
  return MODHELP_PASS;
}

}  // namespace

// The speed source 17 is the index of the Record input, so DRE_Operate runs at that input's speed.
// constinit has the table ready before any dynamic initialisation runs.
constinit const ModuleType DRE_Type{.registers = &DRE_registers,
                                    .manager = DRE_MANAGER_HANDLE,
                                    .security = DRE_MethodSecurity,
                                    .input_classes = DRE_InputClasses,
                                    .input_names = DRE_InputNames,
                                    .unlinked = DRE_Unlinked,
                                    MODHELP_STATE(DRE),
                                    .hooks = {.went_offline = went_offline,
                                              .after_link = after_link,
                                              .create_values = create_values,
                                              .destroy = destroyed,
                                              .method = method},
                                    .sequencer = {.row = 34,
                                                  .dependencies = 19,
                                                  .speed_source = 17,
                                                  .step = DRE_Operate,
                                                  .costs = MODHELP_costs(40, 5000)},
                                    .factory = MODHELP_INIT(19, DRE_Factory_Init),
                                    .powerup = MODHELP_INIT(17, DRE_PowerUp_Init)};
MODHELP_REGISTER(DRE_Type);

int DRE_getModuleIndexForLogRegister(uint16_t log_register, uint16_t* index) {
  // The index is written on success alone. The log handles have a gap, 0x0F93 being instance 19
  // and 0x0FA2 instance 20, so it takes the two conversions instead of subtracting a base.
  if (!LOG_is_handle_a_data_recorder_log(log_register)) return 0;
  *index = LOG_get_compact_log_index(LOG_convert_handle_to_log_register_index(log_register));
  return 1;
}
