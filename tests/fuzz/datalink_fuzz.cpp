/*
 * Fuzzes the data link; each input builds its own memory channel.
 */
#include "fuzz/datalink_input.h"

METER_FUZZ_TARGET(fuzz::datalink_input, nullptr)
