/*
 * Checks the class table against a tree written out by hand, then the two questions asked of it:
 * the parent of a class, and whether one class descends from another. The last test gives the walk
 * small tables of its own, because loops and very long chains do not occur in the real one.
 */
#include "framework/classtree.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// The tree as it is described class by class.
std::map<int32_t, int32_t> ExpectedTree() {
  std::map<int32_t, int32_t> t;
  t[1] = 0;
  t[20] = 1;
  for (int32_t c : {21, 23, 26, 27, 32, 33, 34, 38, 40, 45, 46, 47, 48, 49}) t[c] = 20;
  t[22] = 47;
  t[24] = t[25] = 23;
  t[28] = t[29] = t[30] = 27;
  t[31] = 30;
  t[39] = t[42] = 38;
  t[41] = 40;
  t[43] = 39;
  t[44] = 43;
  t[500] = 1;
  for (int32_t c = 501; c <= 610; ++c)
    if (c != 507) t[c] = 500;
  // These assignments replace the parent 500 set by the loop and add no entry, so the total stays
  // at 139.
  t[529] = 528;
  t[534] = 533;
  t[535] = 522;
  t[536] = t[537] = 516;
  t[2000] = 500;
  return t;
}

TEST(ClassTree, HoldsEachClassOnceWithItsParent) {
  const auto expected = ExpectedTree();
  ASSERT_EQ(expected.size(), 139u);
  std::map<int32_t, int32_t> table;
  for (const ClassTreePair& p : is_a_lookup_table) {
    // A map would silently drop a second row for a class, so the result of emplace is checked.
    EXPECT_TRUE(table.emplace(p.cls, p.parent).second) << "class " << p.cls << " twice";
  }
  EXPECT_EQ(table, expected);
  for (const auto& [cls, par] : expected) EXPECT_EQ(parent(cls), par) << cls;
  // A class without a row gives 0, the same answer as for the root class 1.
  EXPECT_EQ(parent(507), 0);
  EXPECT_EQ(parent(35), 0);
}

TEST(ClassTree, IsA) {
  // A class counts as its own ancestor even without a row, as 507 shows, while 0 is nobody's
  // ancestor. Class 31 climbs 30, 27, 20, 1.
  struct Case {
    int32_t cls, ancestor;
    int expected;
  };
  // clang-format off
  const Case cases[] = {
      {31, 27, 1},  {31, 30, 1},  {31, 20, 1},   {31, 1, 1},    {27, 31, 0},  // event log under log under 27
      {22, 47, 1},  {22, 20, 1},  {22, 23, 0},   {25, 23, 1},   {24, 25, 0},
      {44, 38, 1},  {41, 40, 1},  {29, 27, 1},   {21, 500, 0},
      {507, 500, 0}, {507, 507, 1}, {35, 20, 0}, {611, 500, 0},  // no row
      {501, 500, 1}, {523, 500, 1}, {610, 500, 1}, {500, 1, 1},  {500, 20, 0},
      {529, 528, 1}, {529, 500, 1}, {528, 529, 0}, {534, 533, 1}, {535, 522, 1},
      {536, 516, 1}, {537, 516, 1}, {537, 500, 1}, {536, 537, 0},
      {2000, 500, 1}, {2000, 1, 1}, {500, 2000, 0}, {2000, 20, 0},
      {1, 1, 1},    {1, 20, 0},   {1, 500, 0},   {20, 1, 1},    {1, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(pic_is_a(c.cls, c.ancestor), c.expected) << c.cls << " is-a " << c.ancestor;
}

TEST(ClassTree, WalkEndsOnALoopAndAfterItsStepLimit) {
  const ClassTreePair loop[] = {{10, 11}, {11, 12}, {12, 10}};
  // 12 is found two steps up. The next line looks for a class outside the loop, so only the step
  // limit can end it.
  EXPECT_EQ(CLASSTREE_is_a(loop, 10, 12), 1);
  EXPECT_EQ(CLASSTREE_is_a(loop, 10, 99), 0);
  const ClassTreePair self[] = {{5, 5}};
  EXPECT_EQ(CLASSTREE_is_a(self, 5, 6), 0);

  // A chain 1000 -> 1001 -> ... -> 1700 -> root: the walk compares the class
  // itself and at most 555 ancestors above it.
  std::vector<ClassTreePair> chain;
  for (int32_t c = 1000; c < 1700; ++c) chain.push_back({c, c + 1});
  chain.push_back({1700, 1});
  const int32_t last_reached = 1000 + PIC_IS_A_MAX_STEPS - 1;
  EXPECT_EQ(CLASSTREE_is_a(chain, 1000, last_reached), 1);
  EXPECT_EQ(CLASSTREE_is_a(chain, 1000, last_reached + 1), 0);
  // Near the top of the chain the root is only 101 steps away, well within the limit.
  EXPECT_EQ(CLASSTREE_is_a(chain, 1600, 1), 1);
  EXPECT_EQ(CLASSTREE_parent(chain, 1234), 1235);
}

}  // namespace
