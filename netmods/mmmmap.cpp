// The Modbus Master Map module's description and method side.
#include <cstring>

#include "framework/str_texts.h"
#include "netmods/mdm.h"
#include "netmods/mmformat.h"
#include "netmods/mmm.h"

namespace {

// Connects the module to the framework through the hooks in MMM_Type. Going online first runs
// online_check on the two setup texts, then may_go_online parses the map into the instance's
// record, and went_online signals the device modules.
constexpr auto kSecurity = MODHELP_security<SECF_NO_INPUTS>();

// An empty text passes this test, so emptiness has to be checked separately.
bool only_valid_chars(const char* text) { return std::strspn(text, MMM_ValidChars) == std::strlen(text); }

// The checks of going online before the map is parsed, in their order.
const char* online_check(uint16_t i) {
  const char* type = MM_text_of(MMM_DeviceType[i]);
  const char* map = MM_text_of(MMM_DeviceMap[i]);
  if (type[0] == 0) return "MMM Setup Error: Invalid Device Type, cannot be empty.";
  // The default name consists of valid characters, so the character check would let it through.
  if (std::strcmp(type, MMM_DEFAULT_DEVICE_TYPE) == 0)
    return "MMM Setup Error: Invalid Device Type, must change from default string.";
  if (!only_valid_chars(type))
    return "MMM Setup Error: Invalid character in Device Type. Valid characters are (0-9, a-z, A-Z, \"-\", \".\")";
  if (map[0] == 0) return "MMM Setup Error: Invalid Device Map, cannot be empty.";
  if (std::strcmp(map, MMM_DEFAULT_DEVICE_MAP) == 0)
    return "MMM Setup Error: Invalid Device Map, must change from default string.";
  // The count stops at 2593, one past the limit, however long the text is.
  if (strnlen(map, MMM_MAP_TEXT_MAX + 1) > MMM_MAP_TEXT_MAX)
    return "MMM Setup Error: Invalid Device Map, exceeds max buffer size.";
  // Device modules look a map up by its Device Type, so it must be unique among online instances.
  // Offline ones may share a name until the second goes online.
  for (uint16_t j = 0; j < MMM_NUM_INSTANCES; ++j)
    if (j != i && MMM_is_online(j) && std::strcmp(MMM_device_type(j), type) == 0)
      return "MMM Setup Error: Duplicate Device Type";
  return nullptr;
}

// The map parsed into the instance's record; its refusal is the answer.
int may_go_online(uint16_t i, AnyData* a) {
  // The parse writes into the live record, so a refused map leaves the instance's status at 0.
  return MMM_Parse_Data(i, MM_text_of(MMM_DeviceMap[i]), a, &MMM_Modbus_Map[i]);
}

// The device modules see the new map at their next step.
void went_online(uint16_t) { MDM_Inc_Setup_Count_Of_Online(); }

int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

int method(uint16_t, uint16_t m, AnyData* a, uint16_t) {
  // Only these two requests are refused here; others go back to the framework with MODHELP_PASS.
  if (m == VYN_READ_INPUT_CLASSES || m == VYN_READ_INPUT_NAMES) return fail(a, EXC_INVALID_REQUEST, Str_GetLost);
  return MODHELP_PASS;
}

}  // namespace

constinit const ModuleType MMM_Type{
    .registers = &MMM_registers,
    .manager = MMM_MANAGER_HANDLE,
    .security = kSecurity,
    .sequenced = false,
    MODHELP_STATE(MMM),
    .hooks = {.online_check = online_check,
              .may_go_online = may_go_online,
              .went_online = went_online,
              .method = method},
    .sequencer = {.row = 9},
    .factory = MODHELP_INIT(80, MMM_Factory_Init),
    .powerup = MODHELP_INIT(68, MMM_PowerUp_Init),
};
MODHELP_REGISTER(MMM_Type);
