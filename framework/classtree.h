// The class tree: which class derives from which. `pic_is_a` and `parent`
// (framework/map2.h) answer over the meter's own table; the walk itself is
// here so that it can be run over any table of pairs.
#pragma once
#include <cstdint>
#include <span>

#include "framework/map2.h"

// Classes `pic_is_a` compares on one walk up the tree, the class itself
// included; a table with a loop cannot hold the walk longer.
inline constexpr int PIC_IS_A_MAX_STEPS = 556;

inline constexpr int32_t CLASS_ROOT = 1;

// The parent of a class in the table, or 0 when the class has no row.
int32_t CLASSTREE_parent(std::span<const ClassTreePair> table, int32_t cls);
// 1 when the class is the ancestor or descends from it within the table.
int CLASSTREE_is_a(std::span<const ClassTreePair> table, int32_t cls, int32_t ancestor);
