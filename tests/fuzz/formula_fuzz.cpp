/*
 * Runs the formula checks once per input; a failed check aborts the process, so libFuzzer keeps
 * the input.
 */
#include "fuzz/formula_input.h"

METER_FUZZ_TARGET(fuzz::formula_input, fuzz::quiet_console)
