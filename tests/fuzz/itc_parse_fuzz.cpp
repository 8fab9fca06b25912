/*
 * Fuzzes the curve parser without set-up; each input parses into its own zeroed table.
 */
#include "fuzz/itc_parse_input.h"

METER_FUZZ_TARGET(fuzz::itc_parse_input, nullptr)
