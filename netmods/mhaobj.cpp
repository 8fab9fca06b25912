// The MHAI logical node's state, registers, initialisation and step.
#include <cstdlib>

#include "framework/fac.h"
#include "framework/shared_constants.h"
#include "host/time_ravo.h"
#include "measure/harmonics.h"
#include "measure/pow.h"
#include "modules/hme.h"
#include "netmods/iec61850glue.h"
#include "netmods/mha.h"

// Publishes harmonic values for the IEC 61850 stack. mhaobj_fillInputMap points each slot at a
// source cell; MHAOBJ_operate copies these cells to the instantaneous outputs and, once they have
// moved past the slot's deadband, to the deadbanded ones. The same step refills the spectra, which
// the getters read directly. The volts mode decides whether voltages appear as phase or line
// attributes, and MHA_hmeInputsLinked whether registers or HME modules supply the distortion
// values and spectra. The map depends on both, so it has to be rebuilt when either changes.
MODHELP_DEFINE_STATE(MHA, 1, MHA_NUM_INPUTS);
std::array<AnyData, MHA_NUM_OUTPUTS> MHA_Output{};
std::array<TimeStamp, MHA_NUM_OUTPUTS> MHA_updateTime{};
MhaGroup MHA_ha, MHA_hphv, MHA_hppv;
// Ordered like the HME inputs, V1 to V3 and then I1 to I3. The entries are used only while
// MHA_hmeInputsLinked is set.
std::array<uint16_t, MHA_NUM_HME> MHA_hmeIndexList{};
std::array<uint16_t, MHA_NUM_HME> MHA_hmeHandleList{};
uint32_t MHA_hmeInputsLinked = 0;
uint16_t mhaobj_previousVoltsMode = 0;
std::array<float, MHA_NUM_SLOTS> mhaobj_deadband{};
uint32_t mhaobj_previousDbState = 0;
int32_t mhaobj_previousStackState = 0;
// Borrowed pointers to cells owned elsewhere. The shared zero cell marks a slot that has no source
// at present.
std::array<const AnyData*, MHA_NUM_SLOTS> mhaobj_inputMap{};

namespace {

constexpr float kNotAvailable = IEC61850GLUE_NOT_AVAILABLE_FLOAT;

// The inputs, then every attribute's outputs (the neutral and net ones
// have no register).
// clang-format off
constexpr std::array<const char*, 111> kRegisterNames = {
    "V1 HAR", "V2 HAR", "V3 HAR", "V4 HAR", "I1 HAR", "I2 HAR", "I3 HAR", "I4 HAR", "I5 HAR", "V1 HME", "V2 HME", "V3 HME", "I1 HME", "I2 HME", "I3 HME", "Freq", "Hz.instMag", "Hz.mag", "Hkf.phsA.instCVal", "Hkf.phsA.cVal", "Hkf.phsB.instCVal", "Hkf.phsB.cVal", "Hkf.phsC.instCVal", "Hkf.phsC.cVal", "Hkf.neut.instCVal", "Hkf.neut.cVal", "Hkf.net.instCVal", "Hkf.net.cVal", "ThdA.phsA.instCVal", "ThdA.phsA.cVal", "ThdA.phsB.instCVal", "ThdA.phsB.cVal", "ThdA.phsC.instCVal", "ThdA.phsC.cVal", "ThdA.neut.instCVal", "ThdA.neut.cVal", "ThdA.net.instCVal", "ThdA.net.cVal", "ThdOddA.phsA.instCVal", "ThdOddA.phsA.cVal", "ThdOddA.phsB.instCVal", "ThdOddA.phsB.cVal", "ThdOddA.phsC.instCVal", "ThdOddA.phsC.cVal", "ThdOddA.neut.instCVal", "ThdOddA.neut.cVal", "ThdOddA.net.instCVal", "ThdOddA.net.cVal", "ThdEvnA.phsA.instCVal", "ThdEvnA.phsA.cVal", "ThdEvnA.phsB.instCVal", "ThdEvnA.phsB.cVal", "ThdEvnA.phsC.instCVal", "ThdEvnA.phsC.cVal", "ThdEvnA.neut.instCVal", "ThdEvnA.neut.cVal", "ThdEvnA.net.instCVal", "ThdEvnA.net.cVal", "ThdPhV.phsA.instCVal", "ThdPhV.phsA.cVal", "ThdPhV.phsB.instCVal", "ThdPhV.phsB.cVal", "ThdPhV.phsC.instCVal", "ThdPhV.phsC.cVal", "ThdPhV.neut.instCVal", "ThdPhV.neut.cVal", "ThdOddPhV.phsA.instCVal", "ThdOddPhV.phsA.cVal", "ThdOddPhV.phsB.instCVal", "ThdOddPhV.phsB.cVal", "ThdOddPhV.phsC.instCVal", "ThdOddPhV.phsC.cVal", "ThdOddPhV.neut.instCVal", "ThdOddPhV.neut.cVal", "ThdEvnPhV.phsA.instCVal", "ThdEvnPhV.phsA.cVal", "ThdEvnPhV.phsB.instCVal", "ThdEvnPhV.phsB.cVal", "ThdEvnPhV.phsC.instCVal", "ThdEvnPhV.phsC.cVal", "ThdEvnPhV.neut.instCVal", "ThdEvnPhV.neut.cVal", "HCfA.phsA.instCVal", "HCfA.phsA.cVal", "HCfA.phsB.instCVal", "HCfA.phsB.cVal", "HCfA.phsC.instCVal", "HCfA.phsC.cVal", "HCfA.neut.instCVal", "HCfA.neut.cVal", "HCfA.net.instCVal", "HCfA.net.cVal", "ThdPPV.phsAB.instCVal", "ThdPPV.phsAB.cVal", "ThdPPV.phsBC.instCVal", "ThdPPV.phsBC.cVal", "ThdPPV.phsCA.instCVal", "ThdPPV.phsCA.cVal", "ThdOddPPV.phsAB.instCVal", "ThdOddPPV.phsAB.cVal", "ThdOddPPV.phsBC.instCVal", "ThdOddPPV.phsBC.cVal", "ThdOddPPV.phsCA.instCVal", "ThdOddPPV.phsCA.cVal", "ThdEvnPPV.phsAB.instCVal", "ThdEvnPPV.phsAB.cVal", "ThdEvnPPV.phsBC.instCVal", "ThdEvnPPV.phsBC.cVal", "ThdEvnPPV.phsCA.instCVal", "ThdEvnPPV.phsCA.cVal", "Event"};
// The list index of each slot's instantaneous output name.
constexpr std::array<uint16_t, MHA_NUM_SLOTS> kSlotNames = {16, 18, 20, 22, 28, 30, 32, 38, 40, 42, 48, 50, 52, 58, 60, 62, 66, 68, 70, 74, 76, 78, 82, 84, 86, 92, 94, 96, 98, 100, 102, 104, 106, 108};
// In slot order: entry k must name the same attribute as kSlotNames[k] and as the source that
// mhaobj_fillInputMap puts in slot k.
constexpr std::array<const char*, MHA_NUM_SLOTS> kReferences = {
    "CF$Hz$db", "CF$HKf$phsA$db", "CF$HKf$phsB$db", "CF$HKf$phsC$db", "CF$ThdA$phsA$db", "CF$ThdA$phsB$db", "CF$ThdA$phsC$db", "CF$ThdOddA$phsA$db", "CF$ThdOddA$phsB$db", "CF$ThdOddA$phsC$db", "CF$ThdEvnA$phsA$db", "CF$ThdEvnA$phsB$db", "CF$ThdEvnA$phsC$db", "CF$ThdPhV$phsA$db", "CF$ThdPhV$phsB$db", "CF$ThdPhV$phsC$db", "CF$ThdOddPhV$phsA$db", "CF$ThdOddPhV$phsB$db", "CF$ThdOddPhV$phsC$db", "CF$ThdEvnPhV$phsA$db", "CF$ThdEvnPhV$phsB$db", "CF$ThdEvnPhV$phsC$db", "CF$HCfA$phsA$db", "CF$HCfA$phsB$db", "CF$HCfA$phsC$db", "CF$ThdPPV$phsAB$db", "CF$ThdPPV$phsBC$db", "CF$ThdPPV$phsCA$db", "CF$ThdOddPPV$phsAB$db", "CF$ThdOddPPV$phsBC$db", "CF$ThdOddPPV$phsCA$db", "CF$ThdEvnPPV$phsAB$db", "CF$ThdEvnPPV$phsBC$db", "CF$ThdEvnPPV$phsCA$db"};
// clang-format on

constexpr std::array<RegisterDecl, MHA_NUM_OUTPUTS> kOutputs = [] {
  std::array<RegisterDecl, MHA_NUM_OUTPUTS> o{};
  for (std::size_t k = 0; k < MHA_NUM_OUTPUTS; ++k) {
    // An even k is the instantaneous output, an odd k the deadbanded one, whose name comes right
    // after it. For k = 9, slot 4 has name 28, so the name is 29 (ThdA.phsA.cVal) and the handle
    // is 0xB638 + 13 = 0xB645. Names without a register leave gaps in the handles.
    const uint16_t name = static_cast<uint16_t>(kSlotNames[k / 2] + k % 2);
    o[k] = IEC61850_numericOutput(name, static_cast<uint16_t>(0xB638 + name - 16), MHA_Output, MHA_updateTime, k);
  }
  return o;
}();

// The harmonic registers of V1..V3 and I1..I3.
AnyData* rt(std::size_t channel) {
  // The same channel order as the HME inputs, so one channel number selects the matching block
  // from either source.
  static AnyData* const kBlocks[6] = {V1HarmRT, V2HarmRT, V3HarmRT, I1HarmRT, I2HarmRT, I3HarmRT};
  return kBlocks[channel];
}
const AnyData* zero() { return NV_always_zero_ptr; }

// The HME module of channel j (0 V1 ... 5 I3), its output block.
const HmeOutputs& hme(std::size_t j) { return HME_Output[MHA_hmeIndexList[j] % HME_NUM_INSTANCES]; }

// Neither fill function writes order 0, so the marker set here stays in it. The angles keep it too
// when the registers are the source.
void clear_group(MhaGroup& g) {
  for (auto& phase : g.values) phase.fill(kNotAvailable);
  g.numCyc = 0;
  g.evalTm = 0;
}

// In this mode the three voltage channels are published as line voltages, in every other mode as
// phase voltages.
bool delta() { return POW_Get_VoltsMode() == POW_VMODE_35S; }

// Magnitudes of orders 1 to 50 from the one-second registers.
void fill_from_registers(MhaGroup& g, std::size_t first_channel) {
  // Element k of a register block holds order k, so no shift is needed. No angles are written from
  // this source.
  for (std::size_t p = 0; p < 3; ++p)
    for (std::size_t k = 1; k <= MHA_MAX_ORDER; ++k) g.values[p][k] = AnyData_CastTo_Float(&rt(first_channel + p)[k]);
  g.numCyc = 1;
  g.evalTm = 2000;
}

// Turns an unavailable cell into the float marker that the stack's getters hand out, instead of
// casting it to a number.
float value_of(const AnyData& cell) {
  return MODHELP_is_available(&cell) ? AnyData_CastTo_Float(&cell) : kNotAvailable;
}

// Magnitudes and angles of orders 1 to 50 from the HME modules.
void fill_from_modules(MhaGroup& g, std::size_t first, uint16_t cycles, uint16_t time) {
  for (std::size_t p = 0; p < 3; ++p) {
    const HmeOutputs& o = hme(first + p);
    // The HME arrays begin at order 1 and the spectrum at order 0. Order 5 is read from element 4;
    // its magnitude goes to element 5 and its angle to element 51 + 5 = 56.
    for (std::size_t k = 1; k <= MHA_MAX_ORDER; ++k) {
      g.values[p][k] = value_of(o.magnitude[k - 1]);
      g.values[p][MHA_ORDERS + k] = value_of(o.phase[k - 1]);
    }
  }
  g.numCyc = cycles;
  g.evalTm = time;
}

void fill_groups() {
  MhaGroup& volts = delta() ? MHA_hppv : MHA_hphv;
  // The voltage spectrum not in use is cleared at every step, so no old values remain in it after
  // the volts mode changes.
  clear_group(delta() ? MHA_hphv : MHA_hppv);
  if (MHA_hmeInputsLinked == 0) {
    fill_from_registers(volts, 0);
    fill_from_registers(MHA_ha, 3);
    return;
  }
  const bool sixty = AnyData_CastTo_UINT32(&FAC_NomFreqNum) == 60;
  uint16_t cycles = 0, time = 0;
  // The aggregation method of the module linked to V1 is taken for all six. The modulo keeps the
  // index inside the HME arrays.
  switch (AnyData_CastTo_UINT32(&HME_AggregationMethod[MHA_hmeIndexList[0] % HME_NUM_INSTANCES])) {
    case HME_MODE_150180:
      cycles = sixty ? 180 : 150;
      time = sixty ? 16 : 20;
      break;
    case HME_MODE_TEN_MIN:
      cycles = 0;
      time = sixty ? 16 : 20;
      break;
    // Any other aggregation method leaves both figures at 0.
    default: break;
  }
  fill_from_modules(volts, 0, cycles, time);
  fill_from_modules(MHA_ha, 3, cycles, time);
}

float group_value(const MhaGroup& g, uint16_t instance, uint8_t phase, uint8_t part, uint32_t order) {
  // These checks also guard the indexing below, where magnitudes and angles share one row: the
  // angle of order 3 is element 51 + 3 = 54, and the last element is 51 + 50 = 101.
  if (instance != 0 || MHA_State[0] != 1 || order > MHA_MAX_ORDER || phase > 2 || part > 1) return kNotAvailable;
  return g.values[phase][part * MHA_ORDERS + order];
}

const MhaGroup* group_of(const char* instance_text, uint32_t group) {
  // The text is read in base 16, so "0" selects the only instance, while "10" means 16 and is
  // rejected. Callers turn the null pointer into 0.
  if (instance_text == nullptr || std::strtoul(instance_text, nullptr, 16) != 0 || MHA_State[0] != 1) return nullptr;
  switch (group) {
    case 0: return &MHA_ha;
    case 1: return &MHA_hphv;
    case 2: return &MHA_hppv;
    default: return nullptr;
  }
}

// The previous deadband state is passed by address, so that the helper can restart it together
// with the deadbands.
void reset_deadbands() {
  IEC61850_resetDeadbands(mhaobj_deadband.data(), mhaobj_deadband.size(), &mhaobj_previousDbState);
}

}  // namespace

constinit const std::array<Iec61850AnalogLeaf, MHA_NUM_SLOTS> mhaobj_leafList = [] {
  std::array<Iec61850AnalogLeaf, MHA_NUM_SLOTS> l{};
  // Leaf k ties slot k to its two outputs, their time stamps and its reference. Slot 0, the
  // frequency, takes 0.001 where all other slots take 0.1.
  for (std::size_t k = 0; k < MHA_NUM_SLOTS; ++k)
    l[k] = Iec61850AnalogLeaf{nullptr,        &MHA_Output[2 * k],     &MHA_Output[2 * k + 1],    k == 0 ? 0.001f : 0.1f,
                              kReferences[k], &MHA_updateTime[2 * k], &MHA_updateTime[2 * k + 1]};
  return l;
}();

constinit const ModuleRegisters MHA_registers{MHA_CLASS_ID, MHA_MODULE_HANDLE, 0, 1, kOutputs, {}, {}, kRegisterNames};

// Rebuilds the whole map. It must run after MHA_hmeInputsLinked and the HME index list are
// settled, as it takes addresses inside the HME output blocks.
void mhaobj_fillInputMap() {
  const bool modules = MHA_hmeInputsLinked != 0;
  // Remembered here so that MHAOBJ_operate rebuilds the map only when the mode differs from the
  // one this map was built for.
  mhaobj_previousVoltsMode = POW_Get_VoltsMode();
  const bool line = delta();
  // An unlinked frequency input gets the zero cell, which makes the step publish "not available"
  // and not a frequency of 0.
  mhaobj_inputMap[0] = MHA_Input[0][MHA_FREQ].handle != 0 ? MHA_Input[0][MHA_FREQ].value : zero();
  for (std::size_t p = 0; p < 3; ++p) {
    // K factors and crest factors come from the registers even when HME modules are linked; only
    // the total, odd and even distortions switch source.
    mhaobj_inputMap[1 + p] = &rt(3 + p)[67];
    mhaobj_inputMap[22 + p] = &rt(3 + p)[68];
    mhaobj_inputMap[4 + p] = modules ? &hme(3 + p).total[HME_TOTAL_HD] : &rt(3 + p)[64];
    mhaobj_inputMap[7 + p] = modules ? &hme(3 + p).total[HME_TOTAL_ODD] : &rt(3 + p)[66];
    mhaobj_inputMap[10 + p] = modules ? &hme(3 + p).total[HME_TOTAL_EVEN] : &rt(3 + p)[65];
    // The voltage sources are picked once and then given to either the phase or the line slots;
    // the other family gets the zero cell. In line mode, V1's total goes to slot 25 (ThdPPV.phsAB)
    // and slot 13 has no source.
    const AnyData* thd = modules ? &hme(p).total[HME_TOTAL_HD] : &rt(p)[64];
    const AnyData* odd = modules ? &hme(p).total[HME_TOTAL_ODD] : &rt(p)[66];
    const AnyData* even = modules ? &hme(p).total[HME_TOTAL_EVEN] : &rt(p)[65];
    mhaobj_inputMap[13 + p] = line ? zero() : thd;
    mhaobj_inputMap[16 + p] = line ? zero() : odd;
    mhaobj_inputMap[19 + p] = line ? zero() : even;
    mhaobj_inputMap[25 + p] = line ? thd : zero();
    mhaobj_inputMap[28 + p] = line ? odd : zero();
    mhaobj_inputMap[31 + p] = line ? even : zero();
  }
}

void MHAOBJ_resetOutputRegisters(uint16_t) {
  IEC61850_resetOutputs(MHA_Output, MHA_updateTime);
  clear_group(MHA_ha);
  clear_group(MHA_hphv);
  clear_group(MHA_hppv);
}

// Restarts the deadband and stack history, then builds the map for the present links and volts
// mode. The first step afterwards starts without a remembered running state.
void MHAOBJ_initializeInternals(uint16_t) {
  reset_deadbands();
  mhaobj_previousStackState = 0;
  mhaobj_fillInputMap();
}

void MHAOBJ_destroyCleanup(uint16_t i) {
  MHAOBJ_resetOutputRegisters(i);
  reset_deadbands();
  mhaobj_previousStackState = 0;
  // With the zero cell in every slot, the map no longer points at HME outputs when their indexes
  // are cleared below.
  mhaobj_inputMap.fill(zero());
  MHA_hmeHandleList.fill(0);
  MHA_hmeIndexList.fill(0);
  MHA_hmeInputsLinked = 0;
}

void MHAOBJ_factoryInit() {
  MODHELP_factory_init(MHA_Type);
  // There is only instance 0, so its cleanup also sets the file's shared variables to their
  // starting values.
  MHAOBJ_destroyCleanup(0);
}

void MHAOBJ_powerUpInit() {
  MODHELP_powerup_init(MHA_Type);
  MHAOBJ_resetOutputRegisters(0);
  MHAOBJ_initializeInternals(0);
}

void MHAOBJ_operate(uint16_t i) {
  const int32_t s = IEC61850GLUE_getIec61850StackState();
  if (s != IEC61850GLUE_RUNNING) {
    // Clears the outputs once, on the step that first finds the stack no longer running. Storing s
    // keeps later steps from doing it again.
    if (mhaobj_previousStackState == IEC61850GLUE_RUNNING) {
      MHAOBJ_resetOutputRegisters(i);
      reset_deadbands();
      mhaobj_previousStackState = s;
    }
    return;
  }
  const uint32_t d = IEC61850GLUE_getIec61850DeadbandState();
  // The deadbands are read again while the state is 1 and after a step that ended with state 0.
  // The outputs restart with them. This has to come before fill_groups, because the reset clears
  // the spectra too.
  if (d == 1 || mhaobj_previousDbState == 0) {
    IEC61850_updateDeadbands(mhaobj_leafList, mhaobj_deadband.data(), MHA_LOGICAL_NODE);
    MHAOBJ_resetOutputRegisters(i);
  }
  fill_groups();
  // A changed mode moves the voltage sources to other slots. A changed HME link is not looked for
  // here, as the map is rebuilt for it when the module goes online.
  if (POW_Get_VoltsMode() != mhaobj_previousVoltsMode) mhaobj_fillInputMap();
  TimeStamp now{};
  // One time is taken for the whole pass, so all values updated in this step carry the same stamp.
  TimeGet(&now);
  for (std::size_t k = 0; k < MHA_NUM_SLOTS; ++k) {
    const AnyData* v = mhaobj_inputMap[k];
    AnyData* inst = &MHA_Output[2 * k];
    AnyData* db = &MHA_Output[2 * k + 1];
    // Compares addresses, not values: a real source that reads 0 is still published as 0, while a
    // slot on the shared zero cell has no source. A slot without a deadband is not published
    // either, even if its source has a value.
    if (v == zero() || v == nullptr || !MODHELP_is_available(v) || mhaobj_deadband[k] == IEC61850_NO_DEADBAND) {
      MODHELP_not_available(inst);
      MODHELP_not_available(db);
      MHA_updateTime[2 * k].seconds = MHA_updateTime[2 * k + 1].seconds = 0;
      continue;
    }
    const float x = AnyData_CastTo_Float(v);
    AnyData_Set_Float(inst, x);
    MHA_updateTime[2 * k] = now;
    // The comparison is with the last published deadbanded value, not with the previous reading,
    // so a slow drift adds up until it counts as a move. An unavailable deadbanded output takes
    // the value at once.
    if (!MODHELP_is_available(db) || IEC61850_deadbandMoved(x, AnyData_CastTo_Float(db), mhaobj_deadband[k])) {
      AnyData_Set_Float(db, x);
      MHA_updateTime[2 * k + 1] = now;
    }
  }
  mhaobj_previousStackState = IEC61850GLUE_RUNNING;
  mhaobj_previousDbState = d;
}

float MHA_getHaValue(uint16_t instance, uint8_t phase, uint8_t part, uint32_t order) {
  return group_value(MHA_ha, instance, phase, part, order);
}
float MHA_getHphvValue(uint16_t instance, uint8_t phase, uint8_t part, uint32_t order) {
  return group_value(MHA_hphv, instance, phase, part, order);
}
float MHA_getHppvValue(uint16_t instance, uint8_t phase, uint8_t part, uint32_t order) {
  return group_value(MHA_hppv, instance, phase, part, order);
}
uint32_t MHA_getEvalTime(const char* instance_text, uint32_t group) {
  const MhaGroup* g = group_of(instance_text, group);
  return g != nullptr ? g->evalTm : 0;
}
uint32_t MHA_getNumCycles(const char* instance_text, uint32_t group) {
  const MhaGroup* g = group_of(instance_text, group);
  return g != nullptr ? g->numCyc : 0;
}
