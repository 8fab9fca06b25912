/*
 * Pairs the network-message input with the started meter it is served on.
 */
#include "fuzz/network_input.h"

METER_FUZZ_TARGET(fuzz::network_input, fuzz::started_meter)
