/*
 * Makes path canonicalization a fuzz target, passing nullptr for the meter function.
 */
#include "fuzz/ufsi_path_input.h"

METER_FUZZ_TARGET(fuzz::ufsi_path_input, nullptr)
