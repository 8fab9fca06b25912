// The Modbus Master Map module: its state, registers, initialisation and the
// accessors of its parsed maps.
#include <cstring>

#include "netmods/mmformat.h"
#include "netmods/mmm.h"

// Owns the setup texts and parsed maps of the 20 instances and gives the device modules read
// access to them. Parsing goes through MMM_Parse_Data, which adds the instance's Device Type to
// the call; power-up uses it to rebuild the records of online instances. The accessors return
// whatever the record holds, so a caller should look at the status before trusting an entry.
MODHELP_DEFINE_STATE(MMM, MMM_NUM_INSTANCES, 0);
std::array<MMM_ParsedMap, MMM_NUM_INSTANCES> MMM_Modbus_Map{};
std::array<AnyData, MMM_NUM_INSTANCES> MMM_DeviceType{};
std::array<AnyData, MMM_NUM_INSTANCES> MMM_DeviceMap{};

namespace {

std::array<std::array<char, MMM_DEVICE_TYPE_SIZE>, MMM_NUM_INSTANCES> device_type_text{};
std::array<std::array<char, MMM_DEVICE_MAP_SIZE>, MMM_NUM_INSTANCES> device_map_text{};

template <std::size_t S, std::size_t N>
constexpr Strided<char> buffers(std::array<std::array<char, S>, N>& texts) {
  // The stride is one row, so the Device Type of instance 2 starts 42 characters into the block.
  return Strided<char>{texts[0].data(), static_cast<std::ptrdiff_t>(S)};
}

constexpr std::array<const char*, 3> kRegisterNames = {"Device Type", "Device Map", "Event"};
const std::array<RegisterDecl, 2> kSetups = {
    MODHELP_string(0, MODHELP_runs({{1, 10, 0x9908}, {11, 20, 0x9A7E}}), MMM_DeviceType, MMM_DEVICE_TYPE_SIZE,
                   MMM_DEFAULT_DEVICE_TYPE, buffers(device_type_text)),
    MODHELP_string(1, MODHELP_runs({{1, 10, 0x9912}, {11, 20, 0x9A88}}), MMM_DeviceMap, MMM_DEVICE_MAP_SIZE,
                   MMM_DEFAULT_DEVICE_MAP, buffers(device_map_text)),
};

// The remainder keeps a wrong index inside the array but hides it: instance 20 reads the map of
// instance 0, and entry_of treats entry 32 as entry 0.
const MMM_ParsedMap& map_of(uint16_t instance) { return MMM_Modbus_Map[instance % MMM_NUM_INSTANCES]; }
const MMM_Entry& entry_of(uint16_t instance, uint16_t entry) {
  return map_of(instance).entries[entry % MMM_MAX_ENTRIES];
}

}  // namespace

const ModuleRegisters MMM_registers{MMM_CLASS_ID, MMM_FIRST_HANDLE, 0,  MMM_NUM_INSTANCES,
                                    {},           kSetups,          {}, kRegisterNames};

void MMM_Factory_Init() { MODHELP_factory_init(MMM_Type); }

void MMM_PowerUp_Init() {
  // Comes before the loop, which reads the instances' flags and setup texts.
  MODHELP_powerup_init(MMM_Type);
  for (uint16_t i = 0; i < MMM_NUM_INSTANCES; ++i) {
    if (!MMM_is_online(i)) continue;
    AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
    AnyData reply = AnyData_MakeBuffer(buffer.data());
    // The records start out zeroed, so each map is parsed again from its text. The result and the
    // reply are dropped; a failure shows only in the record's status.
    MMM_Parse_Data(i, MM_text_of(MMM_DeviceMap[i]), &reply, &MMM_Modbus_Map[i]);
  }
}

int MMM_Parse_Data(uint16_t instance, const char* text, AnyData* reply, MMM_ParsedMap* record) {
  const char* type = MMM_device_type(instance);
  // A null text becomes an empty one, which the parser refuses with an empty message.
  return MMM_Parse_Text(text != nullptr ? std::string_view(text) : std::string_view(),
                        std::string_view(type, strnlen(type, MMM_DEVICE_TYPE_SIZE - 1)), reply, record);
}

uint32_t MMM_Get_Status(uint16_t instance) { return map_of(instance).status; }
// The count needs the status check because a refused parse can leave the count of an earlier map
// behind.
uint8_t MMM_Get_Num_Of_Outputs(uint16_t instance) { return map_of(instance).status == 1 ? map_of(instance).count : 0; }
uint16_t MMM_Get_Request_Size(uint16_t instance) { return map_of(instance).request_size; }
// The pointer leads into the live record, so the next parse of this instance changes the text
// under it; MMM_Get_Label works the same way.
const char* MMM_Get_Start_Reg(uint16_t instance) { return map_of(instance).start_register.data(); }
int32_t MMM_Get_Modbus_Reg(uint16_t instance, uint16_t entry) { return entry_of(instance, entry).register_number; }
uint8_t MMM_Get_Format(uint16_t instance, uint16_t entry) {
  return static_cast<uint8_t>(entry_of(instance, entry).format);
}
double MMM_Get_Scale(uint16_t instance, uint16_t entry) { return entry_of(instance, entry).scale; }
double MMM_Get_Offset(uint16_t instance, uint16_t entry) { return entry_of(instance, entry).offset; }
const char* MMM_Get_Label(uint16_t instance, uint16_t entry) { return entry_of(instance, entry).label.data(); }
// No range check: 0x2985 gives 5, but 0x297F wraps to 65535. MMM_is_online answers false for such
// an index, while the map accessors would fold it to 15.
uint16_t MMM_GetModuleIndexFromHandle(uint16_t handle) { return static_cast<uint16_t>(handle - MMM_FIRST_HANDLE); }

bool MMM_is_online(uint16_t instance) {
  // The range test must come first, as it guards both array reads.
  return instance < MMM_NUM_INSTANCES && MMM_CreateFlag[instance] == 0 && MMM_State[instance] == 1;
}
const char* MMM_device_type(uint16_t instance) {
  return instance < MMM_NUM_INSTANCES ? MM_text_of(MMM_DeviceType[instance]) : "";
}
bool MMM_is_bit_map(uint16_t instance) {
  // A record that was never filled has a NUL here and counts as a register map. "10001" gives
  // true, "40011" false.
  const char first = map_of(instance).start_register[0];
  return first == '0' || first == '1';
}
