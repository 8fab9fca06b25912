// The Security Options module's method handler.
#include <array>
#include <vector>

#include "framework/authlog.h"
#include "framework/class_handlers.h"
#include "framework/common.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/sec.h"
#include "framework/sop.h"
#include "framework/str_texts.h"

namespace {

constexpr uint16_t SOP_UPDATE_RATE_ONE_SECOND = 3;

int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

// Going online with "Enable Advanced Security" set: the factory user's and
// every present user's rights must be sound, and some user must be able
// to configure security.
int advanced_security_may_start(AnyData* a) {
  if (!SOP_is_factory_configuration_valid(a)) return 0;
  bool users = false;
  for (uint16_t i = 0; i < SEC_NUM_MODULES; ++i) {
    if (!SEC_is_present(i)) continue;
    users = true;
    if (!SEC_is_the_sec_configuration_valid(i, a)) return 0;
  }
  if (!users) return fail(a, EXC_BAD_ARGUMENT, SOP_Str_NoUserConfigured);
  return SOP_is_the_overall_security_phase_2_configuration_valid(a);
}

int write_state(AnyData* a) {
  const uint32_t state = AnyData_CastTo_UINT32(a);
  if (a->type != ADT_BOOLEAN_PTR || state > 1) return fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
  if (state != SOP_State) {
    if (state == 1) {
      const bool advanced = AnyData_CastTo_UINT32(&SOP_Enable_Advanced_Security) == 1;
      if (advanced && !advanced_security_may_start(a)) return 0;
      SOP_update_all_user_security_access_levels();
      SOP_SetupCount += 1;
      SOP_set_security_phase_2_enabled_state(advanced ? 1 : 0);
      SOP_State = 1;
    } else {
      // Advanced security stays as it is while the module is offline.
      SOP_SetupCount += 1;
      SOP_State = 0;
    }
  }
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

int setup_changed(uint16_t register_handle) {
  SOP_SetupCount += 1;
  if (register_handle == SOP_FACTORY_ACCESS_MINUTES_HANDLE) AUTHLOG_updateFactoryAccessTime();
  return 1;
}

// The module's setup data: its state and each setup register's tag and
// value (the users' passwords are not part of it).
int check_sanity(AnyData* a) {
  std::vector<uint8_t> data;
  data.push_back(static_cast<uint8_t>(SOP_State));
  for (const RegisterDecl& decl : SOP_registers.setups) {
    const AnyData* cell = decl.cells.at(0);
    const uint32_t bits = cell->v.u32;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&bits);
    data.push_back(cell->type);
    data.insert(data.end(), bytes, bytes + sizeof bits);
  }
  return COM_CheckSanity(data.data(), data.size(), &SOP_Prev_CRC, &SOP_Setup_Flag, &SOP_Recalc_Flag, SOP_MANAGER_HANDLE,
                         a);
}

}  // namespace

int SOP_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  if (index != 0) return MAP2_object_does_not_exist(a);
  if (COM_check_module_method(SOP_MODULE_HANDLE, 0, method, a, SOP_CreateFlag, SOP_State) == 0) return 0;
  int ok = 0;
  switch (method) {
    case VYN_READ_CLASS: ok = COM_Module_Read_Class(a, SOP_CLASS_ID); break;
    case VYN_READ_NAME: ok = COM_Module_Read_Name(0, a, SOP_CLASS_ID); break;
    case VYN_READ_LABEL: ok = COM_Module_Read_Label(0, a, SOP_CLASS_ID, SOP_MODULE_HANDLE); break;
    case VYN_READ_SETUP_COUNT: ok = COM_Module_Read_SetupCount(a, SOP_SetupCount); break;
    case VYN_WRITE_SETUP_COUNT: ok = COM_write_setup_count(a, &SOP_SetupCount); break;
    case VYN_METHOD_81:
    case VYN_READ_INPUT_HANDLES:
    case VYN_WRITE_INPUT_HANDLES:
    case VYN_READ_INPUT_CLASSES:
    case VYN_METHOD_1006:
    case VYN_READ_INPUT_NAMES: ok = fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone); break;
    case VYN_WRITE_LABEL: ok = LABELS_Write_Label(a, SOP_MODULE_HANDLE, LABEL_KIND_LABEL, requester); break;
    case VYN_READ_SECURITY_LEVEL: ok = COM_Read_SecurityLevel(a, SOP_MethodSecurity); break;
    case VYN_READ_ALL_SECURITY_LEVELS: ok = COM_Read_AllSecurityLevels(a, SOP_MethodSecurity); break;
    case VYN_READ_PARENT: ok = COM_Read_ParentHandle(a, SOP_MANAGER_HANDLE); break;
    case VYN_READ_OWNERS: ok = COM_Read_Owners(a, SOP_MODULE_HANDLE); break;
    case VYN_IS_A: ok = COM_IsA(a, SOP_CLASS_ID); break;
    case VYN_READ_OUTPUT_HANDLES: ok = COM_Read_Output_Handles(0, a, SOP_registers.outputs); break;
    case VYN_READ_SETUP_HANDLES: ok = COM_Read_Setup_Handles(0, a, SOP_registers.setups); break;
    case VYN_READ_UPDATE_PERIOD:
      AnyData_Set_UpdateRate_POINT(a, SOP_UPDATE_RATE_ONE_SECOND);
      ok = 1;
      break;
    case VYN_READ_STATE: ok = COM_Read_State(0, a, &SOP_State); break;
    case VYN_WRITE_STATE: ok = write_state(a); break;
    case VYN_INT_REGISTER_NAME: ok = COM_Read_ModuleRegisterName(a, SOP_registers, requester); break;
    case VYN_INT_MAY_SETUP_CHANGE: ok = SOP_State != 0 ? fail(a, EXC_BAD_ARGUMENT, Str_NoSetupChanges) : 1; break;
    case VYN_INT_SETUP_CHANGED: ok = setup_changed(requester); break;
    case VYN_INT_SANITY_CHECK: ok = check_sanity(a); break;
    default: ok = fail(a, EXC_INVALID_REQUEST, Str_GetLost); break;
  }
  if (ok) COM_update_after_method(method, &SOP_Setup_Flag);
  return ok;
}
