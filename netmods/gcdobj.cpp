// The GGIO Cust DI logical node's state, registers, initialisation and step.
#include "host/time_ravo.h"
#include "netmods/gcd.h"

MODHELP_DEFINE_STATE(GCD, 1, GCD_NUM_INPUTS);
// Output k and time stamp k are a pair and mirror input k, an index rule that kOutputs and
// gcdobj_itemList both rely on.
std::array<AnyData, GCD_NUM_INPUTS> GCD_Output{};
std::array<TimeStamp, GCD_NUM_INPUTS> GCD_updateTime{};
// The stack state the last step saw. Comparing with it reveals the change away from running, so
// the outputs are cleared at that change rather than on every stopped step.
int32_t gcdobj_previousStackState = 0;

namespace {

// The inputs, then their outputs.
// clang-format off
constexpr std::array<const char*, 33> kRegisterNames = {
    "Digital Input 1", "Digital Input 2", "Digital Input 3", "Digital Input 4", "Digital Input 5", "Digital Input 6", "Digital Input 7", "Digital Input 8", "Digital Input 9", "Digital Input 10", "Digital Input 11", "Digital Input 12", "Digital Input 13", "Digital Input 14", "Digital Input 15", "Digital Input 16", "Ind1.stVal", "Ind2.stVal", "Ind3.stVal", "Ind4.stVal", "Ind5.stVal", "Ind6.stVal", "Ind7.stVal", "Ind8.stVal", "Ind9.stVal", "Ind10.stVal", "Ind11.stVal", "Ind12.stVal", "Ind13.stVal", "Ind14.stVal", "Ind15.stVal", "Ind16.stVal", "Event"};
// clang-format on

constexpr std::array<RegisterDecl, GCD_NUM_INPUTS> kOutputs = [] {
  std::array<RegisterDecl, GCD_NUM_INPUTS> o{};
  // Names 0 to 15 are the inputs, so output k takes name 16 + k: k = 15 gives name 31,
  // Ind16.stVal, at handle 0x66C3.
  for (std::size_t k = 0; k < GCD_NUM_INPUTS; ++k)
    o[k] = IEC61850_booleanOutput(static_cast<uint16_t>(GCD_NUM_INPUTS + k), static_cast<uint16_t>(0x66B4 + k),
                                  GCD_Output, GCD_updateTime, k);
  return o;
}();

void update(const Iec61850StatusLeaf& leaf) { IEC61850_updateModuleControlOutputs(leaf); }

}  // namespace

constinit const std::array<Iec61850StatusLeaf, GCD_NUM_INPUTS> gcdobj_itemList = [] {
  std::array<Iec61850StatusLeaf, GCD_NUM_INPUTS> l{};
  for (std::size_t k = 0; k < GCD_NUM_INPUTS; ++k) l[k] = {&GCD_Input[0][k], &GCD_Output[k], &GCD_updateTime[k]};
  return l;
}();

constinit const ModuleRegisters GCD_registers{GCD_CLASS_ID, GCD_MODULE_HANDLE, 0, 1, kOutputs, {}, {}, kRegisterNames};

void GCDOBJ_resetOutputRegisters(uint16_t) { IEC61850_resetOutputs(GCD_Output, GCD_updateTime); }
// Goes further than an output reset: the remembered stack state returns to its start value as
// well.
void GCDOBJ_destroyCleanup(uint16_t i) {
  GCDOBJ_resetOutputRegisters(i);
  gcdobj_previousStackState = 0;
}
void GCDOBJ_factoryInit() {
  MODHELP_factory_init(GCD_Type);
  GCDOBJ_destroyCleanup(0);
}
// Leaves the outputs and the stack state as factory init does; what differs is the framework call
// made first.
void GCDOBJ_powerUpInit() {
  MODHELP_powerup_init(GCD_Type);
  GCDOBJ_resetOutputRegisters(0);
  gcdobj_previousStackState = 0;
}
void GCDOBJ_operate(uint16_t) {
  // The shared step calls update for the 16 leaves in order, and only while the stack is running.
  IEC61850_operateStatusNode(gcdobj_itemList, &gcdobj_previousStackState, GCD_Output, GCD_updateTime, update);
}
