// The Factory module's method handler.
#include <array>
#include <cstring>
#include <vector>

#include "framework/class_handlers.h"
#include "framework/common.h"
#include "framework/fac.h"
#include "framework/labels.h"
#include "framework/man.h"
#include "framework/map2.h"
#include "framework/str_texts.h"
#include "framework/vynnames.h"
#include "host/ravo_interfaces.h"
#include "measure/calc_JZ.h"

// The module has no inputs and no update rate: those methods are never
// allowed.
const std::array<MethodSecurity, 20> FAC_MethodSecurity = {{
    {1, SEC_READ},     {2, SEC_READ},      {3, SEC_READ},     {128, SEC_SETUP}, {129, SEC_READ},
    {130, SEC_READ},   {131, SEC_READ},    {132, SEC_READ},   {133, SEC_READ},  {1000, SEC_NEVER},
    {1001, SEC_NEVER}, {1002, SEC_NEVER},  {1007, SEC_NEVER}, {1003, SEC_READ}, {1004, SEC_READ},
    {80, SEC_READ},    {81, SEC_NEVER},    {1006, SEC_NEVER}, {1030, SEC_READ}, {1031, SEC_SETUP},
}};

namespace {

constexpr uint16_t FAC_METHOD_READ_CAL_CONSTANTS = 1040;
constexpr uint16_t FAC_METHOD_WRITE_CAL_CONSTANTS = 1041;

constexpr const char FAC_Str_BadNamespaceChar[] =
    "FAC Setup Error: Invalid character in Device Namespace. Valid characters are (0-9, a-z, A-Z, \"-\", \".\")";
constexpr const char FAC_Str_BadNameChar[] =
    "FAC Setup Error: Invalid character in Device Name. Valid characters are (0-9, a-z, A-Z, \"-\", \".\")";
constexpr const char FAC_Str_EmptyNamespace[] = "FAC Setup Error: Device Namespace cannot be empty";
constexpr const char FAC_Str_EmptyName[] = "FAC Setup Error: Device Name cannot be empty";

// Register-name index of every register of the Factory name list, also of
// those this build does not have (the communication-enable registers outside
// variant C).
struct NamedRegister {
  uint16_t handle;
  uint16_t name_index;
};
constexpr std::array<NamedRegister, 51> FAC_Register_Name_Index = {{
    {FAC_DEVICE_TYPE_HANDLE, 0},
    {FAC_COMPLIANCE_HANDLE, 1},
    {FAC_OPTIONS_HANDLE, 2},
    {FAC_REVISION_HANDLE, 3},
    {FAC_SERIAL_NUMBER_HANDLE, 4},
    {FAC_VYN_VERSION_HANDLE, 5},
    {FAC_TEMPLATE_HANDLE, 6},
    {FAC_DEFAULT_TEMPLATE_HANDLE, 7},
    {FAC_METERING_FW_REVISION_HANDLE, 8},
    {FAC_FEATURE_SET_HANDLE, 9},
    {47409, 10},
    {47410, 11},
    {47411, 12},
    {47412, 13},
    {FAC_DEVICE_NAMESPACE_HANDLE, 14},
    {FAC_DEVICE_NAME_HANDLE, 15},
    {4933, 16},
    {4934, 17},
    {4935, 18},
    {30127, 19},
    {30128, 20},
    {30129, 21},
    {30145, 22},
    {30146, 23},
    {30147, 24},
    {30150, 25},
    {30151, 26},
    {30152, 27},
    {47455, 28},
    {47456, 29},
    {47457, 30},
    {47459, 31},
    {47460, 32},
    {47461, 33},
    {47462, 34},
    {47463, 35},
    {47464, 36},
    {FAC_V_FORCE_HANDLE, 37},
    {FAC_I_FORCE_HANDLE, 38},
    {FAC_NOM_FREQ_HANDLE, 39},
    {FAC_NOM_FREQ_NUM_HANDLE, 40},
    {FAC_MAC_ADDRESS_HANDLE, 41},
    {FAC_FACTORY_CAL_TEMP_HANDLE, 42},
    {FAC_USER_CAL_TEMP_HANDLE, 43},
    {FAC_ALT_I4_CT_PRIM_HANDLE, 45},
    {FAC_ALT_I4_CT_SEC_HANDLE, 46},
    {FAC_COMM_ENABLE_FIRST_HANDLE, 47},
    {FAC_COMM_ENABLE_FIRST_HANDLE + 1, 48},
    {FAC_COMM_ENABLE_FIRST_HANDLE + 2, 49},
    {FAC_COMM_ENABLE_FIRST_HANDLE + 3, 50},
    {FAC_COMM_ENABLE_FIRST_HANDLE + 4, 51},
}};

int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

bool has_buffer(const AnyData* a) {
  return a->v.ptr != nullptr && (AnyData_IsPointerTag(a->type) || a->type == ADT_VOID);
}

int reply_true(AnyData* a) {
  if (has_buffer(a))
    AnyData_Set_Boolean_Point(a, 1);
  else
    AnyData_Set_Boolean(a, 1);
  return 1;
}

const char* cell_text(const AnyData& cell) {
  const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(&cell));
  return text != nullptr ? text : "";
}

bool valid_name_chars(const char* text) {
  for (const char* p = text; *p != '\0'; ++p)
    if (std::strchr(FAC_ValidNameChars, *p) == nullptr) return false;
  return true;
}

int go_online(AnyData* a) {
  const char* name_space = cell_text(FAC_DeviceNamespace);
  const char* name = cell_text(FAC_DeviceName);
  if (!valid_name_chars(name_space)) return fail(a, EXC_BAD_ARGUMENT, FAC_Str_BadNamespaceChar);
  if (!valid_name_chars(name)) return fail(a, EXC_BAD_ARGUMENT, FAC_Str_BadNameChar);
  if (*name_space == '\0') return fail(a, EXC_BAD_ARGUMENT, FAC_Str_EmptyNamespace);
  if (*name == '\0') return fail(a, EXC_BAD_ARGUMENT, FAC_Str_EmptyName);
  FAC_updateOutPutRegisters();
  FAC_SetupCount += 1;
  FAC_State = 1;
  return 1;
}

int write_state(AnyData* a) {
  const uint32_t state = AnyData_CastTo_UINT32(a);
  if (a->type != ADT_BOOLEAN_PTR || state > 1) return fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
  if (state != FAC_State) {
    if (state == 1) {
      if (!go_online(a)) return 0;
    } else {
      FAC_SetupCount += 1;
      FAC_State = 0;
    }
  }
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

int register_name(AnyData* a, uint16_t register_handle) {
  for (const NamedRegister& r : FAC_Register_Name_Index) {
    if (r.handle != register_handle) continue;
    char name[COM_NAME_SIZE];
    if (get_register_name(name, sizeof name, FAC_CLASS_ID, 1, r.name_index, 0) == nullptr) break;
    AnyData_Set_UINT8_ARRAY(a, reinterpret_cast<const uint8_t*>(name), static_cast<uint32_t>(std::strlen(name) + 1));
    return 1;
  }
  return fail(a, EXC_NOT_AVAILABLE, Str_BadHandle);
}

int read_cal_constants(AnyData* a) {
  if (a->type == ADT_VOID) return CALC_getSupportedCalConstantSets(a);
  return CALC_getUserCalConstants(a);
}

int write_cal_constants(AnyData* a) {
  if (a->type == ADT_VOID) return reply_true(a);
  if (!CALC_setUserCalConstants(a)) return 0;
  VYNStore_Trigger_Backup();
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData notice = AnyData_MakeBuffer(buffer.data());
  Map2(FAC_MANAGER_HANDLE, MAN_INT_SETUP_NOTICE, &notice, REQUESTER_INTERNAL);
  return 1;
}

// The module's setup data in a fixed form: the state, then each setup
// register's tag and value (a text with its characters).
int check_sanity(AnyData* a) {
  std::vector<uint8_t> data;
  data.push_back(static_cast<uint8_t>(FAC_State));
  for (const RegisterDecl& decl : FAC_registers.setups) {
    const AnyData* cell = decl.cells.at(0);
    data.push_back(cell->type);
    if (decl.cls == RegClass::String) {
      const char* text = cell_text(*cell);
      data.insert(data.end(), text, text + strnlen(text, decl.text_size));
    } else {
      const uint32_t bits = cell->v.u32;
      const auto* bytes = reinterpret_cast<const uint8_t*>(&bits);
      data.insert(data.end(), bytes, bytes + sizeof bits);
    }
  }
  return COM_CheckSanity(data.data(), data.size(), &FAC_Prev_CRC, &FAC_Setup_Flag, &FAC_Recalc_Flag,
                         FAC_MANAGER_HANDLE, a);
}

}  // namespace

int FAC_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  if (COM_check_module_method(FAC_MODULE_HANDLE, index, method, a, 0, FAC_State) == 0) return 0;
  int ok = 0;
  switch (method) {
    case VYN_READ_CLASS: ok = COM_Module_Read_Class(a, FAC_CLASS_ID); break;
    case VYN_READ_NAME: ok = COM_Module_Read_Name(0, a, FAC_CLASS_ID); break;
    case VYN_READ_LABEL: ok = COM_Module_Read_Label(0, a, FAC_CLASS_ID, FAC_MODULE_HANDLE); break;
    case VYN_READ_SETUP_COUNT: ok = COM_Module_Read_SetupCount(a, FAC_SetupCount); break;
    case VYN_WRITE_SETUP_COUNT: ok = COM_write_setup_count(a, &FAC_SetupCount); break;
    case VYN_METHOD_81:
    case VYN_READ_INPUT_HANDLES:
    case VYN_WRITE_INPUT_HANDLES:
    case VYN_READ_INPUT_CLASSES:
    case VYN_READ_UPDATE_PERIOD:
    case VYN_METHOD_1006:
    case VYN_READ_INPUT_NAMES: ok = fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone); break;
    case VYN_WRITE_LABEL: ok = LABELS_Write_Label(a, FAC_MODULE_HANDLE, LABEL_KIND_LABEL, requester); break;
    case VYN_READ_SECURITY_LEVEL: ok = COM_Read_SecurityLevel(a, FAC_MethodSecurity); break;
    case VYN_READ_ALL_SECURITY_LEVELS: ok = COM_Read_AllSecurityLevels(a, FAC_MethodSecurity); break;
    case VYN_READ_PARENT: ok = COM_Read_ParentHandle(a, FAC_MANAGER_HANDLE); break;
    case VYN_READ_OWNERS: ok = COM_Read_Owners(a, FAC_MODULE_HANDLE); break;
    case VYN_IS_A: ok = COM_IsA(a, FAC_CLASS_ID); break;
    case VYN_READ_OUTPUT_HANDLES: ok = COM_Read_Output_Handles(0, a, FAC_registers.outputs); break;
    case VYN_READ_SETUP_HANDLES: ok = COM_Read_Setup_Handles(0, a, FAC_registers.setups); break;
    case VYN_READ_STATE: ok = COM_Read_State(0, a, &FAC_State); break;
    case VYN_WRITE_STATE: ok = write_state(a); break;
    case FAC_METHOD_READ_CAL_CONSTANTS: ok = read_cal_constants(a); break;
    case FAC_METHOD_WRITE_CAL_CONSTANTS: ok = write_cal_constants(a); break;
    case VYN_INT_REGISTER_NAME: ok = register_name(a, requester); break;
    case VYN_INT_MAY_SETUP_CHANGE:
      ok = FAC_State != 0 ? fail(a, EXC_BAD_ARGUMENT, Str_NoSetupChanges) : FAC_RequestSetupChange();
      break;
    case VYN_INT_SETUP_CHANGED:
      ok = FAC_ConfirmSetupChange(requester);
      if (ok) FAC_SetupCount += 1;
      break;
    case VYN_INT_SANITY_CHECK: ok = check_sanity(a); break;
    default: ok = fail(a, EXC_INVALID_REQUEST, Str_GetLost); break;
  }
  if (ok) COM_update_after_method(method, &FAC_Setup_Flag);
  return ok;
}
