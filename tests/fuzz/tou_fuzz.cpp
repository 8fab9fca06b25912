/*
 * Hands over the calendar-text input with no started meter beside it.
 */
#include "fuzz/tou_input.h"

METER_FUZZ_TARGET(fuzz::tou_input, nullptr)
