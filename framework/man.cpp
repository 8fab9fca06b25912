// The managers of the module classes (see man.h).
#include "framework/man.h"

#include <cstring>

#include "framework/evr.h"
#include "framework/fea.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/str_texts.h"
#include "framework/utils.h"
#include "framework/vynnames.h"
#include "variant.h"

// ---- security tables -----------------------------------------------------------

// Managers have no inputs: 1000, 1001, 1002 and 1007 are never allowed.
// clang-format off
#define MAN_SECURITY_TABLE(create_level)                                                                  \
  {{                                                                                                      \
      {1, SEC_READ},     {2, SEC_READ},      {3, SEC_READ},     {128, SEC_SETUP},  {129, SEC_READ},       \
      {130, SEC_READ},   {131, SEC_READ},    {132, SEC_READ},   {133, SEC_READ},   {134, SEC_NEVER},      \
      {1000, SEC_NEVER}, {1001, SEC_NEVER},  {1002, SEC_NEVER}, {1007, SEC_NEVER}, {1003, SEC_READ},      \
      {1004, SEC_READ},  {80, SEC_READ},     {1020, SEC_SETUP}, {81, SEC_NEVER},   {1021, SEC_NEVER},     \
      {1005, SEC_READ},  {1022, SEC_NEVER},  {1006, SEC_NEVER}, {1030, SEC_READ},  {1031, SEC_SETUP},     \
      {100, SEC_READ},   {1502, SEC_READ},   {1505, SEC_READ},  {1506, SEC_READ},  {1503, SEC_SETUP},     \
      {1500, create_level}, {1501, create_level}, {101, SEC_NEVER}, {1504, SEC_NEVER},                    \
  }}
// clang-format on

constexpr std::array<MethodSecurity, MAN_SECURITY_PAIRS> MAN_MethodSecurity_SupportCreate =
    MAN_SECURITY_TABLE(SEC_BOTH);
// Both tables give 1500 and 1501 the level SEC_NEVER, which create_module reads to refuse classes
// whose instances are fixed.
constexpr std::array<MethodSecurity, MAN_SECURITY_PAIRS> MAN_MethodSecurity = MAN_SECURITY_TABLE(SEC_NEVER);
constexpr std::array<MethodSecurity, MAN_SECURITY_PAIRS> FEA_MethodSecurity = MAN_SECURITY_TABLE(SEC_NEVER);

#undef MAN_SECURITY_TABLE

// ---- support flags --------------------------------------------------------------

namespace {
// MAN_is_mgr_supported compares the result with exactly 1, so a support function must return 1 and
// not just some non-zero value.
constexpr int flag(bool on) { return on ? 1 : 0; }
}  // namespace

int MAN_get_true_support_flag() { return 1; }
int MAN_are_wfrs_supported() { return flag(variant::kHasWaveformRecorders); }
int MAN_is_transient_supported() { return flag(variant::kHasPowerQuality); }
// Passed on as it stands, so a value other than 1 makes the manager count as unsupported.
int MAN_are_tou_modules_supported() { return TOU_Modules_Supported; }
int MAN_is_flicker_supported() { return flag(variant::kHasPowerQuality); }
int MAN_is_bin_supported() { return flag(variant::kHasPowerQuality); }
int MAN_is_harmonics_evaluation_supported() { return flag(variant::kHasPowerQuality); }
int MAN_is_mains_signal_evaluation_supported() { return flag(variant::kHasPowerQuality); }
int MAN_is_disturbance_analyzer_supported() { return flag(variant::kHasPowerQuality); }
int MAN_is_harmonics_measurement_supported() { return flag(variant::kHasPowerQuality); }
int MAN_is_voltage_selection_supported() { return flag(variant::kHasPowerQuality); }
int MAN_is_signal_limit_evaluation_supported() { return flag(variant::kHasPowerQuality); }
int MAN_are_pwhs_supported() { return 1; }
int MAN_is_modbus_master_import_supported() { return flag(variant::kHasModbusMaster); }
int MAN_is_modbus_master_export_supported() { return flag(variant::kHasModbusMaster); }
int MAN_is_instrument_transformer_correction_supported() { return 1; }
int MAN_is_modbus_master_options_supported() { return flag(variant::kHasModbusMaster); }
int MAN_is_modbus_master_map_supported() { return flag(variant::kHasModbusMaster); }
int MAN_is_modbus_master_device_supported() { return flag(variant::kHasModbusMaster); }
int MAN_isPqaModuleSupported() { return flag(variant::kHasPowerQuality); }
int man_isMxuModuleSupported() { return 1; }
int man_isMtrModuleSupported() { return 1; }
int man_isMstModuleSupported() { return 1; }
int man_isMsqModuleSupported() { return 1; }
int man_isGcaModuleSupported() { return 1; }
int man_isGcdModuleSupported() { return 1; }
int man_isGioModuleSupported() { return 1; }
int man_isGieModuleSupported() { return 1; }
int man_isMhaModuleSupported() { return 1; }
int man_isComtradeModuleSupported() { return flag(variant::kHasComtrade); }

// ---- the manager table ----------------------------------------------------------

namespace {
// The table rows keep spans into these arrays and no copies, so the arrays must have static
// storage, as constants at namespace scope do.
constexpr std::span<const MethodSecurity> CREATE = MAN_MethodSecurity_SupportCreate;
constexpr std::span<const MethodSecurity> FIXED = MAN_MethodSecurity;
constexpr auto TRUE_FLAG = MAN_get_true_support_flag;
// The cast to 8 bits loses nothing, because the assertion below holds the value between 1 and 50.
constexpr auto DRE_MAX = static_cast<uint8_t>(variant::kMaxDataRecorders);
static_assert(variant::kMaxDataRecorders > 0 && variant::kMaxDataRecorders <= 50, "the Data Recorder block holds 50");
}  // namespace

// clang-format off
constexpr std::array<ManagerRow, MAN_NUM_MANAGERS> MAN_Element = {{
    {508, 0x0400, 0x2600, TRUE_FLAG, CREATE, 200},                                    // 128 SWinDemand
    {509, 0x0480, 0, TRUE_FLAG, CREATE, 70},                                          // 129 ThrmDemand
    {511, 0x0580, 0, TRUE_FLAG, CREATE, 100},                                         // 130 Minimum
    {512, 0x0600, 0x0900, TRUE_FLAG, CREATE, 245},                                    // 131 Maximum
    {537, 0x0800, 0, TRUE_FLAG, CREATE, DRE_MAX},                                     // 132 Data Rec
    {536, 0x0880, 0, MAN_are_wfrs_supported, CREATE, 14},                             // 133 Wform Rec
    {510, 0x0500, 0, TRUE_FLAG, CREATE, 125},                                         // 134 Integrator
    {520, 0x0A80, 0, TRUE_FLAG, CREATE, 50},                                          // 135 Counter
    {504, 0x0280, 0, TRUE_FLAG, CREATE, 11},                                          // 136 Digital In
    {505, 0x0300, 0, TRUE_FLAG, CREATE, 13},                                          // 137 Digital Out
    {506, 0x0380, 0, TRUE_FLAG, CREATE, 12},                                          // 138 Pulser
    {540, 0x1400, 0, TRUE_FLAG, CREATE, 1},                                           // 139 Sag/Swell
    {513, 0x0680, 0, TRUE_FLAG, CREATE, 65},                                          // 140 Setpoint
    {519, 0x0A00, 0, TRUE_FLAG, CREATE, 30},                                          // 141 OneShot Tmr
    {518, 0x0980, 0, TRUE_FLAG, CREATE, 20},                                          // 142 Periodic Tmr
    {546, 0x0D00, 0, TRUE_FLAG, CREATE, 40},                                          // 143 Ext Num
    {545, 0x1180, 0, TRUE_FLAG, CREATE, 80},                                          // 144 Ext Bool
    {544, 0x1200, 0, TRUE_FLAG, CREATE, 128},                                         // 145 Ext Pulse
    {539, 0x1480, 0, TRUE_FLAG, CREATE, 11},                                          // 146 Scheduler
    {522, 0x0B80, 0, TRUE_FLAG, FIXED, 1},                                            // 147 EventLogCtl
    {523, 0x0C80, 0, TRUE_FLAG, FIXED, 1},                                            // 148 Data Acqn
    {524, 0x0C00, 0, TRUE_FLAG, FIXED, 7},                                            // 149 Comm
    {525, 0x0D80, 0, TRUE_FLAG, FIXED, 1},                                            // 150 Diagnostics
    {527, 0x0003, 0, TRUE_FLAG, FIXED, 1},                                            // 151 Factory
    {501, 0x0100, 0, TRUE_FLAG, FIXED, 3},                                            // 152 Power Meter
    {515, 0x0780, 0, TRUE_FLAG, FIXED, 6},                                            // 153 Harmonics
    {531, 0x0E80, 0, TRUE_FLAG, FIXED, 2},                                            // 154 Symm Comp
    {514, 0x0700, 0, TRUE_FLAG, FIXED, 6},                                            // 155 FFT
    {521, 0x0B00, 0, TRUE_FLAG, CREATE, 50},                                          // 156 AND/OR
    {542, 0x1280, 0, TRUE_FLAG, CREATE, 70},                                          // 157 Pulse Merge
    {541, 0x1500, 0, TRUE_FLAG, CREATE, 80},                                          // 158 Arithmetic
    {526, 0x1580, 0, TRUE_FLAG, FIXED, 1},                                            // 159 Clock
    {553, 0x1680, 0, TRUE_FLAG, CREATE, 20},                                          // 160 Modbus Slave
    {565, 0x1800, 0, MAN_is_transient_supported, CREATE, 1},                          // 161 Transient
    {558, 0x1880, 0, TRUE_FLAG, CREATE, 10},                                          // 162 Alert
    {559, 0x1900, 0, TRUE_FLAG, CREATE, 80},                                          // 163 Convert
    {562, 0x1A00, 0, TRUE_FLAG, CREATE, 16},                                          // 164 DNP Slave Import
    {561, 0x1980, 0, TRUE_FLAG, CREATE, 100},                                         // 165 DNP Slave Export
    {563, 0x1A80, 0, TRUE_FLAG, FIXED, 3},                                            // 166 DNP Slave Options
    {564, 0x1B00, 0, TRUE_FLAG, CREATE, 30},                                          // 167 Relative Setpoint
    {567, 0x1C00, 0, TRUE_FLAG, CREATE, 70},                                          // 168 Feedback
    {569, 0x1D00, 0, TRUE_FLAG, CREATE, 90},                                          // 169 Display
    {570, 0x1D80, 0, TRUE_FLAG, FIXED, 1},                                            // 170 Display Options
    {571, 0x1E00, 0, TRUE_FLAG, CREATE, 10},                                          // 171 Scroll
    {572, 0x1E80, 0, TRUE_FLAG, CREATE, 50},                                          // 172 Store
    {573, 0x1F00, 0, MAN_are_tou_modules_supported, CREATE, 2},                       // 173 Time Of Use
    {574, 0x1080, 0, TRUE_FLAG, CREATE, 14},                                          // 174 Calibration Pulser
    {503, 0x0200, 0, TRUE_FLAG, CREATE, 4},                                           // 175 Analog Out
    {575, 0x1F80, 0, MAN_is_flicker_supported, CREATE, 1},                            // 176 Flicker
    {577, 0x2000, 0, MAN_is_bin_supported, CREATE, 15},                               // 177 Bin
    {578, 0x2080, 0, MAN_is_harmonics_evaluation_supported, CREATE, 9},               // 178 Harmonics Evaluation
    {579, 0x2100, 0, MAN_is_mains_signal_evaluation_supported, CREATE, 5},            // 179 Mains Signaling Evaluation
    {580, 0x2180, 0, MAN_is_disturbance_analyzer_supported, CREATE, 6},               // 180 Disturbance Analyzer
    {581, 0x2200, 0, MAN_is_harmonics_measurement_supported, CREATE, 12},             // 181 Harmonics Measurement
    {582, 0x2280, 0, MAN_is_voltage_selection_supported, CREATE, 2},                  // 182 Voltage Selection
    {583, 0x2300, 0, MAN_is_signal_limit_evaluation_supported, CREATE, 15},           // 183 Signal Limit Evaluation
    {566, 0x1B80, 0, MAN_are_pwhs_supported, CREATE, 5},                              // 184 Power Harmonics
    {584, 0x2380, 0, TRUE_FLAG, CREATE, 50},                                          // 185 Log Export
    {585, 0x2400, 0, TRUE_FLAG, CREATE, 16},                                          // 186 Security User
    {586, 0x2480, 0, TRUE_FLAG, FIXED, 1},                                            // 187 Security Options
    {548, 0x2500, 0, MAN_is_modbus_master_import_supported, CREATE, 64},              // 188 Modbus Import
    {549, 0x2580, 0, MAN_is_modbus_master_export_supported, CREATE, 64},              // 189 Modbus Export
    {587, 0x2680, 0, TRUE_FLAG, CREATE, 50},                                          // 190 Web Page
    {590, 0x2800, 0, MAN_is_instrument_transformer_correction_supported, FIXED, 6},   // 191 Instr Xformer Correction
    {595, 0x2A80, 0, MAN_is_modbus_master_options_supported, FIXED, 1},               // 192 Modbus Master Options
    {593, 0x2980, 0, MAN_is_modbus_master_map_supported, CREATE, 20},                 // 193 Modbus Master Map
    {594, 0x2A00, 0, MAN_is_modbus_master_device_supported, CREATE, 64},              // 194 Modbus Master Device
    {597, 0x2B00, 0, MAN_isPqaModuleSupported, CREATE, 1},                            // 195 Power Quality Aggregator
    {592, 0x2900, 0, TRUE_FLAG, CREATE, 50},                                          // 196 Averaging
    {601, 0xC800, 0, man_isMxuModuleSupported, CREATE, 1},                            // 197 IEC 61850 MMXU
    {602, 0xC840, 0, man_isMtrModuleSupported, CREATE, 1},                            // 198 IEC 61850 MMTR
    {603, 0xC880, 0, man_isMstModuleSupported, CREATE, 1},                            // 199 IEC 61850 MSTA
    {604, 0xC8C0, 0, man_isMsqModuleSupported, CREATE, 1},                            // 200 IEC 61850 MSQI
    {605, 0xC900, 0, man_isGcaModuleSupported, CREATE, 1},                            // 201 IEC 61850 GGIO Cust AI
    {606, 0xC940, 0, man_isGcdModuleSupported, CREATE, 1},                            // 202 IEC 61850 GGIO Cust DI
    {607, 0xC980, 0, man_isGioModuleSupported, CREATE, 1},                            // 203 IEC 61850 GGIO Onb
    {608, 0xC9C0, 0, man_isGieModuleSupported, CREATE, 1},                            // 204 IEC 61850 GGIO Exp
    {609, 0xCA00, 0, man_isMhaModuleSupported, CREATE, 1},                            // 205 IEC 61850 MHAI
    {610, 0xCA40, 0, man_isComtradeModuleSupported, CREATE, 2},                       // 206 COMTRADE
}};
// clang-format on

namespace {
// Only classes with more than 128 instances continue in a second block.
constexpr bool second_blocks_are_sound() {
  // MAN_Get_ModuleHandle adds k - 128 to the second block for instances from 128 on, so a class of
  // 200 without such a block would yield handles counted from 0. A class of exactly 128 passes
  // without one; a class of 245 needs it, since the first block ends after 128 handles.
  for (const ManagerRow& row : MAN_Element)
    if ((row.second_block != 0) != (row.max_instances > 128)) return false;
  return true;
}
static_assert(second_blocks_are_sound(), "a second block exactly for classes of more than 128 instances");

// Fills the change flags so that the first aggregate read computes a sum instead of answering the
// initial 0.
constexpr std::array<uint16_t, MAN_NUM_MANAGERS> all_set() {
  std::array<uint16_t, MAN_NUM_MANAGERS> a{};
  a.fill(1);
  return a;
}

// Manager handles count from 128 in the table above, which makes this row 62.
constexpr uint16_t WEB_PAGE_ROW = 190 - MAN_FIRST_HANDLE;
constexpr std::size_t PAGE_LOCATION_BUFFER = 256;
}  // namespace

// After a recomputation the aggregate equals the manager's own count plus the destroyed count plus
// the sum of the instances' counters, modulo 2^32. The change flag marks the stored aggregate as
// stale, so code that adds to one of the parts has to set it.
std::array<uint32_t, MAN_NUM_MANAGERS> MAN_setup_count{};
std::array<uint32_t, MAN_NUM_MANAGERS> MAN_destroyed_setup_count{};
std::array<uint32_t, MAN_NUM_MANAGERS> MAN_aggregate_setup_count{};
std::array<uint16_t, MAN_NUM_MANAGERS> MAN_setup_change_flag = all_set();

// ---- table look-ups ---------------------------------------------------------------

uint16_t MAN_Get_BaseHandle(uint16_t row) { return row < MAN_NUM_MANAGERS ? MAN_Element[row].first_handle : 0; }

// An answer of 0 means either an unknown row or a class that fits into one block.
uint16_t MAN_Get_SecondBaseHandle(uint16_t row) { return row < MAN_NUM_MANAGERS ? MAN_Element[row].second_block : 0; }

uint16_t MAN_Get_NumberOf_Modules(uint16_t row) { return row < MAN_NUM_MANAGERS ? MAN_Element[row].max_instances : 0; }

uint16_t MAN_Get_ModuleHandle(uint16_t row, uint16_t k) {
  if (row >= MAN_NUM_MANAGERS || k >= MAN_Element[row].max_instances) return 0;
  const ManagerRow& m = MAN_Element[row];
  // Row 3 has 245 instances in blocks 0x0600 and 0x0900: k = 127 gives 0x067F, k = 128 gives
  // 0x0900 and the last one, k = 244, gives 0x0974.
  return static_cast<uint16_t>(k < 128 ? m.first_handle + k : m.second_block + (k - 128));
}

int MAN_IsModuleManaged(uint16_t row, uint16_t handle) {
  if (row >= MAN_NUM_MANAGERS) return 0;
  const ManagerRow& m = MAN_Element[row];
  // The ranges mirror MAN_Get_ModuleHandle and must change together with it. Row 3 accepts 0x0600
  // to 0x067F and 0x0900 to 0x0974. A class with fewer than 128 instances ends earlier: row 1,
  // with 70 from 0x0480, accepts handles up to 0x04C5.
  const unsigned first_count = m.max_instances < 128 ? m.max_instances : 128;
  if (handle >= m.first_handle && handle < m.first_handle + first_count) return 1;
  if (m.second_block != 0 && m.max_instances > 128 && handle >= m.second_block &&
      handle < m.second_block + (m.max_instances - 128u))
    return 1;
  return 0;
}

int MAN_is_mgr_supported(uint16_t row) {
  return row < MAN_NUM_MANAGERS && MAN_Element[row].supported != nullptr && MAN_Element[row].supported() == 1 ? 1 : 0;
}

void MAN_Inc_SetupCount(uint16_t row) {
  if (row >= MAN_NUM_MANAGERS) return;
  MAN_setup_count[row] += 1;
  // The count is part of the aggregate, so the flag must be set with it, or read_aggregate would
  // go on answering the old sum.
  MAN_setup_change_flag[row] = 1;
  FEA_Set_Setup_Change_Flag();
}

void MAN_Factory_Init() {
  MAN_setup_count.fill(0);
  MAN_destroyed_setup_count.fill(0);
  MAN_aggregate_setup_count.fill(0);
  MAN_setup_change_flag.fill(1);
}

// Keeps the three counters and just forces the next aggregate read to ask the instances again.
void MAN_PowerUp_Init() { MAN_setup_change_flag.fill(1); }

// ---- replies and calls ------------------------------------------------------------

namespace {

int fail(AnyData* a, uint16_t code, int32_t value, const char* text) {
  AnyData_Set_ExtExcept(a, code, value, text);
  return 0;
}

// The caller's AnyData points at a buffer the reply can be written into
// (a void argument may come with one).
bool has_buffer(const AnyData* a) {
  return a->v.ptr != nullptr && (AnyData_IsPointerTag(a->type) || a->type == ADT_VOID);
}

int reply_uint16(AnyData* a, uint16_t value) {
  if (has_buffer(a))
    AnyData_Set_UINT16_POINT(a, value);
  else
    AnyData_Set_UINT16(a, value);
  return 1;
}

// Passes the exception a call left in `from` on to the caller, with its
// code replaced when `code` is given; a failure without one becomes an
// internal error.
int pass_exception(const AnyData& from, AnyData* a, uint16_t code = 0) {
  ExtException e{};
  if (!AnyData_Get_ExtExcept(&from, &e)) return fail(a, EXC_INTERNAL, 0, Str_Internal);
  return fail(a, code != 0 ? code : e.code, e.value, e.text);
}

// An instance exists when it answers method 1.
bool instance_exists(uint16_t handle) { return ManLocalCall(ADT_UINT32_PTR).call(handle, VYN_READ_CLASS) != 0; }

// Sum of the setup counters (method 80, requester the Feature Manager) of
// the instances that answer.
uint32_t instances_setup_sum(uint16_t row) {
  // Failed calls add nothing, so handles without an instance do no harm to the sum. The loop makes
  // one call for each possible instance, up to 245, a cost that read_aggregate avoids by keeping
  // the result.
  uint32_t sum = 0;
  for (uint16_t k = 0; k < MAN_Element[row].max_instances; ++k) {
    // A new call object in each round gives a fresh tag and buffer, since the reply or exception
    // of the round before has replaced them.
    ManLocalCall c(ADT_UINT32_PTR);
    if (c.call(MAN_Get_ModuleHandle(row, k), VYN_READ_SETUP_COUNT, HANDLE_FEATURE_MANAGER))
      sum += AnyData_CastTo_UINT32(&c.d);
  }
  return sum;
}

int read_aggregate(uint16_t row, AnyData* a) {
  if (MAN_setup_change_flag[row]) {
    // With 3 changes of the manager's own, 5 carried over from destroyed instances and counters of
    // 7 and 2 in the living ones, the aggregate is 17. Later reads answer this stored value until
    // the flag is set again.
    MAN_aggregate_setup_count[row] = MAN_setup_count[row] + MAN_destroyed_setup_count[row] + instances_setup_sum(row);
    MAN_setup_change_flag[row] = 0;
  }
  return MAN_Reply_UINT32(a, MAN_aggregate_setup_count[row]);
}

// 1503: the destroyed count absorbs the difference, so that the next
// recomputation gives the value again.
int write_aggregate(uint16_t row, AnyData* a) {
  // Taken out first, because the reply goes into the same AnyData.
  const uint32_t v = AnyData_CastTo_UINT32(a);
  MAN_aggregate_setup_count[row] = v;
  // Unsigned arithmetic allows a value below the present sum. Writing 10 with an own count of 4
  // and instance counters of 9 stores 10 - 13 = 0xFFFFFFFD; the next recomputation, 4 + 0xFFFFFFFD
  // + 9, wraps back to 10.
  MAN_destroyed_setup_count[row] = v - (MAN_setup_count[row] + instances_setup_sum(row));
  MAN_setup_change_flag[row] = 0;
  return MAN_Reply_Boolean(a, 1);
}

int read_instances(uint16_t row, AnyData* a) {
  a->type = ADT_HANDLE_LIST;
  uint32_t n = 0;
  for (uint16_t k = 0; k < MAN_Element[row].max_instances; ++k) {
    const uint16_t h = MAN_Get_ModuleHandle(row, k);
    // Handles go into elements 1 and up; element 0 is left for the count, which is known only
    // after the loop. A full class of 245 fills 246 elements, so the caller's buffer must have
    // room for them.
    if (instance_exists(h)) AnyData_Set_UINT16_ARRAY_Element(a, h, ++n);
  }
  AnyData_Set_UINT16_ARRAY_Element(a, static_cast<uint16_t>(n), 0);
  return 1;
}

int all_online(uint16_t row, AnyData* a) {
  // Starts as true and is cleared by an instance that answers 0. Failed calls are passed over, so
  // a class without created instances answers true.
  uint32_t online = 1;
  for (uint16_t k = 0; k < MAN_Element[row].max_instances; ++k) {
    ManLocalCall c(ADT_BOOLEAN_PTR);
    if (c.call(MAN_Get_ModuleHandle(row, k), VYN_READ_STATE) && AnyData_CastTo_Boolean(&c.d) == 0) online = 0;
  }
  return MAN_Reply_Boolean(a, online);
}

// 1500: which instance the argument names (see the create steps in the
// handler); 0 with the exception when it names none that can be created.
int select_instance(uint16_t row, AnyData* a, uint16_t* handle) {
  const ManagerRow& m = MAN_Element[row];
  // Checked ahead of the switch, so that the uint32 and void cases can share the search for a free
  // instance.
  if (a->type == ADT_UINT32_PTR) {
    const uint32_t id = AnyData_CastTo_UINT32(a);
    if (id != m.class_id) return fail(a, EXC_BAD_ARGUMENT, static_cast<int32_t>(id), Str_GetLost);
  }
  switch (a->type) {
    case ADT_UINT32_PTR:  // the managed class: as void
    case ADT_VOID:
      // Takes the lowest free place: with instances 0, 1 and 3 existing, k = 2 is chosen, so
      // places left by destroyed modules are used again.
      for (uint16_t k = 0; k < m.max_instances; ++k) {
        const uint16_t h = MAN_Get_ModuleHandle(row, k);
        if (!instance_exists(h)) {
          *handle = h;
          return 1;
        }
      }
      return fail(a, EXC_BAD_ARGUMENT, 0, Str_NoMoreModules);
    case ADT_UINT8_ARRAY: {
      ParsedModuleName parsed{0, 0};
      // parsed is looked at only after the parser has succeeded; a well-formed name of another
      // class is refused as well.
      if (!parse_module_name(static_cast<const char*>(a->v.ptr), &parsed) || parsed.class_id != m.class_id)
        return fail(a, EXC_BAD_ARGUMENT, 0, Str_GetLost);
      const uint32_t number = parsed.instance;
      if (number > m.max_instances) return fail(a, EXC_BAD_ARGUMENT, 0, Str_OutOfBounds);
      // Numbers in names start at 1 and k at 0: instance 200 of the first row is k = 199, which
      // gives handle 0x2600 + 71 = 0x2647.
      const uint16_t h = MAN_Get_ModuleHandle(row, static_cast<uint16_t>(number - 1));
      if (instance_exists(h)) return fail(a, EXC_BAD_ARGUMENT, 0, Str_AlreadyExists);
      *handle = h;
      return 1;
    }
    case ADT_HANDLE_PTR: {
      const uint16_t h = AnyData_CastTo_UINT16(a);
      // A handle outside this manager's own blocks is refused before an instance is asked, so one
      // manager cannot create a module of another class.
      if (!MAN_IsModuleManaged(row, h)) return fail(a, EXC_BAD_ARGUMENT, 0, Str_OutOfBounds);
      if (instance_exists(h)) return fail(a, EXC_BAD_ARGUMENT, 0, Str_AlreadyExists);
      *handle = h;
      return 1;
    }
    // The exception's value carries the argument tag that was refused.
    default: return fail(a, EXC_BAD_ARGUMENT, a->type, Str_WrongDataType);
  }
}

// Works in three steps: the security table says whether the class allows creating, select_instance
// turns the argument into a free handle, and the object at that handle carries out the create
// itself.
int create_module(uint16_t row, AnyData* a, uint16_t requester) {
  const ManagerRow& m = MAN_Element[row];
  const MethodSecurity* pair = nullptr;
  // The table that answers the security level requests also decides here, so the published level
  // and the behaviour agree. A row becomes fixed by getting FIXED as its table.
  for (const MethodSecurity& p : m.security)
    if (p.method == MAN_CREATE_MODULE) {
      pair = &p;
      break;
    }
  if (pair == nullptr) return fail(a, EXC_BAD_ARGUMENT, 0, Str_Internal);
  if (pair->level == SEC_NEVER) return fail(a, EXC_BAD_ARGUMENT, 0, Str_CreateNotSupported);
  uint16_t handle = 0;
  // select_instance has already put the exception into a, so nothing is added here.
  if (!select_instance(row, a, &handle)) return 0;
  ManLocalCall create(ADT_BOOLEAN_PTR);
  if (!create.call(handle, VYN_INT_CREATE, requester)) return pass_exception(create.d, a);
  // The event, the count and the change flag follow only a successful create, so a refused request
  // leaves no event and no raised counter behind. The same requester is given to the new instance
  // and to the event.
  EVR_writeEventWithCurrentTime(10, 0, requester, &AnyStr_ChangedSetup, handle, &AnyStr_ModuleCreated);
  MAN_setup_count[row] += 1;
  MAN_setup_change_flag[row] = 1;
  return reply_uint16(a, handle);
}

// The instance carries out its own destruction; the manager checks that the handle belongs to it,
// takes over the instance's setup counter and writes the event.
int destroy_module(uint16_t row, AnyData* a, uint16_t requester) {
  if (a->type != ADT_UINT16_PTR) return fail(a, EXC_BAD_ARGUMENT, a->type, Str_WrongDataType);
  const uint16_t handle = AnyData_CastTo_UINT16(a);
  if (!MAN_IsModuleManaged(row, handle)) return fail(a, EXC_BAD_ARGUMENT, 0, Str_NotManaged);
  // The counter has to be read while the instance still answers. If that read fails, the count
  // stays 0 and the destroy is tried all the same.
  uint32_t count = 0;
  {
    ManLocalCall c(ADT_UINT32_PTR);
    if (c.call(handle, VYN_READ_SETUP_COUNT)) count = AnyData_CastTo_UINT32(&c.d);
  }
  ManLocalCall destroy(ADT_BOOLEAN_PTR);
  // The instance sees REQUESTER_INTERNAL and not the caller; the real requester goes into the
  // event below.
  if (!destroy.call(handle, VYN_INT_DESTROY, REQUESTER_INTERNAL)) {
    ExtException e{};
    // The manager that was addressed does exist, so a missing instance is reported as a bad
    // argument and not as a missing object. Other failures keep their code, since 0 tells
    // pass_exception to leave it alone.
    const bool gone = AnyData_Get_ExtExcept(&destroy.d, &e) && e.code == EXC_DOES_NOT_EXIST;
    return pass_exception(destroy.d, a, gone ? EXC_BAD_ARGUMENT : 0);
  }
  EVR_writeEventWithCurrentTime(10, 0, requester, &AnyStr_ChangedSetup, handle, &AnyStr_ModuleDestroyed);
  MAN_setup_count[row] += 1;
  // Carries the lost counter over, so that the aggregate does not drop. Destroying an instance
  // whose counter is 6 takes 6 from the instance sum, adds 6 here and 1 to the manager's own
  // count, and the aggregate rises by 1.
  MAN_destroyed_setup_count[row] += count;
  MAN_setup_change_flag[row] = 1;
  return MAN_Reply_Boolean(a, 1);
}

// 30060 at the Web Page manager: the first created Web Page module whose
// page location is the text, or 0.
int find_web_page(uint16_t row, AnyData* a) {
  if (a->type != ADT_UINT8_ARRAY || a->v.ptr == nullptr) return fail(a, EXC_BAD_ARGUMENT, a->type, Str_WrongDataType);
  const char* wanted = static_cast<const char*>(a->v.ptr);
  // The bound stops the scan at 256 bytes when the text has no terminator before that.
  const std::size_t wanted_length = strnlen(wanted, PAGE_LOCATION_BUFFER);
  uint16_t found = 0;
  for (uint16_t k = 0; k < MAN_Element[row].max_instances && found == 0; ++k) {
    const uint16_t h = MAN_Get_ModuleHandle(row, k);
    AnyBuffer<PAGE_LOCATION_BUFFER> buffer{};
    AnyData d = AnyData_MakeBuffer(buffer.data());
    d.type = ADT_UINT8_ARRAY;
    // Places where the call fails are passed over, as are answers of another type or without a
    // text, so one odd module does not end the search.
    if (!Map2(h, WEP_INT_PAGE_LOCATION, &d, REQUESTER_INTERNAL) || d.type != ADT_UINT8_ARRAY || d.v.ptr == nullptr)
      continue;
    const char* location = static_cast<const char*>(d.v.ptr);
    const std::size_t length = strnlen(location, PAGE_LOCATION_BUFFER);
    // The lengths must agree, so a location that merely begins with the wanted text does not
    // match. The comparison is byte for byte, so upper and lower case differ.
    if (length == wanted_length && std::memcmp(location, wanted, length) == 0) found = h;
  }
  // Finding nothing is a success with handle 0. The result is set as a plain uint16 and not
  // through reply_uint16, although the argument came with a buffer.
  AnyData_Set_UINT16(a, found);
  return 1;
}

}  // namespace

int MAN_Reply_UINT32(AnyData* a, uint32_t value) {
  // An argument must have been read before this point, as the value goes into the buffer that held
  // it.
  if (has_buffer(a))
    AnyData_Set_UINT32_POINT(a, value);
  else
    AnyData_Set_UINT32(a, value);
  return 1;
}

int MAN_Reply_Boolean(AnyData* a, uint32_t value) {
  if (has_buffer(a))
    AnyData_Set_Boolean_Point(a, value);
  else
    AnyData_Set_Boolean(a, value);
  return 1;
}

int MAN_Reply_ManagerName(AnyData* a, uint32_t class_id) {
  char name[COM_NAME_SIZE];
  if (get_manager_name(name, sizeof name, class_id) == nullptr) return fail(a, EXC_INTERNAL, 0, Str_Internal);
  // The length includes the terminating zero. Without a buffer only the type is set and no text is
  // delivered.
  if (has_buffer(a))
    AnyData_Set_UINT8_ARRAY(a, reinterpret_cast<const uint8_t*>(name), static_cast<uint32_t>(std::strlen(name) + 1));
  else
    a->type = ADT_UINT8_ARRAY;
  return 1;
}

int MAN_Reply_LabelOrName(AnyData* a, uint16_t handle, uint32_t class_id) {
  // A failed label read can leave its exception in a, while has_buffer judges by tag and pointer.
  // Restoring the caller's copy lets the name reply start from the original argument.
  const AnyData caller = *a;
  if (LABELS_Read_Label(a, handle, LABEL_KIND_LABEL)) return 1;
  *a = caller;
  return MAN_Reply_ManagerName(a, class_id);
}

ManLocalCall::ManLocalCall(uint8_t tag) {
  // This assignment replaces the whole of d, so the tag has to be set after it. d points at the
  // object's buffer, so a result must be used while the call object is alive.
  d = AnyData_MakeBuffer(buffer.data());
  d.type = tag;
}

int ManLocalCall::call(uint16_t handle, uint16_t method, uint16_t requester) {
  return Map2(handle, method, &d, requester);
}

int MAN_Read_Name(uint16_t row, AnyData* a) {
  // MAN_Map has checked the row already; the test here serves callers that come in directly.
  if (row >= MAN_NUM_MANAGERS) return fail(a, EXC_INTERNAL, 0, Str_Internal);
  return MAN_Reply_ManagerName(a, MAN_Element[row].class_id);
}

int MAN_Map(uint16_t row, uint16_t method, AnyData* a, uint16_t requester) {
  // The test covers the row's range too, so the helpers called below index MAN_Element and the
  // counters without a check of their own. The manager of an unsupported class answers like a
  // handle with no object.
  if (!MAN_is_mgr_supported(row)) return MAP2_object_does_not_exist(a);
  const ManagerRow& m = MAN_Element[row];
  // Row 3, for example, has the manager handle 128 + 3 = 131.
  const auto self = static_cast<uint16_t>(MAN_FIRST_HANDLE + row);
  switch (method) {
    // Answers the managers' own class, the same for each row; the class a row manages is answered
    // by MAN_READ_MANAGED_CLASS.
    case VYN_READ_CLASS: return COM_Module_Read_Class(a, MAN_CLASS_ID);
    case VYN_READ_NAME: return MAN_Read_Name(row, a);
    case VYN_READ_LABEL: return MAN_Reply_LabelOrName(a, self, m.class_id);
    case VYN_READ_SETUP_COUNT: return COM_Module_Read_SetupCount(a, MAN_setup_count[row]);
    case VYN_WRITE_SETUP_COUNT: return COM_write_setup_count(a, &MAN_setup_count[row]);
    case MAN_READ_AGGREGATE: return read_aggregate(row, a);
    case VYN_WRITE_LABEL: return LABELS_Write_Label(a, self, LABEL_KIND_LABEL, requester);
    case VYN_READ_SECURITY_LEVEL: return COM_Read_SecurityLevel(a, m.security);
    case VYN_READ_ALL_SECURITY_LEVELS: return COM_Read_AllSecurityLevels(a, m.security);
    case VYN_READ_PARENT: return COM_Read_ParentHandle(a, HANDLE_FEATURE_MANAGER);
    case VYN_READ_OWNERS: return COM_Read_Owners(a, self);
    case VYN_IS_A: return COM_IsA(a, static_cast<int32_t>(MAN_CLASS_ID));
    case VYN_READ_SETUP_HANDLES: return read_instances(row, a);
    case VYN_READ_STATE: return MAN_Reply_Boolean(a, 1);
    case MAN_CREATE_MODULE: return create_module(row, a, requester);
    case MAN_DESTROY_MODULE: return destroy_module(row, a, requester);
    case MAN_READ_MANAGED_CLASS: return MAN_Reply_UINT32(a, m.class_id);
    case MAN_WRITE_AGGREGATE: return write_aggregate(row, a);
    case MAN_ALL_ONLINE: return all_online(row, a);
    case MAN_READ_MAX_INSTANCES: return MAN_Reply_UINT32(a, m.max_instances);
    case MAN_INT_SETUP_NOTICE: {
      // Makes the next aggregate read ask the instances again; the notice then goes on to the
      // Feature Manager. The outcome of that call is not looked at, so the sender gets true either
      // way.
      MAN_setup_change_flag[row] = 1;
      ManLocalCall notice(ADT_BOOLEAN_PTR);
      notice.call(HANDLE_FEATURE_MANAGER, MAN_INT_SETUP_NOTICE);
      return MAN_Reply_Boolean(a, 1);
    }
    // Handed to the first handle of the class with the caller's own AnyData, so the reply or
    // exception from there is the answer.
    case VYN_INT_SANITY_CHECK: return Map2(m.first_handle, VYN_INT_SANITY_CHECK, a, requester);
    case MAN_INT_FIND_WEB_PAGE:
      // The search asks instances for a page location, so it is tied to the Web Page row; other
      // managers refuse the method.
      if (row == WEB_PAGE_ROW) return find_web_page(row, a);
      return fail(a, EXC_NOT_IMPLEMENTED, 0, Str_GetLost);
    // These methods are recognised but not carried out by managers. They answer
    // EXC_NOT_IMPLEMENTED, while unknown numbers reach the default and get EXC_INVALID_REQUEST, so
    // a client can tell the two apart.
    case VYN_METHOD_81:
    case 101:
    case 134:
    case VYN_READ_INPUT_HANDLES:
    case VYN_WRITE_INPUT_HANDLES:
    case VYN_READ_INPUT_CLASSES:
    case VYN_READ_OUTPUT_HANDLES:
    case VYN_READ_UPDATE_PERIOD:
    case VYN_METHOD_1006:
    case VYN_READ_INPUT_NAMES:
    case 1021:
    case 1022:
    case VYN_WRITE_STATE:
    case 1504: return fail(a, EXC_NOT_IMPLEMENTED, 0, Str_ToBeDone);
    default: return fail(a, EXC_INVALID_REQUEST, 0, Str_GetLost);
  }
}

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(17, MAN_Factory_Init));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(15, MAN_PowerUp_Init));
