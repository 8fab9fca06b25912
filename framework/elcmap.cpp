// The Event Log Controller's method handler: a fixed type of the module
// helper.
#include <array>
#include <cstring>

#include "framework/common.h"
#include "framework/elc.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/str_texts.h"
#include "framework/vynnames.h"
#include "storage/dmm.h"

const std::array<MethodSecurity, 21> ELC_MethodSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();

namespace {

// One group holding the one input, of class 33 (the event register), which
// the system links and users do not.
constexpr InputClassTable ELC_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Event}, false},
});
constexpr std::array<uint16_t, 1> ELC_InputNameColumns = {0};
constexpr std::array<const AnyData*, 1> ELC_Unlinked = {nullptr};
std::array<std::array<ModuleInput, 1>, 1> ELC_Input{};

// Register-name index of each of the controller's registers.
struct NamedRegister {
  uint16_t handle;
  uint16_t name_index;
};
constexpr std::array<NamedRegister, 4> ELC_Register_Name_Index = {{
    {HANDLE_EVENT_LOG, 4},
    {ELC_DEPTH_HANDLE, 1},
    {ELC_PROTECTION_HANDLE, 2},
    {ELC_CUTOFF_HANDLE, 3},
}};

constexpr uint8_t ELC_UPDATE_RATE_EVENT_DRIVEN = 255;

int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

int reply_handles(AnyData* a, const uint16_t* list, uint32_t n) {
  AnyData_Set_UINT16_ARRAY(a, list, n);
  AnyData_Set_Type(a, ADT_HANDLE_LIST);
  return 1;
}

int register_name(AnyData* a, uint16_t register_handle) {
  for (const NamedRegister& r : ELC_Register_Name_Index) {
    if (r.handle != register_handle) continue;
    char name[COM_NAME_SIZE];
    if (get_register_name(name, sizeof name, ELC_CLASS_ID, 1, r.name_index, 0) == nullptr) break;
    AnyData_Set_UINT8_ARRAY(a, reinterpret_cast<const uint8_t*>(name), static_cast<uint32_t>(std::strlen(name) + 1));
    return 1;
  }
  return fail(a, EXC_NOT_AVAILABLE, Str_BadHandle);
}

// The event log with room for `depth` + 1 records. The new log is taken
// before the old one is let go, so that a change that cannot be made leaves
// the old log and its events in place; only when the pool cannot hold both
// does the new log take the old one's pages (the replacement query has made
// sure that it fits). Runs under the event lock, so no event is written into
// a log that is being let go.
int resize_log(AnyData* a, uint32_t depth) {
  if (DMM_Query_Replacement(ELC_MHandle, EVR_RECORD_SIZE, depth) == 0)
    return fail(a, EXC_NOT_AVAILABLE, Str_NotEnoughMemory);
  uint16_t fresh = 0;
  if (DMM_AllocateMemory(HANDLE_EVENT_LOG, &fresh, EVR_RECORD_SIZE, depth + 1) == 1 && fresh != 0) {
    uint16_t old = ELC_MHandle;
    if (DMM_DeallocateMemory(&old) == 0) {
      DMM_DeallocateMemory(&fresh);
      return fail(a, EXC_INTERNAL, Str_MemoryDeallocFailed);
    }
    ELC_MHandle = fresh;
    return 1;
  }
  if (DMM_DeallocateMemory(&ELC_MHandle) == 0) return fail(a, EXC_INTERNAL, Str_MemoryDeallocFailed);
  if (DMM_AllocateMemory(HANDLE_EVENT_LOG, &ELC_MHandle, EVR_RECORD_SIZE, depth + 1) == 0)
    return fail(a, EXC_INTERNAL, Str_MemoryAllocFailed);
  return 1;
}

int may_setup_change(uint16_t, AnyData* a, uint16_t register_handle) {
  if (register_handle != ELC_DEPTH_HANDLE) return 1;
  uint32_t depth = AnyData_CastTo_UINT32(a);
  cjsmwait(&semevnt, 0, CJ_WAIT_FOREVER);
  int ok = resize_log(a, depth);
  cjsmrls(&semevnt);
  return ok;
}

// The controller's own answers: the system links its input (1001 is not
// for clients) and its output is the event log.
int elc_method(uint16_t, uint16_t method, AnyData* a, uint16_t requester) {
  switch (method) {
    case VYN_WRITE_INPUT_HANDLES: return fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    case VYN_READ_OUTPUT_HANDLES: {
      const uint16_t outputs[] = {1, HANDLE_EVENT_LOG};
      return reply_handles(a, outputs, 2);
    }
    case VYN_INT_REGISTER_NAME: return register_name(a, requester);
    default: return MODHELP_PASS;
  }
}

constinit const ModuleType ELC_Type{
    .registers = &ELC_registers,
    .manager = ELC_MANAGER_HANDLE,
    .security = ELC_MethodSecurity,
    .input_classes = ELC_InputClasses,
    .input_names = ELC_InputNameColumns,
    .unlinked = ELC_Unlinked,
    .sequenced = false,
    .update_period = ELC_UPDATE_RATE_EVENT_DRIVEN,
    .state = &ELC_State,
    .setup_count = &ELC_SetupCount,
    .inputs = ELC_Input[0].data(),
    .setup_flag = &ELC_Setup_Flag,
    .recalc_flag = &ELC_Recalc_Flag,
    .prev_crc = &ELC_Prev_CRC,
    .hooks = {.may_change = may_setup_change, .method = elc_method},
    .sequencer = {.row = 18},
    .factory = MODHELP_INIT(22, ELC_Factory_Init),
    .powerup = MODHELP_INIT(1, ELC_PowerUp_Init),
};
MODHELP_REGISTER(ELC_Type);

}  // namespace
