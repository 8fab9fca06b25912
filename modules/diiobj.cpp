// The Digital Input module's state, registers and initialisation.
#include "framework/ioclass.h"
#include "framework/regdecl.h"
#include "framework/sqr.h"
#include "host/time_ravo.h"
#include "modules/dii.h"

// Holds the per-instance cells and register tables of the input module and gives them their start
// values. Entry i of each array belongs to instance i, and the initialisers, the update-rate
// choice and the method handler all work on these same cells. Factory initialisation leaves State
// not available, power-up derives it from Polarity, and going online withdraws it again where no
// port is set.
std::array<AnyData, DII_NUM_INSTANCES> DII_BVReg{}, DII_DTReg{};
std::array<TimeStamp, DII_NUM_INSTANCES> DII_UpdateTime{};
std::array<AnyData, DII_NUM_INSTANCES> DII_InMode{}, DII_EvMode{}, DII_Polarity{}, DII_Debounce{}, DII_Port{};
uint16_t DII_Saved_Polarity = 0;
MODHELP_DEFINE_STATE(DII, DII_NUM_INSTANCES, 1);

namespace {

// The first argument of each declaration below is an index into this list: 3 is Debounce, 5 is
// State. Reordering the names would relabel the registers.
constexpr std::array<const char*, 8> DII_Register_Names = {"Input Mode", "EvLog Mode", "Polarity", "Debounce",
                                                           "Port",       "State",      "Trigger",  "Event"};

constexpr std::array<EnumEntry, 2> DII_InMde_Entries = {{{0, "Pulse"}, {1, "KYZ"}}};
constexpr EnumList DII_InMde_Enums{DII_InMde_Entries.data(), 2};
constexpr std::array<EnumEntry, 1> DII_InPol_Entries = {{{0, "Non-Inverting"}}};
constexpr EnumList DII_InPol_Enums{DII_InPol_Entries.data(), 1};
constexpr NBBounds DII_DebncBounds{ADT_FIXED3, 5, 15, 65525, ADT_FIXED3};

constexpr ModuleRuns run(uint16_t first) { return MODHELP_run(first, DII_NUM_INSTANCES); }

constexpr std::array<RegisterDecl, 2> DII_Outputs = {
    MODHELP_boolean(5, run(0x6001), DII_BVReg, DII_UpdateTime.data(), "ON", "OFF"),
    MODHELP_pulse(6, run(0x6800), DII_DTReg),
};
constexpr std::array<RegisterDecl, 5> DII_Setups = {
    MODHELP_enumerated(0, run(0x7806), DII_InMode, &DII_InMde_Enums),
    MODHELP_enumerated(1, run(0x782C), DII_EvMode, &MODHELP_LogMode),
    MODHELP_enumerated(2, run(0x7852), DII_Polarity, &DII_InPol_Enums),
    MODHELP_bounded(3, run(0x7066), DII_Debounce, &DII_DebncBounds),
    MODHELP_enumerated(4, run(0x79DB), DII_Port, &IO_Port_Enums),
};

}  // namespace

constinit const ModuleRegisters DII_registers{DII_CLASS_ID, DII_FIRST_HANDLE, 0,  DII_NUM_INSTANCES,
                                              DII_Outputs,  DII_Setups,       {}, DII_Register_Names};

uint8_t DII_update_rate(uint16_t i) {
  // The port test comes first, so Debounce has no effect without a port. With one, 999 gives the
  // high speed and 1000 the one-second speed.
  if (AnyData_CastTo_UINT16(&DII_Port[i]) == IO_PORT_NOT_USED) return SQR_SPEED_NOT_EXECUTED;
  return AnyData_CastTo_Fixed3(&DII_Debounce[i]) < DII_ONE_SECOND_DEBOUNCE ? SQR_SPEED_HIGH : SQR_SPEED_ONE_SECOND;
}

void DII_Factory_Init() {
  MODHELP_factory_init(DII_Type);
  for (uint16_t i = 0; i < DII_NUM_INSTANCES; ++i) MODHELP_not_available(&DII_BVReg[i]);
}

void DII_Powerup_Init() {
  TimeStamp now{};
  TimeGet(&now);
  for (uint16_t i = 0; i < DII_NUM_INSTANCES; ++i) {
    // Starting from not Polarity matters because DII_method only inverts State when Polarity
    // changes: 0 gives 1 here, and a later change to 1 flips it to 0.
    AnyData_Set_Boolean(&DII_BVReg[i], AnyData_CastTo_Boolean(&DII_Polarity[i]) != 0 ? 0 : 1);
    DII_UpdateTime[i] = now;
  }
}
