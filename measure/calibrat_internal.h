// Helpers the calibration procedures and the calibration run share.
#pragma once
#include <cstdint>

#include "framework/anydata.h"

namespace cali_detail {

// A line of n dashes (at most 80).
void dashes(uint16_t port, int n);
// The persistent-store backup request for the Factory manager.
void request_backup();
// After an announced change: the calculation core rebuilds its constants,
// the store is backed up, the change is reported (group 48, the code) and
// logged as a calibration event with the text.
void announce(uint32_t code, const AnyData* text);

}  // namespace cali_detail
