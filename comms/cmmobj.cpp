// The Comm module: its port tables, setup registers, factory and power-up
// init and the configuration inhibit.
#include <cstdio>

#include "comms/cmm.h"
#include "comms/prot.h"
#include "framework/regdecl.h"
#include "host/amx_ravo.h"
#include "host/ravo_interfaces.h"
#include "variant.h"

// The arguments repeat those of MODHELP_DECLARE_FIXED_STATE in cmm.h and must stay equal to them.
MODHELP_DEFINE_FIXED_STATE(CMM, CMM_NUM_MODULES, 0);

namespace {

constexpr uint32_t kInhibitMs = 240000;
// The inhibit itself: non-zero makes may_go_offline refuse to take a port offline.
uint16_t CMM_Cfg_Inhibit_Flag = 0;
KernelTimer CMM_Cfg_Inhibit_Timer{};

// ---- the setup registers ---------------------------------------------------

// clang-format off
constexpr EnumEntry kProtocolFull[] = {
    {0, "VYN"}, {1, "Modbus RTU"}, {9, "Modbus Master"}, {4, "DNP V3.00"}, {101, "Zelmorin"},
    {6, "GPS:Truetime/Datum"}, {7, "GPS:Arbiter"}, {8, "GPS:Arbiter-Vorne"}, {3, "Factory"}, {100, "Quarvine"},
};
// The full list without number 9. The numbers are the protocol's identity and have gaps, so an
// entry's place in the list is not its number.
constexpr EnumEntry kProtocolNoMaster[] = {
    {0, "VYN"}, {1, "Modbus RTU"}, {4, "DNP V3.00"}, {101, "Zelmorin"}, {6, "GPS:Truetime/Datum"},
    {7, "GPS:Arbiter"}, {8, "GPS:Arbiter-Vorne"}, {3, "Factory"}, {100, "Quarvine"},
};
// COM2 and COM3 choose from this list, which lacks 9, 100 and 101 in every variant.
constexpr EnumEntry kProtocolShort[] = {
    {0, "VYN"}, {1, "Modbus RTU"}, {4, "DNP V3.00"}, {6, "GPS:Truetime/Datum"},
    {7, "GPS:Arbiter"}, {8, "GPS:Arbiter-Vorne"}, {3, "Factory"},
};
// clang-format on
// COM1, COM4 and the fifth port; variant C offers no Modbus master.
constexpr EnumList kProtocolLong =
    variant::kHasModbusMaster ? EnumList{kProtocolFull, 10} : EnumList{kProtocolNoMaster, 9};
constexpr EnumList kProtocolModem{kProtocolShort, 7};

// The second argument of an EnumList repeats the entry count by hand, so an entry added here needs
// the 9 below raised with it.
constexpr EnumEntry kBaudEntries[] = {{0, "300"},   {1, "1200"},  {2, "2400"},  {3, "4800"},  {4, "9600"},
                                      {5, "19200"}, {6, "38400"}, {7, "57600"}, {8, "115200"}};
constexpr EnumList kBaud{kBaudEntries, 9};
constexpr EnumEntry kCommModeEntries[] = {{0, "RS232"}, {1, "RS485"}};
constexpr EnumList kCommMode{kCommModeEntries, 2};
constexpr EnumEntry kHandshakeEntries[] = {{0, "RTS with Delay"}, {1, "RTS/CTS"}};
constexpr EnumList kHandshake{kHandshakeEntries, 2};
constexpr EnumEntry kLevelEntries[] = {{0, "Normal"}, {1, "Inverted"}};
constexpr EnumList kLevel{kLevelEntries, 2};
constexpr EnumEntry kSerialPortEntries[] = {{0, "8N1"}, {1, "8N2"}, {2, "8E1"}, {3, "8E2"}, {4, "8O1"}, {5, "8O2"}};
constexpr EnumList kSerialPort{kSerialPortEntries, 6};
constexpr EnumEntry kBiasEntries[] = {{0, "ON"}, {1, "OFF"}};
constexpr EnumList kBias{kBiasEntries, 2};
constexpr EnumEntry kDisabledEnabledEntries[] = {{0, "Disabled"}, {1, "Enabled"}};
constexpr EnumList kDisabledEnabled{kDisabledEnabledEntries, 2};
constexpr EnumEntry kNoYesEntries[] = {{0, "No"}, {1, "Yes"}};
constexpr EnumList kNoYes{kNoYesEntries, 2};

// The limits are the widest for a port, whatever its protocol. The narrower ones are checked when
// the port goes online: 300 fits here, but check_unit_id refuses it under protocol 1, whose
// highest unit id is 247.
constexpr NBBounds unit_id(uint32_t def) { return NBBounds{ADT_UINT32, 1, def, 9999, ADT_UINT32}; }
// Each port gets a default of its own, 100 to 104, so no two ports start with the same unit id.
constexpr NBBounds kUnitId1 = unit_id(100), kUnitId2 = unit_id(101), kUnitId3 = unit_id(102), kUnitId4 = unit_id(103),
                   kUnitId5 = unit_id(104);
constexpr NBBounds kRxTimeout{ADT_FIXED3, 500, 2000, 15000, ADT_FIXED3};
constexpr NBBounds kRtsDelay{ADT_FIXED3, 0, 10, 1000, ADT_FIXED3};
constexpr NBBounds kAnswerRings{ADT_UINT32, 0, 1, 255, ADT_UINT32};
constexpr NBBounds kNonAnswerRings{ADT_UINT32, 0, 5, 255, ADT_UINT32};
constexpr NBBounds kSmtpTimeout{ADT_UINT32, 1, 60, 3600, ADT_UINT32};

// The register-name list of the type (names of the setup registers).
enum Name : uint16_t {
  // The values index kRegisterNames, so both lists must keep the same order; a name inserted in
  // one alone shifts every later register's name.
  kProtocol,
  kBaudRate,
  kUnitId,
  kRtsDelayName,
  kRxTimeoutName,
  kSerialPortName,
  kCommModeName,
  kHShakeMode,
  kRtsLevel,
  kCtsLevel,
  kRs485Bias,
  kModemInit,
  kAnswerHours,
  kAnswerHoursRings,
  kNonAnswerHoursRings,
  kIpAddress,
  kSubnetMask,
  kGateway,
  kSmtpServer,
  kSmtpConnectionTimeout,
  kWebserverConfigAccess,
  kEnableWebserver,
  kDefaultWebPage,
  kNtpServer,
  // Value 24. No declaration below uses it, but register_name in cmmmap.cpp holds the same 24 as a
  // constant of its own, so moving this entry means changing that one too.
  kIpUpdateMode,
  kNameCount,
};
// clang-format off
constexpr const char* kRegisterNames[kNameCount] = {
    "Protocol", "Baud Rate", "Unit ID", "RTS Delay", "Rx Timeout", "Serial Port", "Comm Mode", "HShakeMode",
    "RTS Level", "CTS Level", "RS485 Bias", "Modem Init", "Answer Hours", "Answer Hours Rings",
    "Non Answer Hours Rings", "IP Address", "SubnetMask", "Gateway", "SMTP Server", "SMTP Connection Timeout",
    "Webserver Config Access", "Enable Webserver", "Default Web Page", "NTP Server", "IP Update Mode",
};
// clang-format on

constexpr uint16_t kFifthPortInstance = 6;  // its registers belong to no port of this meter
// Bytes in each string register's buffer; st() passes the same size to the declaration.
constexpr std::size_t kTextSize = 41;
constexpr std::size_t kTexts = 8;

// One cell per register. The third argument of en, nb and st picks the cell, and the numbers run 0
// to 48 through the port lists without a repeat; two registers given the same number would share
// one value.
std::array<AnyData, 49> cells{};
// Buffers behind the string registers: 0 and 1 serve COM2, 2 to 7 Ethernet. A new string register
// needs a free index here as well as a free cell.
std::array<std::array<char, kTextSize>, kTexts> texts{};

// A setup register of one port (each port's registers are one
// ModuleRegisters whose instance 0 is the port's Comm module).
constexpr RegisterDecl en(uint16_t name, uint16_t handle, std::size_t cell, const EnumList* e, uint16_t def = 0) {
  return regdecl::enumerated(REG_KEEP, name, handle, &cells[cell], e, def);
}
constexpr RegisterDecl nb(uint16_t name, uint16_t handle, std::size_t cell, const NBBounds* b) {
  return regdecl::bounded(REG_KEEP, name, handle, &cells[cell], b);
}
constexpr RegisterDecl st(uint16_t name, uint16_t handle, std::size_t cell, std::size_t text, const char* def) {
  return regdecl::string(REG_KEEP, name, handle, &cells[cell], kTextSize, def, ST_BUFFER, texts[text].data());
}

// The setup registers of each port, in the order of CMM_setupHandlesToAnydata.
// clang-format off
const std::array<RegisterDecl, 11> kComm1Decls = {
    en(kProtocol, 0x7A4F, 0, &kProtocolLong), en(kBaudRate, 0x7987, 1, &kBaud, 4), nb(kUnitId, 0x71E9, 2, &kUnitId1),
    nb(kRtsDelayName, 0x71E8, 3, &kRtsDelay), nb(kRxTimeoutName, 0x47E2, 4, &kRxTimeout),
    en(kSerialPortName, 0x8EF2, 5, &kSerialPort), en(kCommModeName, 0x7986, 6, &kCommMode),
    en(kHShakeMode, 0x7988, 7, &kHandshake), en(kRtsLevel, 0x7989, 8, &kLevel), en(kCtsLevel, 0x798A, 9, &kLevel),
    en(kRs485Bias, 0xC0CD, 10, &kBias),
};
const std::array<RegisterDecl, 9> kComm2Decls = {
    en(kProtocol, 0x7A50, 11, &kProtocolModem), en(kBaudRate, 0x7A4D, 12, &kBaud, 4), nb(kUnitId, 0x7234, 13, &kUnitId2),
    nb(kRtsDelayName, 0x7232, 14, &kRtsDelay), nb(kRxTimeoutName, 0x47E3, 15, &kRxTimeout),
    st(kModemInit, 0x5051, 16, 0, ""), st(kAnswerHours, 0x50AE, 17, 1, ""),
    nb(kAnswerHoursRings, 0x772B, 18, &kAnswerRings), nb(kNonAnswerHoursRings, 0x772C, 19, &kNonAnswerRings),
};
const std::array<RegisterDecl, 6> kComm3Decls = {
    en(kProtocol, 0x7A51, 20, &kProtocolModem), en(kBaudRate, 0x7A4E, 21, &kBaud, 4), nb(kUnitId, 0x7235, 22, &kUnitId3),
    nb(kRtsDelayName, 0x7233, 23, &kRtsDelay), nb(kRxTimeoutName, 0x47E4, 24, &kRxTimeout),
    en(kSerialPortName, 0x8EF4, 25, &kSerialPort),
};
const std::array<RegisterDecl, 10> kEthernetDecls = {
    st(kIpAddress, 0x1348, 26, 2, "0.0.0.0"), st(kSubnetMask, 0x1349, 27, 3, "0.0.0.0"),
    st(kGateway, 0x134A, 28, 4, "0.0.0.0"), st(kSmtpServer, 0x137F, 29, 5, "0.0.0.0"),
    nb(kSmtpConnectionTimeout, 0x477F, 30, &kSmtpTimeout), nb(kRxTimeoutName, 0x47E6, 31, &kRxTimeout),
    en(kWebserverConfigAccess, 0x7EBD, 32, &kDisabledEnabled, 1), en(kEnableWebserver, 0x7FE3, 33, &kNoYes, 1),
    st(kDefaultWebPage, 0x57E5, 34, 6, ""), st(kNtpServer, 0x57E8, 35, 7, "0.0.0.0"),
};
const std::array<RegisterDecl, 7> kComm4Decls = {
    en(kProtocol, 0x7DB4, 36, &kProtocolLong), en(kBaudRate, 0x7DB3, 37, &kBaud, 4), nb(kUnitId, 0x77E3, 38, &kUnitId4),
    nb(kRtsDelayName, 0x77E2, 39, &kRtsDelay), nb(kRxTimeoutName, 0x47E5, 40, &kRxTimeout),
    en(kSerialPortName, 0x8EF5, 41, &kSerialPort), en(kRs485Bias, 0xC30C, 42, &kBias),
};
// The fifth serial port: named, listed by no port of this meter.
const std::array<RegisterDecl, 6> kComm5Decls = {
    en(kProtocol, 0x8FEB, 43, &kProtocolLong), en(kBaudRate, 0x8FEC, 44, &kBaud, 4), nb(kUnitId, 0xB8C2, 45, &kUnitId5),
    nb(kRtsDelayName, 0xB8C3, 46, &kRtsDelay), nb(kRxTimeoutName, 0xB8C4, 47, &kRxTimeout),
    en(kSerialPortName, 0x8FED, 48, &kSerialPort),
};
// clang-format on

constexpr ModuleRegisters port(uint16_t instance, std::span<const RegisterDecl> decls) {
  // One instance per record, its first handle being the module's: port(5, ...) gives 0x0C05.
  // register_name subtracts CMM_MODULE_HANDLE from that handle to get the instance back, and from
  // it the CM or ETH1 prefix.
  return ModuleRegisters{CMM_CLASS_ID,  static_cast<uint16_t>(CMM_MODULE_HANDLE + instance), 0, 1, {}, {}, decls,
                         kRegisterNames};
}

// ---- the element tables -----------------------------------------------------------

constexpr CMM_Element kComm1Standard{"Comm 1 - 232/485",
                                     CMM_KIND_SERIAL,
                                     0,
                                     {0x7A4F, 0x7987, 0x71E9, 0x71E8, 0x47E2, 0x8EF2, 0x7986, 0x7988, 0x7989, 0x798A}};
// The standard table plus 0xC0CD, the RS485 bias register. In all serial tables the order is
// binding for the first three places: check_unit_id reads setups[0] as the protocol and setups[2]
// as the unit id. Unused places are 0 and are skipped by the readers.
constexpr CMM_Element kComm1Bias{
    "Comm 1 - 232/485",
    CMM_KIND_SERIAL,
    0,
    {0x7A4F, 0x7987, 0x71E9, 0x71E8, 0x47E2, 0x8EF2, 0x7986, 0x7988, 0x7989, 0x798A, 0xC0CD}};
constexpr CMM_Element kFrontPanel{"Front Panel", CMM_KIND_FRONT_PANEL, 0, {}};
constexpr CMM_Element kComm2Modem{
    "Comm 2 - Modem", CMM_KIND_SERIAL, 0, {0x7A50, 0x7A4D, 0x7234, 0x7232, 0x47E3, 0x5051, 0x50AE, 0x772B, 0x772C}};
constexpr CMM_Element kComm3Standard{
    "Comm 3 - IRDA", CMM_KIND_SERIAL, 0, {0x7A51, 0x7A4E, 0x7235, 0x7233, 0x47E4, 0x8EF4}};
// No protocol or unit id here: place 0 is the IP address. The Ethernet kind keeps may_go_online
// from running the unit id check on it.
constexpr CMM_Element kEth1Standard{
    "Ethernet", CMM_KIND_ETHERNET, 0, {0x1348, 0x1349, 0x134A, 0x137F, 0x477F, 0x47E6, 0x7EBD, 0x7FE3, 0x57E5, 0x57E8}};
constexpr CMM_Element kComm4Standard{
    "Comm 4 - 485", CMM_KIND_SERIAL, 0, {0x7DB4, 0x7DB3, 0x77E3, 0x77E2, 0x47E5, 0x8EF5}};
constexpr CMM_Element kComm4Bias{
    "Comm 4 - 485", CMM_KIND_SERIAL, 0, {0x7DB4, 0x7DB3, 0x77E3, 0x77E2, 0x47E5, 0x8EF5, 0xC30C}};
// Stands for an instance without a port. Its kind makes VYN_READ_CLASS fail, its setup list is
// empty, and reading its name still succeeds with "NULL".
constexpr CMM_Element kNullEntry{"NULL", CMM_KIND_NONE, 0, {}};

std::array<uint32_t, COMM_CARD_WORDS> card() {
  std::array<uint32_t, COMM_CARD_WORDS> words{};
  COMM_getCommCardType(words.data());
  return words;
}

// The flag is inverted: 0 marks a register as present, 1 as absent. A handle that the catalogue
// does not know is passed over.
void set_present(uint16_t handle, bool present) {
  if (const RegisterRow* row = REGCAT_find_handle(handle)) row->value->flag = present ? 0 : 1;
}

}  // namespace

// clang-format off
constinit const std::array<ModuleRegisters, 6> CMM_registers = {
    port(0, kComm1Decls), port(2, kComm2Decls), port(3, kComm3Decls),
    port(4, kEthernetDecls), port(5, kComm4Decls), port(kFifthPortInstance, kComm5Decls),
};
// clang-format on

constinit const ModuleRegisters CMM_module_registers{CMM_CLASS_ID, CMM_MODULE_HANDLE, 0, CMM_NUM_MODULES, {}, {},
                                                     {},           kRegisterNames};

// Flattens the port records in their order: 11 + 9 + 6 + 10 + 7 + 6 = 49. The index is not
// checked, so a register added to a port needs the 49 raised here, in cmm.h and in cells. It must
// stay below the declaration arrays, which it reads while the program starts.
const std::array<uint16_t, 49> CMM_setupHandlesToAnydata = [] {
  std::array<uint16_t, 49> h{};
  std::size_t n = 0;
  for (const ModuleRegisters& m : CMM_registers)
    for (const RegisterDecl& d : m.others) h[n++] = d.runs[0].first;
  return h;
}();

// Takes the port enumeration of CMM_EnumToHandle, not the instance: COM4 is port 3 here but
// instance 5 in CMM_Get_CMM_Element, and both look at card word 4. Port 2 needs no card, ports 5,
// 7, 8 and 9 share word 6, and any other number answers 0.
int cmm_isPortHardwarePresent(int port) {
  const auto words = card();
  switch (port) {
    case 0: return words[3] != 0;
    case 1: return words[5] != 0;
    case 2: return 1;
    case 3: return words[4] != 0;
    case 5:
    case 7:
    case 8:
    case 9: return words[6] != 0;
    default: return 0;
  }
}

int cmm_isPortEnabled() { return 1; }
int CMM_isCommLimited() { return 0; }
int CMM_checkCommCardTypeChanged() { return COMM_checkCommCardTypeChanged(); }
void CMM_updateCommCardChangedStatus() { COMM_updateCommCardChangedStatus(); }

// The card words are read anew at each call, so the answer follows the card. The reference is to a
// constant table and stays valid. Instances 1 and 3 do not depend on the card; an instance beyond
// 5, the fifth serial port's 6 included, gets kNullEntry.
const CMM_Element& CMM_Get_CMM_Element(uint16_t instance) {
  const auto words = card();
  const bool bias = words[8] == 1;
  const bool limited = CMM_isCommLimited() && !cmm_isPortEnabled();
  const auto offered = [&](uint32_t present_word) { return words[present_word] != 0 && !limited; };
  switch (instance) {
    case 0: return offered(3) ? (bias ? kComm1Bias : kComm1Standard) : kNullEntry;
    case 1: return kFrontPanel;
    case 2: return offered(5) ? kComm2Modem : kNullEntry;
    case 3: return kComm3Standard;
    case 4: return offered(6) ? kEth1Standard : kNullEntry;
    case 5: return offered(4) ? (bias ? kComm4Bias : kComm4Standard) : kNullEntry;
    default: return kNullEntry;
  }
}

// Every port online, setup counter 0.
void CMM_Factory_Init() {
  MODHELP_factory_init(CMM_Type);
  // Comes after the helper's init, so the online state stands whatever that call wrote. All seven
  // instances are set, those without a port too, because CMM_Set_Cfg_Inhibit_Flag demands that
  // every one be online.
  CMM_State.fill(1);
}

void CMM_PowerUp_Init(int kind) {
  // Everything is marked absent first, then the registers listed by the present ports are brought
  // back; the reverse order would hide them all. With card word 8 equal to 1, 0xC0CD returns when
  // COM1 is offered; otherwise it stays absent, as do the fifth port's six registers.
  for (uint16_t h : CMM_setupHandlesToAnydata) set_present(h, false);
  for (uint16_t i = 0; i < CMM_NUM_MODULES; ++i)
    for (uint16_t h : CMM_Get_CMM_Element(i).setups)
      if (h != 0) set_present(h, true);
  if (kind == 2) return;
  CMM_Clear_Cfg_Flag();
  std::array<CMM_PlatformFunction, CMM_PLATFORM_FUNCTIONS> platform{};
  CMM_get_platform_functions(platform.data());
  // Asked before the update on the next line, so that the answer still concerns the status as it
  // was before this power-up.
  const bool changed = CMM_checkCommCardTypeChanged() != 0;
  CMM_updateCommCardChangedStatus();
  for (uint16_t i = 0; i < CMM_NUM_MODULES; ++i) {
    // A changed card counts as a setup change on all seven instances, with or without a port.
    if (changed) CMM_SetupCount[i] += 1;
    // The table starts out zeroed, so an entry that was not filled in has a null routine and is
    // skipped.
    if (i < platform.size() && platform[i].routine != nullptr) platform[i].routine();
  }
}

void CMM_Inc_SetupCount(uint16_t instance) {
  // An instance out of range is ignored, which keeps the write inside the array.
  if (instance < CMM_NUM_MODULES) CMM_SetupCount[instance] += 1;
}

void CMM_Clear_Cfg_Flag() {
  cjtmwrite(&CMM_Cfg_Inhibit_Timer, 0);
  CMM_Cfg_Inhibit_Flag = 0;
}

// All or nothing: a single offline instance answers 0 and leaves flag and timer as they were. Once
// the flag is set, may_go_offline refuses, so the ports stay online until CMM_Clear_Cfg_Flag. A
// repeated call loads the timer again.
int CMM_Set_Cfg_Inhibit_Flag() {
  for (uint16_t state : CMM_State)
    if (state != 1) return 0;
  CMM_Cfg_Inhibit_Flag = 1;
  cjtmwrite(&CMM_Cfg_Inhibit_Timer, kInhibitMs);
  return 1;
}

int CMM_Cfg_Inhibited() { return CMM_Cfg_Inhibit_Flag; }

uint16_t CMM_EnumToHandle(uint16_t port) {
  // The last two places are out of instance order: 5 gives Ethernet's 0x0C04, and 6 gives 0x1580,
  // which is no Comm module handle.
  constexpr std::array<uint16_t, 7> kHandles = {0x0C00, 0x0C02, 0x0C03, 0x0C05, 0x0C06, 0x0C04, 0x1580};
  return port < kHandles.size() ? kHandles[port] : 0;
}

int CMM_Inq_Protocol(uint32_t task) {
  const ProtRecord* record = PROT_PointToBuffer(task);
  return record != nullptr ? PROT_CurrentProtocol(record) : -1;
}
