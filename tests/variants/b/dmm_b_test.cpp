// Variant B's log memory: the pool and its own buffered-memory budget.
#include "support/log_memory.h"

namespace {

TEST(LogMemoryVariantB, FiguresCountThePoolAndTheBudget) { logmem::expect_fresh_figures(65536u, 0x3B00000u); }

}  // namespace
