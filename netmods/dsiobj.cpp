// The DNP Slave Import module's state, registers, initialisation and relay
// timers.
#include "host/dnp_ravo.h"
#include "netmods/dsi.h"

// Holds the values of the DNP import instances, one array cell per instance, and describes them to
// the register framework as three outputs and three setups. Factory init gives each instance two
// relay timers and marks its outputs not available; power-up then adds the points of the
// qualifying instances to the DNP database. When a relay timer expires, its callback gets the
// instance number back through the timer's parameter and sets that relay to 0.
MODHELP_DEFINE_STATE(DSI, DSI_NUM_INSTANCES, 0);
std::array<AnyData, DSI_NUM_INSTANCES> DSI_DNPPoint{}, DSI_DNPObjGrp{}, DSI_RelayMode{};
std::array<AnyData, DSI_NUM_INSTANCES> DSI_AnalogOut{}, DSI_Relay1{}, DSI_Relay2{};
std::array<KernelTimer, DSI_NUM_INSTANCES> DSI_Relay1_Timer_IDs{}, DSI_Relay2_Timer_IDs{};

namespace {

// Element i holds i, and both timers of instance i carry its address. The storage must be static
// because the timers keep these pointers after DSI_Factory_Init has returned.
std::array<uint16_t, DSI_NUM_INSTANCES> timer_parameters{};

constexpr std::array<const char*, 7> DSI_Register_Names = {"DNPPoint", "DNPObjGrp", "RelayMode", "AnalogOut",
                                                           "Relay1",   "Relay2",    "Event"};

constexpr std::array<EnumEntry, 2> kObjGrpEntries = {{{0, "Analog Output"}, {1, "Binary Output"}}};
constexpr EnumList DSI_DNPObjGrp_Enums{kObjGrpEntries.data(), 2};
constexpr std::array<EnumEntry, 2> kRelayModeEntries = {{{0, "1 point per address"}, {1, "2 points per address"}}};
constexpr EnumList DSI_RelayMode_Enums{kRelayModeEntries.data(), 2};
constexpr NBBounds DSI_BasePointBounds{ADT_UINT32, 0, 0, 15, ADT_UINT32};

constexpr ModuleRuns run(uint16_t first) { return MODHELP_run(first, DSI_NUM_INSTANCES); }

constexpr std::array<RegisterDecl, 3> DSI_Outputs = {
    MODHELP_numeric(3, run(0x5CDF), DSI_AnalogOut),
    MODHELP_boolean(4, run(0x61CD), DSI_Relay1, nullptr, "ON", "OFF"),
    MODHELP_boolean(5, run(0x6209), DSI_Relay2, nullptr, "ON", "OFF"),
};
constexpr std::array<RegisterDecl, 3> DSI_Setups = {
    MODHELP_bounded(0, run(0x73DC), DSI_DNPPoint, &DSI_BasePointBounds),
    MODHELP_enumerated(1, run(0x7B85), DSI_DNPObjGrp, &DSI_DNPObjGrp_Enums, DSI_BINARY_OUTPUT),
    MODHELP_enumerated(2, run(0x7C14), DSI_RelayMode, &DSI_RelayMode_Enums, DSI_ONE_POINT),
};

// The parameter arrives untyped, so this cast must agree with the element type of
// timer_parameters.
void relay1_expired(void* parameter) { DSI_end_relay1(*static_cast<const uint16_t*>(parameter)); }
void relay2_expired(void* parameter) { DSI_end_relay2(*static_cast<const uint16_t*>(parameter)); }

}  // namespace

constinit const ModuleRegisters DSI_registers{DSI_CLASS_ID, DSI_FIRST_HANDLE, 0,  DSI_NUM_INSTANCES,
                                              DSI_Outputs,  DSI_Setups,       {}, DSI_Register_Names};

void DSI_Factory_Init() {
  MODHELP_factory_init(DSI_Type);
  for (uint16_t i = 0; i < DSI_NUM_INSTANCES; ++i) {
    timer_parameters[i] = i;
    DSI_Relay1_Timer_IDs[i] = KernelTimer{relay1_expired, &timer_parameters[i], 0};
    DSI_Relay2_Timer_IDs[i] = KernelTimer{relay2_expired, &timer_parameters[i], 0};
    MODHELP_not_available(&DSI_AnalogOut[i]);
    MODHELP_not_available(&DSI_Relay1[i]);
    MODHELP_not_available(&DSI_Relay2[i]);
  }
}

void DSI_PowerUp_Init() {
  // An instance with a nonzero create flag or a state of 0 is passed over, and its point is not
  // added here.
  for (uint16_t i = 0; i < DSI_NUM_INSTANCES; ++i)
    if (DSI_CreateFlag[i] == 0 && DSI_State[i] != 0)
      DNP_dbasAddImportPoint(i, AnyData_CastTo_UINT32(&DSI_DNPPoint[i]), AnyData_CastTo_UINT16(&DSI_DNPObjGrp[i]));
}

void DSI_end_relay1(uint16_t i) {
  // An index past the last instance is ignored, which keeps the write inside the array.
  if (i < DSI_NUM_INSTANCES) AnyData_Set_Boolean(&DSI_Relay1[i], 0);
}

void DSI_end_relay2(uint16_t i) {
  if (i < DSI_NUM_INSTANCES) AnyData_Set_Boolean(&DSI_Relay2[i], 0);
}
