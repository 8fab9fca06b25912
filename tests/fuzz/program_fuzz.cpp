/*
 * Couples the program-message input with the started meter that handles it.
 */
#include "fuzz/program_input.h"

METER_FUZZ_TARGET(fuzz::program_input, fuzz::started_meter)
