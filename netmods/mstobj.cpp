// The MSTA logical node's state, registers, initialisation and step.
#include "netmods/mst.h"

// Supplies the storage and constant tables of a node with nine analog inputs, and leaves the
// stepping to the shared analog-node routine. That routine reaches the outputs, deadbands and
// remembered states through one descriptor, so it works on the same variables that the reset
// functions here clear.
MODHELP_DEFINE_STATE(MST, 1, MST_NUM_INPUTS);
std::array<AnyData, MST_NUM_OUTPUTS> MST_Output{};
std::array<TimeStamp, MST_NUM_OUTPUTS> MST_updateTime{};
std::array<float, MST_NUM_INPUTS> mstobj_deadband{};
uint32_t mstobj_previousDbState = 0;
int32_t mstobj_previousStackState = 0;

namespace {

// The inputs, then their outputs.
// clang-format off
constexpr std::array<const char*, 28> kRegisterNames = {
    "AvVA", "MaxVA", "MinVA", "AvW", "MaxW", "MinW", "AvVAr", "MaxVAr", "MinVAr", "AvVA.instMag", "AvVA.mag", "MaxVA.instMag", "MaxVA.mag", "MinVA.instMag", "MinVA.mag", "AvW.instMag", "AvW.mag", "MaxW.instMag", "MaxW.mag", "MinW.instMag", "MinW.mag", "AvVAr.instMag", "AvVAr.mag", "MaxVAr.instMag", "MaxVAr.mag", "MinVAr.instMag", "MinVAr.mag", "Event"};
// The places have no gaps, so input k's output names stand at 9 + 2k and 10 + 2k in the name
// table: MinVAr, k = 8, has 25 and 26, just before "Event" at 27.
constexpr std::array<uint16_t, MST_NUM_INPUTS> kPlaces = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<float, MST_NUM_INPUTS> kRanges = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
constexpr std::array<const char*, MST_NUM_INPUTS> kReferences = {
    "CF$AvVA$db", "CF$MaxVA$db", "CF$MinVA$db", "CF$AvW$db", "CF$MaxW$db", "CF$MinW$db", "CF$AvVAr$db", "CF$MaxVAr$db", "CF$MinVAr$db"};
// clang-format on

constexpr std::array<RegisterDecl, MST_NUM_OUTPUTS> kOutputs =
    IEC61850_analogOutputs<MST_NUM_INPUTS>(MST_NUM_INPUTS, 0xB5E2, kPlaces, MST_Output, MST_updateTime);

// Holds pointers to the two remembered states, not copies, so the shared step can update them
// between calls.
const Iec61850AnalogNode kNode{
    mstobj_itemList, mstobj_deadband.data(), &mstobj_previousDbState, &mstobj_previousStackState, MST_LOGICAL_NODE,
    MST_Output,      MST_updateTime};

}  // namespace

constinit const std::array<Iec61850AnalogLeaf, MST_NUM_INPUTS> mstobj_itemList =
    IEC61850_analogLeaves<MST_NUM_INPUTS>(MST_Input[0], MST_Output, MST_updateTime, kRanges, kReferences);

constinit const ModuleRegisters MST_registers{MST_CLASS_ID, MST_MODULE_HANDLE, 0, 1, kOutputs, {}, {}, kRegisterNames};

void MSTOBJ_resetOutputRegisters(uint16_t) { IEC61850_resetOutputs(MST_Output, MST_updateTime); }
void MSTOBJ_resetDeadbands(uint16_t) {
  IEC61850_resetDeadbands(mstobj_deadband.data(), mstobj_deadband.size(), &mstobj_previousDbState);
}
// Factory initialisation also runs this cleanup, while power-up does the two resets without
// touching the remembered stack state.
void MSTOBJ_destroyCleanup(uint16_t i) {
  MSTOBJ_resetOutputRegisters(i);
  MSTOBJ_resetDeadbands(i);
  mstobj_previousStackState = 0;
}
void MSTOBJ_factoryInit() {
  MODHELP_factory_init(MST_Type);
  MSTOBJ_destroyCleanup(0);
}
void MSTOBJ_powerUpInit() {
  MODHELP_powerup_init(MST_Type);
  MSTOBJ_resetOutputRegisters(0);
  MSTOBJ_resetDeadbands(0);
}
void MSTOBJ_operate(uint16_t) { IEC61850_operateAnalogNode(kNode); }
