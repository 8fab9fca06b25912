// The buffered-memory budget of the build (variant.h), in bytes and in KiB:
// the part of the total log memory figure that is not the pool
// (storage/dmm.h).
#pragma once
#include <cstdint>

#include "storage/dmm.h"
#include "variant.h"

// The buffered-memory budget of this build, in bytes and in KiB (the part of
// the total log memory figure that is not the pool).
inline constexpr uint32_t DMM_BUFFERED_BUDGET = variant::kBufferedMemoryBudget;
inline constexpr uint32_t DMM_BUFFERED_BUDGET_KIB = DMM_BUFFERED_BUDGET / 1024;
static_assert(DMM_POOL_PAGES + DMM_BUFFERED_BUDGET_KIB == variant::kTotalLogMemoryKiB);
