// The GGIO Onb logical node's state, registers, initialisation and step.
#include "netmods/gio.h"
#include "netmods/iec61850glue.h"

MODHELP_DEFINE_STATE(GIO, 1, GIO_NUM_INPUTS);
// Index 0 to 4 is a control and 5 to 7 a status point, in GIO_updateTime and in the inputs alike.
// With no integer controls there are as many outputs as inputs, eight.
std::array<AnyData, GIO_NUM_OUTPUTS> GIO_Output{};
std::array<TimeStamp, GIO_NUM_OUTPUTS> GIO_updateTime{};
std::array<AnyData, GIO_NUM_CONTROLS> GIO_ControlMode{};
int32_t gioobj_previousStackState = 0;

namespace {

// The inputs (and the names the register list keeps for more), the setups,
// the outputs.
// clang-format off
constexpr std::array<const char*, 38> kRegisterNames = {
    "Digital Output Status 1", "Digital Output Status 2", "Digital Output Status 3", "Digital Output Status 4", "Digital Output Status 5", "Digital Output Status 6", "Digital Output Status 7", "Digital Input 1", "Digital Input 2", "Digital Input 3", "Digital Input 4", "Digital Input 5", "Digital Input 6", "Digital Input 7", "Digital Input 8", "SPCSO1 Control Mode", "SPCSO2 Control Mode", "SPCSO3 Control Mode", "SPCSO4 Control Mode", "SPCSO5 Control Mode", "SPCSO6 Control Mode", "SPCSO7 Control Mode", "SPCSO1.stVal", "SPCSO2.stVal", "SPCSO3.stVal", "SPCSO4.stVal", "SPCSO5.stVal", "SPCSO6.stVal", "SPCSO7.stVal", "Ind1.stVal", "Ind2.stVal", "Ind3.stVal", "Ind4.stVal", "Ind5.stVal", "Ind6.stVal", "Ind7.stVal", "Ind8.stVal", "Event"};
// clang-format on

constexpr std::array<EnumEntry, 2> kModeEntries = {{{0, "VYN Input"}, {1, "IEC 61850 ctlVal"}}};
constexpr EnumList kModes{kModeEntries.data(), 2};

constexpr std::array<RegisterDecl, GIO_NUM_OUTPUTS> kOutputs = [] {
  std::array<RegisterDecl, GIO_NUM_OUTPUTS> o{};
  // Name 22 is SPCSO1.stVal, and the five controls end at name 26 with handle 0x66C8. The names of
  // SPCSO6 and SPCSO7, 27 and 28, get no output.
  for (std::size_t k = 0; k < GIO_NUM_CONTROLS; ++k)
    o[k] = IEC61850_booleanOutput(static_cast<uint16_t>(22 + k), static_cast<uint16_t>(0x66C4 + k), GIO_Output,
                                  GIO_updateTime, k);
  // Name and handle start beyond a gap of two left after the controls, but storage has no gap:
  // Ind1 is name 29 and handle 0x66CB, yet output 5. The two numberings must not be mixed up.
  for (std::size_t k = 0; k < GIO_NUM_STATUS; ++k)
    o[GIO_NUM_CONTROLS + k] = IEC61850_booleanOutput(static_cast<uint16_t>(29 + k), static_cast<uint16_t>(0x66CB + k),
                                                     GIO_Output, GIO_updateTime, GIO_NUM_CONTROLS + k);
  return o;
}();

constexpr std::array<RegisterDecl, GIO_NUM_CONTROLS> kSetups = [] {
  std::array<RegisterDecl, GIO_NUM_CONTROLS> s{};
  // The mode names start at 15, after the 15 input names. SPCSO5 gets name 19, handle 0xC100 and
  // GIO_ControlMode[4].
  for (std::size_t k = 0; k < GIO_NUM_CONTROLS; ++k)
    s[k] = MODHELP_enumerated(static_cast<uint16_t>(15 + k), MODHELP_run(static_cast<uint16_t>(0xC0FC + k), 1),
                              Strided<AnyData>{&GIO_ControlMode[k], sizeof(AnyData)}, &kModes, 0);
  return s;
}();

// clang-format off
constexpr std::array<const char*, GIO_NUM_CONTROLS> kReferences = {
    "CO$SPCSO1$Oper$ctlVal", "CO$SPCSO2$Oper$ctlVal", "CO$SPCSO3$Oper$ctlVal", "CO$SPCSO4$Oper$ctlVal", "CO$SPCSO5$Oper$ctlVal"};


}  // namespace
// clang-format on

constinit const std::array<GIOControlLeaf, GIO_NUM_CONTROLS> gioobj_digitalOutputList = [] {
  std::array<GIOControlLeaf, GIO_NUM_CONTROLS> l{};
  // A leaf gathers by address all that one control needs, so the shared routines can serve this
  // node without knowing its arrays. The reference is matched by position and must stay in the
  // same order.
  for (std::size_t k = 0; k < GIO_NUM_CONTROLS; ++k)
    l[k] = {&GIO_Input[0][k], &GIO_Output[k], &GIO_updateTime[k], &GIO_ControlMode[k], kReferences[k]};
  return l;
}();
constinit const std::array<Iec61850StatusLeaf, GIO_NUM_STATUS> gioobj_digitalInputList = [] {
  std::array<Iec61850StatusLeaf, GIO_NUM_STATUS> l{};
  // The offset of 5 is the storage index, not the name number: Ind1 reads input 5, whose name is
  // number 7.
  for (std::size_t k = 0; k < GIO_NUM_STATUS; ++k)
    l[k] = {&GIO_Input[0][GIO_NUM_CONTROLS + k], &GIO_Output[GIO_NUM_CONTROLS + k],
            &GIO_updateTime[GIO_NUM_CONTROLS + k]};
  return l;
}();

constinit const ModuleRegisters GIO_registers{GIO_CLASS_ID, GIO_MODULE_HANDLE, 0,  1,
                                              kOutputs,     kSetups,           {}, kRegisterNames};

int GIO_isIec61850ControlModeSelected(const char* text) {
  // SPCSO6 and SPCSO7 appear in the register names but have no leaf, so asking for them gives 0.
  return IEC61850_isControlModeSelected(gioobj_digitalOutputList, text);
}

// The instance number is ignored, as the node has one instance and the arrays hold no others.
void GIOOBJ_resetOutputRegisters(uint16_t) { IEC61850_resetOutputs(GIO_Output, GIO_updateTime); }
void GIOOBJ_destroyCleanup(uint16_t i) {
  GIOOBJ_resetOutputRegisters(i);
  gioobj_previousStackState = 0;
}
// Ends with the cleanup used on destruction, so the outputs are not available and the stack state
// is at its start value.
void GIOOBJ_factoryInit() {
  MODHELP_factory_init(GIO_Type);
  GIOOBJ_destroyCleanup(0);
}
void GIOOBJ_powerUpInit() {
  MODHELP_powerup_init(GIO_Type);
  GIOOBJ_resetOutputRegisters(0);
  gioobj_previousStackState = 0;
}

void GIOOBJ_operate(uint16_t i) {
  const int32_t s = IEC61850GLUE_getIec61850StackState();
  if (s != IEC61850GLUE_RUNNING) {
    // The reset belongs to the step on which the stack leaves the running state; repeating it on
    // later stopped steps would do nothing new.
    if (gioobj_previousStackState == IEC61850GLUE_RUNNING) GIOOBJ_resetOutputRegisters(i);
    gioobj_previousStackState = s;
    return;
  }
  const char* name = IEC61850GLUE_getOnboardGGIOLogicalNodeName();
  // The node name is needed for controls in mode 1, whose value comes from the stack. The status
  // points below are fed from their inputs alone and take no name.
  IEC61850_updateControlLeaves(gioobj_digitalOutputList, name);
  IEC61850_updateIndicationLeaves(gioobj_digitalInputList);
  // Reached only on a running step. Without it the reset above would not fire when the stack
  // stops.
  gioobj_previousStackState = IEC61850GLUE_RUNNING;
}
