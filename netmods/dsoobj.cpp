// The DNP Slave Options module's state, registers, initialisation, event
// capacities and parameter record.
#include <cstring>

#include "host/amx_ravo.h"
#include "host/dnp_ravo.h"
#include "host/ravo_interfaces.h"
#include "netmods/dso.h"

// Keeps the DNP settings and event-buffer counters of the three ports, describes both to the
// register framework, and packs one port's settings into the byte record that the protocol engine
// reads. Factory init puts the instances online; power-up starts the engine's two parts and then
// fills the counters from the depth settings. From there each queued event takes one off a
// counter, and a new call of the fill routine restores all five of a port. The setup cells are the
// shared source: the counters and the record are both derived from them, so a changed setting
// shows in the record at its next reading but in a counter only at its next fill.
MODHELP_DEFINE_FIXED_STATE(DSO, DSO_NUM_INSTANCES, 0);
std::array<std::array<AnyData, DSO_NUM_SETUPS>, DSO_NUM_INSTANCES> DSO_Setup{};
std::array<std::array<AnyData, DSO_NUM_CAPACITIES>, DSO_NUM_INSTANCES> DSO_Capacity{};

// clang-format off
const std::array<DsoCommPortName, 6> DSO_StringToHandle_Enums = {{
    {0, "None"}, {0x0C00, "COM1"}, {0x0C02, "COM2"}, {0x0C03, "COM3"}, {0x0C05, "COM4"},
    {DSO_ETHERNET_COMM_MODULE, "ETHERNET"},
}};
// clang-format on

namespace {

// Also the stride between the instances' texts in DSO_MasterAddress: the text of instance 2 starts
// 60 characters after that of instance 0. The register declaration below relies on the rows lying
// back to back.
constexpr std::size_t kMasterAddressSize = 30;  // 29 characters and the NUL
std::array<std::array<char, kMasterAddressSize>, DSO_NUM_INSTANCES> DSO_MasterAddress{};

// The first number in each register declaration is an index into this array, so a name inserted in
// the middle shifts all later ones. The order is not quite that of DsoSetup: "ApplCnfrm" is 27
// here, though its setup stands just before "CommPort", which is 22. The capacities start at 31.
constexpr std::array<const char*, 37> DSO_Register_Names = {"BinInStatic",
                                                            "BinInEvents",
                                                            "BinInEvDepth",
                                                            "BinCntStatic",
                                                            "FrzCntStatic",
                                                            "FrzCntEvents",
                                                            "FrzCntEvDepth",
                                                            "CntChangeEvents",
                                                            "CntChangeEvDepth",
                                                            "AIStatic",
                                                            "FrzAIStatic",
                                                            "FrzAIEvents",
                                                            "FrzAIEvDepth",
                                                            "AIChangeEvents",
                                                            "AIChangeEvDepth",
                                                            "AOStatic",
                                                            "SelectTimeout",
                                                            "TimeSyncPeriod",
                                                            "ALFragSize",
                                                            "DLAck",
                                                            "DLTimeout",
                                                            "DLNumRetries",
                                                            "CommPort",
                                                            "UnsolEnable",
                                                            "UnsolClassMask",
                                                            "UnsolMaxRetries",
                                                            "UnsolRetryPeriod",
                                                            "ApplCnfrm",
                                                            "MasterIPAddr",
                                                            "UnsolDestAddress",
                                                            "DLAddrForEthernet",
                                                            "BinInEv",
                                                            "FrzCntEv",
                                                            "CntChangeEv",
                                                            "FrzAIEv",
                                                            "AIChangeEv",
                                                            "Event"};

// The count comes from the array's type, so a new entry is counted without a second edit. The list
// keeps a pointer to the entries, not a copy, so the array passed in must outlive it, as the
// constants below do.
template <std::size_t N>
constexpr EnumList list(const std::array<EnumEntry, N>& entries) {
  return EnumList{entries.data(), static_cast<uint16_t>(N)};
}
constexpr std::array<EnumEntry, 2> kBinInStatic = {{{1, "Single-Bit Binary Input"}, {2, "Binary Input With Status"}}};
constexpr std::array<EnumEntry, 3> kBinInEvents = {{{1, "Binary Input Change Without Time"},
                                                    {2, "Binary Input Change With Time"},
                                                    {3, "Binary Input Change With Relative Time"}}};
// The numbers are DNP3 variation numbers and have gaps, so an entry's position is not its value:
// the third entry here is 5. The stored value goes into the parameter record as it is, which means
// that renumbering an entry would change what the engine reads.
constexpr std::array<EnumEntry, 4> kBinCntStatic = {{{1, "32-Bit Binary Counter"},
                                                     {2, "16-Bit Binary Counter"},
                                                     {5, "32-Bit Binary Counter Without Flag"},
                                                     {6, "16-Bit Binary Counter Without Flag"}}};
constexpr std::array<EnumEntry, 6> kFrzCntStatic = {{{1, "32-Bit Frozen Counter"},
                                                     {2, "16-Bit Frozen Counter"},
                                                     {5, "32-Bit Frozen Counter With Time of Freeze"},
                                                     {6, "16-Bit Frozen Counter With Time of Freeze"},
                                                     {9, "32-Bit Frozen Counter Without Flag"},
                                                     {10, "16-Bit Frozen Counter Without Flag"}}};
constexpr std::array<EnumEntry, 4> kFrzCntEvents = {{{1, "32-Bit Frozen Counter Event Without Time"},
                                                     {2, "16-Bit Frozen Counter Event Without Time"},
                                                     {5, "32-Bit Frozen Counter Event With Time"},
                                                     {6, "16-Bit Frozen Counter Event With Time"}}};
constexpr std::array<EnumEntry, 4> kCntChangeEvents = {{{1, "32-Bit Counter Change Event Without Time"},
                                                        {2, "16-Bit Counter Change Event Without Time"},
                                                        {5, "32-Bit Counter Change Event With Time"},
                                                        {6, "16-Bit Counter Change Event With Time"}}};
constexpr std::array<EnumEntry, 6> kAIStatic = {{{1, "32-Bit Analog Input"},
                                                 {2, "16-Bit Analog Input"},
                                                 {3, "32-Bit Analog Input Without Flag"},
                                                 {4, "16-Bit Analog Input Without Flag"},
                                                 {5, "Short Floating Analog Input"},
                                                 {6, "Long Floating Analog Input"}}};
constexpr std::array<EnumEntry, 6> kFrzAIStatic = {{{1, "32-Bit Frozen Analog Input"},
                                                    {2, "16-Bit Frozen Analog Input"},
                                                    {3, "32-Bit Frozen Analog Input With Time of Freeze"},
                                                    {4, "16-Bit Frozen Analog Input With Time of Freeze"},
                                                    {5, "32-Bit Frozen Analog Input Without Flag"},
                                                    {6, "16-Bit Frozen Analog Input Without Flag"}}};
constexpr std::array<EnumEntry, 4> kFrzAIEvents = {{{1, "32-Bit Frozen Analog Event Without Time"},
                                                    {2, "16-Bit Frozen Analog Event Without Time"},
                                                    {3, "32-Bit Frozen Analog Event With Time"},
                                                    {4, "16-Bit Frozen Analog Event With Time"}}};
constexpr std::array<EnumEntry, 8> kAIChangeEvents = {{{1, "32-Bit Analog Change Event Without Time"},
                                                       {2, "16-Bit Analog Change Event Without Time"},
                                                       {3, "32-Bit Analog Change Event With Time"},
                                                       {4, "16-Bit Analog Change Event With Time"},
                                                       {5, "Short Floating Point Analog Change Event"},
                                                       {6, "Long Floating Point Analog Change Event"},
                                                       {7, "Short Floating Point Analog Change Event With Time"},
                                                       {8, "Long Floating Point Analog Change Event With Time"}}};
constexpr std::array<EnumEntry, 4> kAOStatic = {{{1, "32-Bit Analog Output Status"},
                                                 {2, "16-Bit Analog Output Status"},
                                                 {3, "Short Floating Point Analog Output Status"},
                                                 {4, "Long Floating Point Analog Output Status"}}};
// These values run the opposite way to the record's: 0 "Always" is sent as 2 and 2 "Never" as 0.
// DSO_readParameters makes the conversion.
constexpr std::array<EnumEntry, 3> kDLAck = {{{0, "Always"}, {1, "Multi-Packet Only"}, {2, "Never"}}};
constexpr std::array<EnumEntry, 2> kApplCnfrm = {{{0, "When reporting Event Data"}, {1, "Always"}}};
constexpr std::array<EnumEntry, 6> kCommPort = {
    {{0, "None"}, {1, "COM1"}, {2, "COM2"}, {3, "COM3"}, {4, "COM4"}, {5, "ETHERNET"}}};
// The single choice, 0, agrees with the constant 0 that DSO_readParameters writes for unsolicited
// responses without reading this register. A second entry here would have no effect on the record
// by itself.
constexpr std::array<EnumEntry, 1> kUnsolEnable = {{{0, "Disabled"}}};
// Each value is a bit mask: class 1 is 1, class 2 is 2 and class 3 is 4. "Class 1/3" is therefore
// 1 + 4 = 5, and all three together make 7.
constexpr std::array<EnumEntry, 7> kUnsolClassMask = {{{7, "All Classes"},
                                                       {1, "Class 1"},
                                                       {2, "Class 2"},
                                                       {4, "Class 3"},
                                                       {3, "Class 1/2"},
                                                       {5, "Class 1/3"},
                                                       {6, "Class 2/3"}}};
constexpr EnumList BinInStaticEnums = list(kBinInStatic), BinInEventsEnums = list(kBinInEvents),
                   BinCntStaticEnums = list(kBinCntStatic), FrzCntStaticEnums = list(kFrzCntStatic),
                   FrzCntEventsEnums = list(kFrzCntEvents), CntChangeEventsEnums = list(kCntChangeEvents),
                   AIStaticEnums = list(kAIStatic), FrzAIStaticEnums = list(kFrzAIStatic),
                   FrzAIEventsEnums = list(kFrzAIEvents), AIChangeEventsEnums = list(kAIChangeEvents),
                   AOStaticEnums = list(kAOStatic), DLAckEnums = list(kDLAck), ApplCnfrmEnums = list(kApplCnfrm),
                   DSO_CommPort_Enums = list(kCommPort), UnsolEnableEnums = list(kUnsolEnable),
                   UnsolClassMaskEnums = list(kUnsolClassMask);

// With all three numbers equal, 25 is the one depth these bounds leave; the analog-change buffer
// below has 50 in the same way. These depths become the starting capacities in
// DSO_Set_maximum_buffer_capacity.
constexpr NBBounds DSO_EventDepthBounds{ADT_UINT32, 25, 25, 25, ADT_UINT32};
constexpr NBBounds DSO_AnalogInput_EventDepthBounds{ADT_UINT32, 50, 50, 50, ADT_UINT32};
// A FIXED3 bound counts thousandths, so 10000 stands for 10 seconds and 30000 for 30 seconds. The
// UINT32 bounds around it are plain whole numbers.
constexpr NBBounds kSelectTimeoutBounds{ADT_FIXED3, 0, 10000, 30000, ADT_FIXED3};
constexpr NBBounds kTimeSyncPeriodBounds{ADT_UINT32, 1, 86400, 86400, ADT_UINT32};
constexpr NBBounds kFragmentBounds{ADT_UINT32, 15, 2048, 2048, ADT_UINT32};
constexpr NBBounds kDLTimeoutBounds{ADT_FIXED3, 100, 2000, 30000, ADT_FIXED3};
constexpr NBBounds kDLRetriesBounds{ADT_UINT32, 0, 0, 15, ADT_UINT32};
constexpr NBBounds kUnsolRetriesBounds{ADT_UINT32, 0, 1, 100, ADT_UINT32};
constexpr NBBounds kUnsolPeriodBounds{ADT_UINT32, 1, 60, 7200, ADT_UINT32};
// The top of 65519 (0xFFEF) stops short of 0xFFF0 to 0xFFFF, which DNP3 reserves for broadcast and
// other special addresses.
constexpr NBBounds kDestinationBounds{ADT_UINT32, 1, 3, 65519, ADT_UINT32};
constexpr NBBounds kEthernetAddressBounds{ADT_UINT32, 1, 100, 65519, ADT_UINT32};

// Instance 0 at `first`, instances 1 and 2 at `second` and `second` + 1.
constexpr ModuleRuns split(uint16_t first, uint16_t second) { return MODHELP_runs({{1, 1, first}, {2, 3, second}}); }
// The three instances at `first` + i.
constexpr ModuleRuns together(uint16_t first) { return MODHELP_run(first, DSO_NUM_INSTANCES); }

// The registers of a fixed object exist from factory init.
constexpr RegisterDecl fixed(RegisterDecl decl) { return MODHELP_flagged(decl, REG_CREATED); }
// Two separate positions are passed: `k` selects the cell in DSO_Setup and `name` the text in
// DSO_Register_Names. They differ for some settings, as with DSO_APPL_CNFRM, which is cell 22 but
// name 27. The factory value must be one of the numbers in `enums`, not a position in that list.
constexpr RegisterDecl enumerated(DsoSetup k, uint16_t name, const ModuleRuns& runs, const EnumList* enums,
                                  uint16_t factory) {
  return fixed(MODHELP_enumerated(name, runs, MODHELP_column(DSO_Setup, k), enums, factory));
}
// Unlike an enumerated setting, this one takes no separate factory value; the bounds record is all
// that describes its number.
constexpr RegisterDecl bounded(DsoSetup k, uint16_t name, const ModuleRuns& runs, const NBBounds* bounds) {
  return fixed(MODHELP_bounded(name, runs, MODHELP_column(DSO_Setup, k), bounds));
}

// In the order of the setup list (1004), each with its register-name column.
constexpr std::array<RegisterDecl, DSO_NUM_SETUPS> DSO_Setups = {
    enumerated(DSO_BIN_IN_STATIC, 0, split(0x7B95, 0x8ECE), &BinInStaticEnums, 1),
    enumerated(DSO_BIN_IN_EVENTS, 1, split(0x7B96, 0x8ED0), &BinInEventsEnums, 1),
    bounded(DSO_BIN_IN_EV_DEPTH, 2, split(0x73EC, 0x97EC), &DSO_EventDepthBounds),
    enumerated(DSO_BIN_CNT_STATIC, 3, split(0x7B97, 0x8ED2), &BinCntStaticEnums, 6),
    enumerated(DSO_FRZ_CNT_STATIC, 4, split(0x7B98, 0x8ED4), &FrzCntStaticEnums, 10),
    enumerated(DSO_FRZ_CNT_EVENTS, 5, split(0x7B99, 0x8ED6), &FrzCntEventsEnums, 2),
    bounded(DSO_FRZ_CNT_EV_DEPTH, 6, split(0x73ED, 0x97EE), &DSO_EventDepthBounds),
    enumerated(DSO_CNT_CHANGE_EVENTS, 7, split(0x7B9A, 0x8ED8), &CntChangeEventsEnums, 2),
    bounded(DSO_CNT_CHANGE_EV_DEPTH, 8, split(0x73EE, 0x97F0), &DSO_EventDepthBounds),
    enumerated(DSO_AI_STATIC, 9, split(0x7B9B, 0x8EDA), &AIStaticEnums, 4),
    enumerated(DSO_FRZ_AI_STATIC, 10, split(0x7B9C, 0x8EDC), &FrzAIStaticEnums, 6),
    enumerated(DSO_FRZ_AI_EVENTS, 11, split(0x7B9D, 0x8EDE), &FrzAIEventsEnums, 2),
    bounded(DSO_FRZ_AI_EV_DEPTH, 12, split(0x73EF, 0x97F2), &DSO_EventDepthBounds),
    enumerated(DSO_AI_CHANGE_EVENTS, 13, split(0x7B9E, 0x8EE0), &AIChangeEventsEnums, 2),
    bounded(DSO_AI_CHANGE_EV_DEPTH, 14, split(0x73F0, 0x97F4), &DSO_AnalogInput_EventDepthBounds),
    enumerated(DSO_AO_STATIC, 15, split(0x7B9F, 0x8EE2), &AOStaticEnums, 2),
    bounded(DSO_SELECT_TIMEOUT, 16, split(0x73F1, 0x97F6), &kSelectTimeoutBounds),
    bounded(DSO_TIME_SYNC_PERIOD, 17, split(0x73F2, 0x97F8), &kTimeSyncPeriodBounds),
    bounded(DSO_AL_FRAG_SIZE, 18, split(0x73F3, 0x97FA), &kFragmentBounds),
    enumerated(DSO_DL_ACK, 19, split(0x7BA0, 0x8EE4), &DLAckEnums, 2),
    bounded(DSO_DL_TIMEOUT, 20, split(0x73F4, 0x97FC), &kDLTimeoutBounds),
    bounded(DSO_DL_NUM_RETRIES, 21, split(0x73F5, 0x97FE), &kDLRetriesBounds),
    enumerated(DSO_APPL_CNFRM, 27, together(0x8EEF), &ApplCnfrmEnums, 0),
    enumerated(DSO_COMM_PORT, 22, together(0x8EE6), &DSO_CommPort_Enums, 0),
    enumerated(DSO_UNSOL_ENABLE, 23, together(0x8EE9), &UnsolEnableEnums, 0),
    enumerated(DSO_UNSOL_CLASS_MASK, 24, together(0x8EEC), &UnsolClassMaskEnums, 7),
    bounded(DSO_UNSOL_MAX_RETRIES, 25, together(0x47F4), &kUnsolRetriesBounds),
    bounded(DSO_UNSOL_RETRY_PERIOD, 26, together(0x47F7), &kUnsolPeriodBounds),
    bounded(DSO_UNSOL_DEST_ADDRESS, 29, together(0x47FA), &kDestinationBounds),
    fixed(MODHELP_string(28, together(0x57E9), MODHELP_column(DSO_Setup, DSO_MASTER_IP_ADDR), kMasterAddressSize,
                         "None", Strided<char>{DSO_MasterAddress[0].data(), kMasterAddressSize})),
    bounded(DSO_DL_ADDR_FOR_ETHERNET, 30, together(0x47FD), &kEthernetAddressBounds),
};

// The five capacity names follow the 31 setup names, so the name index is 31 plus the buffer's
// position: FrozenAnalog is 3 and gets 34, "FrzAIEv". The same position picks the cell, so the
// order of DsoCapacity, of these names and of kDepths must stay alike.
constexpr RegisterDecl capacity(DsoCapacity k, uint16_t first, uint16_t second) {
  const auto column = static_cast<std::size_t>(k);
  return fixed(
      MODHELP_numeric(static_cast<uint16_t>(31 + column), split(first, second), MODHELP_column(DSO_Capacity, column)));
}
// The second handles go up in twos because each covers a pair: 0xAFF4 and 0xAFF5 belong to
// instances 1 and 2 of the first buffer, and the next buffer starts at 0xAFF6. The first handles
// serve instance 0 alone and go up in ones.
constexpr std::array<RegisterDecl, DSO_NUM_CAPACITIES> DSO_Outputs = {
    capacity(DsoCapacity::BinaryInput, 0x5CEF, 0xAFF4),   capacity(DsoCapacity::FrozenCounter, 0x5CF0, 0xAFF6),
    capacity(DsoCapacity::CounterChange, 0x5CF1, 0xAFF8), capacity(DsoCapacity::FrozenAnalog, 0x5CF2, 0xAFFA),
    capacity(DsoCapacity::AnalogChange, 0x5CF3, 0xAFFC),
};

// The depth setup of each buffer, in the order of the capacities.
constexpr std::array<DsoSetup, DSO_NUM_CAPACITIES> kDepths = {
    DSO_BIN_IN_EV_DEPTH, DSO_FRZ_CNT_EV_DEPTH, DSO_CNT_CHANGE_EV_DEPTH, DSO_FRZ_AI_EV_DEPTH, DSO_AI_CHANGE_EV_DEPTH};

// Neither index is checked here, so a caller must have tested `i` first, as both the capacity fill
// and DSO_readParameters do.
uint32_t setup_u32(uint16_t i, DsoSetup k) { return AnyData_CastTo_UINT32(&DSO_Setup[i][k]); }

// Little-endian fields of the parameter record.
struct RecordWriter {
  // The place of the next byte. It moves on with each write and no end is checked, so the caller's
  // field widths must add up to the record's size.
  uint8_t* p;
  // Only the low 8 bits are kept; higher bits are dropped silently.
  void u8(uint32_t v) { *p++ = static_cast<uint8_t>(v); }
  // The low byte goes first whatever the processor's own byte order: 0x1234 is written as 34 12.
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  // Built from two u16 writes, low half first: 86400000 (0x05265C00) becomes 00 5C 26 05.
  void u32(uint32_t v) {
    u16(v);
    u16(v >> 16);
  }
};

// The whole seconds of a thousandths setup, in milliseconds.
uint32_t whole_seconds_ms(uint16_t i, DsoSetup k) {
  // The integer division comes before the multiplication in order to drop the part of a second:
  // 2500 gives 2 and then 2000, and a value below 1000 gives 0.
  return static_cast<uint32_t>(AnyData_CastTo_Fixed3(&DSO_Setup[i][k]) / 1000) * 1000u;
}

}  // namespace

constinit const ModuleRegisters DSO_registers{DSO_CLASS_ID, DSO_FIRST_HANDLE, 0,  DSO_NUM_INSTANCES,
                                              DSO_Outputs,  DSO_Setups,       {}, DSO_Register_Names};

void DSO_Factory_Init() {
  // This comes before the loop so that, whatever the common initialisation leaves in the two
  // arrays, each instance ends online with a setup count of 0.
  MODHELP_factory_init(DSO_Type);
  for (uint16_t i = 0; i < DSO_NUM_INSTANCES; ++i) {
    DSO_State[i] = 1;
    DSO_SetupCount[i] = 0;
  }
}

void DSO_PowerUp_Init() {
  DNP_commPowerUpInit();
  DNP_dbasPowerUpInit();
  // The fill reads the depth setups, so these must hold their values by the time power-up runs.
  for (uint16_t i = 0; i < DSO_NUM_INSTANCES; ++i) DSO_Set_maximum_buffer_capacity(i);
}

// Runs at power-up and again whenever an instance goes online. It overwrites the counters without
// regard to what was left, so 3 places remaining out of 25 become 25 again. An instance number out
// of range changes nothing.
void DSO_Set_maximum_buffer_capacity(uint16_t i) {
  if (i >= DSO_NUM_INSTANCES) return;
  // Held until the function returns, so a countdown by DSO_use_event_capacity cannot fall in the
  // middle of the fill, and the five values change together.
  KernelSection section;
  for (std::size_t k = 0; k < DSO_NUM_CAPACITIES; ++k)
    AnyData_Set_INT32(&DSO_Capacity[i][k], static_cast<int32_t>(setup_u32(i, kDepths[k])));
}

void DSO_use_event_capacity(int port, DsoCapacity buffer) {
  // The port is a signed number, so a negative one must be turned away before the cast below makes
  // it a huge index. The buffer is not tested and must be one of the five enumerators.
  if (port < 0 || port >= DSO_NUM_INSTANCES) return;
  AnyData& cell = DSO_Capacity[static_cast<std::size_t>(port)][static_cast<std::size_t>(buffer)];
  // The section has to span both the read and the write. Otherwise two events queued at the same
  // moment could both read 25 and both store 24, and one place would go uncounted.
  KernelSection section;
  const int32_t left = AnyData_CastTo_INT32(&cell);
  // 25 becomes 24 and 1 becomes 0; at 0 it stays there, so an event queued to a full buffer never
  // makes the capacity negative.
  AnyData_Set_INT32(&cell, left > 0 ? left - 1 : 0);
}

// The names are shorter than the 20 characters compared, so the terminator takes part and the
// match is exact and case-sensitive: neither "COM10" nor "com1" matches "COM1". "None" is a match
// with handle 0, so a caller must judge success by the result and not by the handle. Without a
// match `*handle` keeps its old value; the pointer itself is not tested and must be valid.
int dsoConvert_CommPortStringToHandle(const char* text, uint16_t* handle) {
  if (text == nullptr) return 0;
  for (const DsoCommPortName& port : DSO_StringToHandle_Enums)
    if (std::strncmp(text, port.name, 20) == 0) {
      *handle = port.handle;
      return 1;
    }
  return 0;
}

// The record, little-endian and packed:
//   0 u16 online state             2 u16 "UnsolDestAddress"    4 u16 "CommPort" (0 to 5)
//   6 u32 "MasterIPAddr" in network order (all ones when it is no address)
//  10 u16 "DLAddrForEthernet"     12 u32 application confirm always (1 "Always")
//  16 u32 unsolicited responses (0)  20 u8 "UnsolClassMask"  21 u16 "UnsolMaxRetries"
//  23 u32 "UnsolRetryPeriod" ms
//  27..37 u8 each: "BinInStatic", "BinInEvents", "BinCntStatic", "FrzCntStatic", "CntChangeEvents",
//         "FrzCntEvents", "AIStatic", "FrzAIStatic", "AIChangeEvents", "FrzAIEvents", "AOStatic"
//  38 u32 "SelectTimeout" ms (whole seconds)   42 u32 "TimeSyncPeriod" ms
//  46 u8 time-sync requests on      47 u8 "DLNumRetries"
//  48 u16 data-link confirm ("Always" 2, "Multi-Packet Only" 1, "Never" 0)
//  50 u32 "DLTimeout" ms (whole seconds)       54 u32 "ALFragSize"
int DSO_readParameters(uint16_t i, DsoParameterRecord* record) {
  // Both refusals come before the first write, so a caller that gets 0 finds its record unchanged.
  if (i >= DSO_NUM_INSTANCES || record == nullptr) return 0;
  // The writes below define the layout by their order and widths alone: 27 bytes up to the
  // variations, 11 variations, then 20 more, 58 in total. Adding, widening or moving one shifts
  // each field after it and needs the size constant and the engine's reader changed to match.
  RecordWriter w{record->data()};
  // An instance going online has its state set before the engine is notified, so a read made from
  // within that notification already finds 1 here.
  w.u16(DSO_State[i]);
  w.u16(setup_u32(i, DSO_UNSOL_DEST_ADDRESS));
  w.u16(setup_u32(i, DSO_COMM_PORT));
  // The address's first part first: the sockets' network order.
  const auto* master = static_cast<const char*>(AnyData_CastTo_VoidPtr(&DSO_Setup[i][DSO_MASTER_IP_ADDR]));
  // A text such as "None" is no address and yields all ones, which reads the same in either byte
  // order.
  const uint32_t address = ravo::inet_addr(master);
  // Written high byte first, unlike the other fields: 0x01020304 goes out as 01 02 03 04, where
  // u32 would give 04 03 02 01. The shift must be a signed type, since the loop ends when it
  // reaches -8.
  for (int shift = 24; shift >= 0; shift -= 8) w.u8(address >> shift);
  w.u16(setup_u32(i, DSO_DL_ADDR_FOR_ETHERNET));
  w.u32(setup_u32(i, DSO_APPL_CNFRM) == 1 ? 1 : 0);
  w.u32(0);
  w.u8(setup_u32(i, DSO_UNSOL_CLASS_MASK));
  w.u16(setup_u32(i, DSO_UNSOL_MAX_RETRIES));
  // Seconds to milliseconds: 60 becomes 60000, and the upper bound of 7200 gives 7200000, well
  // within 32 bits.
  w.u32(setup_u32(i, DSO_UNSOL_RETRY_PERIOD) * 1000u);
  // This order is the record's and not that of DsoSetup: the counter-change variation comes before
  // the frozen-counter event, and the analog-change one before the frozen-analog event. The
  // largest variation offered is 10, so one byte holds each.
  for (DsoSetup k :
       {DSO_BIN_IN_STATIC, DSO_BIN_IN_EVENTS, DSO_BIN_CNT_STATIC, DSO_FRZ_CNT_STATIC, DSO_CNT_CHANGE_EVENTS,
        DSO_FRZ_CNT_EVENTS, DSO_AI_STATIC, DSO_FRZ_AI_STATIC, DSO_AI_CHANGE_EVENTS, DSO_FRZ_AI_EVENTS, DSO_AO_STATIC})
    w.u8(setup_u32(i, k));
  w.u32(whole_seconds_ms(i, DSO_SELECT_TIMEOUT));
  const uint32_t period = setup_u32(i, DSO_TIME_SYNC_PERIOD);
  // The longest period allowed, 86400 seconds, gives 86400000 and still fits in 32 bits.
  w.u32(period * 1000u);
  // Derived from the period and not from a setting of its own: a period of 0 would turn the
  // requests off, while the register's bounds start at 1.
  w.u8(period != 0 ? 1 : 0);
  w.u8(setup_u32(i, DSO_DL_NUM_RETRIES));
  const uint32_t ack = setup_u32(i, DSO_DL_ACK);
  // Turns the setting's order round: 0 gives 2, 1 stays 1, and 2 or anything else gives 0.
  w.u16(ack == 0 ? 2 : ack == 1 ? 1 : 0);
  w.u32(whole_seconds_ms(i, DSO_DL_TIMEOUT));
  w.u32(setup_u32(i, DSO_AL_FRAG_SIZE));
  return 1;
}
