/*
 * Hands the template-check input and the started meter to the fuzz-target macro.
 */
#include "fuzz/modsetup_input.h"

METER_FUZZ_TARGET(fuzz::modsetup_input, fuzz::started_meter)
