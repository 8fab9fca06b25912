// The Comm module's method handler.
#include <array>
#include <cstdio>
#include <cstring>

#include "comms/cmm.h"
#include "framework/class_handlers.h"
#include "framework/common.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/str_texts.h"
#include "host/ravo_interfaces.h"

const std::array<MethodSecurity, 21> CMM_MethodSecurity = {{
    {1, SEC_READ},    {2, SEC_READ},    {3, SEC_READ},     {80, SEC_READ},    {129, SEC_READ},  {130, SEC_READ},
    {131, SEC_READ},  {132, SEC_READ},  {133, SEC_READ},   {1003, SEC_READ},  {1004, SEC_READ}, {1005, SEC_READ},
    {1030, SEC_READ}, {128, SEC_SETUP}, {1031, SEC_SETUP}, {81, SEC_NEVER},   {1000, SEC_NEVER}, {1001, SEC_NEVER},
    {1002, SEC_NEVER}, {1006, SEC_NEVER}, {1007, SEC_NEVER},
}};

namespace {

constexpr uint16_t CMM_METHOD_READ_NUMBER = 30013;
constexpr uint16_t CMM_METHOD_CLEAR_INHIBIT = 30039;
constexpr uint16_t CMM_METHOD_SET_INHIBIT = 30040;
constexpr uint16_t CMM_UPDATE_RATE_EVENT_DRIVEN = 255;

constexpr char Str_AlertActive[] = "No Setups. Alert Active.";
constexpr char Str_VynUnitId[] = "Error:  UnitID range is 1 to 9999 for VYN Protocol";
constexpr char Str_ModbusUnitId[] = "Error:  UnitID range is 1 to 247 for Modbus Protocol";
constexpr char Str_DnpUnitId[] = "Error:  UnitID range is 1 to 65519 for DNP V3.00 Protocol";

int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

int reply_boolean(AnyData* a, uint32_t value) {
  if (!AnyData_IsPointerTag(a->type) || a->v.ptr == nullptr) {
    AnyData_Set_Boolean(a, value);
    return 1;
  }
  AnyData_Set_Boolean_Point(a, value);
  return 1;
}

// A setup register's value read as the port's own (requester 0): the
// protocol as its number, the unit id as a number.
int read_setup(uint16_t handle, uint16_t method, AnyData* a, uint32_t* value) {
  AnyBuffer<64> buffer;
  AnyData q = AnyData_MakeBuffer(buffer.data());
  if (!Map2(handle, method, &q, REQUESTER_INTERNAL)) {
    ExtException e{};
    if (AnyData_Get_ExtExcept(&q, &e)) AnyData_Set_ExtExcept(a, e.code, e.value, e.text);
    else AnyData_Set_ExtExcept(a, EXC_INTERNAL, 0, Str_Internal);
    return 0;
  }
  *value = AnyData_CastTo_UINT32(&q);
  return 1;
}

// A serial port's unit id must suit its protocol.
int check_unit_id(const CMM_Element& element, AnyData* a) {
  uint32_t protocol = 0, unit = 0;
  if (!read_setup(element.setups[0], CMM_METHOD_READ_NUMBER, a, &protocol) ||
      !read_setup(element.setups[2], VYN_READ_VALUE, a, &unit))
    return 0;
  switch (protocol) {
    case CMM_PROTOCOL_VYN:
      if (unit < 1 || unit > 9999) return fail(a, EXC_BAD_ARGUMENT, Str_VynUnitId);
      break;
    case CMM_PROTOCOL_MODBUS_RTU:
      if (unit < 1 || unit > 247) return fail(a, EXC_BAD_ARGUMENT, Str_ModbusUnitId);
      break;
    case CMM_PROTOCOL_DNP:
      if (unit < 1 || unit > 65519) return fail(a, EXC_BAD_ARGUMENT, Str_DnpUnitId);
      break;
    default: break;
  }
  return 1;
}

int write_state(uint16_t i, AnyData* a) {
  const uint32_t state = AnyData_CastTo_UINT32(a);
  if (a->type != ADT_BOOLEAN_PTR || state > 1) return fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
  if (state != CMM_State[i]) {
    if (state == 1) {
      const CMM_Element& element = CMM_Get_CMM_Element(i);
      if (element.kind == CMM_KIND_SERIAL && !check_unit_id(element, a)) return 0;
    } else if (CMM_Cfg_Inhibited()) {
      return fail(a, EXC_NOT_AVAILABLE, Str_AlertActive);
    }
    CMM_SetupCount[i] += 1;
    CMM_State[i] = static_cast<uint8_t>(state);
  }
  return reply_boolean(a, 1);
}

int read_setups(uint16_t i, AnyData* a) {
  const CMM_Element& element = CMM_Get_CMM_Element(i);
  if (!AnyData_IsPointerTag(a->type)) a->v.raw = 0;
  a->type = ADT_HANDLE_LIST;
  uint16_t n = 0;
  for (uint16_t h : element.setups)
    if (h != 0) AnyData_Set_UINT16_ARRAY_Element(a, h, ++n);
  AnyData_Set_UINT16_ARRAY_Element(a, n, 0);
  return 1;
}

// The name of a Comm register: "CM<port> <name>" for a serial port's,
// "ETH1 <name>" for the Ethernet port's.
int register_name(AnyData* a, uint16_t handle) {
  constexpr uint16_t kIpUpdateMode = 0x7EBC;
  constexpr uint16_t kIpUpdateModeName = 24;
  if (handle == kIpUpdateMode)
    return COM_Get_RegNameWithCustomModulePrefix(a, "ETH1", CMM_CLASS_ID, kIpUpdateModeName, 0);
  // Instances 0, 2, 3, 5 and 6 are the ports COM1 to COM4 and the fifth.
  constexpr std::array<int, CMM_NUM_MODULES> kPortNumber = {1, 0, 2, 3, 0, 4, 5};
  for (const ModuleRegisters& m : CMM_registers) {
    for (const RegisterDecl& d : m.others) {
      if (!COM_Is_Handle_Register(handle, d)) continue;
      const uint16_t instance = static_cast<uint16_t>(m.first_handle - CMM_MODULE_HANDLE);
      char prefix[8];
      if (instance == 4)
        std::snprintf(prefix, sizeof prefix, "ETH1");
      else
        std::snprintf(prefix, sizeof prefix, "CM%d", kPortNumber[instance]);
      return COM_Get_RegNameWithCustomModulePrefix(a, prefix, CMM_CLASS_ID, d.name_index, 0);
    }
  }
  AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, Str_BadHandle);
  return 0;
}

}  // namespace

int CMM_Read_Name(uint16_t instance, AnyData* a) {
  const char* name = CMM_Get_CMM_Element(instance).name;
  AnyData_Set_UINT8_ARRAY(a, reinterpret_cast<const uint8_t*>(name), static_cast<uint32_t>(std::strlen(name) + 1));
  return 1;
}

int CMM_Map(uint16_t i, uint16_t method, AnyData* a, uint16_t requester) {
  if (i >= CMM_NUM_MODULES) return MAP2_object_does_not_exist(a);
  const uint16_t handle = static_cast<uint16_t>(CMM_MODULE_HANDLE + i);
  const CMM_Element& element = CMM_Get_CMM_Element(i);
  switch (method) {
    case VYN_READ_CLASS:
      if (element.kind == CMM_KIND_NONE) return fail(a, EXC_BAD_ARGUMENT, Str_DoesNotExist);
      return COM_Module_Read_Class(a, CMM_CLASS_ID);
    case VYN_READ_NAME: return CMM_Read_Name(i, a);
    case VYN_READ_LABEL: {
      const AnyData caller = *a;
      if (LABELS_Read_Label(a, handle, LABEL_KIND_LABEL)) return 1;
      *a = caller;
      return CMM_Read_Name(i, a);
    }
    case VYN_READ_SETUP_COUNT: return COM_Module_Read_SetupCount(a, CMM_SetupCount[i]);
    case VYN_WRITE_LABEL: return LABELS_Write_Label(a, handle, LABEL_KIND_LABEL, requester);
    case VYN_READ_SECURITY_LEVEL: return COM_Read_SecurityLevel(a, CMM_MethodSecurity);
    case VYN_READ_ALL_SECURITY_LEVELS: return COM_Read_AllSecurityLevels(a, CMM_MethodSecurity);
    case VYN_READ_PARENT: return COM_Read_ParentHandle(a, CMM_MANAGER_HANDLE);
    case VYN_READ_OWNERS: return COM_Read_Owners(a, handle);
    case VYN_IS_A: return COM_IsA(a, CMM_CLASS_ID);
    case VYN_READ_OUTPUT_HANDLES: return COM_Read_Output_Handles(i, a, {});
    case VYN_READ_SETUP_HANDLES: return read_setups(i, a);
    case VYN_READ_UPDATE_PERIOD:
      AnyData_Set_UpdateRate_POINT(a, CMM_UPDATE_RATE_EVENT_DRIVEN);
      return 1;
    case VYN_WRITE_SETUP_COUNT: return COM_write_setup_count(a, &CMM_SetupCount[i]);
    case VYN_READ_STATE: return COM_Read_State(i, a, CMM_State.data());
    case VYN_WRITE_STATE: return write_state(i, a);
    case VYN_INT_REGISTER_NAME: return register_name(a, requester);
    case VYN_INT_MAY_SETUP_CHANGE:
      if (CMM_State[i] != 0) return fail(a, EXC_BAD_ARGUMENT, Str_NoSetupChanges);
      return CMM_valid_setup_change(i, requester, a);
    case VYN_INT_SETUP_CHANGED:
      CMM_SetupCount[i] += 1;  // no platform callback on the host
      return 1;
    case VYN_INT_SANITY_CHECK: return reply_boolean(a, 1);
    case CMM_METHOD_CLEAR_INHIBIT:
      CMM_Clear_Cfg_Flag();
      return reply_boolean(a, 1);
    case CMM_METHOD_SET_INHIBIT: return reply_boolean(a, static_cast<uint32_t>(CMM_Set_Cfg_Inhibit_Flag()));
    case VYN_METHOD_81:
    case VYN_READ_INPUT_HANDLES:
    case VYN_WRITE_INPUT_HANDLES:
    case VYN_READ_INPUT_CLASSES:
    case VYN_METHOD_1006:
    case VYN_READ_INPUT_NAMES: return fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    default: return fail(a, EXC_INVALID_REQUEST, Str_GetLost);
  }
}
