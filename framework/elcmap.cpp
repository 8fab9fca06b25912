// The Event Log Controller's method handler.
#include <array>
#include <cstring>

#include "framework/common.h"
#include "framework/elc.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/str_texts.h"
#include "framework/vynnames.h"
#include "storage/dmm.h"

const std::array<MethodSecurity, 21> ELC_MethodSecurity = {{
    {1, SEC_READ},     {2, SEC_READ},     {3, SEC_READ},     {128, SEC_SETUP},  {129, SEC_READ},  {130, SEC_READ},
    {131, SEC_READ},   {132, SEC_READ},   {133, SEC_READ},   {1000, SEC_READ},  {1001, SEC_SETUP}, {1002, SEC_READ},
    {1007, SEC_READ},  {1003, SEC_READ},  {1004, SEC_READ},  {80, SEC_READ},    {81, SEC_NEVER},  {1005, SEC_READ},
    {1006, SEC_NEVER}, {1030, SEC_READ},  {1031, SEC_SETUP},
}};

namespace {

// One group holding the one input, of class 33 (the event register), which
// the system links and users do not.
constexpr std::array<uint16_t, 6> ELC_InputClasses = {1, 1, 1, 1, 0, EVR_CLASS_ID};
constexpr std::array<uint16_t, 1> ELC_InputNameColumns = {0};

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

constexpr uint16_t ELC_UPDATE_RATE_EVENT_DRIVEN = 255;

int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

int reply_handles(AnyData* a, const uint16_t* list, uint32_t n) {
  AnyData_Set_UINT16_ARRAY(a, list, n);
  AnyData_Set_Type(a, ADT_HANDLE_LIST);
  return 1;
}

int write_state(AnyData* a) {
  uint32_t state = AnyData_CastTo_UINT32(a);
  if (a->type != ADT_BOOLEAN_PTR || state > 1) return fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
  if (state != ELC_State) {
    ELC_State = static_cast<uint16_t>(state);
    ELC_SetupCount += 1;
  }
  AnyData_Set_Boolean_Point(a, 1);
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

int may_setup_change(AnyData* a, uint16_t register_handle) {
  if (ELC_State != 0) return fail(a, EXC_BAD_ARGUMENT, Str_NoSetupChanges);
  if (register_handle != ELC_DEPTH_HANDLE) return 1;
  uint32_t depth = AnyData_CastTo_UINT32(a);
  cjsmwait(&semevnt, 0, CJ_WAIT_FOREVER);
  int ok = resize_log(a, depth);
  cjsmrls(&semevnt);
  return ok;
}

// The controller's setup data in a fixed form: state, then each setup
// register's tag and 32-bit value.
int check_sanity(AnyData* a) {
  std::array<uint8_t, 2 + 3 * 5> data{};
  std::memcpy(&data[0], &ELC_State, 2);
  const AnyData* cells[] = {&ELC_Depth, &ELC_AlmPri, &ELC_CutoffPri};
  for (std::size_t i = 0; i < 3; ++i) {
    data[2 + 5 * i] = cells[i]->type;
    std::memcpy(&data[3 + 5 * i], &cells[i]->v.u32, 4);
  }
  return COM_CheckSanity(data.data(), data.size(), &ELC_Prev_CRC, &ELC_Setup_Flag, &ELC_Recalc_Flag,
                         ELC_MANAGER_HANDLE, a);
}

}  // namespace

int ELC_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  if (COM_check_module_method(ELC_MODULE_HANDLE, index, method, a, 0, ELC_State) == 0) return 0;
  int ok = 0;
  switch (method) {
    case VYN_READ_CLASS: ok = COM_Module_Read_Class(a, ELC_CLASS_ID); break;
    case VYN_READ_NAME: ok = COM_Module_Read_Name(0, a, ELC_CLASS_ID); break;
    case VYN_READ_LABEL: ok = COM_Module_Read_Label(0, a, ELC_CLASS_ID, ELC_MODULE_HANDLE); break;
    case VYN_READ_SETUP_COUNT: ok = COM_Module_Read_SetupCount(a, ELC_SetupCount); break;
    case VYN_WRITE_SETUP_COUNT: ok = COM_write_setup_count(a, &ELC_SetupCount); break;
    case VYN_METHOD_81:
    case VYN_WRITE_INPUT_HANDLES:
    case VYN_METHOD_1006: ok = fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone); break;
    case VYN_WRITE_LABEL: ok = LABELS_Write_Label(a, ELC_MODULE_HANDLE, LABEL_KIND_LABEL, requester); break;
    case VYN_READ_SECURITY_LEVEL: ok = COM_Read_SecurityLevel(a, ELC_MethodSecurity); break;
    case VYN_READ_ALL_SECURITY_LEVELS: ok = COM_Read_AllSecurityLevels(a, ELC_MethodSecurity); break;
    case VYN_READ_PARENT: ok = COM_Read_ParentHandle(a, ELC_MANAGER_HANDLE); break;
    case VYN_READ_OWNERS: ok = COM_Read_Owners(a, ELC_MODULE_HANDLE); break;
    case VYN_IS_A: ok = COM_IsA(a, ELC_CLASS_ID); break;
    case VYN_READ_INPUT_HANDLES: {
      const uint16_t inputs[] = {1, 0};
      ok = reply_handles(a, inputs, 2);
      break;
    }
    case VYN_READ_INPUT_CLASSES: ok = COM_Read_InputClasses(a, ELC_InputClasses); break;
    case VYN_READ_OUTPUT_HANDLES: {
      const uint16_t outputs[] = {1, HANDLE_EVENT_LOG};
      ok = reply_handles(a, outputs, 2);
      break;
    }
    case VYN_READ_SETUP_HANDLES: ok = COM_Read_Setup_Handles(0, a, ELC_registers.setups); break;
    case VYN_READ_UPDATE_PERIOD:
      AnyData_Set_UpdateRate_POINT(a, ELC_UPDATE_RATE_EVENT_DRIVEN);
      ok = 1;
      break;
    case VYN_READ_INPUT_NAMES:
      ok = COM_Read_InputNames(ELC_CLASS_ID, a, ELC_InputNameColumns.data(),
                               static_cast<uint16_t>(ELC_InputNameColumns.size()));
      break;
    case VYN_READ_STATE: ok = COM_Read_State(0, a, &ELC_State); break;
    case VYN_WRITE_STATE: ok = write_state(a); break;
    case VYN_INT_REGISTER_NAME: ok = register_name(a, requester); break;
    case VYN_INT_MAY_SETUP_CHANGE: ok = may_setup_change(a, requester); break;
    case VYN_INT_SETUP_CHANGED:
      ELC_SetupCount += 1;
      ok = 1;
      break;
    case VYN_INT_SANITY_CHECK: ok = check_sanity(a); break;
    default: ok = fail(a, EXC_INVALID_REQUEST, Str_GetLost); break;
  }
  if (ok) COM_update_after_method(method, &ELC_Setup_Flag);
  return ok;
}
