/*
 * Fuzzes Bin rules against a started meter, whose rule register is written.
 */
#include "fuzz/bin_rules_input.h"

METER_FUZZ_TARGET(fuzz::bin_rules_input, fuzz::started_meter)
