/*
 * Fuzzes the frame layer without set-up, since each input builds its own channel, link and
 * contexts.
 */
#include "fuzz/frame_input.h"

METER_FUZZ_TARGET(fuzz::frame_input, nullptr)
