// The External modules' state, registers and initialisation.
#include "host/time_ravo.h"
#include "modules/ext.h"

// Holds the values, time stamps and priorities of the three External classes in static arrays, and
// ties them to register handles, names and bounds in constant catalogue entries. The arrays are
// shared state: the catalogue entries refer to them, the factory functions reset the Switch and
// Number values, and the accessors hand out pointers into them. An index from 0 selects the same
// instance in each array of a class, while the handle runs count instances from 1.
std::array<AnyData, EBV_NUM_INSTANCES> EBV_BVReg{};
std::array<TimeStamp, EBV_NUM_INSTANCES> EBV_UpdateTime{};
std::array<AnyData, EBV_NUM_INSTANCES> EBV_EvPriority{};
std::array<AnyData, ENV_NUM_INSTANCES> ENV_NVReg{};
std::array<TimeStamp, ENV_NUM_INSTANCES> ENV_UpdateTime{};
std::array<AnyData, ENV_NUM_INSTANCES> ENV_EvPriority{};
std::array<AnyData, EPU_NUM_INSTANCES> EPU_DTReg{};
std::array<AnyData, EPU_NUM_INSTANCES> EPU_EvPriority{};

MODHELP_DEFINE_STATE(EBV, EBV_NUM_INSTANCES, 0);
MODHELP_DEFINE_STATE(ENV, ENV_NUM_INSTANCES, 0);
MODHELP_DEFINE_STATE(EPU, EPU_NUM_INSTANCES, 0);

namespace {

// One set of bounds serves all three classes; its top, 127, fits the uint8_t priority of the event
// writer.
constexpr NBBounds EvPriorityBounds{ADT_UINT32, 0, 0, 127, ADT_UINT32};

// Order matters: the number that opens each register declaration below picks its name here, 0 for
// EvPriority and 1 for the output.
constexpr std::array<const char*, 3> EBV_Register_Names = {"EvPriority", "Switch", "Event"};
constexpr std::array<const char*, 3> ENV_Register_Names = {"EvPriority", "Number", "Event"};
constexpr std::array<const char*, 3> EPU_Register_Names = {"EvPriority", "Trigger", "Event"};

// The External Boolean's blocks reserve slots up to instance 85; only the
// 80 instances are declared.
// clang-format off
constexpr std::array<RegisterDecl, 1> EBV_Outputs = {{
    MODHELP_flagged(MODHELP_boolean(1, MODHELP_runs({{1, 32, 0x608F}, {33, 60, 0x633E}, {61, 80, 0x64F0}}), EBV_BVReg,
                                    EBV_UpdateTime.data()), REG_WRITABLE),
}};
// The runs must cover all ENV_NUM_INSTANCES without a gap: 8 + 12 + 20 = 40. Index 8 is instance 9
// and so has handle 0x5E42.
constexpr std::array<RegisterDecl, 1> ENV_Outputs = {{
    MODHELP_flagged(MODHELP_numeric(1, MODHELP_runs({{1, 8, 0x5ADC}, {9, 20, 0x5E42}, {21, 40, 0x4B7A}}), ENV_NVReg,
                                    ENV_UpdateTime), REG_WRITABLE),
}};
// clang-format on
constexpr std::array<RegisterDecl, 1> EPU_Outputs = {{
    MODHELP_flagged(MODHELP_pulse(1, MODHELP_run(EPU_FIRST_TRIGGER_HANDLE, EPU_NUM_INSTANCES), EPU_DTReg),
                    REG_WRITABLE),
}};

constexpr RegisterDecl ev_priority(const std::array<HandleRun, REGCAT_MAX_RUNS>& runs, Strided<AnyData> cells) {
  return MODHELP_bounded(0, runs, cells, &EvPriorityBounds);
}
constexpr std::array<RegisterDecl, 1> EBV_Setups = {
    ev_priority(MODHELP_runs({{1, 32, 0x74AD}, {33, 60, 0x77E4}, {61, 80, 0x4699}}), MODHELP_cells(EBV_EvPriority))};
constexpr std::array<RegisterDecl, 1> ENV_Setups = {
    ev_priority(MODHELP_runs({{1, 8, 0x74CD}, {9, 20, 0x759D}, {21, 40, 0x77CB}}), MODHELP_cells(ENV_EvPriority))};
// This run takes 0x74D5 to 0x7554. The first EvPriority runs of the other two classes end right
// before it (0x74AD to 0x74CC, then 0x74CD to 0x74D4), so neither can be lengthened in place.
constexpr std::array<RegisterDecl, 1> EPU_Setups = {
    ev_priority(MODHELP_run(0x74D5, EPU_NUM_INSTANCES), MODHELP_cells(EPU_EvPriority))};

// The Switch and the Number start not available with the current time.
template <std::size_t N>
void values_not_available(std::array<AnyData, N>& values, std::array<TimeStamp, N>& stamps) {
  for (std::size_t i = 0; i < N; ++i) {
    MODHELP_not_available(&values[i]);
    TimeGet(&stamps[i]);
  }
}

}  // namespace

// The method handler takes outputs[0] as the register that was written, so the Switch must stay
// first in EBV_Outputs.
constinit const ModuleRegisters EBV_registers{EBV_CLASS_ID, EBV_FIRST_HANDLE, 0,  EBV_NUM_INSTANCES,
                                              EBV_Outputs,  EBV_Setups,       {}, EBV_Register_Names};
constinit const ModuleRegisters ENV_registers{ENV_CLASS_ID, ENV_FIRST_HANDLE, 0,  ENV_NUM_INSTANCES,
                                              ENV_Outputs,  ENV_Setups,       {}, ENV_Register_Names};
constinit const ModuleRegisters EPU_registers{EPU_CLASS_ID, EPU_FIRST_HANDLE, 0,  EPU_NUM_INSTANCES,
                                              EPU_Outputs,  EPU_Setups,       {}, EPU_Register_Names};

void EBV_Factory_Init() {
  MODHELP_factory_init(EBV_Type);
  // Comes after the shared initialisation, so the not-available state and the fresh time stamps
  // are what remains.
  values_not_available(EBV_BVReg, EBV_UpdateTime);
}

void ENV_Factory_Init() {
  MODHELP_factory_init(ENV_Type);
  values_not_available(ENV_NVReg, ENV_UpdateTime);
}

void EPU_Factory_Init() { MODHELP_factory_init(EPU_Type); }

// An index of 80 or more makes at() throw std::out_of_range. The pointer leads into a static
// array, so it stays valid and must not be freed.
AnyData* EBV_Get_BooleanPointer(uint16_t instance) { return &EBV_BVReg.at(instance); }
AnyData* ENV_Get_NumericPointer(uint16_t instance) { return &ENV_NVReg.at(instance); }
AnyData* EBV_Get_EvPriorityPointer(uint16_t instance) { return &EBV_EvPriority.at(instance); }
AnyData* ENV_Get_EvPriorityPointer(uint16_t instance) { return &ENV_EvPriority.at(instance); }
AnyData* EPU_Get_EvPriorityPointer(uint16_t instance) { return &EPU_EvPriority.at(instance); }
// Adding the index works because the Trigger handles form a single run: index 127 gives 0x692D.
// The instance must be below EPU_NUM_INSTANCES.
uint16_t EPU_Get_PulseHandle(uint16_t instance) { return static_cast<uint16_t>(EPU_FIRST_TRIGGER_HANDLE + instance); }
void EBV_Inc_SetupCount(uint16_t instance) { EBV_SetupCount.at(instance) += 1; }
void ENV_Inc_SetupCount(uint16_t instance) { ENV_SetupCount.at(instance) += 1; }
void EPU_Inc_SetupCount(uint16_t instance) { EPU_SetupCount.at(instance) += 1; }
