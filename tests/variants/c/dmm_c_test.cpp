// Variant C's log memory: the pool and its own buffered-memory budget.
#include "support/log_memory.h"

namespace {

TEST(LogMemoryVariantC, FiguresCountThePoolAndTheBudget) { logmem::expect_fresh_figures(32768u, 0x1B00000u); }

}  // namespace
