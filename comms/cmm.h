// Comm module (class 524, prefix "CM", 7 instances, handles 0x0C00-0x0C06,
// manager 0x0095): the meter's communication ports. Each instance owns the
// setup registers of one port (protocol, baud rate, unit id, time-outs,
// serial mode, modem and Ethernet settings); its handle is also the
// requester of the requests that arrive on that port. No inputs, no outputs
// but the event register, no step: a port's protocol task takes its
// settings when it (re)starts.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "framework/regcat.h"

inline constexpr uint32_t CMM_CLASS_ID = 524;
inline constexpr uint16_t CMM_MODULE_HANDLE = 0x0C00;
inline constexpr uint16_t CMM_MANAGER_HANDLE = 0x0095;
inline constexpr uint16_t CMM_NUM_MODULES = 7;
inline constexpr std::size_t CMM_MAX_SETUPS = 12;

// Element kinds.
inline constexpr uint16_t CMM_KIND_NONE = 0;
inline constexpr uint16_t CMM_KIND_SERIAL = 1;
inline constexpr uint16_t CMM_KIND_FRONT_PANEL = 2;
inline constexpr uint16_t CMM_KIND_ETHERNET = 3;

// A port's element table: name, kind and up to 12 setup handles (0 none).
struct CMM_Element {
  const char* name;
  uint16_t kind;
  uint16_t reserved;
  std::array<uint16_t, CMM_MAX_SETUPS> setups;
};

// Protocol numbers of a port.
inline constexpr uint16_t CMM_PROTOCOL_VYN = 0;
inline constexpr uint16_t CMM_PROTOCOL_MODBUS_RTU = 1;
inline constexpr uint16_t CMM_PROTOCOL_FACTORY = 3;
inline constexpr uint16_t CMM_PROTOCOL_DNP = 4;
inline constexpr uint16_t CMM_PROTOCOL_MODBUS_MASTER = 9;

// The helper's state of a fixed type: online state, setup counter and the
// class's sanity flags (30029 is accepted without a check).
MODHELP_DECLARE_FIXED_STATE(CMM, CMM_NUM_MODULES, 0);
// The setup registers of each port (COM1, COM2, COM3, Ethernet, COM4 and a
// fifth serial port that this meter does not have), each port's as one
// record whose instance 0 is the port's Comm module.
extern const std::array<ModuleRegisters, 6> CMM_registers;
// The type as the module helper knows it: class, module handles, 7
// instances and the register names; its setups are the ports' records.
extern const ModuleRegisters CMM_module_registers;
extern const ModuleType CMM_Type;
// The 49 setup registers of all ports (the fifth serial port's among them).
extern const std::array<uint16_t, 49> CMM_setupHandlesToAnydata;

const CMM_Element& CMM_Get_CMM_Element(uint16_t instance);
int cmm_isPortHardwarePresent(int port);
int cmm_isPortEnabled();
int CMM_isCommLimited();
int CMM_checkCommCardTypeChanged();
void CMM_updateCommCardChangedStatus();

void CMM_Factory_Init();
// `kind` 2 skips the configuration inhibit and the platform part.
void CMM_PowerUp_Init(int kind);
void CMM_Inc_SetupCount(uint16_t instance);
void CMM_Clear_Cfg_Flag();
// 1 when every instance is online (the inhibit is then set), else 0.
int CMM_Set_Cfg_Inhibit_Flag();
int CMM_Cfg_Inhibited();
int CMM_Read_Name(uint16_t instance, AnyData* a);
// Port enumeration (0 COM1, 1 COM2, 2 COM3, 3 COM4, 4 none, 5 Ethernet,
// 6 the display) -> handle, or 0.
uint16_t CMM_EnumToHandle(uint16_t port);
// The comm task's current protocol, or -1.
int CMM_Inq_Protocol(uint32_t task);
