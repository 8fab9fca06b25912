// The check of a variant's revenue-lock lists against the variant A list
// they are told as: the fully-locked list's count, the handles it gains and
// loses, the handles that stand in it twice, and the other three lists,
// which every variant shares.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/revlk.h"

namespace locklists {

template <std::size_t N>
std::vector<uint16_t> handles(const RevlkHandleList<N>& list) {
  return std::vector<uint16_t>(list.handles.begin(), list.handles.begin() + list.count);
}

inline void check_variant(uint16_t count, const std::vector<uint16_t>& gained, const std::vector<uint16_t>& lost,
                          const std::vector<uint16_t>& twice) {
  const RevlkStaticLists& s = REVLK_Static_Locked_Lists();
  EXPECT_EQ(s.problems, 0);
  const std::vector<uint16_t> fully = handles(s.lists.fully_locked);
  EXPECT_EQ(fully.size(), count);
  for (uint16_t h : gained) EXPECT_EQ(std::count(fully.begin(), fully.end(), h), 1) << std::hex << h;
  for (uint16_t h : lost) EXPECT_EQ(std::count(fully.begin(), fully.end(), h), 0) << std::hex << h;
  for (uint16_t h : twice) EXPECT_EQ(std::count(fully.begin(), fully.end(), h), 2) << std::hex << h;
  std::vector<uint16_t> sorted = fully;
  std::sort(sorted.begin(), sorted.end());
  const auto repeated = static_cast<std::size_t>(sorted.end() - std::unique(sorted.begin(), sorted.end()));
  EXPECT_EQ(repeated, twice.size());
  EXPECT_EQ(handles(s.lists.writable_locked), (std::vector<uint16_t>{0x118D, 0x1200}));
  EXPECT_EQ(handles(s.lists.front_panel_locked), (std::vector<uint16_t>{0x1213, 0x1212, 0x1215, 0x1214, 0x118C}));
  EXPECT_EQ(handles(s.lists.persistent),
            (std::vector<uint16_t>{0x118C, 0x118D, 0x1200, 0x1212, 0x1213, 0x1214, 0x1215, 0x129A, 0x0B06}));
}

}  // namespace locklists
