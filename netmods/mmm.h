// Modbus Master Map module (class 593, "Modbus Master Map", prefix "MMM", 20
// instances at 0x2980, manager 0x00C1): describes one kind of Modbus slave
// device once. An instance holds a Device Type name and a Device Map in the
// device-map language; going online checks both and parses the map into the
// instance's parsed map, which the Modbus Master Device modules (mdm.h) find
// by the Device Type and read by the accessors below. No inputs, no step, no
// outputs besides the event register.
//
// The device-map language: entries of six fields, each a key and its value
// ended by ",": "Lb" the label (1-15 characters, no "@", unique), "SR" the
// start register (a Modbus reference such as 40011), "F" the format keyword
// (mmformat.h), "NR" the number of registers, "S" the scale and "O" the
// offset. Keys ignore letter case; blanks are skipped before every key and
// after all keys but Lb; control characters are removed. At most 32
// entries, spanning at most 125 registers (2000 coils or inputs).
//
//   Lbkw,SR40011,FSINT32,NR2,S1,O0,Lbpf,SR40020,FUINT16,NR1,S0.001,O0
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "framework/anydata.h"
#include "framework/modhelp.h"

inline constexpr uint16_t MMM_CLASS_ID = 593;
inline constexpr uint16_t MMM_FIRST_HANDLE = 0x2980;
inline constexpr uint16_t MMM_NUM_INSTANCES = 20;
inline constexpr uint16_t MMM_MANAGER_HANDLE = 0x00C1;

inline constexpr std::size_t MMM_MAX_ENTRIES = 32;
inline constexpr std::size_t MMM_LABEL_SIZE = 19;  // at most 18 characters used, and the NUL
inline constexpr std::size_t MMM_LABEL_MAX = 15;   // characters of a label written in a map
inline constexpr std::size_t MMM_START_REGISTER_SIZE = 7;
inline constexpr std::size_t MMM_DEVICE_TYPE_SIZE = 21;   // 20 characters and the NUL
inline constexpr std::size_t MMM_DEVICE_MAP_SIZE = 2592;  // the register's 2591 characters and the NUL
inline constexpr std::size_t MMM_MAP_TEXT_MAX = 2592;     // longest text the parser takes
inline constexpr std::size_t MMM_EXCEPTION_SIZE = 160;
inline constexpr uint16_t MMM_MAX_REGISTER_SPAN = 125;
inline constexpr uint16_t MMM_MAX_BIT_SPAN = 2000;

inline constexpr char MMM_DEFAULT_DEVICE_TYPE[] = "EnterDeviceTypeHere";
inline constexpr char MMM_DEFAULT_DEVICE_MAP[] = "EnterDeviceMapHere";
// The characters of a Device Type (and of a device module's Slave Name).
inline constexpr char MMM_ValidChars[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-.";

// One entry of a parsed map.
struct MMM_Entry {
  int32_t register_number = 0;  // the decimal reference of the SR text (40011)
  uint32_t format = 0;          // row of the value formats
  uint16_t registers = 0;
  double scale = 0;
  double offset = 0;
  std::array<char, MMM_LABEL_SIZE> label{};
  bool operator==(const MMM_Entry&) const = default;
};

// The parsed map of an instance, written only by MMM_Parse_Data.
struct MMM_ParsedMap {
  uint32_t status = 0;  // 1: a valid map was parsed
  uint8_t count = 0;
  uint16_t request_size = 0;
  std::array<char, MMM_DEVICE_TYPE_SIZE> device_type{};
  std::array<char, MMM_START_REGISTER_SIZE> start_register{};
  std::array<MMM_Entry, MMM_MAX_ENTRIES> entries{};
  bool operator==(const MMM_ParsedMap&) const = default;
};

MODHELP_DECLARE_STATE(MMM, MMM_NUM_INSTANCES, 0);
extern std::array<MMM_ParsedMap, MMM_NUM_INSTANCES> MMM_Modbus_Map;
// Setup cells and their texts.
extern std::array<AnyData, MMM_NUM_INSTANCES> MMM_DeviceType;
extern std::array<AnyData, MMM_NUM_INSTANCES> MMM_DeviceMap;
// The text of the calling thread's last map error (empty for a parse that
// failed without a message); a refusal's exception text points at it.
extern thread_local std::array<char, MMM_EXCEPTION_SIZE> MMM_Parse_Exception_String;

extern const ModuleRegisters MMM_registers;
extern const ModuleType MMM_Type;

void MMM_Factory_Init();
// The Device Map of every online instance parsed again (a failure leaves
// the record's status 0 and the instance online).
void MMM_PowerUp_Init();

// Parses `text` into `record` (the Device Type copied from `device_type`):
// 1, or 0 with exception 3 and the formatted message in `reply`. The record
// is written only in its own fields; its status is 0 unless the whole map
// is sound.
int MMM_Parse_Text(std::string_view text, std::string_view device_type, AnyData* reply, MMM_ParsedMap* record);
// The same for instance `instance`'s Device Type.
int MMM_Parse_Data(uint16_t instance, const char* text, AnyData* reply, MMM_ParsedMap* record);

// Read-only accessors of the device modules (instance 0-19, entry 0-31).
uint32_t MMM_Get_Status(uint16_t instance);
uint8_t MMM_Get_Num_Of_Outputs(uint16_t instance);  // the entry count when the status is 1, else 0
uint16_t MMM_Get_Request_Size(uint16_t instance);
const char* MMM_Get_Start_Reg(uint16_t instance);
int32_t MMM_Get_Modbus_Reg(uint16_t instance, uint16_t entry);
uint8_t MMM_Get_Format(uint16_t instance, uint16_t entry);
double MMM_Get_Scale(uint16_t instance, uint16_t entry);
double MMM_Get_Offset(uint16_t instance, uint16_t entry);
const char* MMM_Get_Label(uint16_t instance, uint16_t entry);
uint16_t MMM_GetModuleIndexFromHandle(uint16_t handle);
// Whether instance i exists and is online; its Device Type text.
bool MMM_is_online(uint16_t instance);
const char* MMM_device_type(uint16_t instance);
// 1 when the map reads coils or discrete inputs (its start register's
// table is 0 or 1).
bool MMM_is_bit_map(uint16_t instance);
