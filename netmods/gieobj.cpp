// The GGIO Exp logical node's state, registers, initialisation and step.
#include "host/time_ravo.h"
#include "netmods/gie.h"
#include "netmods/iec61850glue.h"

MODHELP_DEFINE_STATE(GIE, 1, GIE_NUM_INPUTS);
// Three blocks share one index with GIE_updateTime: 0 to 7 are the single-point controls, 8 to 15
// the status points, 16 to 19 the integer controls. The first 16 also line up with the inputs; the
// last four have no input.
std::array<AnyData, GIE_NUM_OUTPUTS> GIE_Output{};
std::array<TimeStamp, GIE_NUM_OUTPUTS> GIE_updateTime{};
std::array<AnyData, GIE_NUM_CONTROLS> GIE_ControlMode{};
int32_t gieobj_previousStackState = 0;

namespace {

// The inputs (and the names the register list keeps for more), the setups,
// the outputs.
// clang-format off
constexpr std::array<const char*, 57> kRegisterNames = {
    "Digital Output Status 1", "Digital Output Status 2", "Digital Output Status 3", "Digital Output Status 4", "Digital Output Status 5", "Digital Output Status 6", "Digital Output Status 7", "Digital Output Status 8", "Digital Input 1", "Digital Input 2", "Digital Input 3", "Digital Input 4", "Digital Input 5", "Digital Input 6", "Digital Input 7", "Digital Input 8", "Analog Input 1", "Analog Input 2", "Analog Input 3", "Analog Input 4", "SPCSO1 Control Mode", "SPCSO2 Control Mode", "SPCSO3 Control Mode", "SPCSO4 Control Mode", "SPCSO5 Control Mode", "SPCSO6 Control Mode", "SPCSO7 Control Mode", "SPCSO8 Control Mode", "SPCSO1.stVal", "SPCSO2.stVal", "SPCSO3.stVal", "SPCSO4.stVal", "SPCSO5.stVal", "SPCSO6.stVal", "SPCSO7.stVal", "SPCSO8.stVal", "Ind1.stVal", "Ind2.stVal", "Ind3.stVal", "Ind4.stVal", "Ind5.stVal", "Ind6.stVal", "Ind7.stVal", "Ind8.stVal", "ISCSO1.stVal", "ISCSO2.stVal", "ISCSO3.stVal", "ISCSO4.stVal", "AnIn1.instMag", "AnIn1.mag", "AnIn2.instMag", "AnIn2.mag", "AnIn3.instMag", "AnIn3.mag", "AnIn4.instMag", "AnIn4.mag", "Event"};
// clang-format on

constexpr std::array<EnumEntry, 2> kModeEntries = {{{0, "VYN Input"}, {1, "IEC 61850 ctlVal"}}};
// The list points at kModeEntries, so the entries need static storage, and the count 2 has to
// follow any change to them.
constexpr EnumList kModes{kModeEntries.data(), 2};

constexpr std::array<RegisterDecl, GIE_NUM_OUTPUTS> kOutputs = [] {
  std::array<RegisterDecl, GIE_NUM_OUTPUTS> o{};
  // The first argument is a position in kRegisterNames, 28 being SPCSO1.stVal. For k = 7 that is
  // 35, SPCSO8.stVal, with handle 0x6749.
  for (std::size_t k = 0; k < GIE_NUM_CONTROLS; ++k)
    o[k] = IEC61850_booleanOutput(static_cast<uint16_t>(28 + k), static_cast<uint16_t>(0x6742 + k), GIE_Output,
                                  GIE_updateTime, k);
  // Status points have a handle block of their own, so the handle counts from 0x66D3 while the
  // storage index goes on at 8 + k: Ind8 is handle 0x66DA, name 43, output 15.
  for (std::size_t k = 0; k < GIE_NUM_STATUS; ++k)
    o[GIE_NUM_CONTROLS + k] = IEC61850_booleanOutput(static_cast<uint16_t>(36 + k), static_cast<uint16_t>(0x66D3 + k),
                                                     GIE_Output, GIE_updateTime, GIE_NUM_CONTROLS + k);
  // The places after the inputs, 16 to 19. The last one is name 47 with handle 0xB637.
  for (std::size_t k = 0; k < GIE_NUM_INTEGER_CONTROLS; ++k)
    o[GIE_NUM_INPUTS + k] = IEC61850_numericOutput(static_cast<uint16_t>(44 + k), static_cast<uint16_t>(0xB634 + k),
                                                   GIE_Output, GIE_updateTime, GIE_NUM_INPUTS + k);
  return o;
}();

constexpr std::array<RegisterDecl, GIE_NUM_CONTROLS> kSetups = [] {
  std::array<RegisterDecl, GIE_NUM_CONTROLS> s{};
  // Setup k has name 20 + k and a run of one handle, backed by a single mode value: SPCSO3 is name
  // 22, handle 0xC145 and GIE_ControlMode[2].
  for (std::size_t k = 0; k < GIE_NUM_CONTROLS; ++k)
    s[k] = MODHELP_enumerated(static_cast<uint16_t>(20 + k), MODHELP_run(static_cast<uint16_t>(0xC143 + k), 1),
                              Strided<AnyData>{&GIE_ControlMode[k], sizeof(AnyData)}, &kModes, 0);
  return s;
}();

// Entry k must name the control at index k, because gieobj_digitalOutputList pairs them by
// position. The three leading characters matter too: the search by object name skips them and
// expects a dollar sign after the object.
constexpr std::array<const char*, GIE_NUM_CONTROLS> kReferences = {
    "CO$SPCSO1$Oper$ctlVal", "CO$SPCSO2$Oper$ctlVal", "CO$SPCSO3$Oper$ctlVal", "CO$SPCSO4$Oper$ctlVal",
    "CO$SPCSO5$Oper$ctlVal", "CO$SPCSO6$Oper$ctlVal", "CO$SPCSO7$Oper$ctlVal", "CO$SPCSO8$Oper$ctlVal"};

// clang-format off
constexpr std::array<const char*, GIE_NUM_INTEGER_CONTROLS> kIntegerReferences = {
    "CO$ISCSO1$Oper$ctlVal", "CO$ISCSO2$Oper$ctlVal", "CO$ISCSO3$Oper$ctlVal", "CO$ISCSO4$Oper$ctlVal"};


}  // namespace
// clang-format on

constinit const std::array<GIEControlLeaf, GIE_NUM_CONTROLS> gieobj_digitalOutputList = [] {
  std::array<GIEControlLeaf, GIE_NUM_CONTROLS> l{};
  for (std::size_t k = 0; k < GIE_NUM_CONTROLS; ++k)
    l[k] = {&GIE_Input[0][k], &GIE_Output[k], &GIE_updateTime[k], &GIE_ControlMode[k], kReferences[k]};
  return l;
}();
constinit const std::array<Iec61850StatusLeaf, GIE_NUM_STATUS> gieobj_digitalInputList = [] {
  std::array<Iec61850StatusLeaf, GIE_NUM_STATUS> l{};
  // Status inputs follow the eight control inputs, so Ind1 uses input 8, output 8 and time stamp
  // 8.
  for (std::size_t k = 0; k < GIE_NUM_STATUS; ++k)
    l[k] = {&GIE_Input[0][GIE_NUM_CONTROLS + k], &GIE_Output[GIE_NUM_CONTROLS + k],
            &GIE_updateTime[GIE_NUM_CONTROLS + k]};
  return l;
}();

constinit const ModuleRegisters GIE_registers{GIE_CLASS_ID, GIE_MODULE_HANDLE, 0,  1,
                                              kOutputs,     kSetups,           {}, kRegisterNames};

int GIE_isIec61850ControlModeSelected(const char* text) {
  // The list holds the single-point controls alone, so the name of an integer control such as
  // ISCSO1 finds no leaf and yields 0.
  return IEC61850_isControlModeSelected(gieobj_digitalOutputList, text);
}

void GIEOBJ_resetOutputRegisters(uint16_t) { IEC61850_resetOutputs(GIE_Output, GIE_updateTime); }
void GIEOBJ_destroyCleanup(uint16_t i) {
  GIEOBJ_resetOutputRegisters(i);
  gieobj_previousStackState = 0;
}
void GIEOBJ_factoryInit() {
  MODHELP_factory_init(GIE_Type);
  GIEOBJ_destroyCleanup(0);
}
void GIEOBJ_powerUpInit() {
  MODHELP_powerup_init(GIE_Type);
  GIEOBJ_resetOutputRegisters(0);
  gieobj_previousStackState = 0;
}

void GIEOBJ_operate(uint16_t i) {
  const int32_t s = IEC61850GLUE_getIec61850StackState();
  if (s != IEC61850GLUE_RUNNING) {
    // Clears on the transition only; later steps with the stack stopped leave the outputs alone.
    // The reset spans all 20 outputs, the integer controls included.
    if (gieobj_previousStackState == IEC61850GLUE_RUNNING) GIEOBJ_resetOutputRegisters(i);
    gieobj_previousStackState = s;
    return;
  }
  const char* name = IEC61850GLUE_getExpansionGGIOLogicalNodeName();
  // The integer controls: the stack's last value, stamped now.
  for (std::size_t k = 0; k < GIE_NUM_INTEGER_CONTROLS; ++k) {
    // Integer controls sit behind the 16 outputs that have inputs, so k = 0 writes output 16.
    const std::size_t o = GIE_NUM_INPUTS + k;
    AnyData_Set_INT32(&GIE_Output[o], IEC61850GLUE_iec61850IntegerCtlValLookUp(kIntegerReferences[k], name));
    // The stamp moves on at each running step, even when the value has not changed.
    TimeGet(&GIE_updateTime[o]);
  }
  IEC61850_updateControlLeaves(gieobj_digitalOutputList, name);
  IEC61850_updateIndicationLeaves(gieobj_digitalInputList);
  // Marks the outputs as live, so that the next step to find the stack stopped clears them.
  gieobj_previousStackState = IEC61850GLUE_RUNNING;
}
