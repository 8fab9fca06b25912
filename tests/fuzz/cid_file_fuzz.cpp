/*
 * Fuzzes the CID reader, passing no second function to the macro.
 */
#include "fuzz/cid_file_input.h"

METER_FUZZ_TARGET(fuzz::cid_file_input, nullptr)
