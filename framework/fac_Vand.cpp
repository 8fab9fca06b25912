// The model-specific half of the Factory module: its setup-change hooks and
// the option letters this model consults.
#include <cstring>

#include "framework/fac.h"

namespace {

// Registers whose change makes the calculation core recompute its scales
// and calibration constants (the factory calibration block).
constexpr uint16_t FAC_CAL_BLOCK_FIRST = 29163;
constexpr uint16_t FAC_CAL_BLOCK_LAST = 29193;
// The alternate PT/CT ratios, I4 included: scales only.
constexpr uint16_t FAC_ALT_RATIO_FIRST = FAC_ALT_PT_PRIM_HANDLE;
constexpr uint16_t FAC_ALT_RATIO_LAST = FAC_ALT_I4_CT_SEC_HANDLE;

// Index of the IRIG-B option letter in the options text.
constexpr std::size_t FAC_IRIGB_OPTION_INDEX = 15;

}  // namespace

int FAC_ConfirmSetupChange(uint16_t register_handle) {
  if (register_handle == FAC_SERIAL_NUMBER_HANDLE ||
      (register_handle >= FAC_CAL_BLOCK_FIRST && register_handle <= FAC_CAL_BLOCK_LAST) ||
      register_handle == FAC_NOM_FREQ_HANDLE || register_handle == FAC_NOM_FREQ_NUM_HANDLE) {
    FAC_CalculationCore->make_scales();
    FAC_CalculationCore->make_cal_constants();
  } else if (register_handle >= FAC_ALT_RATIO_FIRST && register_handle <= FAC_ALT_RATIO_LAST) {
    FAC_CalculationCore->make_scales();
  }
  return 1;
}

int FAC_RequestSetupChange() { return 1; }

// The options text may be shorter than the letter's index (it is empty in
// this build): only a letter that is there counts.
int FAC_IsIrigbOptionPresent() {
  return std::strlen(FAC_option_str) > FAC_IRIGB_OPTION_INDEX && FAC_option_str[FAC_IRIGB_OPTION_INDEX] == 'B' ? 1 : 0;
}

void FAC_initOutPutRegisters() {}

void FAC_updateOutPutRegisters() {}
