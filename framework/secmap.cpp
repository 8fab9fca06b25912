// The Security User modules' method handler.
#include <array>
#include <vector>

#include "framework/class_handlers.h"
#include "framework/common.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/sec.h"
#include "framework/sop.h"
#include "framework/str_texts.h"

namespace {

constexpr uint16_t SEC_UPDATE_RATE_ONE_SECOND = 3;

int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

int write_state(uint16_t i, AnyData* a) {
  const uint32_t state = AnyData_CastTo_UINT32(a);
  if (a->type != ADT_BOOLEAN_PTR || state > 1) return fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
  if (state != SEC_State[i]) {
    // Under advanced security a user goes online only with sound rights,
    // and his access word follows them.
    if (state == 1 && SOP_is_the_security_phase_2_system_enabled()) {
      if (!SEC_is_the_sec_configuration_valid(i, a)) return 0;
      if (!SOP_is_the_overall_security_phase_2_configuration_valid(a)) return 0;
      SOP_update_user_security_access_levels(static_cast<uint16_t>(i + 1));
    }
    SEC_SetupCount[i] += 1;
    SEC_State[i] = static_cast<uint16_t>(state);
  }
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

// The stored-only calibration-access register goes with the module.
void send_to_calibration_register(uint16_t i, uint16_t method) {
  AnyBuffer<16> buffer{};
  AnyData d = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_Boolean_Point(&d, 0);
  Map2(static_cast<uint16_t>(SEC_USER_CALIBRATION_ACCESS_HANDLE + i), method, &d, REQUESTER_INTERNAL);
}

// 30011: a new user starts with his factory-default password.
int create(uint16_t i, AnyData* a, uint16_t requester) {
  SOP_clear_user_password(i);
  if (!COM_create_module(SEC_MODULE_HANDLE, i, a, &SEC_CreateFlag[i], requester)) return 0;
  send_to_calibration_register(i, VYN_INT_CREATE);
  return 1;
}

int destroy(uint16_t i, AnyData* a, uint16_t requester) {
  if (!SOP_can_sec_module_be_deleted(a, i)) return 0;
  if (!COM_destroy_module(SEC_MODULE_HANDLE, i, a, SEC_destroy_cleanup, requester)) return 0;
  send_to_calibration_register(i, VYN_INT_DESTROY);
  return 1;
}

// The class's setup data: per instance its presence, state and rights.
int check_sanity(AnyData* a) {
  std::vector<uint8_t> data;
  for (uint16_t i = 0; i < SEC_NUM_MODULES; ++i) {
    data.push_back(SEC_CreateFlag[i]);
    data.push_back(static_cast<uint8_t>(SEC_State[i]));
    for (const RegisterDecl& decl : SEC_registers.setups) data.push_back(static_cast<uint8_t>(decl.cells.at(i)->v.u16));
  }
  return COM_CheckSanity(data.data(), data.size(), &SEC_Prev_CRC, &SEC_Setup_Flag, &SEC_Recalc_Flag, SEC_MANAGER_HANDLE,
                         a);
}

}  // namespace

int SEC_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  if (index >= SEC_NUM_MODULES) return MAP2_object_does_not_exist(a);
  if (COM_check_module_method(SEC_MODULE_HANDLE, index, method, a, SEC_CreateFlag[index], SEC_State[index]) == 0)
    return 0;
  const auto self = static_cast<uint16_t>(SEC_MODULE_HANDLE + index);
  int ok = 0;
  switch (method) {
    case VYN_READ_CLASS: ok = COM_Module_Read_Class(a, SEC_CLASS_ID); break;
    case VYN_READ_NAME: ok = COM_Module_Read_Name(index, a, SEC_CLASS_ID); break;
    case VYN_READ_LABEL: ok = COM_Module_Read_Label(index, a, SEC_CLASS_ID, self); break;
    case VYN_READ_SETUP_COUNT: ok = COM_Module_Read_SetupCount(a, SEC_SetupCount[index]); break;
    case VYN_WRITE_SETUP_COUNT: ok = COM_write_setup_count(a, &SEC_SetupCount[index]); break;
    case VYN_METHOD_81:
    case VYN_READ_INPUT_HANDLES:
    case VYN_WRITE_INPUT_HANDLES:
    case VYN_READ_INPUT_CLASSES:
    case VYN_METHOD_1006:
    case VYN_READ_INPUT_NAMES: ok = fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone); break;
    case VYN_WRITE_LABEL: ok = LABELS_Write_Label(a, self, LABEL_KIND_LABEL, requester); break;
    case VYN_READ_SECURITY_LEVEL: ok = COM_Read_SecurityLevel(a, SEC_MethodSecurity); break;
    case VYN_READ_ALL_SECURITY_LEVELS: ok = COM_Read_AllSecurityLevels(a, SEC_MethodSecurity); break;
    case VYN_READ_PARENT: ok = COM_Read_ParentHandle(a, SEC_MANAGER_HANDLE); break;
    case VYN_READ_OWNERS: ok = COM_Read_Owners(a, self); break;
    case VYN_IS_A: ok = COM_IsA(a, SEC_CLASS_ID); break;
    case VYN_READ_OUTPUT_HANDLES: ok = COM_Read_Output_Handles(index, a, SEC_registers.outputs); break;
    case VYN_READ_SETUP_HANDLES: ok = COM_Read_Setup_Handles(index, a, SEC_registers.setups); break;
    case VYN_READ_UPDATE_PERIOD:
      AnyData_Set_UpdateRate_POINT(a, SEC_UPDATE_RATE_ONE_SECOND);
      ok = 1;
      break;
    case VYN_READ_STATE: ok = COM_Read_State(index, a, SEC_State.data()); break;
    case VYN_WRITE_STATE: ok = write_state(index, a); break;
    case VYN_INT_REGISTER_NAME: ok = COM_Read_ModuleRegisterName(a, SEC_registers, requester); break;
    case VYN_INT_MAY_SETUP_CHANGE:
      ok = SEC_State[index] != 0 ? fail(a, EXC_BAD_ARGUMENT, Str_NoSetupChanges) : 1;
      break;
    case VYN_INT_SETUP_CHANGED:
      SEC_SetupCount[index] += 1;
      ok = 1;
      break;
    case VYN_INT_CREATE: ok = create(index, a, requester); break;
    case VYN_INT_DESTROY: ok = destroy(index, a, requester); break;
    case VYN_INT_SANITY_CHECK: ok = check_sanity(a); break;
    default: ok = fail(a, EXC_INVALID_REQUEST, Str_GetLost); break;
  }
  if (ok) COM_update_after_method(method, &SEC_Setup_Flag);
  return ok;
}
