/*
 * Checks the module registry from two sides: the tables of the build itself, read through
 * MODREG_tables(), and tables that MODREG_derive makes from registrations a test has edited. The
 * start-up passes are compared place by place with two fixed name lists, and the input-class
 * tables are walked group by group. The ModregDerive tests copy the registered types and inits,
 * drop, add or alter an entry, derive, and search the reported problems for the expected words.
 * Conflicts come back as texts in `problems`, so one edit can be checked for several consequences.
 */
#include "framework/modreg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "modules/and.h"
#include "modules/cnt.h"

namespace {

// ---- the start-up passes -------------------------------------------------------
//
// The meter's order of the factory and power-up inits. Every place is either
// an init of the build or the empty place of a class not built yet, which
// keeps its name.

// clang-format off
constexpr std::array<std::string_view, 96> kFactoryOrder = {
    "SQR_factory_init",   "DMM_Factory_Init",   "NV_Factory_Init",       "BV_Factory_Init",
    "NB_Factory_Init",    "EN_Factory_Init",    "DT_Factory_Init",       "CAL_Factory_Init",
    "ST_RTCString_Initialize", "ST_Factory_Init", "CMM_Factory_Init",    "MIN_Factory_Init",
    "MAX_Factory_Init",   "INT_Factory_Init",   "TMD_Factory_Init",      "SWD_Factory_Init",
    "MAN_Factory_Init",   "FEA_Factory_Init",   "DRE_Factory_Init",      "PER_Factory_Init",
    "SET_Factory_Init",   "ELC_Factory_Init",   "EVL_Factory_Init",      "AND_Factory_Init",
    "PMG_Factory_Init",   "PUL_factoryInit",    "DIO_Factory_Init",      "DII_Factory_Init",
    "CMTOBJ_factoryInit", "CNT_Factory_Init",   "OST_Factory_Init",      "POW_Factory_Init",
    "WRE_Factory_Init",   "DIA_Factory_Init",   "ENV_Factory_Init",      "EBV_Factory_Init",
    "EPU_Factory_Init",   "FAC_Factory_Init",   "SYM_Factory_Init",      "HAR_Factory_Init",
    "FFT_Factory_Init",   "DAQ_Factory_Init",   "SAG_Factory_Init",      "PQA_factoryInit",
    "SCH_Factory_Init",   "ART_Factory_Init",   "CLK_Factory_Init",      "MSR_Factory_Init",
    "FBK_Factory_Init",   "DIS_Factory_Init",   "DOP_Factory_Init",      "DSO_Factory_Init",
    "DSE_Factory_Init",   "DSI_Factory_Init",   "CNV_Factory_Init",      "RSP_Factory_Init",
    "PWH_Factory_Init",   "TRA_Factory_Init",   "ALR_Factory_Init",      "SCL_Factory_Init",
    "STO_Factory_Init",   "TOU_Factory_Init",   "CAP_Factory_Init",      "ANO_Factory_Init",
    "FLK_Factory_Init",   "FLKSRV_Factory_Init", "BIN_Factory_Init",     "HEV_Factory_Init",
    "MSE_Factory_Init",   "DAN_Factory_Init",   "HME_Factory_Init",      "VSL_Factory_Init",
    "SLE_Factory_Init",   "LOX_Factory_Init",   "SEC_Factory_Init",      "SOP_Factory_Init",
    "MMO_Factory_Init",   "MMI_Factory_Init",   "MME_Factory_Init",      "MMM_Factory_Init",
    "MDM_Factory_Init",   "WEP_Factory_Init",   "ITC_Factory_Init",      "LABELS_Factory_Init",
    "LOG_Factory_Init",   "AVG_Factory_Init",   "MXUOBJ_factoryInit",    "MTROBJ_factoryInit",
    "MSTOBJ_factoryInit", "MSQOBJ_factoryInit", "GCAOBJ_factoryInit",    "GCDOBJ_factoryInit",
    "GIOOBJ_factoryInit", "GIEOBJ_factoryInit", "MHAOBJ_factoryInit",    "DT_Factory_Init_Create_Flags",
};

// This is not the factory order under other names: NV and BV, third and fourth there, stand at
// places 86 and 87 here. DIA_PowerUp_Init holds two places, 75 and 85, so a name alone does not
// identify a place in this pass.
constexpr std::array<std::string_view, 89> kPowerUpOrder = {
    "ELC_PowerUp_Init",  "EVL_PowerUp_Init",   "SQR_powerup_init",   "DMM_PowerUp_Init",  "DT_PowerUp_Init",
    "NB_PowerUp_Init",   "EN_PowerUp_Init",    "CAL_PowerUp_Init",   "ST_PowerUp_Init",   "MIN_PowerUp_Init",
    "MAX_PowerUp_Init",  "INT_PowerUp_Init",   "TMD_PowerUp_Init",   "SWD_PowerUp_Init",  "MAN_PowerUp_Init",
    "FEA_PowerUp_Init",  "DRE_PowerUp_Init",   "PER_PowerUp_Init",   "SET_PowerUp_Init",  "AND_PowerUp_Init",
    "PMG_PowerUp_Init",  "CNT_PowerUp_Init",   "CMTOBJ_powerUpInit", "PUL_powerUpInit",   "DIO_PowerUp_Init",
    "DII_Powerup_Init",  "OST_PowerUp_Init",   "WRE_PowerUp_Init",   "HAR_PowerUp_Init",  "SAG_PowerUp_Init",
    "PQA_powerUpInit",   "SCH_PowerUp_Init",   "ART_PowerUp_Init",   "CLK_PowerUp_Init",  "MSR_PowerUp_Init",
    "FBK_PowerUp_Init",  "DIS_PowerUp_Init",   "DOP_PowerUp_Init",   "DSO_PowerUp_Init",  "DSE_PowerUp_Init",
    "DSI_PowerUp_Init",  "CNV_PowerUp_Init",   "RSP_PowerUp_Init",   "PWH_PowerUp_Init",  "TRA_PowerUp_Init",
    "ALR_PowerUp_Init",  "SCL_PowerUp_Init",   "STO_PowerUp_Init",   "TOU_PowerUp_Init",  "CAP_PowerUp_Init",
    "ANO_PowerUp_Init",  "FLK_PowerUp_Init",   "FLKSRV_PowerUp_Init", "BIN_PowerUp_Init", "DAN_PowerUp_Init",
    "HEV_PowerUp_Init",  "MSE_PowerUp_Init",   "HME_PowerUp_Init",   "VSL_PowerUp_Init",  "SLE_PowerUp_Init",
    "LOX_PowerUp_Init",  "SEC_PowerUp_Init",   "SOP_PowerUp_Init",   "MMO_PowerUp_Init",  "MMI_PowerUp_Init",
    "MME_PowerUp_Init",  "MDM_PowerUp_Init",   "MMM_PowerUp_Init",   "WEP_PowerUp_Init",  "ITC_PowerUp_Init",
    "AVG_PowerUp_Init",  "FAC_PowerUp_Init",   "LABELS_PowerUp_Init", "LOG_PowerUp_Init", "DIA_PowerUp_Init",
    "MXUOBJ_powerUpInit", "MTROBJ_powerUpInit", "MSTOBJ_powerUpInit", "MSQOBJ_powerUpInit", "GCAOBJ_powerUpInit",
    "GCDOBJ_powerUpInit", "GIOOBJ_powerUpInit", "GIEOBJ_powerUpInit", "MHAOBJ_powerUpInit", "DIA_PowerUp_Init",
    "NV_PowerUp_Init",   "BV_PowerUp_Init",    "stckmonInit",        "CMM_PowerUp_Init",
};
// clang-format on

template <std::size_t N>
void ExpectPass(const std::vector<ModuleInit>& steps, const std::array<std::string_view, N>& order) {
  // The loop indexes `order` by the position in `steps`, so a difference in length has to stop
  // here. The ASSERT leaves only this helper; the caller still goes on to check the other pass.
  ASSERT_EQ(steps.size(), order.size());
  for (std::size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(k + 1);
    // Places count from 1 while the vector counts from 0: steps[29] must say place 30.
    EXPECT_EQ(steps[k].place, k + 1);
    // The name is read by the comparison below, so a null one ends the pass here.
    ASSERT_NE(steps[k].name, nullptr);
    EXPECT_EQ(steps[k].name, order[k]);
  }
}

TEST(StartupPasses, RunEveryInitInTheMetersOrder) {
  ExpectPass(MODREG_tables().factory, kFactoryOrder);
  ExpectPass(MODREG_tables().powerup, kPowerUpOrder);
  // A place of a class not built yet stays empty; every other place runs.
  for (const auto* pass : {&MODREG_tables().factory, &MODREG_tables().powerup})
    for (const ModuleInit& init : *pass) {
      // The name is looked up in both init slots of each pending type, so the same test serves the
      // factory and the power-up pass.
      const bool pending = std::any_of(
          MODREG_tables().pending.begin(), MODREG_tables().pending.end(),
          [&](const ModuleType* t) { return t->factory.name == init.name || t->powerup.name == init.name; });
      // The equality works both ways: a pending place that has a function fails, and so does a
      // finished place that has neither `run` nor `run_with`. One of the two functions is enough
      // to count as filled.
      EXPECT_EQ(init.run == nullptr && init.run_with == nullptr, pending) << init.name;
    }
}

// ---- the descriptions ------------------------------------------------------------

// Method 1002 answers a type's input-class table whole, and 1001 and the
// power-up check walk it: it holds its groups and nothing after them, and
// one input record per input of its groups.
TEST(ModuleTypes, InputClassTablesHoldTheirGroupsAndNothingElse) {
  for (const ModuleType* t : MODREG_tables().classes) {
    // Types without a table are skipped first, because the walk reads w[0] unconditionally in its
    // loop condition.
    if (t->input_classes.empty()) continue;
    SCOPED_TRACE(testing::Message() << "class " << t->registers->class_id);
    const std::span<const uint16_t> w = t->input_classes;
    // Word 0 is the number of groups, so the first group starts at word 1.
    std::size_t at = 1;
    std::size_t inputs = 0;
    // A group needs at least four words, and this bound keeps the reads of w[at + 1] and w[at + 2]
    // inside a table that ends too early.
    for (uint16_t g = 0; g < w[0] && at + 4 <= w.size(); ++g) {
      EXPECT_EQ(w[at + 1], w[at + 2]);
      inputs += w[at + 2];
      // A group is four words plus as many as its first word says. In a table of one group with
      // w[1] = 2, the walk moves from 1 to 7, which must then be the table's size.
      at += 4u + w[at];
    }
    // Words left over after the last group leave `at` below the size; a group that claims more
    // words than there are pushes it above.
    EXPECT_EQ(at, w.size());
    EXPECT_EQ(inputs, t->unlinked.size());
  }
}

// ---- the checks of the registrations ----------------------------------------------

class ModregDerive : public testing::Test {
 protected:
  // Each test edits its own copies of the lists. The entries still point to the shared type
  // objects, so a test that alters a type copies that type first.
  std::vector<ModregEntry> types_{MODREG_registered_types().begin(), MODREG_registered_types().end()};
  std::vector<ModregInit> inits_{MODREG_registered_inits().begin(), MODREG_registered_inits().end()};

  ModregTables derive() const { return MODREG_derive(types_, inits_); }
  // Matches by address, not by class id, so an altered copy of the same class stays in the list.
  void drop(const ModuleType* type) {
    std::erase_if(types_, [type](const ModregEntry& e) { return e.type == type; });
  }
  // One of the problems mentions all of `words`.
  static bool reported(const ModregTables& t, std::initializer_list<std::string_view> words) {
    // The words must all occur in one problem text; finding them spread over two problems does not
    // count.
    return std::any_of(t.problems.begin(), t.problems.end(), [&](const std::string& p) {
      return std::all_of(words.begin(), words.end(),
                         [&](std::string_view w) { return p.find(w) != std::string::npos; });
    });
  }
};

TEST_F(ModregDerive, TheBuildsOwnRegistrationsFitTogether) {
  const ModregTables t = derive();
  // front() is evaluated only when the expectation fails, and then the list is not empty.
  EXPECT_TRUE(t.problems.empty()) << t.problems.front();
  EXPECT_EQ(t.map2_rows, MODREG_tables().map2_rows);
}

TEST_F(ModregDerive, ARealTypeReplacesThePlaceholderOfItsClass) {
  // A placeholder for the Counter class, entered before the real type.
  ModuleType placeholder = CNT_Type;
  // The copy keeps the registers of CNT_Type and with them its class id, which is what makes the
  // two entries compete for one class.
  placeholder.pending = true;
  placeholder.factory = MODHELP_RESERVED_INIT(30, "CNT_Factory_Init");
  // Standing at the front, the placeholder is met before the real type, so the result cannot
  // depend on the real type having come first.
  types_.insert(types_.begin(), ModregEntry{&placeholder, MODHELP_does_not_exist_map});
  const ModregTables t = derive();
  EXPECT_TRUE(t.problems.empty());
  EXPECT_EQ(std::count(t.classes.begin(), t.classes.end(), &CNT_Type), 1);
  EXPECT_EQ(std::count(t.pending.begin(), t.pending.end(), &placeholder), 0);
  EXPECT_EQ(t.map2_rows, MODREG_tables().map2_rows);
  // Index 29 is place 30. It must hold the real function, not the reserved init that the
  // placeholder brought for the same place.
  EXPECT_EQ(t.factory[29].run, &CNT_Factory_Init);
}

TEST_F(ModregDerive, TwoRealTypesOfOneClassAreAFault) {
  // The same type object is entered a second time. Neither entry is pending, so neither may give
  // way silently to the other.
  types_.push_back(ModregEntry{&CNT_Type, nullptr});
  EXPECT_TRUE(reported(derive(), {"class 520", "registered twice"}));
}

TEST_F(ModregDerive, AMissingClassLeavesItsRowsAndItsManagerUncovered) {
  // One missing type has to show in three separate checks: the sequencer rows, the dense indices
  // and the managers.
  drop(&AND_Type);
  const ModregTables t = derive();
  EXPECT_TRUE(reported(t, {"no class takes sequencer row 24"}));
  EXPECT_TRUE(reported(t, {"dense indices"}));
  EXPECT_TRUE(reported(t, {"no class is registered for manager 0x009C"}));
}

TEST_F(ModregDerive, AnInstanceCountThatDiffersFromTheManagersIsAFault) {
  // The Counter class with one instance fewer than its manager offers.
  ModuleRegisters registers = *CNT_Type.registers;
  registers.instances = 49;
  ModuleType smaller = CNT_Type;
  // `smaller` and types_ hold pointers to locals of this body, so the derived tables may be used
  // only while the body runs.
  smaller.registers = &registers;
  drop(&CNT_Type);
  types_.push_back(ModregEntry{&smaller, nullptr});
  const ModregTables t = derive();
  EXPECT_TRUE(reported(t, {"class 520", "more instances"}));
  // The missing instance must also be reported through the dense indices, apart from the
  // comparison with the manager.
  EXPECT_TRUE(reported(t, {"2465 dense indices"}));
}

TEST_F(ModregDerive, APlaceOrARowTakenTwiceIsAFault) {
  // Place 30 of the factory pass already belongs to CNT_Factory_Init. The problem has to name both
  // functions, the place and the pass.
  inits_.push_back(ModregInit{InitPass::Factory, MODHELP_INIT(30, CNT_PowerUp_Init)});
  ModuleType twin = AND_Type;
  ModuleRegisters registers = *AND_Type.registers;
  // With its own class id the twin is not simply a class registered twice, so the clashes over
  // rows get reported for themselves.
  registers.class_id = 596;  // a class of no manager, in the AND/OR modules' rows
  twin.registers = &registers;
  types_.push_back(ModregEntry{&twin, nullptr});
  const ModregTables t = derive();
  EXPECT_TRUE(reported(t, {"CNT_PowerUp_Init", "CNT_Factory_Init", "place 30 of the factory pass"}));
  EXPECT_TRUE(reported(t, {"both take Map2 row 22"}));
  EXPECT_TRUE(reported(t, {"both take sequencer row 24"}));
  EXPECT_TRUE(reported(t, {"class 596", "manager"}));
}

}  // namespace
