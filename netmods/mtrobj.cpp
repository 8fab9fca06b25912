// The MMTR logical node's state, registers, initialisation and step.
#include "host/time_ravo.h"
#include "netmods/mtr.h"

// Publishes seven inputs as unsigned 32-bit outputs with time stamps. The shared status-node
// routine drives each step and is handed the conversion function defined here, together with the
// leaf table, the outputs and the remembered stack state.
MODHELP_DEFINE_STATE(MTR, 1, MTR_NUM_INPUTS);
std::array<AnyData, MTR_NUM_INPUTS> MTR_Output{};
std::array<TimeStamp, MTR_NUM_INPUTS> MTR_updateTime{};
int32_t mtrobj_previousStackState = 0;

namespace {

// The inputs, then their outputs.
// clang-format off
constexpr std::array<const char*, 15> kRegisterNames = {
    "TotVAh", "TotWh", "TotVArh", "SupWh", "SupVArh", "DmdWh", "DmdVArh", "TotVAh.actVal", "TotWh.actVal", "TotVArh.actVal", "SupWh.actVal", "SupVArh.actVal", "DmdWh.actVal", "DmdVArh.actVal", "Event"};
// clang-format on

constexpr std::array<RegisterDecl, MTR_NUM_INPUTS> kOutputs = [] {
  std::array<RegisterDecl, MTR_NUM_INPUTS> o{};
  // Output k follows the seven inputs: k = 6 gets register 13 and 0xB5E1.
  for (std::size_t k = 0; k < MTR_NUM_INPUTS; ++k)
    o[k] = IEC61850_numericOutput(static_cast<uint16_t>(MTR_NUM_INPUTS + k), static_cast<uint16_t>(0xB5DB + k),
                                  MTR_Output, MTR_updateTime, k);
  return o;
}();

// The input as a signed 32-bit number, kept as unsigned, with its time.
void update(const Iec61850StatusLeaf& leaf) {
  const AnyData* v = leaf.input->value;
  // The value pointer is tested for null before the availability call uses it. Any failed test
  // marks the output not available and zeroes its seconds, so no old reading stays behind.
  if (leaf.input->handle == 0 || v == nullptr || !MODHELP_is_available(v)) {
    MODHELP_not_available(leaf.output);
    leaf.time->seconds = 0;
    return;
  }
  // The cast to unsigned wraps modulo 2^32 and keeps the bit pattern, so -2 is published as
  // 4294967294.
  AnyData_Set_UINT32(leaf.output, static_cast<uint32_t>(AnyData_CastTo_INT32(v)));
  *leaf.time = IEC61850_inputTime(leaf.input->handle);
}

}  // namespace

constinit const std::array<Iec61850StatusLeaf, MTR_NUM_INPUTS> mtrobj_itemList = [] {
  std::array<Iec61850StatusLeaf, MTR_NUM_INPUTS> l{};
  for (std::size_t k = 0; k < MTR_NUM_INPUTS; ++k) l[k] = {&MTR_Input[0][k], &MTR_Output[k], &MTR_updateTime[k]};
  return l;
}();

constinit const ModuleRegisters MTR_registers{MTR_CLASS_ID, MTR_MODULE_HANDLE, 0, 1, kOutputs, {}, {}, kRegisterNames};

void MTROBJ_resetOutputRegisters(uint16_t) { IEC61850_resetOutputs(MTR_Output, MTR_updateTime); }
void MTROBJ_destroyCleanup(uint16_t i) {
  MTROBJ_resetOutputRegisters(i);
  mtrobj_previousStackState = 0;
}
void MTROBJ_factoryInit() {
  MODHELP_factory_init(MTR_Type);
  MTROBJ_destroyCleanup(0);
}
// The remembered stack state is cleared here as well, so the first step does not compare with a
// state from before power-up.
void MTROBJ_powerUpInit() {
  MODHELP_powerup_init(MTR_Type);
  MTROBJ_resetOutputRegisters(0);
  mtrobj_previousStackState = 0;
}
void MTROBJ_operate(uint16_t) {
  IEC61850_operateStatusNode(mtrobj_itemList, &mtrobj_previousStackState, MTR_Output, MTR_updateTime, update);
}
