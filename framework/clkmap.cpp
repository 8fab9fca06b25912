// The Clock module's method handler: a fixed type of the module helper.
#include <array>
#include <cstring>

#include "framework/clk.h"
#include "framework/common.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"

// The module has no inputs: those methods are never allowed.
const std::array<MethodSecurity, 21> CLK_MethodSecurity =
    MODHELP_security<SECF_NO_SETUP_COUNT_WRITE | SECF_NO_INPUTS>();

namespace {

constexpr uint16_t CLK_METHOD_TO_LOCAL_TIME = 30048;
constexpr uint8_t CLK_UPDATE_RATE_ONE_SECOND = 3;

constexpr const char CLK_Str_NtpNeedsEthernet[] =
    "CLK Setup Error: Time Sync Source must be set to ETHERNET for NTP time sync";
constexpr const char CLK_Str_NtpNeedsUtc[] = "CLK Setup Error: NTP Time Sync uses UTC Time Type.";
constexpr const char CLK_Str_NoIrigb[] = "Attempting to set IRIG-B timesync source with no IRIG-B hardware present.";
constexpr const char CLK_Str_EndBeforeStart[] = "DST Setup Error: DST END before DST START";
constexpr const char CLK_Str_PeriodTooShort[] = "DST Setup Error: DST period shorter than DST offset";
constexpr const char CLK_Str_PeriodsOverlap[] = "DST Setup Error: DST periods overlap";

// Leaves the refusal in the AnyData and gives the 0 that its callers return at once, so a handler
// can refuse in one statement.
int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

// The setup checks of going online, in order; null when the setup is sound.
const char* setup_error(uint16_t) {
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
    // The period must be longer than the offset, because CLK_within_DST_period tests start <=
    // local and local + offset < end. With start 10000, end 13600 and offset 3600, end - d is
    // 10000 and the pair is refused: no second could meet both tests.
    if (start >= end - d) return CLK_Str_PeriodTooShort;
    // Pairs must ascend with a gap between them: a start equal to the end before it is refused as
    // well. Pair 0 has no predecessor to compare with.
    if (j > 0 && start <= AnyData_CastTo_UINT32(&CLK_DST_End[j - 1])) return CLK_Str_PeriodsOverlap;
  }
  return nullptr;
}

// Going online: DSTFlag not available, so the next step sets it.
void went_online(uint16_t) { AnyData_Set_Exception(&CLK_DSTFlag, 0); }

// Keeps the source as it stands before the write, for setup_changed to compare with afterwards. It
// refuses nothing.
int may_setup_change(uint16_t, AnyData*, uint16_t) {
  CLK_Temp_src = AnyData_CastTo_UINT16(&CLK_TimeSyncSource);
  return 1;
}

int setup_changed() {
  CLK_SetupCount += 1;
  // A write that leaves the source as it was, or that changes another setup, does not report the
  // time sync as lost.
  if (AnyData_CastTo_UINT16(&CLK_TimeSyncSource) != CLK_Temp_src) Time_SyncLost_DueTo_CLK_SetupChange();
  return 1;
}

// 30048: the time stamp the argument points at, from UTC to local time.
int to_local_time(AnyData* a) {
  auto* target = static_cast<unsigned char*>(AnyData_CastTo_VoidPtr(a));
  if (a->type != ADT_TIMESTAMP_PTR || target == nullptr) return fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
  TimeStamp stamp{};
  // Copied out and back with memcpy, so the caller's buffer needs no particular alignment; fields
  // other than the seconds go back unchanged.
  std::memcpy(&stamp, target, sizeof stamp);
  const int32_t t = AnyData_CastTo_INT32(&CLK_TZOffset);
  const int32_t d = AnyData_CastTo_INT32(&CLK_DSTOffset);
  int64_t local = static_cast<int64_t>(stamp.seconds) + t;
  // The DST test adds the zone offset itself, so it gets the UTC seconds and not local. UTC
  // 1362898800 with a zone of -18000 is local 1362880800, the first DST start of the built-in
  // dates, so an offset of 3600 is added and 1362884400 results.
  if (CLK_within_DST_period(0, stamp.seconds, t, d)) local += d;
  stamp.seconds = static_cast<uint32_t>(local);
  std::memcpy(target, &stamp, sizeof stamp);
  return 1;
}

// The methods of the Clock's own.
int clk_method(uint16_t, uint16_t method, AnyData* a, uint16_t requester) {
  switch (method) {
    // The requester of this call is the handle of the register whose name is wanted, not that of a
    // caller.
    case VYN_INT_REGISTER_NAME: return COM_Read_ModuleRegisterName(a, CLK_registers, requester);
    case VYN_INT_SETUP_CHANGED: return setup_changed();
    case CLK_METHOD_TO_LOCAL_TIME: return to_local_time(a);
    // Leaves the method to the module helper, so a case belongs here when the Clock answers the
    // method itself.
    default: return MODHELP_PASS;
  }
}

constinit const ModuleType CLK_Type{
    .registers = &CLK_registers,
    .manager = CLK_MANAGER_HANDLE,
    .security = CLK_MethodSecurity,
    .sequenced = false,
    .update_period = CLK_UPDATE_RATE_ONE_SECOND,
    .state = &CLK_State,
    .setup_count = &CLK_SetupCount,
    .setup_flag = &CLK_Setup_Flag,
    .recalc_flag = &CLK_Recalc_Flag,
    .prev_crc = &CLK_Prev_CRC,
    .hooks = {.online_check = setup_error,
              .went_online = went_online,
              .may_change = may_setup_change,
              .method = clk_method},
    .sequencer = {.row = 12},
    .factory = MODHELP_INIT(47, CLK_Factory_Init),
    .powerup = MODHELP_INIT(34, CLK_PowerUp_Init),
};
MODHELP_REGISTER(CLK_Type);

}  // namespace
