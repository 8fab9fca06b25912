// The calibration procedures: term writes and their announcement, the
// debug-port writes by channel and selector, offset calibration, the tables,
// force levels, bounds and full scales, and the gain-stage names.
#include "measure/calibrat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/evr.h"
#include "host/ravo_interfaces.h"
#include "measure/calc_JZ.h"
#include "measure/pow.h"
#include "measure/qcalc_JZ.h"
#include "support/calibration.h"
#include "support/event_log.h"

namespace {

using fixture::CalibrationTest;

// The calibration events logged so far.
std::vector<EventRecord> calibration_events() {
  // Other events may be in the log too; the effect handle 3 picks out the calibration ones, and
  // their order in the log is kept.
  std::vector<EventRecord> out;
  for (const EventRecord& r : fixture::logged_events())
    if (r.effect_handle == 3) out.push_back(r);
  return out;
}

void expect_calibration_event(const EventRecord& r, const AnyData& text) {
  EXPECT_EQ(r.priority, 25);
  EXPECT_EQ(r.state, 0);
  EXPECT_EQ(r.cause_handle, 0);
  // Texts are compared by their string index, so two values match when they refer to the same
  // string.
  EXPECT_EQ(AnyStr_IndexOf(&r.cause_value), AnyStr_IndexOf(&AnyStr_Extern));
  EXPECT_EQ(r.effect_handle, 3);
  EXPECT_EQ(AnyStr_IndexOf(&r.effect_value), AnyStr_IndexOf(&text));
}

// One announcement: one backup request for the Factory manager, one error
// report (48, code) and one calibration event with the text.
void expect_one_announcement(uint32_t code, const AnyData& text) {
  // The counters add up since the last reset. A test that checks several announcements has to call
  // reset_calibration between them, as the loops below do.
  EXPECT_EQ(HOST_backupRequests.count.load(), 1u);
  EXPECT_EQ(HOST_backupRequests.last_code.load(), 151u);
  EXPECT_EQ(HOST_errorReports.count.load(), 1u);
  EXPECT_EQ(HOST_errorReports.last_code.load(), 48u);
  EXPECT_EQ(HOST_errorReports.last_detail.load(), code);
  const std::vector<EventRecord> events = calibration_events();
  // Stops here when the list is empty, since events[0] would not exist.
  ASSERT_EQ(events.size(), 1u);
  expect_calibration_event(events[0], text);
}

void expect_no_announcement() {
  // All three traces are checked, because an announcement leaves a backup request, an error report
  // and an event.
  EXPECT_EQ(HOST_backupRequests.count.load(), 0u);
  EXPECT_EQ(HOST_errorReports.count.load(), 0u);
  EXPECT_TRUE(calibration_events().empty());
}

TEST_F(CalibrationTest, StartUpFullScalesAndBounds) {
  for (const AnyData* s : {&VN_FullScale, &V4N_FullScale, &IN_FullScale, &IO_FullScale}) {
    EXPECT_EQ(s->type, ADT_FLOAT);
    EXPECT_EQ(s->flag, 0);
  }
  EXPECT_FLOAT_EQ(VN_FullScale.v.f, 690.0f);
  EXPECT_FLOAT_EQ(IN_FullScale.v.f, 0.75f);
  EXPECT_FLOAT_EQ(IO_FullScale.v.f, 24.0f);
  EXPECT_FLOAT_EQ(V4N_FullScale.v.f, 0.0f);
  EXPECT_DOUBLE_EQ(cali_CCBounds_Low(), 0.8);
  EXPECT_DOUBLE_EQ(cali_CCBounds_High(), 1.2);
  EXPECT_DOUBLE_EQ(Cal.ccLow, 0.8);  // the bounds live in the run record
  // The lower limit itself counts as inside, while a value just above the upper limit does not.
  EXPECT_EQ(cali_calconst_inbounds(0.8), 1);
  EXPECT_EQ(cali_calconst_inbounds(1.2000001), 0);
}

TEST_F(CalibrationTest, TermWritesStoreByGainChannelAndPrintTheRow) {
  // Goes one past the last stage, 11, to show that a write to an unknown stage is ignored.
  for (uint16_t g = 0; g <= 12; ++g) {
    // These stages accept the calls but keep nothing, so their terms read back as 0.
    const bool has_terms = g != GC_V5V && g != GC_I1B && g != 12;
    clear_output();
    CALI_ccWrite(g, 1.125f, 0, 0);
    CALI_nlWrite(g, 2.5f, 0, 0);
    CALI_delayWrite(g, 12.5f, 0, 0);
    CALI_offsetWrite(g, -7, 0, 0);
    EXPECT_FLOAT_EQ(CALI_ccRead(g), has_terms ? 1.125f : 0.0f) << g;
    EXPECT_FLOAT_EQ(CALI_nlRead(g), has_terms ? 2.5f : 0.0f) << g;
    EXPECT_FLOAT_EQ(CALI_delayRead(g), has_terms ? 12.5f : 0.0f) << g;
    EXPECT_EQ(CALI_offsetRead(g), has_terms ? -7 : 0) << g;
    if (g == 12) {
      EXPECT_EQ(take_output(), "") << "no row above 11";
    }
  }
  EXPECT_EQ(cali_v1NDelay.type, ADT_FLOAT);
  EXPECT_EQ(V1N_offset.type, ADT_INT32);
  // The last argument of each write was 0, which stores the term without announcing it.
  expect_no_announcement();

  clear_output();
  CALI_ccWrite(GC_I2O, 1.0625f, 0, 0);
  CALI_nlWrite(GC_I2O, 0.5f, 0, 0);
  CALI_delayWrite(GC_I2O, 12.5f, 0, 0);
  CALI_offsetWrite(GC_I2O, -7, 0, 0);
  // The row prints what is stored, not what was passed in, hence 0 and not 1.0. Unlike stage 12,
  // V5V does have a name to print.
  CALI_ccWrite(GC_V5V, 1.0f, 0, 0);  // no terms, the row still shows 0
  EXPECT_EQ(take_output(),
            "  I2        I2O               1.062500000 \n\r"
            "  I2        I2O        NL     0.500000000\n\r"
            "  I2        I2O        DLY     12.500000\n\r"
            "  I2        I2O        OFFSET          -7\n\r"
            "  VLN_AVE        V5V               0.000000000 \n\r");

  // Without a port the write still takes effect but prints nothing; the earlier text has already
  // been taken.
  CALI_ccWrite(GC_V1N, 1.25f, CALI_NO_PORT, 0);
  EXPECT_EQ(fixture::port_text(0), "");
}

TEST_F(CalibrationTest, ConstantWriteByCurrentChannelAnnouncesOnlyTheLast) {
  // Channel 4 is I1. The first value goes to its nominal stage and the second to the over-range
  // one: two rows are printed, but the request to announce is passed on once.
  ASSERT_EQ(CALI_ccPortWrite(0, 4, 1.0625f, 0.9375f, 1), 0);
  EXPECT_FLOAT_EQ(CALI_ccRead(GC_I1N), 1.0625f);
  EXPECT_FLOAT_EQ(CALI_ccRead(GC_I1O), 0.9375f);
  EXPECT_EQ(take_output(),
            "  I1        I1N               1.062500000 \n\r"
            "  I1        I1O               0.937500000 \n\r");
  expect_one_announcement(0x123, AnyStr_CalibrationKWR);
  // The core's constants are rebuilt.
  EXPECT_DOUBLE_EQ(CalRMSConst[GC_I1O], 0.9375);
  EXPECT_DOUBLE_EQ(CalRMSConst[GC_I1N], 1.0625);
}

TEST_F(CalibrationTest, PortWritesByChannelAnnounceTheirKind) {
  // The three functions share one signature, so a single loop can run the same writes and compare
  // the code and the event text that belong to each term.
  struct Case {
    const char* name;
    int (*write)(uint16_t, uint16_t, float, float, int);
    float (*read)(uint16_t);
    uint32_t code;
    const AnyData* text;
  };
  const Case cases[] = {
      {"constant", CALI_ccPortWrite, CALI_ccRead, 0x123, &AnyStr_CalibrationKWR},
      {"noise", CALI_nlPortWrite, CALI_nlRead, 0x129, &AnyStr_CalibrationKWRN},
      {"delay", CALI_delayPortWrite, CALI_delayRead, 0x128, &AnyStr_CalibrationKWRP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::reset_calibration();
    // Voltages: one stage each, V4 included; the second value is ignored.
    for (uint16_t ch = 0; ch <= 3; ++ch) ASSERT_EQ(c.write(CALI_NO_PORT, ch, 1.125f, 0.5f, 0), 0);
    for (uint16_t g : {GC_V1N, GC_V2N, GC_V3N, GC_V4N}) EXPECT_FLOAT_EQ(c.read(g), 1.125f) << g;
    ASSERT_EQ(c.write(CALI_NO_PORT, 6, 0.875f, 1.1875f, 1), 0);
    EXPECT_FLOAT_EQ(c.read(GC_I3N), 0.875f);
    EXPECT_FLOAT_EQ(c.read(GC_I3O), 1.1875f);
    expect_one_announcement(c.code, *c.text);
  }
}

TEST_F(CalibrationTest, OffsetWritesBySelector) {
  // The expected pairs stand in the order in which the stages are written, and the first of them
  // is used below to check the first printed row. Here selectors 11 and 33 include V4, unlike the
  // same selectors in a calibration run. Currents take 5 on the nominal and -9 on the over-range
  // stage.
  struct Case {
    uint16_t selector;
    std::vector<std::pair<uint16_t, int16_t>> expected;  // the others stay 0
  };
  // clang-format off
  const Case cases[] = {
      {0, {{GC_V1N, 5}}},
      {3, {{GC_V4N, 5}}},
      {5, {{GC_I2N, 5}, {GC_I2O, -9}}},
      {11, {{GC_V1N, 5}, {GC_V2N, 5}, {GC_V3N, 5}, {GC_V4N, 5}}},
      {22,
       {{GC_I1N, 5}, {GC_I1O, -9}, {GC_I2N, 5}, {GC_I2O, -9}, {GC_I3N, 5}, {GC_I3O, -9}}},
      {44,
       {{GC_I1N, 5}, {GC_I1O, -9}, {GC_I2N, 5}, {GC_I2O, -9}, {GC_I3N, 5}, {GC_I3O, -9}}},
      {33,
       {{GC_V1N, 5}, {GC_V2N, 5}, {GC_V3N, 5}, {GC_V4N, 5}, {GC_I1N, 5}, {GC_I1O, -9}, {GC_I2N, 5},
        {GC_I2O, -9}, {GC_I3N, 5}, {GC_I3O, -9}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    // Clears the offsets of the previous selector and the announcement counters; both would
    // otherwise spoil the checks below.
    fixture::reset_calibration();
    clear_output();
    ASSERT_EQ(CALI_offsetPortWrite(0, c.selector, 5, -9, 1), 0);
    for (uint16_t g = 0; g < 12; ++g) {
      // Stages that are not listed must still hold the 0 from the reset, so a write to a wrong
      // stage is caught as well.
      int16_t want = 0;
      for (const auto& [gain, value] : c.expected)
        if (gain == g) want = value;
      EXPECT_EQ(CALI_offsetRead(g), want) << g;
    }
    // One row per write, in writing order, and one announcement.
    const std::string out = take_output();
    size_t rows = 0;
    // The word occurs once in each row, so counting it counts the writes. Selector 33 gives 10:
    // four voltages and three currents with two stages.
    for (size_t at = out.find("OFFSET"); at != std::string::npos; at = out.find("OFFSET", at + 1)) ++rows;
    EXPECT_EQ(rows, c.expected.size());
    // The stage name begins in column 12 of a row, after two blanks and a ten-character channel
    // field. Finding it there shows that the first write came first.
    EXPECT_EQ(out.find(GainChannelString[c.expected.front().first]), 12u);
    expect_one_announcement(0x127, AnyStr_CalibrationKOWR);
  }
  // Counts beyond 16 bits are held at its limits.
  ASSERT_EQ(CALI_offsetPortWrite(CALI_NO_PORT, 4, 40000, -40000, 0), 0);
  EXPECT_EQ(CALI_offsetRead(GC_I1N), 32767);
  EXPECT_EQ(CALI_offsetRead(GC_I1O), -32768);
}

TEST_F(CalibrationTest, BadChannelsStoreNothingAndSaySo) {
  // Channels end at 6. The last argument asks for an announcement, which must not be made when
  // nothing has been stored.
  EXPECT_EQ(CALI_ccPortWrite(0, 7, 1.125f, 1.125f, 1), 1);
  EXPECT_EQ(CALI_delayPortWrite(0, 9, 1.0f, 1.0f, 1), 1);
  // 12 lies next to the group selector 11 but is no group itself, and 7 is just past the last
  // channel. Both are refused.
  EXPECT_EQ(CALI_offsetPortWrite(0, 12, 1, 1, 1), 1);
  EXPECT_EQ(CALI_offsetPortWrite(0, 7, 1, 1, 1), 1);
  EXPECT_EQ(take_output(),
            "WRONG CHANNEL NUMBER.\n\r"
            "WRONG CHANNEL NUMBER.\n\r"
            "WRONG CHANNEL NUMBER.\n\r"
            "WRONG CHANNEL NUMBER.\n\r");
  // The noise write reports a bad channel by its return value alone.
  EXPECT_EQ(CALI_nlPortWrite(0, 7, 1.0f, 1.0f, 1), 1);  // no message
  EXPECT_EQ(take_output(), "");
  for (uint16_t g = 0; g < 12; ++g) {
    // The constants still have their start values: 1.0, except for V4N, V5V and I1B, which read 0.
    EXPECT_FLOAT_EQ(CALI_ccRead(g), g == GC_V4N || g == GC_V5V || g == GC_I1B ? 0.0f : 1.0f);
    EXPECT_FLOAT_EQ(CALI_nlRead(g), 0.0f);
    EXPECT_EQ(CALI_offsetRead(g), 0);
  }
  expect_no_announcement();
}

TEST_F(CalibrationTest, ConstantTableInDisplayOrder) {
  // The arrays are indexed by gain stage, while the table runs V1, V2, V3, I1, I2, I3 with the
  // nominal stage first. Different values make a row with the wrong stage visible, and binary
  // fractions such as 0.9375 print exactly with nine decimals.
  const float cc[12] = {1.5f, 0.875f, 1.25f, 1.125f, 0.75f, 0.9375f, 1.0f, 1.0625f, 0.0f, 0.8125f, 0.0f, 1.1875f};
  const int16_t off[12] = {1, 5, -2, -4, 3, 7, 0, -6, 0, 9, 0, -8};
  const float nl[12] = {0.5f, 4.0f, 0.25f, 2.0f, 0.125f, 0.0625f, 0.0f, 8.0f, 0.0f, 32.0f, 0.0f, 16.0f};
  for (uint16_t g = 0; g < 12; ++g) {
    // Some of these constants, such as 1.5 and 0.75, lie outside the bounds of 0.8 to 1.2.
    // CALI_ccWrite stores them all the same; the bounds are not applied here.
    CALI_ccWrite(g, cc[g], CALI_NO_PORT, 0);
    CALI_offsetWrite(g, off[g], CALI_NO_PORT, 0);
    CALI_nlWrite(g, nl[g], CALI_NO_PORT, 0);
  }
  cali_CCBounds_Write(0.85, 1.15);
  const std::string cc_rows_v1 = "  V1        V1N               1.500000000 \n\r";
  const std::string cc_row_v2 = "  V2        V2N               1.250000000 \n\r";
  const std::string cc_rows_rest =
      "  V3        V3N               0.750000000 \n\r"
      "  I1        I1N               1.125000000 \n\r"
      "  I1        I1O               0.875000000 \n\r"
      "  I2        I2N               1.062500000 \n\r"
      "  I2        I2O               0.937500000 \n\r"
      "  I3        I3N               1.187500000 \n\r"
      "  I3        I3O               0.812500000 \n\r";
  // Only the constant rows and V2's offset row differ between the two wirings, so they are passed
  // in and the rest is shared. V4 has no row in any of the three parts.
  auto table = [&](const std::string& cc_rows, const std::string& v2_offset) {
    return dashes(48) + "CHANNEL   RANGE/GAIN  TYPE  CALIBRATION CONSTANT\n\r" + dashes(48) + cc_rows + dashes(54) +
           "CAL. CONST. BOUNDS:  0.850000000 - 1.150000000 \n\r" + dashes(54) +
           "  V1        V1N        OFFSET           1\n\r" + v2_offset +
           "  V3        V3N        OFFSET           3\n\r"
           "  I1        I1N        OFFSET          -4\n\r"
           "  I1        I1O        OFFSET           5\n\r"
           "  I2        I2N        OFFSET          -6\n\r"
           "  I2        I2O        OFFSET           7\n\r"
           "  I3        I3N        OFFSET          -8\n\r"
           "  I3        I3O        OFFSET           9\n\r" +
           dashes(54) +
           "  V1        V1N        NL     0.500000000\n\r"
           "  V2        V2N        NL     0.250000000\n\r"
           "  V3        V3N        NL     0.125000000\n\r"
           "  I1        I1N        NL     2.000000000\n\r"
           "  I1        I1O        NL     4.000000000\n\r"
           "  I2        I2N        NL     8.000000000\n\r"
           "  I2        I2O        NL     0.062500000\n\r"
           "  I3        I3N        NL     16.000000000\n\r"
           "  I3        I3O        NL     32.000000000\n\r" +
           dashes(54);
  };
  EXPECT_EQ(CALI_ccPortRead(0), 0);
  EXPECT_EQ(take_output(),
            table(cc_rows_v1 + cc_row_v2 + cc_rows_rest, "  V2        V2N        OFFSET          -2\n\r"));

  // 3-wire: no V2 constant row; the offset and noise rows stay (V2's offset
  // reads 0 in this wiring).
  POW_VoltsMode.v.u32 = 7;
  EXPECT_EQ(CALI_ccPortRead(0), 0);
  EXPECT_EQ(take_output(), table(cc_rows_v1 + cc_rows_rest, "  V2        V2N        OFFSET           0\n\r"));
}

TEST_F(CalibrationTest, DelayTableSkipsV2InThreeWire) {
  // Two stages get a value, one of them negative, to check the sign and the column width; the rest
  // show the 0 they were reset to.
  CALI_delayWrite(GC_V2N, 12.5f, CALI_NO_PORT, 0);
  CALI_delayWrite(GC_I3O, -3.25f, CALI_NO_PORT, 0);
  const std::string rows_v1 = "  V1        V1N        DLY      0.000000\n\r";
  const std::string row_v2 = "  V2        V2N        DLY     12.500000\n\r";
  const std::string rows_rest =
      "  V3        V3N        DLY      0.000000\n\r"
      "  I1        I1N        DLY      0.000000\n\r"
      "  I1        I1O        DLY      0.000000\n\r"
      "  I2        I2N        DLY      0.000000\n\r"
      "  I2        I2O        DLY      0.000000\n\r"
      "  I3        I3N        DLY      0.000000\n\r"
      "  I3        I3O        DLY     -3.250000\n\r";
  const std::string head = dashes(45) + "CHANNEL   RANGE/GAIN  TYPE  CALIBRATION TERM\n\r" + dashes(45);
  EXPECT_EQ(CALI_delayPortRead(0), 0);
  EXPECT_EQ(take_output(), head + rows_v1 + row_v2 + rows_rest + dashes(45));
  // In this table the wiring removes the whole V2 row, although the delay of 12.5 is still stored.
  POW_VoltsMode.v.u32 = POW_VMODE_35S;
  CALI_delayPortRead(0);
  EXPECT_EQ(take_output(), head + rows_v1 + rows_rest + dashes(45));
}

TEST_F(CalibrationTest, OffsetTableShowsTheActiveStageOfEachCurrent) {
  const int16_t off[12] = {1, 5, -2, -4, 3, 7, 0, -6, 0, 9, 0, -8};
  for (uint16_t g = 0; g < 12; ++g) CALI_offsetWrite(g, off[g], CALI_NO_PORT, 0);
  // I1 has counts on both stages, and then the nominal one is taken as active. I2 has counts on
  // the over-range stage alone.
  calc_hcResults.rmsCount[GC_I1N] = 5;  // I1: nominal active
  calc_hcResults.rmsCount[GC_I1O] = 5;
  calc_hcResults.rmsCount[GC_I2O] = 3;  // I2: over-range active
  // I3: no counts at all, so the over-range stage counts as active
  const float dc[12] = {1.5f, 99.0f, -2.5f, 10.5f, 0.0f, -7.5f, 0.0f, 42.0f, 0.0f, 0.0f, 0.0f, 17.0f};
  for (uint16_t g = 0; g < 12; ++g) calc_hcResults.dcOffset[g] = dc[g];
  // The stored offset is printed for both stages of a current; only the reading depends on which
  // stage is active.
  EXPECT_EQ(CALI_offsetPortRead(0), 0);
  EXPECT_EQ(take_output(), dashes(59) + "CHANNEL   RANGE/GAIN   TYPE   OFFSET CONST   OFFSET READING\n\r" + dashes(59) +
                               "  V1       V1N        OFFSET        1             1.5\n\r"
                               "  V2       V2N        OFFSET       -2            -2.5\n\r"
                               "  V3       V3N        OFFSET        3             0.0\n\r"
                               "  I1       I1N        OFFSET       -4            10.5\n\r"
                               "  I1       I1O        OFFSET        5             ***\n\r"
                               "  I2       I2N        OFFSET       -6             ***\n\r"
                               "  I2       I2O        OFFSET        7            -7.5\n\r"
                               "  I3       I3N        OFFSET       -8             ***\n\r"
                               "  I3       I3O        OFFSET        9             0.0\n\r"
                               "                                ***-gain stage not active  \n\r" +
                               dashes(59));
}

TEST_F(CalibrationTest, OffsetCalibrationTakesTheCountedStagesOfTheSelector) {
  // Set so that the order of the steps can be seen in the result: 100.9 is cut to 100 and then
  // multiplied by -1.
  CALC_channelPolarity[4] = -1;  // I1 inverted
  calc_hcResults.rmsCount[GC_V1N] = 10;
  calc_hcResults.dcOffset[GC_V1N] = -12.7f;
  calc_hcResults.rmsCount[GC_I1N] = 10;
  calc_hcResults.dcOffset[GC_I1N] = 100.9f;
  calc_hcResults.dcOffset[GC_I1O] = 55.0f;  // no count: not written
  // A stage without samples has no reading to trust, so this earlier offset must survive although
  // a value of 55 stands in its place.
  CALI_offsetWrite(GC_I1O, 7, CALI_NO_PORT, 0);

  // Selector 4 names I1 only: V1N keeps its offset although it has a count.
  ASSERT_EQ(CALI_offsetPortCalibrate(0, 4), 0);
  EXPECT_EQ(CALI_offsetRead(GC_I1N), -100);  // truncated, then the polarity
  EXPECT_EQ(CALI_offsetRead(GC_I1O), 7);
  EXPECT_EQ(CALI_offsetRead(GC_V1N), 0);
  EXPECT_EQ(take_output(),
            "  I1        I1N        OFFSET        -100\n\r"
            "OFFSET CALIBRATION COMPLETED. Type KORD [ENTER] to see results.\n\r");
  expect_one_announcement(0x126, AnyStr_CalibrationKALO);

  // Selector 33 takes V1N as well; a count beyond 16 bits is held at the limit.
  calc_hcResults.rmsCount[GC_V3N] = 1;
  calc_hcResults.dcOffset[GC_V3N] = 40000.0f;
  // I1 and V1N still have their counts from above, so this call covers several stages at once. V2N
  // has none and stays at 0.
  ASSERT_EQ(CALI_offsetPortCalibrate(CALI_NO_PORT, 33), 0);
  // The fraction is cut off toward zero: -12.7 becomes -12, not -13.
  EXPECT_EQ(CALI_offsetRead(GC_V1N), -12);
  EXPECT_EQ(CALI_offsetRead(GC_V3N), 32767);
  EXPECT_EQ(CALI_offsetRead(GC_V2N), 0);
  // The polarity is a global table, so the inverted entry is put back for the tests that follow.
  CALC_channelPolarity[4] = 1;
}

TEST_F(CalibrationTest, OffsetCalibrationWithoutCountsStillReportsCompletion) {
  CALI_offsetWrite(GC_I2N, 3, CALI_NO_PORT, 0);
  // Nothing is measured and no row is printed, but the command still succeeds, reports completion
  // and makes its announcement.
  ASSERT_EQ(CALI_offsetPortCalibrate(0, 5), 0);
  EXPECT_EQ(CALI_offsetRead(GC_I2N), 3);
  EXPECT_EQ(take_output(), "OFFSET CALIBRATION COMPLETED. Type KORD [ENTER] to see results.\n\r");
  expect_one_announcement(0x126, AnyStr_CalibrationKALO);

  fixture::reset_calibration();
  // 8 is neither a channel nor a group, so in contrast to the case above the call fails and
  // nothing is announced.
  EXPECT_EQ(CALI_offsetPortCalibrate(0, 8), 1);
  EXPECT_EQ(take_output(), "WRONG CHANNEL NUMBER.\n\r");
  expect_no_announcement();
}

TEST_F(CalibrationTest, BoundsWrite) {
  // The old bounds have to be printed before the new ones are stored, because both lines read the
  // same two fields.
  EXPECT_EQ(cali_CCBounds_PortWrite(0, 0.9, 1.1), 0);
  EXPECT_EQ(take_output(), dashes(45) + "OLD CALIBRATION CONSTANT BOUNDS:  0.800000000 - 1.200000000 \n\r" +
                               "NEW CALIBRATION CONSTANT BOUNDS:  0.900000000 - 1.100000000 \n\r" + dashes(45));
  // 0.85 was inside the old bounds of 0.8 to 1.2, so its refusal shows that the new ones are in
  // use.
  EXPECT_EQ(cali_calconst_inbounds(0.85), 0);
  EXPECT_EQ(cali_calconst_inbounds(1.05), 1);
}

TEST_F(CalibrationTest, ForceLevels) {
  const std::string head = dashes(48) + "CHANNEL   FORCE LEVEL [%]      FORCE VALUE     \n\r" +
                           "          OF FULL SCALE                       \n\r" + dashes(48);
  // The level is a percentage of full scale: 0.072464 % of 690 V is 0.5 V. The current line refers
  // to the over-range 24 A, where 0.000833 % is 0.0002 A.
  const std::string v_line = "V1,2,3       0.072464           0.50000 [V]\n\r";
  EXPECT_EQ(CALI_forcePortRead(0), 0);
  EXPECT_EQ(take_output(), head + v_line + "I1,2,3       0.000833           0.00020 [A]\n\r");

  // The secondary-side value, whatever the CT ratio.
  AnyData_Set_Float(&IPrim, 50.0f);
  CalcInit_scales();
  EXPECT_EQ(CALI_forcePortWrite(0, 22, 0.5f), 0);
  EXPECT_FLOAT_EQ(I_force.v.f, 0.5f);
  // 0.5 % of 24 A is 0.12 A on the secondary side. The calculation core works with the primary
  // value, 0.12 * 50 / 5 = 1.2, while the table goes on showing 0.12.
  EXPECT_NEAR(Force[4], 1.2, 1e-12);
  EXPECT_EQ(take_output(),
            "NEW NOISE FLOOR VALUES SET.\n\r" + head + v_line + "I1,2,3       0.500000           0.12000 [A]\n\r");
  EXPECT_EQ(HOST_backupRequests.count.load(), 1u);

  // Voltage selectors 0..2 and 11, current selectors 4..6, 22 and 44.
  for (uint16_t s : {0, 1, 2, 11}) {
    EXPECT_EQ(CALI_forcePortWrite(CALI_NO_PORT, s, 1.0f + s), 0);
    EXPECT_FLOAT_EQ(V_force.v.f, 1.0f + s);
  }
  for (uint16_t s : {4, 5, 6, 44}) {
    EXPECT_EQ(CALI_forcePortWrite(CALI_NO_PORT, s, 1.0f + s), 0);
    EXPECT_FLOAT_EQ(I_force.v.f, 1.0f + s);
  }
  // V4 has no force level, and 33 would mix volts and amperes in one value, so both are refused
  // just like the unknown 7.
  for (uint16_t s : {3, 7, 33}) {
    clear_output();
    EXPECT_EQ(CALI_forcePortWrite(0, s, 9.0f), 1) << s;
    EXPECT_EQ(take_output(), "INVALID CHANNEL NUMBER.\n\r") << s;
  }
  // The last accepted writes, 1 + 11 and 1 + 44, are still in place: the refused 9.0 has reached
  // neither level.
  EXPECT_FLOAT_EQ(V_force.v.f, 12.0f);
  EXPECT_FLOAT_EQ(I_force.v.f, 45.0f);
}

TEST_F(CalibrationTest, FullScales) {
  const std::string head = dashes(44) + "GAIN CHANNEL            FULL SCALE          \n\r" + dashes(44);
  EXPECT_EQ(cali_FullScale_PortRead(0), 0);
  EXPECT_EQ(take_output(), head +
                               "V1,V2,V3 NOMINAL      \t  690.0000 [V]\n\r"
                               "I1,I2,I3 NOMINAL     \t    0.7500 [A]\n\r"
                               "I1,I2,I3 OVERRANGE     \t   24.0000 [A]\n\r");

  // For a current selector the first value is the nominal and the second the over-range full
  // scale. They apply to the three phases together.
  ASSERT_EQ(cali_FullScale_PortWrite(0, 44, 1.5f, 30.0f), 0);
  EXPECT_FLOAT_EQ(fullScale[GC_I2N], 1.5f);  // the scales are rebuilt
  EXPECT_FLOAT_EQ(fullScale[GC_I2O], 30.0f);
  EXPECT_EQ(take_output(), "NEW FULL SCALE VALUES SET.\n\r" + head +
                               "V1,V2,V3 NOMINAL      \t  690.0000 [V]\n\r"
                               "I1,I2,I3 NOMINAL     \t    1.5000 [A]\n\r"
                               "I1,I2,I3 OVERRANGE     \t   30.0000 [A]\n\r");
  EXPECT_EQ(HOST_backupRequests.count.load(), 1u);

  // Selector 3 sets V4 alone. The printed table has no line for it, so the result is checked in
  // fullScale.
  ASSERT_EQ(cali_FullScale_PortWrite(CALI_NO_PORT, 3, 240.0f, 0.0f), 0);
  EXPECT_FLOAT_EQ(fullScale[GC_V4N], 240.0f);
  // A voltage has a single stage, so the second value is not used.
  ASSERT_EQ(cali_FullScale_PortWrite(CALI_NO_PORT, 11, 600.0f, 0.0f), 0);
  EXPECT_FLOAT_EQ(fullScale[GC_V1N], 600.0f);

  // Another selector stores nothing, yet the power-meter settings are to be
  // sent again.
  qcalc_sendPowerMeterSettings = 0;
  EXPECT_EQ(cali_FullScale_PortWrite(0, 33, 1.0f, 1.0f), 1);
  EXPECT_EQ(take_output(), "WRONG CHANNEL NUMBER.\n\r");
  EXPECT_EQ(qcalc_sendPowerMeterSettings, 1);
  // The values are those of the last accepted writes, 600 V from selector 11 and 1.5 A from
  // selector 44.
  EXPECT_FLOAT_EQ(VN_FullScale.v.f, 600.0f);
  EXPECT_FLOAT_EQ(IN_FullScale.v.f, 1.5f);
  VN_FullScale.flag = 1;
  cali_FullScales_Init();  // the start-up values again
}

// Needs no fixture, since the lookup works on its argument alone. Case is ignored and letters
// after a complete name do no harm, so "i3nx" still gives 11. A name that is too short, empty,
// unknown or null gives 0xFFFF.
TEST(CalibrationNames, StringToGainStage) {
  // clang-format off
  const std::pair<const char*, uint16_t> cases[] = {
      {"i2o", 5}, {"V1N", 0}, {"v1n", 0}, {"I3n", 11}, {"i3nx", 11}, {"V5v", 8}, {"V1", 0xFFFF},
      {"", 0xFFFF}, {"AUTORANGE", 0xFFFF}, {"x", 0xFFFF}, {nullptr, 0xFFFF},
  };
  // clang-format on
  for (const auto& [text, gain] : cases) EXPECT_EQ(CALI_stringToGainStage(text), gain) << (text ? text : "null");
  // A writable array, so that a conversion to upper case done in the caller's own string would
  // show up in the comparison below.
  char mine[] = "i2o";
  CALI_stringToGainStage(mine);
  EXPECT_STREQ(mine, "i2o");
}

}  // namespace
