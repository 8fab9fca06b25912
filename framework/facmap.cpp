// The Factory module's method handler: a fixed type of the module helper.
#include <array>
#include <cstring>

#include "framework/common.h"
#include "framework/fac.h"
#include "framework/man.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/str_texts.h"
#include "framework/vynnames.h"
#include "host/ravo_interfaces.h"

// The module has no inputs and no update rate: those methods are never
// allowed.
// clang-format off
const std::array<MethodSecurity, 20> FAC_MethodSecurity = {{
    {1, SEC_READ},     {2, SEC_READ},      {3, SEC_READ},     {128, SEC_SETUP}, {129, SEC_READ},
    {130, SEC_READ},   {131, SEC_READ},    {132, SEC_READ},   {133, SEC_READ},  {1000, SEC_NEVER},
    {1001, SEC_NEVER}, {1002, SEC_NEVER},  {1007, SEC_NEVER}, {1003, SEC_READ}, {1004, SEC_READ},
    {80, SEC_READ},    {81, SEC_NEVER},    {1006, SEC_NEVER}, {1030, SEC_READ}, {1031, SEC_SETUP},
}};
// clang-format on

namespace {
// Lets `FAC_ConfirmSetupChange` call through `FAC_CalculationCore` without first testing whether a
// core is there.
void nothing_made() {}
// Fills all three calibration-set slots of `kNoCore`. Its 0 makes `write_cal_constants` return
// before the backup and the notice.
int no_cal_sets(AnyData* a) {
  AnyData_Set_ExtExcept(a, EXC_INVALID_REQUEST, 0, Str_GetLost);
  return 0;
}
constexpr FacCalculationCore kNoCore{nothing_made, nothing_made, no_cal_sets, no_cal_sets, no_cal_sets};
}  // namespace

// Constant-initialised, so the fallback is in place before any static constructor runs, whatever
// the order of the source files.
constinit Provided<FacCalculationCore> FAC_CalculationCore{"the calculation core's scales", kNoCore};

namespace {

constexpr uint16_t FAC_METHOD_READ_CAL_CONSTANTS = 1040;
constexpr uint16_t FAC_METHOD_WRITE_CAL_CONSTANTS = 1041;

// The characters listed in this text and the next are only wording; the test itself uses
// `FAC_ValidNameChars`, so the two have to be changed together.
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
// Name indexes run from 0 to 43 and from 45 to 51, so an index is not the position in the table:
// `FAC_ALT_I4_CT_PRIM_HANDLE` stands at position 44 with index 45. The array size must match the
// list, as a larger one would add {0, 0} entries and give handle 0 the first name.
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

// The tag test keeps the slot of an in-place value, such as a nonzero integer, from being taken
// for an address. A void cell with a pointer counts as a buffer as well.
bool has_buffer(const AnyData* a) {
  return a->v.ptr != nullptr && (AnyData_IsPointerTag(a->type) || a->type == ADT_VOID);
}

// Answers true through the caller's buffer where there is one, else in the cell itself.
int reply_true(AnyData* a) {
  if (has_buffer(a))
    AnyData_Set_Boolean_Point(a, 1);
  else
    AnyData_Set_Boolean(a, 1);
  return 1;
}

// A cell without a text reads as an empty one, so the setup checks can dereference the result and
// report it as empty.
const char* cell_text(const AnyData& cell) {
  const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(&cell));
  return text != nullptr ? text : "";
}

// An empty text passes; `setup_error` tests for that separately. The loop stops before the NUL,
// which `strchr` would otherwise find in any string.
bool valid_name_chars(const char* text) {
  for (const char* p = text; *p != '\0'; ++p)
    if (std::strchr(FAC_ValidNameChars, *p) == nullptr) return false;
  return true;
}

// The setup checks of going online, in order; null when the setup is sound.
const char* setup_error(uint16_t) {
  const char* name_space = cell_text(FAC_DeviceNamespace);
  const char* name = cell_text(FAC_DeviceName);
  // The characters of both texts are checked before either is tested for being empty. With an
  // empty namespace and a bad character in the name, the answer is therefore
  // `FAC_Str_BadNameChar`.
  if (!valid_name_chars(name_space)) return FAC_Str_BadNamespaceChar;
  if (!valid_name_chars(name)) return FAC_Str_BadNameChar;
  if (*name_space == '\0') return FAC_Str_EmptyNamespace;
  if (*name == '\0') return FAC_Str_EmptyName;
  return nullptr;
}

void went_online(uint16_t) { FAC_updateOutPutRegisters(); }

// The model's hook answers 1 whatever the register, so no change is refused here.
int may_setup_change(uint16_t, AnyData*, uint16_t) { return FAC_RequestSetupChange(); }

int register_name(AnyData* a, uint16_t register_handle) {
  for (const NamedRegister& r : FAC_Register_Name_Index) {
    if (r.handle != register_handle) continue;
    char name[COM_NAME_SIZE];
    // A listed register whose name cannot be built leaves the loop and gets the same answer as an
    // unlisted handle.
    if (get_register_name(name, sizeof name, FAC_CLASS_ID, 1, r.name_index, 0) == nullptr) break;
    AnyData_Set_UINT8_ARRAY(a, reinterpret_cast<const uint8_t*>(name), static_cast<uint32_t>(std::strlen(name) + 1));
    return 1;
  }
  return fail(a, EXC_NOT_AVAILABLE, Str_BadHandle);
}

// The type `a` arrives with picks the question, so it has to be tested before anything writes an
// answer into the cell.
int read_cal_constants(AnyData* a) {
  if (a->type == ADT_VOID) return FAC_CalculationCore->supported_cal_sets(a);
  return FAC_CalculationCore->user_cal_constants(a);
}

// A void argument answers true and changes nothing: no set is written, no backup is requested and
// the manager gets no notice.
int write_cal_constants(AnyData* a) {
  if (a->type == ADT_VOID) return reply_true(a);
  // On a refusal `a` is left as the core made it, so the client sees the core's own exception.
  if (!FAC_CalculationCore->set_user_cal_constants(a)) return 0;
  VYNStore_Trigger_Backup();
  // The notice has its own cell and buffer, so the manager's answer cannot overwrite the one
  // already in `a`.
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData notice = AnyData_MakeBuffer(buffer.data());
  // The result is not looked at: the constants are already written, and the method reports success
  // even when the notice fails.
  Map2(FAC_MANAGER_HANDLE, MAN_INT_SETUP_NOTICE, &notice, REQUESTER_INTERNAL);
  return 1;
}

// The Factory module's own answers: it has no update rate.
int fac_method(uint16_t, uint16_t method, AnyData* a, uint16_t requester) {
  switch (method) {
    case VYN_READ_UPDATE_PERIOD: return fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    case FAC_METHOD_READ_CAL_CONSTANTS: return read_cal_constants(a);
    case FAC_METHOD_WRITE_CAL_CONSTANTS: return write_cal_constants(a);
    // For this internal method and the next, `requester` carries a register handle, not the
    // identity of the one who asks.
    case VYN_INT_REGISTER_NAME: return register_name(a, requester);
    case VYN_INT_SETUP_CHANGED:
      if (!FAC_ConfirmSetupChange(requester)) return 0;
      // Counted only once the hook has accepted the change, after the core has remade its scales
      // where the register calls for it.
      FAC_SetupCount += 1;
      return 1;
    // Hands the method back to the module helper, which deals with whatever this module does not
    // answer itself.
    default: return MODHELP_PASS;
  }
}

// The object is constant; what changes lives in the `FAC_` globals it points at, so the increment
// in `fac_method` and the helper work on the same `FAC_SetupCount`. Designated initialisers must
// keep the order in which `ModuleType` declares its members.
constinit const ModuleType FAC_Type{
    .registers = &FAC_registers,
    .manager = FAC_MANAGER_HANDLE,
    .security = FAC_MethodSecurity,
    .sequenced = false,
    .state = &FAC_State,
    .setup_count = &FAC_SetupCount,
    .setup_flag = &FAC_Setup_Flag,
    .recalc_flag = &FAC_Recalc_Flag,
    .prev_crc = &FAC_Prev_CRC,
    .hooks = {.online_check = setup_error,
              .went_online = went_online,
              .may_change = may_setup_change,
              .method = fac_method},
    .map = FAC_Map,
    .sequencer = {.row = 16},
    .factory = MODHELP_INIT(38, FAC_Factory_Init),
    .powerup = MODHELP_INIT(72, FAC_PowerUp_Init),
};
MODHELP_REGISTER(FAC_Type);

}  // namespace

// Requests enter the helper here and come back to `fac_method` through the hooks of `FAC_Type`,
// which in turn names this function as its `map`.
int FAC_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(FAC_Type, index, method, a, requester);
}
