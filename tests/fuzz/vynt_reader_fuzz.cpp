/*
 * Sets up the statement-reader input as a target without a started meter.
 */
#include "fuzz/vynt_reader_input.h"

METER_FUZZ_TARGET(fuzz::vynt_reader_input, nullptr)
