// Variant B's revenue-lock lists.
#include <gtest/gtest.h>

#include "support/lock_lists.h"

namespace {

// Holds only data: the checker receives 459, then lists of nine, four and one hexadecimal values.
TEST(LockListsVariantB, TheVariantAListChangedAsShipped) {
  locklists::check_variant(459, {0x613, 0x801, 0xA07, 0xA8D, 0xA93, 0xA94, 0xB0E, 0x1516, 0x1518},
                           {0x559, 0x55A, 0x680, 0xA91}, {0x508});
}

}  // namespace
