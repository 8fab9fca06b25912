/*
 * Fuzzes the limits parser without set-up, as each input gets a fresh table and error buffer.
 */
#include "fuzz/hev_limits_input.h"

METER_FUZZ_TARGET(fuzz::hev_limits_input, nullptr)
