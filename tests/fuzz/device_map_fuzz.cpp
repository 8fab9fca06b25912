/*
 * Fuzzes the device-map parser; each input gets a fresh guarded record.
 */
#include "fuzz/device_map_input.h"

METER_FUZZ_TARGET(fuzz::device_map_input, nullptr)
