// The IEC 61850 logical-node modules on one-second passes of a fixed
// clock, the stand-in stack running a CID file: outputs only while RUNNING,
// deadbands from the file, time stamps, resets and re-fetches; MSQI's
// angles following their magnitudes; MMTR's unsigned reading; MHAI's fixed
// links, HME wiring, volts modes, getters and spectra attributes; the GGIO
// control nodes' modes, controls and permissions.
#include <gtest/gtest.h>

#include <vector>

#include "measure/harmonics.h"
#include "netmods/gca.h"
#include "netmods/gcd.h"
#include "netmods/gie.h"
#include "netmods/gio.h"
#include "netmods/iec61850glue.h"
#include "netmods/iec61850stack.h"
#include "netmods/mha.h"
#include "netmods/msq.h"
#include "netmods/mst.h"
#include "netmods/mtr.h"
#include "netmods/mxu.h"
#include "support/common_calls.h"
#include "support/iec61850_kit.h"

namespace {

using iec61850kit::cid;
using iec61850kit::Stack;
using modkit::available;
using modkit::Meter;

constexpr uint16_t NUM[] = {0x5ADC, 0x5ADD, 0x5ADE, 0x5ADF};  // Ext Num 1 to 4
constexpr uint16_t BOOL1 = 0x608F;                            // Ext Bool 1

std::vector<uint16_t> links(std::size_t n, std::initializer_list<std::pair<std::size_t, uint16_t>> set) {
  std::vector<uint16_t> l(n, 0);
  for (auto [k, h] : set) l[k] = h;
  return l;
}
void link(uint16_t module, const std::vector<uint16_t>& l) {
  comtest::Call c;
  c.a = AnyData_MakeBuffer(c.buffer.data());
  c.a.type = ADT_HANDLE_LIST;
  AnyData_Set_UINT16_ARRAY_Element(&c.a, static_cast<uint16_t>(l.size()), 0);
  for (uint32_t k = 0; k < l.size(); ++k) AnyData_Set_UINT16_ARRAY_Element(&c.a, l[k], k + 1);
  ASSERT_EQ(c.run(module, VYN_WRITE_INPUT_HANDLES), 1) << c.exception().text;
}
float f(const AnyData& cell) { return AnyData_CastTo_Float(&cell); }

class Nodes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint16_t k = 0; k < 4; ++k) Meter::create(0x8F, static_cast<uint16_t>(0x0D00 + k));
    Meter::create(0x90, 0x1180);
  }
  // The stack runs the file and the modules have fetched their deadbands.
  void run_stack(const std::string& file = cid()) {
    s.copy_in("model.cid", file);
    s.stack_pass();
    ASSERT_EQ(Stack::state(), 3);
    s.meter.pass();  // deadband state 1: fetched
    s.stack_pass();  // marked read, once an analog node fetched
  }
  void value(std::size_t k, float v) { ASSERT_EQ(Meter::write_float(NUM[k], v), 1); }
  Stack s;
};

TEST_F(Nodes, MmxuDeadbandsFromTheFile) {
  Meter::create(0xC5, 0xC800);
  link(0xC800, links(26, {{0, NUM[0]}, {1, NUM[1]}, {2, NUM[2]}}));
  Meter::online(0xC800);
  value(0, 100.0f);
  value(1, 1.0f);
  value(2, 7.0f);
  // Not RUNNING: nothing, though online and linked.
  s.meter.passes(2);
  for (const AnyData& o : MXU_Output) EXPECT_FALSE(available(o));
  run_stack();
  EXPECT_EQ(IEC61850GLUE_getIec61850DeadbandState(), 2u);
  EXPECT_EQ(mxuobj_deadband[0], 5.0f);                  // 50 x 0.1
  EXPECT_EQ(mxuobj_deadband[5], 20.0f);                 // PPV.phsAB: 20 x 1.0
  EXPECT_EQ(mxuobj_deadband[2], IEC61850_NO_DEADBAND);  // TotVA: none in the file
  EXPECT_EQ(f(MXU_Output[1]), 100.0f);
  // The threshold is the deadband less 0.0001.
  struct Step {
    float input;
    float deadbanded;
  };
  for (const Step st : {Step{104.9998f, 100.0f}, Step{104.9999f, 104.9999f}, Step{100.0f, 100.0f}}) {
    value(0, st.input);
    s.second();
    EXPECT_EQ(f(MXU_Output[0]), st.input);
    EXPECT_EQ(f(MXU_Output[1]), st.deadbanded) << st.input;
  }
  // A deadband of 0 follows every step; no deadband: nothing served.
  value(1, 1.5f);
  s.second();
  EXPECT_EQ(f(MXU_Output[3]), 1.5f);
  EXPECT_FALSE(available(MXU_Output[4]));
  EXPECT_FALSE(available(MXU_Output[5]));
  // Unlinked inputs: not available, time stamps 0.
  EXPECT_FALSE(available(MXU_Output[6]));
  EXPECT_EQ(MXU_updateTime[6].seconds, 0u);
  // The input's time: its register's.
  EXPECT_EQ(MXU_updateTime[0].seconds, IEC61850_inputTime(NUM[0]).seconds);

  // A client changed a deadband: fetched again, outputs reset, then fed.
  value(0, 100.5f);
  IEC61850GLUE_setIec61850DeadbandState(1);
  s.meter.pass();
  EXPECT_EQ(f(MXU_Output[1]), 100.5f);
  // Leaving RUNNING: everything reset once; back, fetched anew.
  s.remove("model.cid");
  s.second();
  EXPECT_EQ(Stack::state(), 0);
  for (std::size_t k = 0; k < MXU_NUM_OUTPUTS; ++k) {
    EXPECT_FALSE(available(MXU_Output[k]));
    EXPECT_EQ(MXU_updateTime[k].seconds, 0u);
  }
  EXPECT_EQ(mxuobj_deadband[0], IEC61850_NO_DEADBAND);
  EXPECT_EQ(mxuobj_previousDbState, 0u);
  s.copy_in("model.cid", cid());
  s.second();
  EXPECT_EQ(mxuobj_deadband[0], 5.0f);
  EXPECT_EQ(f(MXU_Output[1]), 100.5f);
}

// A deadbanded output keeps the time of its last move; a node reading it
// takes that time.
TEST_F(Nodes, TimeStampsOfTheInput) {
  Meter::create(0xC5, 0xC800);
  Meter::create(0xC9, 0xC900);
  link(0xC800, links(26, {{0, NUM[0]}}));
  link(0xC900, links(16, {{0, 0xB5A2}}));
  Meter::online(0xC800);
  Meter::online(0xC900);
  value(0, 100.0f);
  run_stack();
  const uint32_t moved = MXU_updateTime[1].seconds;
  s.meter.passes(3);
  EXPECT_EQ(MXU_updateTime[1].seconds, moved);
  EXPECT_EQ(GCA_updateTime[0].seconds, moved);
  EXPECT_EQ(f(GCA_Output[0]), 100.0f);
  // The instantaneous output has its input's time: the write's.
  EXPECT_EQ(MXU_updateTime[0].seconds, IEC61850_inputTime(NUM[0]).seconds);
  // An input whose register keeps no time stamp (the Diagnostics' IEC 61850
  // state) gets the current time.
  Meter::offline(0xC900);
  link(0xC900, links(16, {{0, 46744}}));
  Meter::online(0xC900);
  s.meter.pass();
  EXPECT_EQ(f(GCA_Output[0]), 3.0f);
  EXPECT_EQ(GCA_updateTime[0].seconds, s.meter.now());
}

TEST_F(Nodes, MstaAndTheAnglesOfMsqi) {
  Meter::create(0xC7, 0xC880);
  Meter::create(0xC8, 0xC8C0);
  link(0xC880, links(9, {{3, NUM[0]}}));
  link(0xC8C0, links(12, {{0, NUM[1]}, {1, NUM[2]}, {2, NUM[3]}}));
  Meter::online(0xC880);
  Meter::online(0xC8C0);
  value(0, 10.0f);
  value(1, 2.0f);
  value(2, 30.0f);
  value(3, 1.0f);
  run_stack();
  EXPECT_EQ(f(MST_Output[7]), 10.0f);  // AvW.mag; deadband 10 x 0.1
  EXPECT_EQ(mstobj_deadband[3], 1.0f);
  // SeqA c1: deadband 5 x 0.1; c2 has an angle input unlinked.
  EXPECT_EQ(f(MSQ_Output[0]), 2.0f);
  EXPECT_EQ(f(MSQ_Output[1]), 30.0f);
  EXPECT_EQ(f(MSQ_Output[2]), 2.0f);
  EXPECT_EQ(f(MSQ_Output[3]), 30.0f);
  for (std::size_t k = 4; k < 8; ++k) EXPECT_FALSE(available(MSQ_Output[k]));
  // The angle moves only with its magnitude.
  value(1, 2.3f);
  value(2, 90.0f);
  s.second();
  EXPECT_EQ(f(MSQ_Output[1]), 90.0f);
  EXPECT_EQ(f(MSQ_Output[2]), 2.0f);
  EXPECT_EQ(f(MSQ_Output[3]), 30.0f);
  value(1, 2.6f);
  s.second();
  EXPECT_EQ(f(MSQ_Output[2]), 2.6f);
  EXPECT_EQ(f(MSQ_Output[3]), 90.0f);
  // All four take the magnitude's time.
  EXPECT_EQ(MSQ_updateTime[3].seconds, MSQ_updateTime[0].seconds);
  EXPECT_EQ(MSQ_updateTime[1].seconds, MSQ_updateTime[0].seconds);
  EXPECT_NE(MSQ_updateTime[0].seconds, 0u);
}

TEST_F(Nodes, MmtrReadsUnsignedAndCustomDigitalCopies) {
  Meter::create(0xC6, 0xC840);
  Meter::create(0xCA, 0xC940);
  link(0xC840, links(7, {{0, NUM[0]}, {1, NUM[1]}}));
  link(0xC940, links(16, {{0, BOOL1}}));
  Meter::online(0xC840);
  Meter::online(0xC940);
  value(0, 12.9f);
  value(1, -1.0f);
  ASSERT_EQ(Meter::write_bool(BOOL1, 1), 1);
  run_stack();
  EXPECT_EQ(MTR_Output[0].type, ADT_UINT32);
  EXPECT_EQ(AnyData_CastTo_UINT32(&MTR_Output[0]), 12u);
  EXPECT_EQ(AnyData_CastTo_UINT32(&MTR_Output[1]), 4294967295u);
  EXPECT_FALSE(available(MTR_Output[2]));
  EXPECT_EQ(AnyData_CastTo_Boolean(&GCD_Output[0]), 1u);
  EXPECT_FALSE(available(GCD_Output[1]));
  // Stopped: reset once.
  IEC61850GLUE_updateIec61850StackState(7);
  s.meter.pass();
  EXPECT_FALSE(available(MTR_Output[0]));
  EXPECT_FALSE(available(GCD_Output[0]));
}

// The node's standard answers: security, names, "Not implemented".
TEST_F(Nodes, MethodAnswers) {
  Meter::create(0xC5, 0xC800);
  comtest::Call c;
  ASSERT_EQ(c.run(0xC800, 30002, 0xB5A1), 1);
  EXPECT_EQ(c.reply_text(), "MXU1 TotW.instMag");
  comtest::Call d;
  ASSERT_EQ(d.run(0xC800, 30002, 0xB5D6), 1);
  EXPECT_EQ(d.reply_text(), "MXU1 PF.phsA.cVal.mag");
  comtest::Call setups;
  setups.run(0xC800, VYN_READ_SETUP_HANDLES, 0);
  comtest::expect_exception(setups, 4, "Not implemented");
  comtest::Call sanity;
  sanity.run(0xC800, 30029, 0);
  comtest::expect_exception(sanity, 6, "Invalid request");
  comtest::Call name;
  ASSERT_EQ(name.run(0xCA00 - 0xCA00 + 0xC800, 2), 1);
  EXPECT_EQ(name.reply_text(), "IEC 61850 MMXU 1");
  Meter::create(0xCD, 0xCA00);
  comtest::Call mha_name;
  ASSERT_EQ(mha_name.run(0xCA00, 30002, 0xB695), 1);
  EXPECT_EQ(mha_name.reply_text(), "MHA1 ThdEvnPPV.phsCA.cVal");
}

// ---- MHAI -----------------------------------------------------------------

class Mhai : public Nodes {
 protected:
  void SetUp() override {
    Nodes::SetUp();
    Meter::create(0xCD, 0xCA00);
  }
  static std::vector<uint16_t> inputs() {
    comtest::Call c;
    EXPECT_EQ(c.run(0xCA00, 1000), 1);
    return c.list();
  }
  static std::vector<uint16_t> with(std::initializer_list<std::pair<std::size_t, uint16_t>> set) {
    std::vector<uint16_t> l(MHA_FIXED_LINKS.begin(), MHA_FIXED_LINKS.end());
    l.resize(13, 0);
    for (auto [k, h] : set) l[k] = h;
    return l;
  }
  static void hme(uint16_t k, const char* method) {
    const uint16_t module = static_cast<uint16_t>(0x2200 + k);
    Meter::create(0xB5, module);
    link(module, {static_cast<uint16_t>(0x0F00 + k), 0, 0});
    ASSERT_EQ(Meter::write_text(
                  0x7210 - 0x7210 +
                      [&] {
                        comtest::Call c;
                        c.run(module, VYN_READ_SETUP_HANDLES, 0);
                        return c.list()[1];
                      }(),
                  method),
              1);
    Meter::online(module);
  }
};

TEST_F(Mhai, FixedLinksAndHmeWiring) {
  std::vector<uint16_t> expected(MHA_FIXED_LINKS.begin(), MHA_FIXED_LINKS.end());
  expected.resize(13, 0);
  EXPECT_EQ(inputs(), expected);
  comtest::Call c;
  auto moved = with({{0, 0x5901}});
  c.a = AnyData_MakeBuffer(c.buffer.data());
  c.a.type = ADT_HANDLE_LIST;
  AnyData_Set_UINT16_ARRAY_Element(&c.a, 13, 0);
  for (uint32_t k = 0; k < 13; ++k) AnyData_Set_UINT16_ARRAY_Element(&c.a, moved[k], k + 1);
  c.run(0xCA00, VYN_WRITE_INPUT_HANDLES);
  comtest::expect_exception(c, 3, "Invalid Handle");
  // One HME input of six, or one on another class's register: refused.
  link(0xCA00, with({{6, NUM[0]}}));
  EXPECT_EQ(Meter::state(0xCA00, 1), "Invalid input type for this module");
  for (uint16_t k = 0; k < 6; ++k) hme(k, "4-30 150/180 Cycle");
  link(0xCA00, with({{6, 0x3800}}));
  EXPECT_EQ(Meter::state(0xCA00, 1), "Invalid input type for this module");
  link(0xCA00, with({{6, 0x3800}, {7, 0x3801}, {8, 0x3802}, {9, 0x3803}, {10, 0x3804}, {11, 0x3805}}));
  Meter::online(0xCA00);
  EXPECT_EQ(MHA_hmeInputsLinked, 1u);
  run_stack();
  // "4-30 150/180 Cycle" at 60 Hz: 180 cycles, 16 (evalTm) for every group
  // filled; the line voltages' group is empty outside volts mode 1.
  EXPECT_EQ(MHA_getNumCycles("0", 0), 180u);
  EXPECT_EQ(MHA_getEvalTime("0", 1), 16u);
  EXPECT_EQ(MHA_getNumCycles("0", 2), 0u);
  EXPECT_EQ(MHA_getEvalTime("1", 0), 0u);
  EXPECT_EQ(MHA_getEvalTime("0", 3), 0u);
}

TEST_F(Mhai, RegistersFeedTheAttributesAndSpectra) {
  link(0xCA00, with({{12, NUM[0]}}));
  value(0, 60.0f);
  Meter::online(0xCA00);
  // Hz has a deadband of 1 x 0.001 in the file; the others none.
  run_stack();
  s.stack_pass();
  // The spectra hold what the harmonics calculation wrote before the step.
  const float ha50 = AnyData_CastTo_Float(&I1HarmRT[50]);
  const float hphv1 = AnyData_CastTo_Float(&V3HarmRT[1]);
  s.meter.pass();
  EXPECT_EQ(f(MHA_Output[0]), 60.0f);
  EXPECT_EQ(mhaobj_deadband[0], 0.001f);
  for (std::size_t k = 2; k < MHA_NUM_OUTPUTS; ++k) EXPECT_FALSE(available(MHA_Output[k])) << k;
  // The spectra: magnitudes of orders 1 to 50 from the registers, no angles.
  EXPECT_EQ(MHA_getHaValue(0, 0, 0, 50), ha50);
  EXPECT_EQ(MHA_getHphvValue(0, 2, 0, 1), hphv1);
  EXPECT_EQ(MHA_getHppvValue(0, 0, 0, 1), IEC61850GLUE_NOT_AVAILABLE_FLOAT);
  for (auto [phase, part, order, instance] :
       {std::tuple{0, 0, 51u, 0}, {3, 0, 5u, 0}, {0, 2, 5u, 0}, {0, 0, 5u, 1}, {1, 1, 5u, 0}, {0, 0, 0u, 0}})
    EXPECT_EQ(
        MHA_getHaValue(static_cast<uint16_t>(instance), static_cast<uint8_t>(phase), static_cast<uint8_t>(part), order),
        IEC61850GLUE_NOT_AVAILABLE_FLOAT);
  EXPECT_EQ(MHA_getNumCycles("0", 0), 1u);
  EXPECT_EQ(MHA_getEvalTime("0", 1), 2000u);
  // The stack reads them through mapping texts too.
  Iec61850Value v;
  ASSERT_EQ(IEC61850STACK_readAttribute("MHAI1", "HA$mag50", &v), 1);
  EXPECT_EQ(v.real, ha50);
  ASSERT_EQ(IEC61850STACK_readAttribute("MHAI1", "HA$numCyc", &v), 1);
  EXPECT_EQ(v.unsigned_value, 1u);
  // Offline: every getter "not available".
  Meter::offline(0xCA00);
  EXPECT_EQ(MHA_getHaValue(0, 0, 0, 50), IEC61850GLUE_NOT_AVAILABLE_FLOAT);
  EXPECT_EQ(MHA_getNumCycles("0", 0), 0u);
}

// Volts mode 1: the line voltages carry the distortion, the phase ones are
// not served; a change while online rebuilds the map at the next step.
TEST_F(Mhai, VoltsModeOne) {
  std::string file = cid();
  file.replace(file.find("<DOI name=\"Hz\">"), 0,
               "<DOI name=\"ThdPhV\"><SDI name=\"phsA\"><DAI name=\"db\"><Val>0</Val></DAI></SDI></DOI>"
               "<DOI name=\"ThdPPV\"><SDI name=\"phsAB\"><DAI name=\"db\"><Val>0</Val></DAI></SDI></DOI>");
  // The frequency linked gives the node its speed (the fixed links'
  // modules are not sequenced).
  link(0xCA00, with({{12, NUM[0]}}));
  value(0, 60.0f);
  Meter::online(0xCA00);
  run_stack(file);
  s.meter.passes(2);                        // the harmonic registers publish every second pass
  EXPECT_TRUE(available(MHA_Output[26]));   // ThdPhV.phsA
  EXPECT_FALSE(available(MHA_Output[50]));  // ThdPPV.phsAB
  Meter::offline(0x0100);
  ASSERT_EQ(Meter::write_text(0x7800, "35S - 3 Wire"), 1);
  Meter::online(0x0100);
  s.meter.passes(2);
  EXPECT_FALSE(available(MHA_Output[26]));
  EXPECT_TRUE(available(MHA_Output[50]));
  EXPECT_EQ(f(MHA_Output[50]), AnyData_CastTo_Float(&V1HarmRT[64]));
  EXPECT_EQ(MHA_getHphvValue(0, 0, 0, 1), IEC61850GLUE_NOT_AVAILABLE_FLOAT);
  EXPECT_EQ(MHA_getHppvValue(0, 0, 0, 1), AnyData_CastTo_Float(&V1HarmRT[1]));
  EXPECT_EQ(MHA_getEvalTime("0", 2), 2000u);
  Meter::offline(0x0100);
  ASSERT_EQ(Meter::write_text(0x7800, "DEMO"), 1);
  Meter::online(0x0100);
}

// ---- GGIO control nodes ------------------------------------------------------

constexpr uint16_t GIO = 0xC980, GIE = 0xC9C0;
constexpr uint16_t GIO_MODE[] = {0xC0FC, 0xC0FD, 0xC0FE, 0xC0FF, 0xC100};
constexpr char SPCSO1[] = "CO$SPCSO1$Oper$ctlVal";
constexpr char SPCSO3[] = "CO$SPCSO3$Oper$ctlVal";

TEST_F(Nodes, GgioModesControlsAndPermissions) {
  Meter::create(0xCB, GIO);
  Meter::create(0x88, 0x0280);  // Digital Input 1: its state never changed
  link(GIO, links(8, {{0, BOOL1}, {5, 0x6001}, {6, BOOL1}}));
  ASSERT_EQ(Meter::write_text(GIO_MODE[0], "IEC 61850 ctlVal"), 1);
  ASSERT_EQ(Meter::write_text(GIO_MODE[4], "IEC 61850 ctlVal"), 1);
  Meter::online(GIO);
  EXPECT_EQ(Meter::write_text(GIO_MODE[1], "IEC 61850 ctlVal"), 0);  // online: no setup changes
  ASSERT_EQ(Meter::write_bool(BOOL1, 1), 1);
  run_stack();
  // Mode 1: the stack's value (0 before any control) though linked; mode 0:
  // the input.
  EXPECT_EQ(AnyData_CastTo_Boolean(&GIO_Output[0]), 0u);
  EXPECT_TRUE(available(GIO_Output[0]));
  EXPECT_FALSE(available(GIO_Output[1]));  // mode 0, unlinked
  // Ind1 on a register whose time stamp was never set; Ind2 on one without.
  EXPECT_FALSE(available(GIO_Output[5]));
  EXPECT_EQ(AnyData_CastTo_Boolean(&GIO_Output[6]), 1u);

  // Controls: only in mode 1, only controls the file names, only while
  // running.
  EXPECT_EQ(IEC61850STACK_operateBooleanControl("ONB1_GGIO1", SPCSO1, 1), 1);
  EXPECT_EQ(IEC61850STACK_operateBooleanControl("ONB1_GGIO1", SPCSO3, 1), 0);                   // mode 0
  EXPECT_EQ(IEC61850STACK_operateBooleanControl("ONB1_GGIO1", "CO$SPCSO5$Oper$ctlVal", 1), 0);  // not in the file
  EXPECT_EQ(IEC61850STACK_operateBooleanControl("EXP2_GGIO2", SPCSO1, 1), 0);                   // node offline
  s.meter.pass();
  EXPECT_EQ(AnyData_CastTo_Boolean(&GIO_Output[0]), 1u);
  EXPECT_EQ(GIO_updateTime[0].seconds, s.meter.now());

  // Permission names a leaf by its whole reference or its data object only.
  struct Case {
    const char* text;
    int selected;
  };
  for (const Case c : {Case{SPCSO1, 1}, Case{"SPCSO1", 1}, Case{"SPCSO5", 1}, Case{"SPCSO3", 0}, Case{"SPCSO6", 0},
                       Case{"", 0}, Case{"CO", 0}, Case{"SPCSO", 0}, Case{"$Oper$ctlVal", 0}})
    EXPECT_EQ(GIO_isIec61850ControlModeSelected(c.text), c.selected) << c.text;
  FrameworkLock lock;
  EXPECT_EQ(IEC61850GLUE_isControlAllowedForOnboardGgioModule("SPCSO1"), 1);
  EXPECT_EQ(IEC61850GLUE_isControlAllowedForOnboardGgioModule("CO"), 0);
  EXPECT_EQ(IEC61850GLUE_isControlAllowedForExpGgioModuleAnalogOutput(), 0);
}

TEST_F(Nodes, ExpansionIntegerControlsAndControlOnlyOnline) {
  Meter::create(0xCC, GIE);
  // Every mode 0, nothing linked: online in a sequence of no inputs.
  Meter::online(GIE);
  Meter::offline(GIE);
  ASSERT_EQ(Meter::write_text(0xC14A, "IEC 61850 ctlVal"), 1);  // SPCSO8
  Meter::online(GIE);
  comtest::Call period;
  ASSERT_EQ(period.run(GIE, 1005), 1);
  EXPECT_EQ(period.reply_u32(), 3u);  // once a second
  run_stack();
  EXPECT_EQ(AnyData_CastTo_INT32(&GIE_Output[16 + 1]), 2147483647);  // ISCSO2: nothing received
  EXPECT_EQ(IEC61850STACK_operateIntegerControl("EXP2_GGIO2", "CO$ISCSO2$Oper$ctlVal", -42), 1);
  EXPECT_EQ(IEC61850STACK_operateIntegerControl("EXP2_GGIO2", "CO$ISCSO1$Oper$ctlVal", 5), 0);  // not in the file
  EXPECT_EQ(IEC61850STACK_operateIntegerControl("ONB1_GGIO1", "CO$ISCSO2$Oper$ctlVal", 5), 0);
  EXPECT_EQ(IEC61850STACK_operateBooleanControl("EXP2_GGIO2", "CO$SPCSO8$Oper$ctlVal", 1), 1);
  s.meter.pass();
  EXPECT_EQ(AnyData_CastTo_INT32(&GIE_Output[17]), -42);
  EXPECT_EQ(AnyData_CastTo_Boolean(&GIE_Output[7]), 1u);
  EXPECT_EQ(GIE_isIec61850ControlModeSelected("SPCSO8"), 1);
  // Stopped: controls refused, outputs reset.
  IEC61850GLUE_updateIec61850StackState(7);
  EXPECT_EQ(IEC61850STACK_operateIntegerControl("EXP2_GGIO2", "CO$ISCSO2$Oper$ctlVal", 1), 0);
  s.meter.pass();
  EXPECT_FALSE(available(GIE_Output[17]));
}

}  // namespace
