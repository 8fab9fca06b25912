// The Comm module's type description and method handler.
#include <array>
#include <cstdio>
#include <cstring>

#include "comms/cmm.h"
#include "framework/common.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/str_texts.h"
#include "host/ravo_interfaces.h"

// clang-format off
constexpr std::array<MethodSecurity, 21> CMM_MethodSecurity = {{
    {1, SEC_READ},    {2, SEC_READ},    {3, SEC_READ},     {80, SEC_READ},    {129, SEC_READ},  {130, SEC_READ},
    {131, SEC_READ},  {132, SEC_READ},  {133, SEC_READ},   {1003, SEC_READ},  {1004, SEC_READ}, {1005, SEC_READ},
    {1030, SEC_READ}, {128, SEC_SETUP}, {1031, SEC_SETUP}, {81, SEC_NEVER},   {1000, SEC_NEVER}, {1001, SEC_NEVER},
    {1002, SEC_NEVER}, {1006, SEC_NEVER}, {1007, SEC_NEVER},
}};
// clang-format on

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
    if (AnyData_Get_ExtExcept(&q, &e))
      AnyData_Set_ExtExcept(a, e.code, e.value, e.text);
    else
      AnyData_Set_ExtExcept(a, EXC_INTERNAL, 0, Str_Internal);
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

// Going online: a serial port's unit id must suit its protocol.
int may_go_online(uint16_t i, AnyData* a) {
  const CMM_Element& element = CMM_Get_CMM_Element(i);
  return element.kind != CMM_KIND_SERIAL || check_unit_id(element, a);
}

// Going offline: not while an alert holds the ports.
int may_go_offline(uint16_t, AnyData* a) {
  return CMM_Cfg_Inhibited() ? fail(a, EXC_NOT_AVAILABLE, Str_AlertActive) : 1;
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

namespace {

// The Comm module's own answers: class, name and label from the port's
// element table, its setups, the register names, the sanity check (no CRC)
// and the configuration inhibit.
int cmm_method(uint16_t i, uint16_t method, AnyData* a, uint16_t requester) {
  const uint16_t handle = MODHELP_module_handle(CMM_Type, i);
  switch (method) {
    case VYN_READ_CLASS:
      if (CMM_Get_CMM_Element(i).kind == CMM_KIND_NONE) return fail(a, EXC_BAD_ARGUMENT, Str_DoesNotExist);
      return MODHELP_PASS;
    case VYN_READ_NAME: return CMM_Read_Name(i, a);
    case VYN_READ_LABEL: {
      const AnyData caller = *a;
      if (LABELS_Read_Label(a, handle, LABEL_KIND_LABEL)) return 1;
      *a = caller;
      return CMM_Read_Name(i, a);
    }
    case VYN_READ_SETUP_HANDLES: return read_setups(i, a);
    case VYN_INT_REGISTER_NAME: return register_name(a, requester);
    case VYN_INT_SANITY_CHECK: return reply_boolean(a, 1);
    case CMM_METHOD_CLEAR_INHIBIT: CMM_Clear_Cfg_Flag(); return reply_boolean(a, 1);
    case CMM_METHOD_SET_INHIBIT: return reply_boolean(a, static_cast<uint32_t>(CMM_Set_Cfg_Inhibit_Flag()));
    default: return MODHELP_PASS;
  }
}

// 30003 while offline: the host's verdict.
int may_change(uint16_t i, AnyData* a, uint16_t register_handle) {
  return CMM_valid_setup_change(i, register_handle, a);
}

// The catalogue holds the ports' registers, one record per port.
constexpr std::array<const ModuleRegisters*, 6> kCatalogue = {&CMM_registers[0], &CMM_registers[1], &CMM_registers[2],
                                                              &CMM_registers[3], &CMM_registers[4], &CMM_registers[5]};

}  // namespace

// A fixed type of the helper: no inputs, no step, a state flag for 1031,
// event driven.
constinit const ModuleType CMM_Type{
    .registers = &CMM_module_registers,
    .manager = CMM_MANAGER_HANDLE,
    .security = CMM_MethodSecurity,
    .sequenced = false,
    .update_period = CMM_UPDATE_RATE_EVENT_DRIVEN,
    MODHELP_FIXED_STATE(CMM),
    .hooks = {.may_go_online = may_go_online,
              .may_go_offline = may_go_offline,
              .may_change = may_change,
              .method = cmm_method},
    .sequencer = {.row = 17},
    .factory = MODHELP_INIT(11, CMM_Factory_Init),
    .powerup = MODHELP_INIT(89, CMM_PowerUp_Init),
    .catalogue = kCatalogue,
};
MODHELP_REGISTER(CMM_Type);
