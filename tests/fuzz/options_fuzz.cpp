/*
 * Registers the option-parsing input with nullptr where other targets name started_meter.
 */
#include "fuzz/options_input.h"

METER_FUZZ_TARGET(fuzz::options_input, nullptr)
