// The DNP Slave Options module's type description and method handler.
#include <cstring>

#include "comms/cmm.h"
#include "framework/regclass.h"
#include "framework/str_texts.h"
#include "host/dnp_ravo.h"
#include "host/ravo_interfaces.h"
#include "measure/measmods.h"
#include "netmods/dso.h"

namespace {

constexpr auto DSO_MethodSecurity = MODHELP_security<SECF_TYPICAL>();
constexpr uint16_t kReadEnumValue = 30013;                      // an enumerated register's value as a number
constexpr uint16_t kMethod30037 = 30037, kMethod30062 = 30062;  // accepted, no effect

constexpr char kAnotherHasPort[] =
    "Another DSO has this commport setting.  Change the other DSO before proceeding or try saving the module "
    "configuration again.";
constexpr char kRunningDnp[] = "The current commport is running DNP. Change to another protocol before proceeding.";
constexpr char kSerialSelected[] = "Serial port already selected on other DSO module.";
constexpr char kBadAddress[] = "Invalid IP address string.";

int fail(AnyData* a, const char* text) { return REGCLASS_fail(a, EXC_BAD_ARGUMENT, text); }

uint16_t comm_port(uint16_t i) { return AnyData_CastTo_UINT16(&DSO_Setup[i][DSO_COMM_PORT]); }
uint16_t port_handle(uint16_t value) {
  return value < DSO_StringToHandle_Enums.size() ? DSO_StringToHandle_Enums[value].handle : 0;
}
bool serial(uint16_t handle) { return handle != 0 && handle != DSO_ETHERNET_COMM_MODULE; }

// One Map2 call as the module makes it, over a buffer of its own.
struct Request {
  AnyBuffer<256> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  bool run(uint16_t handle, uint16_t method) { return Map2(handle, method, &a, REQUESTER_INTERNAL) == 1; }
};

// The protocol of a serial port's Comm module (its first setup register);
// false when either read fails.
bool port_protocol(uint16_t comm_module, uint16_t* protocol) {
  Request setups;
  if (!setups.run(comm_module, VYN_READ_SETUP_HANDLES) || setups.a.type != ADT_HANDLE_LIST ||
      AnyData_Get_UINT16_ARRAY_Element(&setups.a, 0) == 0)
    return false;
  Request value;
  if (!value.run(AnyData_Get_UINT16_ARRAY_Element(&setups.a, 1), kReadEnumValue)) return false;
  *protocol = AnyData_CastTo_UINT16(&value.a);
  return true;
}

// 30003 for "CommPort": the new port's name in `a`.
int check_comm_port(uint16_t i, AnyData* a, uint16_t register_handle) {
  uint16_t wanted = 0;
  const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(a));
  if (a->type != ADT_UINT8_ARRAY || !dsoConvert_CommPortStringToHandle(text, &wanted)) return fail(a, Str_DoesNotExist);
  if (wanted != 0) {
    Request cls;
    if (!cls.run(wanted, VYN_READ_CLASS)) return fail(a, Str_DoesNotExist);
  }
  Request now;
  uint16_t current = 0;
  if (!now.run(register_handle, VYN_READ_VALUE) ||
      !dsoConvert_CommPortStringToHandle(static_cast<const char*>(AnyData_CastTo_VoidPtr(&now.a)), &current))
    return fail(a, Str_Internal);
  if (wanted == current) return 1;
  if (serial(wanted))
    for (uint16_t j = 0; j < DSO_NUM_INSTANCES; ++j)
      if (j != i && port_handle(comm_port(j)) == wanted) return fail(a, kAnotherHasPort);
  if (serial(current)) {
    uint16_t protocol = 0;
    if (!port_protocol(current, &protocol)) return fail(a, Str_Internal);
    if (protocol == CMM_PROTOCOL_DNP) return fail(a, kRunningDnp);
  }
  return 1;
}

int may_change(uint16_t i, AnyData* a, uint16_t register_handle) {
  if (register_handle != REGCAT_handle_of(DSO_registers.setups[DSO_COMM_PORT], i)) return 1;
  return check_comm_port(i, a, register_handle);
}

// A master address is a dotted address, exactly "None", or empty.
bool master_address_valid(uint16_t i) {
  const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(&DSO_Setup[i][DSO_MASTER_IP_ADDR]));
  if (text == nullptr || text[0] == '\0' || std::strcmp(text, "None") == 0) return true;
  // verifyINetString also takes "NONE" in any case: only "None" is a name here.
  uint32_t address = 0;
  return ravo::verifyINetString(text) == 1 && ravo::inet_aton(text, &address) != 0;
}

const char* online_check(uint16_t i) {
  const uint16_t port = port_handle(comm_port(i));
  if (port == DSO_ETHERNET_COMM_MODULE && !master_address_valid(i)) return kBadAddress;
  if (serial(port))
    for (uint16_t j = 0; j < DSO_NUM_INSTANCES; ++j)
      if (j != i && port_handle(comm_port(j)) == port) return kSerialSelected;
  return nullptr;
}

void went_online(uint16_t i) {
  DSO_Set_maximum_buffer_capacity(i);
  // Online before the engine hears of it: it may read the record at once.
  DSO_State[i] = 1;
  DNP_commNotifyThatDSOChanged(i);
}

void went_offline(uint16_t i) { DNP_commNotifyThatDSOChanged(i); }

int method(uint16_t, uint16_t m, AnyData* a, uint16_t) {
  if (m != kMethod30037 && m != kMethod30062) return MODHELP_PASS;
  return REGCLASS_reply_true(a);
}

}  // namespace

constinit const ModuleType DSO_Type{
    .registers = &DSO_registers,
    .manager = DSO_MANAGER_HANDLE,
    .security = DSO_MethodSecurity,
    .sequenced = false,
    .update_period = 3,
    MODHELP_FIXED_STATE(DSO),
    .hooks = {.online_check = online_check,
              .went_online = went_online,
              .went_offline = went_offline,
              .may_change = may_change,
              .method = method},
    // No create-flag or online test before 1001: it is "Not implemented".
    .map = MEAS_fixed_map_of<DSO_Type>,
    .sequencer = {.row = 13},
    .factory = MODHELP_INIT(52, DSO_Factory_Init),
    .powerup = MODHELP_INIT(39, DSO_PowerUp_Init),
};
MODHELP_REGISTER(DSO_Type);
