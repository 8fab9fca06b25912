// The GGIO Cust AI logical node's state, registers, initialisation and step.
#include "netmods/gca.h"

// Holds the state of a node with 16 analog inputs and binds it to the shared IEC 61850 code, which
// does the actual work. The constant tables describe each input's outputs, range and reference;
// kNode bundles them with the mutable arrays for the periodic step. Reset, factory and power-up
// routines differ in how much of that state they clear.
MODHELP_DEFINE_STATE(GCA, 1, GCA_NUM_INPUTS);
// The third input (index 2) owns outputs 4 and 5, whose names stand at 16 + 4 = 20 and 21 in
// kRegisterNames, after the 16 input names.
std::array<AnyData, GCA_NUM_OUTPUTS> GCA_Output{};
std::array<TimeStamp, GCA_NUM_OUTPUTS> GCA_updateTime{};
std::array<float, GCA_NUM_INPUTS> gcaobj_deadband{};
uint32_t gcaobj_previousDbState = 0;
int32_t gcaobj_previousStackState = 0;

namespace {

// The inputs, then their outputs.
// clang-format off
constexpr std::array<const char*, 49> kRegisterNames = {
    "Analog Input 1", "Analog Input 2", "Analog Input 3", "Analog Input 4", "Analog Input 5", "Analog Input 6", "Analog Input 7", "Analog Input 8", "Analog Input 9", "Analog Input 10", "Analog Input 11", "Analog Input 12", "Analog Input 13", "Analog Input 14", "Analog Input 15", "Analog Input 16", "AnIn1.instMag", "AnIn1.mag", "AnIn2.instMag", "AnIn2.mag", "AnIn3.instMag", "AnIn3.mag", "AnIn4.instMag", "AnIn4.mag", "AnIn5.instMag", "AnIn5.mag", "AnIn6.instMag", "AnIn6.mag", "AnIn7.instMag", "AnIn7.mag", "AnIn8.instMag", "AnIn8.mag", "AnIn9.instMag", "AnIn9.mag", "AnIn10.instMag", "AnIn10.mag", "AnIn11.instMag", "AnIn11.mag", "AnIn12.instMag", "AnIn12.mag", "AnIn13.instMag", "AnIn13.mag", "AnIn14.instMag", "AnIn14.mag", "AnIn15.instMag", "AnIn15.mag", "AnIn16.instMag", "AnIn16.mag", "Event"};
// Like the two tables below, indexed by input; their order must match.
constexpr std::array<uint16_t, GCA_NUM_INPUTS> kPlaces = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::array<float, GCA_NUM_INPUTS> kRanges = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
constexpr std::array<const char*, GCA_NUM_INPUTS> kReferences = {
    "CF$AnIn1$db", "CF$AnIn2$db", "CF$AnIn3$db", "CF$AnIn4$db", "CF$AnIn5$db", "CF$AnIn6$db", "CF$AnIn7$db", "CF$AnIn8$db", "CF$AnIn9$db", "CF$AnIn10$db", "CF$AnIn11$db", "CF$AnIn12$db", "CF$AnIn13$db", "CF$AnIn14$db", "CF$AnIn15$db", "CF$AnIn16$db"};
// clang-format on

constexpr std::array<RegisterDecl, GCA_NUM_OUTPUTS> kOutputs =
    IEC61850_analogOutputs<GCA_NUM_INPUTS>(GCA_NUM_INPUTS, 0xB60C, kPlaces, GCA_Output, GCA_updateTime);

// Holds pointers to the live state, so each step sees and updates the same deadbands and previous
// states that the resets clear.
const Iec61850AnalogNode kNode{
    gcaobj_itemList, gcaobj_deadband.data(), &gcaobj_previousDbState, &gcaobj_previousStackState, GCA_LOGICAL_NODE,
    GCA_Output,      GCA_updateTime};

}  // namespace

// constinit makes the compiler reject a table that would need start-up code, so it is ready before
// any dynamic initialisation.
constinit const std::array<Iec61850AnalogLeaf, GCA_NUM_INPUTS> gcaobj_itemList =
    IEC61850_analogLeaves<GCA_NUM_INPUTS>(GCA_Input[0], GCA_Output, GCA_updateTime, kRanges, kReferences);

constinit const ModuleRegisters GCA_registers{GCA_CLASS_ID, GCA_MODULE_HANDLE, 0, 1, kOutputs, {}, {}, kRegisterNames};

void GCAOBJ_resetOutputRegisters(uint16_t) { IEC61850_resetOutputs(GCA_Output, GCA_updateTime); }
void GCAOBJ_resetDeadbands(uint16_t) {
  IEC61850_resetDeadbands(gcaobj_deadband.data(), gcaobj_deadband.size(), &gcaobj_previousDbState);
}
// The fullest reset: the only one here that also clears gcaobj_previousStackState.
void GCAOBJ_destroyCleanup(uint16_t i) {
  GCAOBJ_resetOutputRegisters(i);
  GCAOBJ_resetDeadbands(i);
  gcaobj_previousStackState = 0;
}
void GCAOBJ_factoryInit() {
  // The framework's own initialisation comes first, then this node's state is cleared.
  MODHELP_factory_init(GCA_Type);
  GCAOBJ_destroyCleanup(0);
}
// Clears outputs and deadbands but does not touch gcaobj_previousStackState, unlike the factory
// path.
void GCAOBJ_powerUpInit() {
  MODHELP_powerup_init(GCA_Type);
  GCAOBJ_resetOutputRegisters(0);
  GCAOBJ_resetDeadbands(0);
}
void GCAOBJ_operate(uint16_t) { IEC61850_operateAnalogNode(kNode); }
