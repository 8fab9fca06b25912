/*
 * Ties the client-script input to the started meter through the target macro.
 */
#include "fuzz/stack_input.h"

METER_FUZZ_TARGET(fuzz::stack_input, fuzz::started_meter)
