// The Diagnostics module's method handler.
#include <array>
#include <cstring>

#include "framework/class_handlers.h"
#include "framework/common.h"
#include "framework/dia.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/str_texts.h"

// The module has neither inputs nor setup registers: those methods are
// never allowed.
const std::array<MethodSecurity, 21> DIA_MethodSecurity = {{
    {1, SEC_READ},     {2, SEC_READ},     {3, SEC_READ},     {128, SEC_SETUP}, {129, SEC_READ},   {130, SEC_READ},
    {131, SEC_READ},   {132, SEC_READ},   {133, SEC_READ},   {1000, SEC_NEVER}, {1001, SEC_NEVER}, {1002, SEC_NEVER},
    {1007, SEC_NEVER}, {1003, SEC_READ},  {1004, SEC_NEVER}, {80, SEC_READ},   {81, SEC_NEVER},   {1005, SEC_READ},
    {1006, SEC_NEVER}, {1030, SEC_READ},  {1031, SEC_SETUP},
}};

namespace {

constexpr uint16_t DIA_UPDATE_RATE_EVERY_CYCLE = 7;

int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

int write_state(AnyData* a) {
  const uint32_t state = AnyData_CastTo_UINT32(a);
  if (a->type != ADT_BOOLEAN_PTR || state > 1) return fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
  if (state != DIA_State) {
    DIA_State = static_cast<uint16_t>(state);
    DIA_SetupCount += 1;
  }
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

int register_name(AnyData* a, uint16_t register_handle) {
  for (const DiaOutput& o : DIA_Outputs) {
    if (o.handle != register_handle) continue;
    AnyData_Set_UINT8_ARRAY(a, reinterpret_cast<const uint8_t*>(o.name), static_cast<uint32_t>(std::strlen(o.name) + 1));
    return 1;
  }
  return fail(a, EXC_NOT_AVAILABLE, Str_BadHandle);
}

// The module's setup data is its state alone.
int check_sanity(AnyData* a) {
  const uint8_t data[] = {static_cast<uint8_t>(DIA_State)};
  return COM_CheckSanity(data, sizeof data, &DIA_Prev_CRC, &DIA_Setup_Flag, &DIA_Recalc_Flag, DIA_MANAGER_HANDLE, a);
}

}  // namespace

int DIA_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  if (COM_check_module_method(DIA_MODULE_HANDLE, index, method, a, 0, DIA_State) == 0) return 0;
  int ok = 0;
  switch (method) {
    case VYN_READ_CLASS: ok = COM_Module_Read_Class(a, DIA_CLASS_ID); break;
    case VYN_READ_NAME: ok = COM_Module_Read_Name(0, a, DIA_CLASS_ID); break;
    case VYN_READ_LABEL: ok = COM_Module_Read_Label(0, a, DIA_CLASS_ID, DIA_MODULE_HANDLE); break;
    case VYN_READ_SETUP_COUNT: ok = COM_Module_Read_SetupCount(a, DIA_SetupCount); break;
    case VYN_WRITE_SETUP_COUNT: ok = COM_write_setup_count(a, &DIA_SetupCount); break;
    case VYN_METHOD_81:
    case VYN_READ_INPUT_HANDLES:
    case VYN_WRITE_INPUT_HANDLES:
    case VYN_READ_INPUT_CLASSES:
    case VYN_READ_SETUP_HANDLES:
    case VYN_METHOD_1006:
    case VYN_READ_INPUT_NAMES:
    case VYN_INT_MAY_SETUP_CHANGE:
    case VYN_INT_SETUP_CHANGED: ok = fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone); break;
    case VYN_WRITE_LABEL: ok = LABELS_Write_Label(a, DIA_MODULE_HANDLE, LABEL_KIND_LABEL, requester); break;
    case VYN_READ_SECURITY_LEVEL: ok = COM_Read_SecurityLevel(a, DIA_MethodSecurity); break;
    case VYN_READ_ALL_SECURITY_LEVELS: ok = COM_Read_AllSecurityLevels(a, DIA_MethodSecurity); break;
    case VYN_READ_PARENT: ok = COM_Read_ParentHandle(a, DIA_MANAGER_HANDLE); break;
    case VYN_READ_OWNERS: ok = COM_Read_Owners(a, DIA_MODULE_HANDLE); break;
    case VYN_IS_A: ok = COM_IsA(a, DIA_CLASS_ID); break;
    case VYN_READ_OUTPUT_HANDLES: ok = COM_Read_Output_Handles(0, a, DIA_registers.outputs); break;
    case VYN_READ_UPDATE_PERIOD:
      AnyData_Set_UpdateRate_POINT(a, DIA_UPDATE_RATE_EVERY_CYCLE);
      ok = 1;
      break;
    case VYN_READ_STATE: ok = COM_Read_State(0, a, &DIA_State); break;
    case VYN_WRITE_STATE: ok = write_state(a); break;
    case VYN_INT_REGISTER_NAME: ok = register_name(a, requester); break;
    case VYN_INT_SANITY_CHECK: ok = check_sanity(a); break;
    case VYN_INT_OUTPUT_WRITTEN: ok = DIA_reset_battery_counters(a); break;
    default: ok = fail(a, EXC_INVALID_REQUEST, Str_GetLost); break;
  }
  if (ok) COM_update_after_method(method, &DIA_Setup_Flag);
  return ok;
}
