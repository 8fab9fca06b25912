// The Arithmetic module: its buffered memory, formula writes, results and
// the CalcNow, Reset and Enable inputs.
#include "modules/art.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/str_texts.h"
#include "storage/dmm.h"
#include "support/fixture_classes.h"
#include "support/sources.h"

namespace {

using modkit::Meter;

constexpr uint16_t ART1 = ART_FIRST_HANDLE;
constexpr uint16_t FORMULA_1 = 0x1305, FORMULA_2 = 0x130D;

uint16_t formula(uint16_t instance, int k) { return REGCAT_handle_of(ART_registers.setups[k], instance); }

// The text of a refused write, "" when it was taken.
std::string write_formula(uint16_t reg, const std::string& text) {
  modkit::Call c;
  if (c.text(text.c_str()).run(reg, VYN_WRITE_VALUE) == 1) return "";
  return c.exception().text != nullptr ? c.exception().text : "(none)";
}

std::string read_text(uint16_t reg) {
  modkit::Call c;
  EXPECT_EQ(c.run(reg, VYN_READ_VALUE), 1);
  return c.reply_text();
}

// Result k's value slot: the result, or the status code of a failed one.
float result(uint16_t k) { return ART_Output[0][k].v.f; }
bool available(uint16_t k) { return modkit::available(ART_Output[0][k]); }

TEST(Arithmetic, BufferedMemory) {
  Meter meter;
  const uint32_t need = ART_memory_needed();
  EXPECT_EQ(need, 4096u);
  const uint32_t budget = DMM_getAvailableBufferedMemory();
  // One page short: refused, nothing made, nothing taken.
  DMM_decreaseAvailableBufferedMemory(budget - (need - 1024));
  modkit::Call refused;
  refused.u16(ART1).a.type = ADT_HANDLE_PTR;
  refused.run(ART_MANAGER_HANDLE, 1500);
  EXPECT_EQ(refused.result, 0);
  EXPECT_STREQ(refused.exception().text, Str_NotEnoughMemory);
  EXPECT_EQ(ART_CreateFlag[0], 1);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), need - 1024);
  // Exactly enough: made, and the budget is spent.
  DMM_increaseAvailableBufferedMemory(1024);
  Meter::create(ART_MANAGER_HANDLE, ART1);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), 0u);
  // Destroyed: given back.
  modkit::Call destroy;
  ASSERT_EQ(destroy.u16(ART1).run(ART_MANAGER_HANDLE, 1501), 1);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), need);
  DMM_increaseAvailableBufferedMemory(budget);
}

// A create that fails after taking its memory gives it back: here the
// default formulas cannot be written.
TEST(Arithmetic, FailedCreateGivesTheMemoryBack) {
  Meter meter;
  fixture::Map2Override map2;
  map2.set_row(
      FORMULA_1 >> 7,
      [](uint16_t, uint16_t, AnyData* a, uint16_t) {
        AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_LowSecurity);
        return 0;
      },
      128);
  const uint32_t before = DMM_getAvailableBufferedMemory();
  modkit::Call c;
  c.u16(ART1).a.type = ADT_HANDLE_PTR;
  EXPECT_EQ(c.run(ART_MANAGER_HANDLE, 1500), 0);
  EXPECT_STREQ(c.exception().text, Str_LowSecurity);
  EXPECT_EQ(ART_CreateFlag[0], 1);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), before);
}

// A new instance computes Result k = Sk; unlinked sources are not available.
TEST(Arithmetic, NewInstanceFollowsItsSources) {
  Meter meter;
  const uint16_t s1 = sources::number(0);
  Meter::create(ART_MANAGER_HANDLE, ART1);
  for (int k = 0; k < ART_FORMULAS; ++k)
    EXPECT_EQ(read_text(formula(0, k)), std::string("S").append(std::to_string(k + 1)));
  EXPECT_EQ(Meter::state(ART1, 1), "ART Setup Error: At Least One Source Input Must Be Linked");
  EXPECT_FALSE(available(0));
  Meter::link(ART1, {s1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Meter::online(ART1);
  for (float v : {3.5f, -2.0f}) {
    ASSERT_EQ(Meter::write_float(s1, v), 1);
    meter.pass();
    EXPECT_EQ(result(0), v);
    EXPECT_EQ(ART_UpdateTime[0][0].seconds, meter.now());
    for (uint16_t k = 1; k < ART_FORMULAS; ++k) {
      EXPECT_FALSE(available(k)) << k;
      EXPECT_EQ(result(k), 1.0f) << k;  // the status in the value slot
    }
  }
}

TEST(Arithmetic, FormulaWrites) {
  Meter meter;
  const uint16_t s1 = sources::number(0);
  const uint16_t s2 = sources::number(1);
  Meter::create(ART_MANAGER_HANDLE, ART1);
  Meter::link(ART1, {s1, s2, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Refused with the parser's text; the formula and its tree stay.
  EXPECT_EQ(write_formula(FORMULA_1, "S1+S9"), "S1+S9 {Input register 9 does not exist} ");
  EXPECT_EQ(write_formula(FORMULA_2, "R2"), "For formula 2, can only use R1");
  EXPECT_EQ(read_text(FORMULA_1), "S1");
  EXPECT_EQ(write_formula(FORMULA_1, std::string(50, ' ')), Str_FormulaTooLong);
  EXPECT_EQ(write_formula(FORMULA_1, std::string(49, ' ')), "");
  EXPECT_EQ(write_formula(FORMULA_1, "S1/S2"), "");
  EXPECT_EQ(write_formula(FORMULA_2, "R1*10+s1"), "");
  Meter::online(ART1);
  EXPECT_EQ(write_formula(FORMULA_1, "S1"), Str_NoSetupChanges);
  ASSERT_EQ(Meter::write_float(s1, 3), 1);
  meter.pass();  // S2 = 0
  EXPECT_FALSE(available(0));
  EXPECT_EQ(result(0), 2.0f);  // division by zero
  EXPECT_FALSE(available(1));
  EXPECT_EQ(result(1), 2.0f);
  ASSERT_EQ(Meter::write_float(s2, 2), 1);
  meter.pass();
  EXPECT_EQ(result(0), 1.5f);
  EXPECT_EQ(result(1), 18.0f);
  // At power-up the trees are rebuilt from the texts.
  for (ArtTree& t : ART_astStorage[0]) initialize_AST(&t);
  ART_PowerUp_Init();
  EXPECT_EQ(ART_astStorage[0][0][0].type, ART_DIVIDE);
  EXPECT_FALSE(available(0));
}

// With CalcNow linked the module calculates only at its pulses; a Reset
// clears the history first; Enable off holds the results.
TEST(Arithmetic, CalcNowResetAndEnable) {
  Meter meter;
  const uint16_t s1 = sources::number(0);
  const uint16_t enable = sources::boolean(0);
  const uint16_t reset = sources::pulse(0);
  const uint16_t calc = sources::pulse(1);
  ASSERT_EQ(Meter::write_bool(enable, 1), 1);
  Meter::create(ART_MANAGER_HANDLE, ART1);
  Meter::link(ART1, {s1, 0, 0, 0, 0, 0, 0, 0, enable, reset, calc});
  ASSERT_EQ(write_formula(FORMULA_1, "P1(1)"), "");
  ASSERT_EQ(write_formula(FORMULA_2, "S1"), "");
  Meter::online(ART1);
  ASSERT_EQ(Meter::write_float(s1, 7), 1);
  meter.passes(2);
  EXPECT_FALSE(available(1));  // no pulse yet
  sources::pulses(calc, 3);
  meter.pass();
  EXPECT_EQ(result(1), 7.0f);
  EXPECT_FALSE(available(0));  // no history yet
  ASSERT_EQ(Meter::write_float(s1, 8), 1);
  sources::pulses(calc, 1);
  meter.pass();
  EXPECT_EQ(result(0), 7.0f);
  sources::pulses(calc, 1);
  sources::pulses(reset, 1);
  meter.pass();
  EXPECT_FALSE(available(0));  // cleared, then calculated
  EXPECT_EQ(result(1), 8.0f);
  // Enable off: held; on again, the history starts afresh.
  sources::pulses(calc, 1);
  meter.pass();
  EXPECT_EQ(result(0), 8.0f);
  ASSERT_EQ(Meter::write_bool(enable, 0), 1);
  ASSERT_EQ(Meter::write_float(s1, 9), 1);
  sources::pulses(calc, 1);
  meter.pass();
  EXPECT_EQ(result(1), 8.0f);
  ASSERT_EQ(Meter::write_bool(enable, 1), 1);
  sources::pulses(calc, 1);
  meter.pass();
  EXPECT_EQ(result(1), 9.0f);
  EXPECT_FALSE(available(0));
}

}  // namespace
