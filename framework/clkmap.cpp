// The Clock module's method handler.
#include <array>
#include <cstring>
#include <vector>

#include "framework/class_handlers.h"
#include "framework/clk.h"
#include "framework/common.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"

// The module has no inputs: those methods are never allowed.
const std::array<MethodSecurity, 21> CLK_MethodSecurity = {{
    {1, SEC_READ},     {2, SEC_READ},     {3, SEC_READ},     {128, SEC_SETUP}, {129, SEC_READ},  {130, SEC_READ},
    {131, SEC_READ},   {132, SEC_READ},   {133, SEC_READ},   {1000, SEC_NEVER}, {1001, SEC_NEVER}, {1002, SEC_NEVER},
    {1007, SEC_NEVER}, {1003, SEC_READ},  {1004, SEC_READ},  {80, SEC_READ},   {81, SEC_NEVER},  {1005, SEC_READ},
    {1006, SEC_NEVER}, {1030, SEC_READ},  {1031, SEC_SETUP},
}};

namespace {

constexpr uint16_t CLK_METHOD_TO_LOCAL_TIME = 30048;
constexpr uint16_t CLK_UPDATE_RATE_ONE_SECOND = 3;

constexpr const char CLK_Str_NtpNeedsEthernet[] =
    "CLK Setup Error: Time Sync Source must be set to ETHERNET for NTP time sync";
constexpr const char CLK_Str_NtpNeedsUtc[] = "CLK Setup Error: NTP Time Sync uses UTC Time Type.";
constexpr const char CLK_Str_NoIrigb[] = "Attempting to set IRIG-B timesync source with no IRIG-B hardware present.";
constexpr const char CLK_Str_EndBeforeStart[] = "DST Setup Error: DST END before DST START";
constexpr const char CLK_Str_PeriodTooShort[] = "DST Setup Error: DST period shorter than DST offset";
constexpr const char CLK_Str_PeriodsOverlap[] = "DST Setup Error: DST periods overlap";

int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

// The setup checks of going online, in order; null when the setup is sound.
const char* setup_error() {
  const uint16_t source = AnyData_CastTo_UINT16(&CLK_TimeSyncSource);
  if (AnyData_CastTo_UINT16(&CLK_EnableNTP) == CLK_NTP_YES) {
    if (source != CLK_SOURCE_ETHERNET) return CLK_Str_NtpNeedsEthernet;
    if (AnyData_CastTo_UINT16(&CLK_TimeSyncType) != CLK_TYPE_UTC) return CLK_Str_NtpNeedsUtc;
  }
  if (source == CLK_SOURCE_IRIGB && CLK_IsIrigbHardwarePresent() == 0) return CLK_Str_NoIrigb;
  // The DST pairs in unsigned arithmetic, the first failing pair deciding.
  const auto d = static_cast<uint32_t>(AnyData_CastTo_INT32(&CLK_DSTOffset));
  for (uint16_t j = 0; j < CLK_NUM_DST_PERIODS; ++j) {
    const uint32_t start = AnyData_CastTo_UINT32(&CLK_DST_Start[j]);
    const uint32_t end = AnyData_CastTo_UINT32(&CLK_DST_End[j]);
    if (start >= end) return CLK_Str_EndBeforeStart;
    if (start >= end - d) return CLK_Str_PeriodTooShort;
    if (j > 0 && start <= AnyData_CastTo_UINT32(&CLK_DST_End[j - 1])) return CLK_Str_PeriodsOverlap;
  }
  return nullptr;
}

int write_state(AnyData* a) {
  const uint32_t state = AnyData_CastTo_UINT32(a);
  if (a->type != ADT_BOOLEAN_PTR || state > 1) return fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
  if (state != CLK_State) {
    if (state == 1) {
      if (const char* error = setup_error()) return fail(a, EXC_BAD_ARGUMENT, error);
      CLK_SetupCount += 1;
      CLK_State = 1;
      AnyData_Set_Exception(&CLK_DSTFlag, 0);  // the next step sets it
    } else {
      CLK_SetupCount += 1;
      CLK_State = 0;
    }
  }
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

int may_setup_change(AnyData* a) {
  if (CLK_State != 0) return fail(a, EXC_BAD_ARGUMENT, Str_NoSetupChanges);
  CLK_Temp_src = AnyData_CastTo_UINT16(&CLK_TimeSyncSource);
  return 1;
}

int setup_changed() {
  CLK_SetupCount += 1;
  if (AnyData_CastTo_UINT16(&CLK_TimeSyncSource) != CLK_Temp_src) Time_SyncLost_DueTo_CLK_SetupChange();
  return 1;
}

// 30048: the time stamp the argument points at, from UTC to local time.
int to_local_time(AnyData* a) {
  auto* target = static_cast<unsigned char*>(AnyData_CastTo_VoidPtr(a));
  if (a->type != ADT_TIMESTAMP_PTR || target == nullptr) return fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
  TimeStamp stamp{};
  std::memcpy(&stamp, target, sizeof stamp);
  const int32_t t = AnyData_CastTo_INT32(&CLK_TZOffset);
  const int32_t d = AnyData_CastTo_INT32(&CLK_DSTOffset);
  int64_t local = static_cast<int64_t>(stamp.seconds) + t;
  if (CLK_within_DST_period(0, stamp.seconds, t, d)) local += d;
  stamp.seconds = static_cast<uint32_t>(local);
  std::memcpy(target, &stamp, sizeof stamp);
  return 1;
}

// The module's setup data in a fixed form: the state, then each setup
// register's tag and 32-bit value.
int check_sanity(AnyData* a) {
  std::vector<uint8_t> data;
  data.push_back(static_cast<uint8_t>(CLK_State));
  for (const RegisterDecl& decl : CLK_registers.setups) {
    const AnyData* cell = decl.cells.at(0);
    const uint32_t bits = cell->v.u32;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&bits);
    data.push_back(cell->type);
    data.insert(data.end(), bytes, bytes + sizeof bits);
  }
  return COM_CheckSanity(data.data(), data.size(), &CLK_Prev_CRC, &CLK_Setup_Flag, &CLK_Recalc_Flag,
                         CLK_MANAGER_HANDLE, a);
}

}  // namespace

int CLK_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  if (COM_check_module_method(CLK_MODULE_HANDLE, index, method, a, 0, CLK_State) == 0) return 0;
  int ok = 0;
  switch (method) {
    case VYN_READ_CLASS: ok = COM_Module_Read_Class(a, CLK_CLASS_ID); break;
    case VYN_READ_NAME: ok = COM_Module_Read_Name(0, a, CLK_CLASS_ID); break;
    case VYN_READ_LABEL: ok = COM_Module_Read_Label(0, a, CLK_CLASS_ID, CLK_MODULE_HANDLE); break;
    case VYN_READ_SETUP_COUNT: ok = COM_Module_Read_SetupCount(a, CLK_SetupCount); break;
    case VYN_WRITE_SETUP_COUNT: ok = COM_write_setup_count(a, &CLK_SetupCount); break;
    case VYN_METHOD_81:
    case VYN_READ_INPUT_HANDLES:
    case VYN_WRITE_INPUT_HANDLES:
    case VYN_READ_INPUT_CLASSES:
    case VYN_METHOD_1006:
    case VYN_READ_INPUT_NAMES: ok = fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone); break;
    case VYN_WRITE_LABEL: ok = LABELS_Write_Label(a, CLK_MODULE_HANDLE, LABEL_KIND_LABEL, requester); break;
    case VYN_READ_SECURITY_LEVEL: ok = COM_Read_SecurityLevel(a, CLK_MethodSecurity); break;
    case VYN_READ_ALL_SECURITY_LEVELS: ok = COM_Read_AllSecurityLevels(a, CLK_MethodSecurity); break;
    case VYN_READ_PARENT: ok = COM_Read_ParentHandle(a, CLK_MANAGER_HANDLE); break;
    case VYN_READ_OWNERS: ok = COM_Read_Owners(a, CLK_MODULE_HANDLE); break;
    case VYN_IS_A: ok = COM_IsA(a, CLK_CLASS_ID); break;
    case VYN_READ_OUTPUT_HANDLES: ok = COM_Read_Output_Handles(0, a, CLK_registers.outputs); break;
    case VYN_READ_SETUP_HANDLES: ok = COM_Read_Setup_Handles(0, a, CLK_registers.setups); break;
    case VYN_READ_UPDATE_PERIOD:
      AnyData_Set_UpdateRate_POINT(a, CLK_UPDATE_RATE_ONE_SECOND);
      ok = 1;
      break;
    case VYN_READ_STATE: ok = COM_Read_State(0, a, &CLK_State); break;
    case VYN_WRITE_STATE: ok = write_state(a); break;
    case VYN_INT_REGISTER_NAME: ok = COM_Read_ModuleRegisterName(a, CLK_registers, requester); break;
    case VYN_INT_MAY_SETUP_CHANGE: ok = may_setup_change(a); break;
    case VYN_INT_SETUP_CHANGED: ok = setup_changed(); break;
    case VYN_INT_SANITY_CHECK: ok = check_sanity(a); break;
    case CLK_METHOD_TO_LOCAL_TIME: ok = to_local_time(a); break;
    default: ok = fail(a, EXC_INVALID_REQUEST, Str_GetLost); break;
  }
  if (ok) COM_update_after_method(method, &CLK_Setup_Flag);
  return ok;
}
