// The Diagnostics module's registers that other parts of the framework
// write: the number of free labels, the processor use of the module
// sequences and the meter's aggregate setup count.
#pragma once
#include <cstdint>

#include "framework/anydata.h"

extern AnyData DIA_Num_Unused_Labels;  // uint16
extern AnyData DIA_proc_power_used;    // float, percent
void DIA_setSetupCount(uint32_t count);
