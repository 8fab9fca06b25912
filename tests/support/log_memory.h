// The log memory a variant starts with: the pool of 5120 pages and the
// variant's buffered-memory budget, in the Diagnostics figures.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/anydata.h"
#include "framework/dia_shared.h"
#include "storage/dmm.h"

namespace logmem {

inline void expect_fresh_figures(uint32_t total_kib, uint32_t budget) {
  DMM_Factory_Init(1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_TotalLogMemory), total_kib);
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_FreeLogMemory), total_kib);
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_FreeContLogMemory), 5120u);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), budget);
  EXPECT_EQ(DMM_increaseAvailableBufferedMemory(4096), budget);  // capped
}

}  // namespace logmem
