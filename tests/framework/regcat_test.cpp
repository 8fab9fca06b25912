/*
 * Checks the register catalogue, which turns the modules' declarations into one sorted table per
 * register class and converts between numbers, handles and instances. The first tests walk the
 * installed catalogue and compare rows with declarations in both directions. Later ones build
 * small catalogues from deliberately faulty declarations, search hand-made tables, and add a
 * fixture module to the installed catalogue and take it out again. Rows point back to the
 * declarations and cells they came from, so these have to outlive the catalogue that uses them.
 */
#include "framework/regcat.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "framework/logreg.h"
#include "framework/map2.h"
#include "support/fixture_classes.h"

namespace {

// ---- the catalogue of this build -------------------------------------------

TEST(RegcatBuild, TablesAreSortedUniqueAndSound) {
  // The streamed front() is evaluated only when the expectation fails, that is when the list has
  // an entry, so an empty list is never read.
  EXPECT_TRUE(REGCAT_problems().empty()) << REGCAT_problems().front();
  for (RegClass cls : {RegClass::Boolean, RegClass::Enumerated, RegClass::BoundedNumeric, RegClass::Numeric,
                       RegClass::Pulse, RegClass::String}) {
    const RegisterTable& table = REGCAT_table(cls);
    EXPECT_EQ(table.cls, cls);
    // Strictly rising numbers give both order and uniqueness. The find check below then has to
    // return this very row, which a duplicate number could prevent.
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      const RegisterRow& row = table.rows[i];
      if (i > 0) {
        EXPECT_LT(table.rows[i - 1].number, row.number) << "row " << i;
      }
      EXPECT_NE(row.value, nullptr);
      EXPECT_EQ(row.decl->cls, cls);
      EXPECT_EQ(REGCAT_number_to_handle(cls, row.number), row.handle);
      EXPECT_EQ(table.find(row.number), &row);
    }
  }
}

TEST(RegcatBuild, EveryHandleListResolvesToARegister) {
  for (const ModuleRegisters* m : REGCAT_all_modules()) {
    ASSERT_NE(m, nullptr);
    for (auto list : {m->outputs, m->setups}) {
      for (std::size_t k = 0; k < list.size(); ++k) {
        // Must be a reference: the row's decl pointer is compared with this address further down,
        // and a copy would never match.
        const RegisterDecl& decl = list[k];
        // An entry of class None is a hole in the list. It keeps its position but names no
        // register.
        if (decl.cls == RegClass::None) continue;
        if (decl.cls == RegClass::Log) {  // the log registers' own table
          for (uint16_t i = 0; i < m->instances; ++i) {
            const uint16_t handle = REGCAT_handle_of(decl, i);
            ASSERT_EQ(LOG_is_handle_a_log_register(handle), 1) << "class " << m->class_id << " instance " << i;
            EXPECT_EQ(LOG_Element[LOG_convert_handle_to_log_register_index(handle)].module,
                      REGCAT_module_handle(*m, i));
          }
          continue;
        }
        for (uint16_t i = 0; i < m->instances; ++i) {
          const uint16_t handle = REGCAT_handle_of(decl, i);
          // Handle 0 means that the declaration has no register for this instance, so there is no
          // row to look for.
          if (handle == 0) continue;
          const RegisterRow* row = REGCAT_find_handle(handle);
          ASSERT_NE(row, nullptr) << "class " << m->class_id << " register " << k << " instance " << i;
          EXPECT_EQ(row->decl, &decl);
          EXPECT_EQ(row->instance, i);
          EXPECT_EQ(row->parent, REGCAT_module_handle(*m, i));
          // Cells are addressed by instance, so a wrong step between cells would show from
          // instance 1 on.
          EXPECT_EQ(row->value, decl.cells.at(i));
        }
      }
    }
  }
}

// ---- handle blocks -----------------------------------------------------------

struct Conversion {
  RegClass cls;
  uint16_t number;
  uint16_t handle;
};

// Takes numbers at the block edges, where a wrong base or length would show. For example,
// Enumerated 4888 is 792 past 4096, which gives 0xC000 + 0x318 = 0xC318, and String 128 leaves the
// short block 0x1300 to 0x137F for 0x5000.
TEST(RegcatHandles, NumbersAndHandlesAtTheBlockEdges) {
  // clang-format off
  const Conversion cases[] = {
      {RegClass::Boolean, 0, 0x6000},        {RegClass::Boolean, 1871, 0x674F},
      {RegClass::Enumerated, 0, 0x7800},     {RegClass::Enumerated, 2047, 0x7FFF},
      {RegClass::Enumerated, 2048, 0x8800},  {RegClass::Enumerated, 4095, 0x8FFF},
      {RegClass::Enumerated, 4096, 0xC000},  {RegClass::Enumerated, 4888, 0xC318},
      {RegClass::BoundedNumeric, 0, 0x7000}, {RegClass::BoundedNumeric, 2048, 0x4000},
      {RegClass::BoundedNumeric, 4096, 0x9000}, {RegClass::BoundedNumeric, 6144, 0xB800},
      {RegClass::BoundedNumeric, 6521, 0xB979}, {RegClass::Numeric, 0, 0x5800},
      {RegClass::Numeric, 2048, 0x4800},     {RegClass::Numeric, 4096, 0x3800},
      {RegClass::Numeric, 6144, 0x8000},     {RegClass::Numeric, 8192, 0xA000},
      {RegClass::Numeric, 10240, 0xA800},    {RegClass::Numeric, 12288, 0xB000},
      {RegClass::Numeric, 13980, 0xB69C},    {RegClass::Pulse, 0, 0x6800},
      {RegClass::Pulse, 2047, 0x6FFF},       {RegClass::Pulse, 2048, 0x3000},
      {RegClass::Pulse, 3494, 0x35A6},       {RegClass::String, 0, 0x1300},
      {RegClass::String, 127, 0x137F},       {RegClass::String, 128, 0x5000},
      {RegClass::String, 2175, 0x57FF},      {RegClass::String, 2176, 0x9800},
      {RegClass::String, 2924, 0x9AEC},
  };
  // clang-format on
  for (const Conversion& c : cases) {
    EXPECT_EQ(REGCAT_number_to_handle(c.cls, c.number), c.handle) << c.number;
    EXPECT_EQ(REGCAT_handle_to_number(c.cls, c.handle), c.number) << std::hex << c.handle;
    // Since the class is derived from the handle alone, the blocks of different classes must not
    // overlap.
    EXPECT_EQ(REGCAT_class_of_handle(c.handle), c.cls) << std::hex << c.handle;
  }
}

TEST(RegcatHandles, OutsideTheBlocks) {
  // clang-format off
  const Conversion cases[] = {
      {RegClass::Boolean, 1872, 0x6750},  {RegClass::Enumerated, 4889, 0xC319},
      {RegClass::BoundedNumeric, 6522, 0xB97A}, {RegClass::Numeric, 13981, 0xB69D},
      {RegClass::Pulse, 3495, 0x35A7},    {RegClass::String, 2925, 0x9AED},
  };
  // clang-format on
  for (const Conversion& c : cases) {
    // Each case holds the first number past the end and the handle after the last one. Numbers
    // start at 0, so that number is also the count: Boolean ends at 1871 and has 1872.
    EXPECT_EQ(REGCAT_number_count(c.cls), c.number);
    EXPECT_EQ(REGCAT_number_to_handle(c.cls, c.number), REGCAT_NO_NUMBER);
    EXPECT_EQ(REGCAT_handle_to_number(c.cls, c.handle), REGCAT_NO_NUMBER) << std::hex << c.handle;
  }
  // Another class's handle, and handles of no register class.
  EXPECT_EQ(REGCAT_handle_to_number(RegClass::Boolean, 0x7800), REGCAT_NO_NUMBER);
  // 0x1380 directly follows the first string block, which is only 128 handles long. A full-length
  // block would wrongly include it.
  EXPECT_EQ(REGCAT_handle_to_number(RegClass::String, 0x1380), REGCAT_NO_NUMBER);
  for (uint16_t h : {0x0000, 0x0B80, 0x1100, 0x2FFF, 0xC800, 0xFFFF})
    EXPECT_EQ(REGCAT_class_of_handle(h), RegClass::None) << std::hex << h;
  EXPECT_EQ(REGCAT_number_count(RegClass::None), 0);
  EXPECT_EQ(REGCAT_find_handle(0xFFFF), nullptr);
}

TEST(RegcatHandles, RunsAndInstances) {
  RegisterDecl decl{};
  decl.cls = RegClass::Numeric;
  // Instances are counted through the runs in order and an empty run takes none. Instance 3 is
  // past the three of 0x5800, skips 0x4800 and becomes 0x4900; instance 5 is past the last run and
  // gives 0.
  decl.runs = {{{0x5800, 3}, {0x4800, 0}, {0x4900, 2}}};
  const std::array<uint16_t, 6> expected = {0x5800, 0x5801, 0x5802, 0x4900, 0x4901, 0};
  for (uint16_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(REGCAT_handle_of(decl, i), expected[i]) << i;
    // Preset to a value outside the expected range, so a call that returned true without setting
    // it would be noticed.
    uint16_t instance = 0xFFFF;
    if (expected[i] != 0) {
      EXPECT_TRUE(REGCAT_instance_of(decl, expected[i], &instance));
      EXPECT_EQ(instance, i);
    }
  }
  // One past the first run. The instance pointer may be null here, as the caller wants only the
  // answer.
  EXPECT_FALSE(REGCAT_instance_of(decl, 0x5803, nullptr));
  EXPECT_FALSE(REGCAT_instance_of(decl, 0x4800, nullptr));  // an empty run
  EXPECT_FALSE(REGCAT_instance_of(decl, 0, nullptr));

  // The runs are still filled in, so this shows that the class None alone makes the declaration a
  // hole.
  RegisterDecl hole = decl;
  hole.cls = RegClass::None;
  EXPECT_EQ(REGCAT_handle_of(hole, 0), 0);
  EXPECT_FALSE(REGCAT_instance_of(hole, 0x5800, nullptr));

  // 200 instances in two blocks: instance 128 is the first of the second.
  const ModuleRegisters two_blocks{508, 0x0400, 0x2600, 200, {}, {}, {}, {}};
  EXPECT_EQ(REGCAT_module_handle(two_blocks, 0), 0x0400);
  EXPECT_EQ(REGCAT_module_handle(two_blocks, 127), 0x047F);
  EXPECT_EQ(REGCAT_module_handle(two_blocks, 128), 0x2600);
  // Instance 199 is number 71 of the second block: 0x2600 + 0x47 = 0x2647. Instance 200 is past
  // the count and gives 0.
  EXPECT_EQ(REGCAT_module_handle(two_blocks, 199), 0x2647);
  EXPECT_EQ(REGCAT_module_handle(two_blocks, 200), 0);
  const ModuleRegisters one_block{522, 0x0B80, 0, 1, {}, {}, {}, {}};
  EXPECT_EQ(REGCAT_module_handle(one_block, 0), 0x0B80);
  // With one instance and no second block, instance 1 must give 0 and not a handle after 0x0B80.
  EXPECT_EQ(REGCAT_module_handle(one_block, 1), 0);
}

// ---- building from declarations ---------------------------------------------

AnyData g_cells[4];
// Kept apart from g_cells so that the source of a row can be told by its pointer: if the repeated
// declaration of 0x6101 won, its row would point to g_other[1].
AnyData g_other[2];
const EnumEntry NO_YES[] = {{0, "No"}, {1, "Yes"}};
const EnumList NO_YES_LIST{NO_YES, 2};

// The second member of cells is the byte step from one instance to the next, so instance 1 of the
// first entry uses g_cells[1]. The hole and the entry without cells must add no rows.
const RegisterDecl FIRST_OUTPUTS[] = {
    {.cls = RegClass::Boolean, .runs = {{{0x6100, 2}}}, .cells = {g_cells, sizeof(AnyData)}},
    {.cls = RegClass::None},
    {.cls = RegClass::Boolean, .runs = {{{0x6200, 1}}}, .cells = {}},  // no cells
};
// clang-format off
const RegisterDecl FIRST_SETUPS[] = {
    {.cls = RegClass::Enumerated, .runs = {{{0x7900, 2}}}, .cells = {g_cells + 2, sizeof(AnyData)},
     .enums = &NO_YES_LIST},
    {.cls = RegClass::Enumerated, .runs = {{{0x6300, 1}}}, .cells = {g_other, sizeof(AnyData)},
     .enums = &NO_YES_LIST},  // a boolean handle
    {.cls = RegClass::Enumerated, .runs = {{{0x7A00, 1}}}, .cells = {g_other, sizeof(AnyData)}},  // no list
};
// clang-format on
const ModuleRegisters FIRST{596, 0x0180, 0, 2, FIRST_OUTPUTS, FIRST_SETUPS, {}, {}};

// clang-format off
const RegisterDecl SECOND_OUTPUTS[] = {
    {.cls = RegClass::Boolean, .runs = {{{0x6101, 1}}}, .cells = {g_other + 1, sizeof(AnyData)}},  // twice
    {.cls = RegClass::String, .runs = {{{0x1301, 3}}}, .cells = {g_other, 0}, .text_size = 8,
     .text_default = "x", .text_kind = ST_BUFFER},  // three handles, one instance, no buffers
};
// clang-format on
const ModuleRegisters SECOND{596, 0x0E00, 0, 1, SECOND_OUTPUTS, {}, {}, {}};

// Looks for a part of a message, so a test need not repeat the whole wording or know the order of
// the problems.
bool mentions(const std::vector<std::string>& problems, const std::string& part) {
  for (const std::string& p : problems)
    if (p.find(part) != std::string::npos) return true;
  return false;
}

TEST(RegcatBuild, ProblemsAreFoundAndTheFirstDeclarationStays) {
  // The order decides which declaration of 0x6101 is kept: FIRST is read before SECOND.
  const std::array<const ModuleRegisters*, 2> modules = {&FIRST, &SECOND};
  const RegisterCatalogue cat = REGCAT_build(modules);

  EXPECT_TRUE(mentions(cat.problems, "0x6101 declared twice")) << cat.problems.size();
  EXPECT_TRUE(mentions(cat.problems, "value cells missing"));
  EXPECT_TRUE(mentions(cat.problems, "handle 0x6300 lies outside the enumerated handle blocks"));
  EXPECT_TRUE(mentions(cat.problems, "has no enumeration"));
  EXPECT_TRUE(mentions(cat.problems, "more handles than the type has instances"));
  EXPECT_TRUE(mentions(cat.problems, "has no text buffers"));
  // The exact count shows that sound declarations and the hole raise no problem. FIRST accounts
  // for three and SECOND for three, two of these from its single string entry.
  EXPECT_EQ(cat.problems.size(), 6u);

  const RegisterTable& bv = cat.table(RegClass::Boolean);
  ASSERT_EQ(bv.rows.size(), 2u);
  // Number 0x101 is handle 0x6101, the second instance of FIRST's first output. That gives cell
  // g_cells[1], instance 1 and parent 0x0180 + 1.
  const RegisterRow* twice = bv.find(0x101);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->value, &g_cells[1]);
  EXPECT_EQ(twice->parent, 0x0181);
  EXPECT_EQ(twice->instance, 1);
  EXPECT_EQ(twice->module, &FIRST);

  const RegisterTable& en = cat.table(RegClass::Enumerated);
  // Only the two handles of the sound declaration remain; the entry with a boolean handle and the
  // one without a list are left out.
  ASSERT_EQ(en.rows.size(), 2u);
  EXPECT_EQ(en.rows[0].handle, 0x7900);
  EXPECT_EQ(en.rows[1].value, &g_cells[3]);
  EXPECT_TRUE(cat.table(RegClass::String).rows.empty());
  EXPECT_TRUE(cat.table(RegClass::None).rows.empty());
}

TEST(RegcatBuild, LookupsNeverWrap) {
  // An empty table, built or by hand, finds nothing, at either end.
  const RegisterCatalogue cat = REGCAT_build({});
  const RegisterTable& empty = cat.table(RegClass::Pulse);
  // Its third member, the index, stays empty, so find has to work without one.
  RegisterTable by_hand{RegClass::Pulse, {}, {}};
  for (uint16_t number : {0, 1, 3494, 0xFFFF}) {
    EXPECT_EQ(empty.find(number), nullptr);
    EXPECT_EQ(by_hand.find(number), nullptr);
  }
  // A table without its index searches its rows.
  by_hand.rows = {{5, 0, 0, g_cells, nullptr, nullptr, 0x6805}, {9, 0, 0, g_cells + 1, nullptr, nullptr, 0x6809}};
  EXPECT_EQ(by_hand.find(5), &by_hand.rows[0]);
  EXPECT_EQ(by_hand.find(9), &by_hand.rows[1]);
  for (uint16_t number : {0, 6, 10, 0xFFFF}) EXPECT_EQ(by_hand.find(number), nullptr);

  // The search itself: the row, or the row count when there is none.
  struct Row {
    // The search needs nothing from a row type but this member.
    uint16_t number;
  };
  // For an empty table the answer 0 is the row count and not a position. Callers must compare the
  // result with the count before they use it as an index.
  for (uint16_t number : {0, 1, 0xFFFF}) EXPECT_EQ(REGISTER_lookup<Row>(number, {}), 0) << number;
  const Row one[] = {{7}};
  EXPECT_EQ(REGISTER_lookup<Row>(7, one), 0);
  // With one row, 1 means not found, both below and above the 7.
  for (uint16_t number : {0, 6, 8, 0xFFFF}) EXPECT_EQ(REGISTER_lookup<Row>(number, one), 1) << number;
  // Includes 0 and 0xFFFF, the ends of the number range, where stepping below or above a bound
  // could wrap around.
  const Row rows[] = {{0}, {2}, {5}, {9}, {0xFFFF}};
  for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(REGISTER_lookup<Row>(rows[i].number, rows), i);
  // Values from the gaps between rows; all five give the count 5.
  for (uint16_t number : {1, 3, 6, 10, 0xFFFE}) EXPECT_EQ(REGISTER_lookup<Row>(number, rows), 5) << number;
}

TEST(RegcatBuild, FixturesJoinAndLeaveTheInstalledCatalogue) {
  // A pulse handle that no built module declares.
  const std::vector<uint16_t> free = fixture::free_register_handles(RegClass::Pulse, 1);
  ASSERT_EQ(free.size(), 1u);
  const uint16_t handle = free[0];
  // Static storage keeps the cell valid beyond the test body.
  static AnyData cell{};
  const RegisterDecl outputs[] = {
      {.cls = RegClass::Pulse, .runs = {{{handle, 1}}}, .cells = {&cell, 0}},
  };
  const ModuleRegisters fixture{596, 0x0180, 0, 1, outputs, {}, {}, {}};
  // The size is taken before the rebuild, since the later checks compare against it once with and
  // once without the fixture.
  const std::size_t before = REGCAT_table(RegClass::Pulse).rows.size();
  const std::array<const ModuleRegisters*, 1> fixtures = {&fixture};
  ASSERT_EQ(REGCAT_find_handle(handle), nullptr);

  // Replaces the installed catalogue, so rows and tables are looked up again afterwards and not
  // carried over from before.
  REGCAT_rebuild_with_fixtures(fixtures);
  const RegisterRow* row = REGCAT_find_handle(handle);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->value, &cell);
  EXPECT_EQ(row->number, REGCAT_handle_to_number(RegClass::Pulse, handle));
  // The fixture's register does not exist at factory state; 1 stands for not created.
  EXPECT_EQ(REGCAT_factory_create_flag(*row), 1);
  EXPECT_EQ(REGCAT_table(RegClass::Pulse).rows.size(), before + 1);
  EXPECT_TRUE(REGCAT_problems().empty());

  // Puts the built catalogue back while the fixture and its declarations are still alive. They are
  // locals of this test, and rows pointing to them must not remain for the tests that follow. The
  // row pointer from above is not used after this.
  REGCAT_rebuild_with_fixtures({});
  EXPECT_EQ(REGCAT_find_handle(handle), nullptr);
  EXPECT_EQ(REGCAT_table(RegClass::Pulse).rows.size(), before);
}

}  // namespace
