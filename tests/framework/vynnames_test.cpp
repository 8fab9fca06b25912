// Default names of managers, modules and registers, and the text
// operations used with them.
#include "framework/vynnames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "framework/utils.h"
#include "support/fixture_classes.h"

namespace {

// The Averaging type's register names, for a build in which the type does
// not declare its registers yet.
const char* const AVG_NAMES[] = {"Source", "Enable", "Reset", "Operate Now", "Calc Mode", "Value", "Event"};
// The seven names give this type the valid name indexes 0 to 6, so index 7 is the first one past
// the list. Class id 592 is the key that the register lookups below pass in.
const ModuleRegisters AVG_FIXTURE{592, 0x2900, 0, 50, {}, {}, {}, AVG_NAMES};

// Constructing a std::string from a null pointer is undefined, so a refused lookup becomes
// "(null)" and shows up as an ordinary mismatch.
std::string str(const char* p) { return p == nullptr ? std::string("(null)") : std::string(p); }

TEST(VynNames, RegisterNameForms) {
  fixture::CatalogueExtra avg({&AVG_FIXTURE});
  char buffer[40];
  struct Case {
    uint32_t module;
    uint16_t name_index;
    uint32_t number;
    const char* expected;
  };
  // Module 0 drops the prefix together with its number, and number 0 drops the trailing number:
  // {3, 5, 0} gives "AVG3 Value", {0, 0, 2} gives "Source 2".
  for (const Case& k : {Case{3, 0, 2, "AVG3 Source 2"}, Case{3, 5, 0, "AVG3 Value"}, Case{0, 0, 2, "Source 2"},
                        Case{0, 0, 0, "Source"}, Case{12, 4, 0, "AVG12 Calc Mode"}}) {
    EXPECT_EQ(str(get_register_name(buffer, sizeof buffer, 592, k.module, k.name_index, k.number)), k.expected);
  }
  // A name index beyond the list, an empty row, a bad class id.
  EXPECT_EQ(get_register_name(buffer, sizeof buffer, 592, 1, 7, 0), nullptr);
  // 507 lies inside the table but its row has no type name, while 500 and 611 are the ids just
  // outside 501 to 610.
  EXPECT_EQ(get_register_name(buffer, sizeof buffer, 507, 1, 0, 0), nullptr);
  EXPECT_EQ(get_register_name(buffer, sizeof buffer, 500, 1, 0, 0), nullptr);
  EXPECT_EQ(get_register_name(buffer, sizeof buffer, 611, 1, 0, 0), nullptr);
}

TEST(VynNames, TextsLongerThanTheBufferAreNotWritten) {
  char buffer[16];
  // The fill makes a write visible: a refused call must leave the first byte as '*', not a cut-off
  // text or an empty string.
  std::memset(buffer, '*', sizeof buffer);
  EXPECT_EQ(get_module_name(buffer, 5, 526, 1), nullptr);  // "Clock 1" does not fit in 5 bytes
  EXPECT_EQ(buffer[0], '*');
  EXPECT_EQ(get_module_name(buffer, 7, 526, 1), nullptr);  // nor in 7 (no room for the NUL)
  // Seven characters and the NUL make 8, the smallest size that is accepted; success returns the
  // caller's own buffer.
  EXPECT_EQ(get_module_name(buffer, 8, 526, 1), buffer);
  EXPECT_STREQ(buffer, "Clock 1");

  fixture::CatalogueExtra avg({&AVG_FIXTURE});
  EXPECT_EQ(get_register_name(buffer, 13, 592, 3, 0, 2), nullptr);  // "AVG3 Source 2" is 13 characters
  EXPECT_EQ(str(get_register_name(buffer, 14, 592, 3, 0, 2)), "AVG3 Source 2");
}

TEST(VynNames, ModuleAndManagerNames) {
  char buffer[64];
  EXPECT_EQ(str(get_module_name(buffer, sizeof buffer, 592, 3)), "Averaging 3");
  // Instance 0 yields the bare type name, without a number or a trailing space.
  EXPECT_EQ(str(get_module_name(buffer, sizeof buffer, 592, 0)), "Averaging");
  EXPECT_EQ(str(get_module_name(buffer, sizeof buffer, 521, 128)), "AND/OR 128");
  EXPECT_EQ(get_module_name(buffer, sizeof buffer, 576, 1), nullptr);
  // 2000 is outside the 501 to 610 rows of the module table, yet it has a manager name.
  EXPECT_EQ(str(get_manager_name(buffer, sizeof buffer, 2000)), "Feature Manager");
  EXPECT_EQ(str(get_manager_name(buffer, sizeof buffer, 592)), "Averaging Modules");
  EXPECT_EQ(str(get_manager_name(buffer, sizeof buffer, 610)), "COMTRADE Modules");
  for (uint32_t id : {0u, 500u, 507u, 534u, 611u})
    EXPECT_EQ(get_manager_name(buffer, sizeof buffer, id), nullptr) << id;
}

TEST(VynNames, TablesHoldEveryTypeOnce) {
  const uint32_t empty_ids[] = {507, 516, 517, 528, 529, 530, 532, 533, 534, 576};
  for (uint32_t id = 501; id <= 610; ++id) {
    // The comparison works both ways: a listed id must have no type name and an unlisted one must
    // have one. Giving an empty row a type therefore means taking its id out of the list.
    const bool empty = std::find(std::begin(empty_ids), std::end(empty_ids), id) != std::end(empty_ids);
    EXPECT_EQ(vyn_module_names[id - 501].type_name == nullptr, empty) << id;
  }
  EXPECT_STREQ(vyn_module_names[592 - 501].prefix, "AVG");
  EXPECT_EQ(vyn_module_names[527 - 501].num_register_names, 222);
  EXPECT_STREQ(vyn_module_names[610 - 501].type_name, "COMTRADE");

  // Strictly less also rules out duplicate names. string_view compares by character code, so
  // capitals sort before small letters: "AND/OR" precedes "Alert" because 'N' is below 'l'.
  for (std::size_t i = 1; i < sorted_module_names.size(); ++i)
    EXPECT_LT(std::string_view(sorted_module_names[i - 1].name), std::string_view(sorted_module_names[i].name));
  // An absent name yields the table size, one past the last valid index.
  auto position = [](const char* name) {
    for (std::size_t i = 0; i < sorted_module_names.size(); ++i)
      if (std::strcmp(sorted_module_names[i].name, name) == 0) return i;
    return sorted_module_names.size();
  };
  EXPECT_LT(position("AND/OR"), position("Alert"));
  EXPECT_LT(position("COMTRADE"), position("Calibration Pulser"));
}

TEST(VynNames, ParseModuleName) {
  struct Case {
    const char* text;
    int ok;
    uint32_t class_id;
    uint32_t instance;
  };
  // clang-format off
  const Case cases[] = {
      {"Sag/Swell 1", 1, 540, 1},
      {"AND/OR #2", 1, 521, 2},
      {"Averaging 3", 1, 592, 3},
      {"Harmonics 2", 1, 515, 2},
      {"Harmonics Evaluation 4", 1, 578, 4},
      {"IEC 61850 MMXU 1", 1, 601, 1},  // digits inside the type name
      {"IEC 61850 GGIO Cust AI 12", 1, 605, 12},
      {"Averaging3", 1, 592, 3},
      {"Sag/Swell 1 ", 1, 540, 1},
      {"Averaging 0", 0, 0, 0},
      {"Averaging 65536", 1, 592, 65536},  // not cut to 16 bits: the manager's bounds check sees it
      {"Averaging 99999999999", 1, 592, UINT32_MAX},
      {"IEC 61850 MMXU", 0, 0, 0},
      {"averaging 3", 0, 0, 0},      // case matters
      {"Averaging", 0, 0, 0},
      {"Avg 3", 0, 0, 0},
      {"7", 0, 0, 0},
      {"", 0, 0, 0},
  };
  // clang-format on
  for (const Case& k : cases) {
    // Adds the input text to every failure message of this round, since the expectations
    // themselves print only numbers.
    SCOPED_TRACE(k.text);
    ParsedModuleName out{0, 0};
    const int ok = parse_module_name(k.text, &out);
    EXPECT_EQ(ok, k.ok);
    // The record is compared only after a successful parse; the zeros in the refused rows are
    // fillers and say nothing about what a refusal leaves in it.
    if (ok) {
      EXPECT_EQ(out.class_id, k.class_id);
      EXPECT_EQ(out.instance, k.instance);
    }
  }
}

TEST(TextUtils, ModuleNameSearchTakesExactlyTheGivenLength) {
  const SortedModuleName* t = sorted_module_names.data();
  const std::size_t n = sorted_module_names.size();
  // The length decides, not the NUL: 9 characters of this text are "Harmonics" (515), all 20 are
  // the longer type (578).
  EXPECT_EQ(module_name_search(t, n, "Harmonics Evaluation", 9), 515u);
  EXPECT_EQ(module_name_search(t, n, "Harmonics Evaluation", 20), 578u);
  // The start of a name is no match, even though "Harmonics" is in the table.
  EXPECT_EQ(module_name_search(t, n, "Harmonic", 8), 0u);
  EXPECT_EQ(module_name_search(t, n, "Alert", 5), 558u);
  EXPECT_EQ(module_name_search(t, n, "AND/OR", 6), 521u);
  EXPECT_EQ(module_name_search(t, n, "Zzz", 3), 0u);
  EXPECT_EQ(module_name_search(t, n, "Bin", 10), 0u);  // shorter than the length
}

TEST(TextUtils, FindNumberInName) {
  int pos = -1;
  int end = -1;
  // The position is that of the first digit, and the end is the index of the name's last
  // character, inclusive: 'R' is at 5, the space at 6, '#' at 7 and '1' at 8.
  ASSERT_EQ(find_number_in_name("AND/OR #12", &pos, &end, 0, 1), 1);
  EXPECT_EQ(pos, 8);
  EXPECT_EQ(end, 5);
  // Reset so that a value left by the previous call cannot satisfy the next check.
  end = -1;
  ASSERT_EQ(find_number_in_name("AND/OR #12", &pos, &end, 0, 0), 1);
  EXPECT_EQ(end, 7);  // without the flag "#" is part of the name
  end = -1;
  ASSERT_EQ(find_number_in_name("Clock\t\n 1", &pos, &end, 0, 1), 1);
  EXPECT_EQ(pos, 8);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(find_number_in_name("No digit", &pos, &end, 0, 1), 0);
  end = -1;
  // Starting at index 2 skips the digit at 1, so the number found is the '2' at index 4 and the
  // name ends at 'B'.
  ASSERT_EQ(find_number_in_name("A1 B2", &pos, &end, 2, 1), 1);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(end, 3);
}

TEST(TextUtils, StrcmpIgnoringCase) {
  EXPECT_EQ(strcmp_i("Modbus", "MODBUS"), 0);
  EXPECT_EQ(strcmp_i("", ""), 0);
  EXPECT_NE(strcmp_i("Modbus", "Modbu"), 0);
  EXPECT_NE(strcmp_i("abc", "abd"), 0);
  // A null on either side answers -1, so it never counts as equal.
  EXPECT_EQ(strcmp_i(nullptr, "a"), -1);
  EXPECT_EQ(strcmp_i("a", nullptr), -1);
}

}  // namespace
