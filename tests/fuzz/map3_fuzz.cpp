/*
 * Fuzzes program calls against one started meter, whose state carries over from input to input.
 */
#include "fuzz/map3_input.h"

namespace {
void start() {
  fuzz::started_meter();
  // Needs the started meter, and runs before the first input because the list is built once and
  // inputs may change the meter.
  fuzz::meter_handles();
}
}  // namespace

METER_FUZZ_TARGET(fuzz::map3_input, start)
