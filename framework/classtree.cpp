// The class tree of the meter's objects and the is-a test over it.
#include "framework/classtree.h"

#include <algorithm>

// {class, parent}. Class 1 is the root; 20 is the register, 500 the module and
// 2000 (under the module) the manager. Class 507 has no row.
// clang-format off
const std::array<ClassTreePair, IS_A_TABLE_SIZE> is_a_lookup_table = {{
    // The root and the register classes.
    {1, 0}, {20, 1},
    {21, 20}, {23, 20}, {26, 20}, {27, 20}, {32, 20}, {33, 20}, {34, 20},
    {38, 20}, {40, 20}, {45, 20}, {46, 20}, {47, 20}, {48, 20}, {49, 20},
    {22, 47}, {24, 23}, {25, 23}, {28, 27}, {29, 27}, {30, 27}, {31, 30},
    {39, 38}, {42, 38}, {41, 40}, {43, 39}, {44, 43},
    // The module classes.
    {500, 1},
    {501, 500}, {502, 500}, {503, 500}, {504, 500}, {505, 500}, {506, 500},
    {508, 500}, {509, 500}, {510, 500}, {511, 500}, {512, 500}, {513, 500}, {514, 500}, {515, 500},
    {516, 500}, {517, 500}, {518, 500}, {519, 500}, {520, 500}, {521, 500}, {522, 500}, {523, 500},
    {524, 500}, {525, 500}, {526, 500}, {527, 500}, {528, 500}, {529, 528}, {530, 500}, {531, 500},
    {532, 500}, {533, 500}, {534, 533}, {535, 522}, {536, 516}, {537, 516}, {538, 500}, {539, 500},
    {540, 500}, {541, 500}, {542, 500}, {543, 500}, {544, 500}, {545, 500}, {546, 500}, {547, 500},
    {548, 500}, {549, 500}, {550, 500}, {551, 500}, {552, 500}, {553, 500}, {554, 500}, {555, 500},
    {556, 500}, {557, 500}, {558, 500}, {559, 500}, {560, 500}, {561, 500}, {562, 500}, {563, 500},
    {564, 500}, {565, 500}, {566, 500}, {567, 500}, {568, 500}, {569, 500}, {570, 500}, {571, 500},
    {572, 500}, {573, 500}, {574, 500}, {575, 500}, {576, 500}, {577, 500}, {578, 500}, {579, 500},
    {580, 500}, {581, 500}, {582, 500}, {583, 500}, {584, 500}, {585, 500}, {586, 500}, {587, 500},
    {588, 500}, {589, 500}, {590, 500}, {591, 500}, {592, 500}, {593, 500}, {594, 500}, {595, 500},
    {596, 500}, {597, 500}, {598, 500}, {599, 500}, {600, 500}, {601, 500}, {602, 500}, {603, 500},
    {604, 500}, {605, 500}, {606, 500}, {607, 500}, {608, 500}, {609, 500}, {610, 500},
    {2000, 500},
}};
// clang-format on

namespace {

// The comparison of the linear search: a row matches when it is the class's.
bool match_class(const ClassTreePair& row, int32_t cls) { return row.cls == cls; }

const ClassTreePair* find_row(std::span<const ClassTreePair> table, int32_t cls) {
  auto it = std::find_if(table.begin(), table.end(), [cls](const ClassTreePair& row) { return match_class(row, cls); });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

int32_t CLASSTREE_parent(std::span<const ClassTreePair> table, int32_t cls) {
  const ClassTreePair* row = find_row(table, cls);
  return row == nullptr ? 0 : row->parent;
}

int CLASSTREE_is_a(std::span<const ClassTreePair> table, int32_t cls, int32_t ancestor) {
  int32_t current = cls;
  for (int step = 0; step < PIC_IS_A_MAX_STEPS; ++step) {
    if (current == ancestor) return 1;
    if (current == CLASS_ROOT) return 0;
    const ClassTreePair* row = find_row(table, current);
    if (row == nullptr) return 0;
    current = row->parent;
  }
  return 0;
}

int32_t parent(int32_t cls) { return CLASSTREE_parent(is_a_lookup_table, cls); }

int pic_is_a(int32_t cls, int32_t ancestor) { return CLASSTREE_is_a(is_a_lookup_table, cls, ancestor); }
