// The MSQI logical node's state, registers, initialisation and step.
#include "netmods/iec61850glue.h"
#include "netmods/msq.h"

// Turns twelve magnitude and angle inputs into 24 outputs on each step while the IEC 61850 stack
// is running. Two constant leaf tables tie the inputs to their outputs and time stamps, and the
// step refreshes the deadbands when needed before it walks the six components. A component's four
// outputs stand or fall together, and its magnitude alone decides when the deadbanded pair moves.
// The step that sees the stack leave the running state clears the outputs and deadbands.
MODHELP_DEFINE_STATE(MSQ, 1, MSQ_NUM_INPUTS);
std::array<AnyData, MSQ_NUM_OUTPUTS> MSQ_Output{};
std::array<TimeStamp, MSQ_NUM_OUTPUTS> MSQ_updateTime{};
std::array<float, MSQ_NUM_COMPONENTS> msqobj_deadband{};
uint32_t msqobj_previousDbState = 0;
int32_t msqobj_previousStackState = 0;

namespace {

// The order must match the output layout 4c to 4c + 3. The argument has to be a string literal,
// because the names are joined by literal concatenation.
#define MSQ_COMPONENT(s) s ".instCVal.mag", s ".instCVal.ang", s ".cVal.mag", s ".cVal.ang"
// clang-format off
constexpr std::array<const char*, MSQ_NUM_INPUTS + MSQ_NUM_OUTPUTS + 1> kRegisterNames = {
    "I PosSeqMag", "I PosSeqPhs", "I NegSeqMag", "I NegSeqPhs", "I ZeroSeqMag", "I ZeroSeqPhs",
    "V PosSeqMag", "V PosSeqPhs", "V NegSeqMag", "V NegSeqPhs", "V ZeroSeqMag", "V ZeroSeqPhs",
    MSQ_COMPONENT("SeqA.c1"), MSQ_COMPONENT("SeqA.c2"), MSQ_COMPONENT("SeqA.c3"),
    MSQ_COMPONENT("SeqV.c1"), MSQ_COMPONENT("SeqV.c2"), MSQ_COMPONENT("SeqV.c3"), "Event"};
// clang-format on
#undef MSQ_COMPONENT
constexpr std::array<const char*, MSQ_NUM_COMPONENTS> kReferences = {"CF$SeqA$c1$db", "CF$SeqA$c2$db", "CF$SeqA$c3$db",
                                                                     "CF$SeqV$c1$db", "CF$SeqV$c2$db", "CF$SeqV$c3$db"};

// Output k takes register 12 + k, after the inputs, and 0xB5F4 + k: the last one, k = 23, gets
// register 35 and 0xB60B.
constexpr std::array<RegisterDecl, MSQ_NUM_OUTPUTS> kOutputs = [] {
  std::array<RegisterDecl, MSQ_NUM_OUTPUTS> o{};
  for (std::size_t k = 0; k < MSQ_NUM_OUTPUTS; ++k)
    o[k] = IEC61850_numericOutput(static_cast<uint16_t>(MSQ_NUM_INPUTS + k), static_cast<uint16_t>(0xB5F4 + k),
                                  MSQ_Output, MSQ_updateTime, k);
  return o;
}();

constexpr std::array<Iec61850AnalogLeaf, MSQ_NUM_COMPONENTS> leaves(bool angles) {
  std::array<Iec61850AnalogLeaf, MSQ_NUM_COMPONENTS> l{};
  for (std::size_t c = 0; c < MSQ_NUM_COMPONENTS; ++c) {
    const std::size_t j = angles ? 1 : 0;
    // For the angle of SeqV.c2, c = 4 and j = 1: input 9, instantaneous output 17 and deadbanded
    // output 19.
    l[c] = Iec61850AnalogLeaf{&MSQ_Input[0][2 * c + j],          &MSQ_Output[4 * c + j],
                              &MSQ_Output[4 * c + 2 + j],        c < 3 ? 0.1f : 1.0f,
                              angles ? nullptr : kReferences[c], &MSQ_updateTime[4 * c + j],
                              &MSQ_updateTime[4 * c + 2 + j]};
  }
  return l;
}

// A zero handle counts as not linked. The null test must come before the availability call, which
// receives the pointer.
bool usable(const ModuleInput& in) { return in.handle != 0 && in.value != nullptr && MODHELP_is_available(in.value); }

void component_not_available(std::size_t c) {
  for (std::size_t k = 4 * c; k < 4 * c + 4; ++k) {
    MODHELP_not_available(&MSQ_Output[k]);
    MSQ_updateTime[k].seconds = 0;
  }
}

void update_component(std::size_t c) {
  const Iec61850AnalogLeaf& mag = msqobj_magItems[c];
  const Iec61850AnalogLeaf& ang = msqobj_phaseItems[c];
  const float deadband = msqobj_deadband[c];
  // One bad input, or a missing deadband, takes out all four outputs, so a magnitude is not shown
  // beside an angle that cannot be read.
  if (!usable(*mag.input) || !usable(*ang.input) || deadband == IEC61850_NO_DEADBAND) return component_not_available(c);
  const float m = AnyData_CastTo_Float(mag.input->value);
  const float a = AnyData_CastTo_Float(ang.input->value);
  AnyData_Set_Float(mag.instantaneous, m);
  AnyData_Set_Float(ang.instantaneous, a);
  // Both values carry the magnitude input's time; the angle input's own time is not consulted.
  const TimeStamp t = IEC61850_inputTime(mag.input->handle);
  *mag.instantaneous_time = *ang.instantaneous_time = t;
  // A deadbanded magnitude that is not available gives nothing to compare with, so the new pair is
  // taken at once. Otherwise a small move returns here and keeps the old pair and its times: an
  // angle going from 10 to 50 under a steady magnitude shows only in the instantaneous output.
  if (MODHELP_is_available(mag.deadbanded) &&
      !IEC61850_deadbandMoved(m, AnyData_CastTo_Float(mag.deadbanded), deadband))
    return;
  AnyData_Set_Float(mag.deadbanded, m);
  AnyData_Set_Float(ang.deadbanded, a);
  *mag.deadbanded_time = *ang.deadbanded_time = t;
}

}  // namespace

constinit const std::array<Iec61850AnalogLeaf, MSQ_NUM_COMPONENTS> msqobj_magItems = leaves(false);
constinit const std::array<Iec61850AnalogLeaf, MSQ_NUM_COMPONENTS> msqobj_phaseItems = leaves(true);

constinit const ModuleRegisters MSQ_registers{MSQ_CLASS_ID, MSQ_MODULE_HANDLE, 0, 1, kOutputs, {}, {}, kRegisterNames};

void MSQOBJ_resetOutputRegisters(uint16_t) { IEC61850_resetOutputs(MSQ_Output, MSQ_updateTime); }
void MSQOBJ_resetDeadbands(uint16_t) {
  IEC61850_resetDeadbands(msqobj_deadband.data(), msqobj_deadband.size(), &msqobj_previousDbState);
}
void MSQOBJ_destroyCleanup(uint16_t i) {
  MSQOBJ_resetOutputRegisters(i);
  MSQOBJ_resetDeadbands(i);
  msqobj_previousStackState = 0;
}
void MSQOBJ_factoryInit() {
  MODHELP_factory_init(MSQ_Type);
  MSQOBJ_destroyCleanup(0);
}
void MSQOBJ_powerUpInit() {
  MODHELP_powerup_init(MSQ_Type);
  MSQOBJ_resetOutputRegisters(0);
  MSQOBJ_resetDeadbands(0);
}

void MSQOBJ_operate(uint16_t i) {
  const int32_t s = IEC61850GLUE_getIec61850StackState();
  if (s != IEC61850GLUE_RUNNING) {
    // Only the step that first sees the stack stopped does the reset; later steps just record the
    // state.
    if (msqobj_previousStackState == IEC61850GLUE_RUNNING) {
      MSQOBJ_resetOutputRegisters(i);
      MSQOBJ_resetDeadbands(i);
    }
    msqobj_previousStackState = s;
    return;
  }
  const uint32_t d = IEC61850GLUE_getIec61850DeadbandState();
  // A previous state of 0 forces a refresh too, so while the state stays 0 the deadbands are
  // looked up on every step. The outputs cleared here are filled again by the loop below in the
  // same step.
  if (d == 1 || msqobj_previousDbState == 0) {
    IEC61850_updateDeadbands(msqobj_magItems, msqobj_deadband.data(), MSQ_LOGICAL_NODE);
    MSQOBJ_resetOutputRegisters(i);
  }
  for (std::size_t c = 0; c < MSQ_NUM_COMPONENTS; ++c) update_component(c);
  msqobj_previousDbState = d;
  msqobj_previousStackState = IEC61850GLUE_RUNNING;
}
