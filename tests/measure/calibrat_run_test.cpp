// The calibration run, with the test as the calibration task: the start
// message's state is handed to the state setter, then the run is stepped
// once a "second" with a synthetic accumulation buffer and the one-second
// RMS the test puts into the calculation core.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>

#include "framework/evr.h"
#include "host/ravo_interfaces.h"
#include "measure/calc_JZ.h"
#include "measure/calibrat.h"
#include "measure/pow.h"
#include "measure/qcalc_JZ.h"
#include "support/calibration.h"
#include "support/event_log.h"

namespace {

// Two ports can be involved in a refusal: this warning goes to the port that asked, while kBusy
// goes to the port of the run already in progress.
constexpr char kWarning[] = "WARNING: Obsolete cal command!\n";
constexpr char kBusy[] = "\n\rCALIBRATION BUSY. \a\n\r";
// Printed both when a channel fails during a second and when the run is stopped by request.
constexpr char kAborted[] = "CALIBRATION ABORTED. Type KREP [ENTER] to see results.\a\n\r";
constexpr char kDone[] = "CALIBRATION DONE. Type KREP [ENTER] to see results.   \a\n\r";

// One second of samples: the nominal stage of every channel active and
// counted in all blocks, nothing summed.
CalcAccumBuffer steady_second(uint32_t blocks = 4) {
  // Value initialisation matters: the stages not set below keep a count of 0, and the sums stay 0
  // until a noise test fills them in.
  CalcAccumBuffer b{};
  b.blocks = blocks;
  for (uint16_t ch = 0; ch < 7; ++ch) {
    const uint16_t g = QRTGain_to_RAW_Channel[ch * 2];
    b.activeGain[ch] = g;
    // The count has to equal the number of blocks. One less, 3 of 4, is taken as a stage change
    // during the second and ends the run, as FailuresAbortTheRun shows.
    b.count[g] = blocks;
  }
  return b;
}

std::string progress(uint32_t second) {
  // The leading blanks and carriage return wipe what stood on the line, and the closing carriage
  // return lets the next second overwrite this one.
  return "                     \rCALIBRATING : " + std::to_string(second) + " sec.\r";
}

// What a start stores.
auto stored() {
  // make_tuple copies the values, so a snapshot taken before a refused start can be compared with
  // the record afterwards. State, run status and mask are not part of it.
  return std::make_tuple(Cal.remaining, Cal.intervalLength, Cal.kind, Cal.selector, Cal.port, Cal.tolerance, Cal.vRef,
                         Cal.iRef);
}

class CalibrationRun : public fixture::CalibrationTest {
 protected:
  // A start as the debug command and the calibration task make it.
  void start(uint32_t selector, float vref, float iref, float ppm, uint32_t seconds, uint32_t attempts,
             int32_t kind = CALI_KIND_RMS, uint16_t port = 0) {
    // The settings are stored first; the state change and the first cali_work then act on them.
    // ASSERT in a helper leaves only the helper, so after a refusal the calling test still goes
    // on.
    ASSERT_EQ(cali_go_rms(port, selector, vref, iref, ppm, seconds, attempts, kind), 0);
    cali_set_state(CALI_STATE_START);
    // This step carries out the start and moves the run to COLLECT. It does not count as a second:
    // the first progress line after start() reads 1.
    cali_work(&buffer);
    clear_output();
  }
  // n seconds of the run; before each, `reading` sets the one-second RMS.
  void seconds(int n) {
    for (int i = 0; i < n; ++i) {
      // Called anew before each step because a reading may depend on CalRMSConst, which the run
      // changes when it corrects a channel. An empty function leaves CtempRMS as it is.
      if (reading) reading();
      cali_work(&buffer);
    }
  }

  CalcAccumBuffer buffer = steady_second();
  // RMS runs take their signal from here through CtempRMS. The noise tests leave it empty and put
  // their signal into buffer.sumsq instead.
  std::function<void()> reading;
};

TEST_F(CalibrationRun, SteadySignalIsCorrectedFirstAndAcceptedInTheSecondInterval) {
  // The ratio 480 / 120 = 4 turns the 690 V full scale into 690 * 4 = 2760, so a scale with the
  // ratio can be told from one without it.
  AnyData_Set_Float(&VPrim, 480.0f);  // PT 480:120
  CalcInit_scales();
  ASSERT_DOUBLE_EQ(Scale[GC_V1N], 2760.0);
  // V1 reads 128 V per unit of its constant against a 120 V reference.
  reading = [] { CtempRMS[0] = 128.0 * CalRMSConst[GC_V1N]; };
  // A constant left over from earlier, different from 1.0, so that the check after the start shows
  // that an RMS run resets it.
  CALI_ccWrite(GC_V1N, 1.125f, CALI_NO_PORT, 0);

  // Intervals of 3 s and at most 3 of them, so the run could last 9 s. The tolerance of 1000 ppm
  // is 0.12 V at 120 V.
  start(0, 120.0f, 5000.0f, 1000.0f, 3, 3);
  EXPECT_EQ(Cal.state, CALI_STATE_COLLECT);
  EXPECT_EQ(Cal.runStatus, CALI_RUN_IN_PROGRESS);
  EXPECT_EQ(Cal.mask, 1u);
  EXPECT_EQ(Cal.channel[0].gain, GC_V1N);
  EXPECT_FLOAT_EQ(CALI_ccRead(GC_V1N), 1.0f);  // the run starts from 1.0
  // Unit ratios while the run lasts, currents in milliamperes.
  EXPECT_DOUBLE_EQ(Scale[GC_V1N], 690.0);
  EXPECT_DOUBLE_EQ(Scale[GC_V4N], 690.0);
  EXPECT_FLOAT_EQ(fullScale[GC_I2N], 750.0f);
  // 0.75 A is 750 mA, and the over-range 24 A becomes 24000 mA. The derived tables checked below
  // must follow, since they are products or squares of these scales.
  EXPECT_DOUBLE_EQ(Scale[GC_I2N], 750.0);
  EXPECT_DOUBLE_EQ(Scale[GC_I3O], 24000.0);
  EXPECT_DOUBLE_EQ(ScaleSqrd[GC_V1N], 690.0 * 690.0);
  EXPECT_DOUBLE_EQ(VAscale[GC_V1N][GC_I1O], 690.0 * 24000.0);
  EXPECT_FLOAT_EQ(qcalc_hsScale[GC_I1N], 750.0f);

  // The interval reads 128 V with constant 1.0, so the new constant is 1.0 * 120 / 128 = 0.9375.
  // The next interval then reads 128 * 0.9375 = 120 V.
  seconds(3);  // the first evaluation only corrects
  EXPECT_EQ(Cal.channel[0].status, CALI_CH_CALIBRATING);
  EXPECT_FLOAT_EQ(CALI_ccRead(GC_V1N), 0.9375f);
  EXPECT_EQ(Cal.state, CALI_STATE_COLLECT);
  // The corrected constant is already stored, yet nothing is reported until the run has ended.
  EXPECT_EQ(HOST_errorReports.count.load(), 0u);
  EXPECT_EQ(take_output(), progress(1) + progress(2) + progress(3));

  seconds(3);  // 120 V now: accepted
  // The run ends after 6 of its 9 possible seconds, because the one selected channel has been
  // accepted.
  EXPECT_EQ(Cal.state, CALI_STATE_IDLE);
  EXPECT_EQ(Cal.runStatus, CALI_RUN_COMPLETED);
  EXPECT_EQ(Cal.channel[0].status, CALI_CH_ACK_TOLERANCE);
  EXPECT_EQ(Cal.channel[0].secondsUsed, 6u);
  EXPECT_FLOAT_EQ(CALI_ccRead(GC_V1N), 0.9375f);
  EXPECT_DOUBLE_EQ(CalPoint[GC_V1N], 120.0);  // its noise level was 0
  EXPECT_DOUBLE_EQ(CalConstAtCalPoint[GC_V1N], 0.9375);
  // Channels outside the mask hold this status from the start of the run, so they do not keep it
  // from ending.
  for (uint16_t ch = 1; ch < 7; ++ch) EXPECT_EQ(Cal.channel[ch].status, CALI_CH_ACK_TOLERANCE) << ch;
  EXPECT_EQ(take_output(), progress(4) + progress(5) + progress(6) + kDone);
  // The ratios return; one announcement for the whole run.
  EXPECT_DOUBLE_EQ(Scale[GC_V1N], 2760.0);
  EXPECT_DOUBLE_EQ(Scale[GC_I2N], 0.75);
  // The counters cover the whole run, so the constant written after the first interval must not
  // have added a report or a backup request of its own.
  EXPECT_EQ(HOST_errorReports.count.load(), 1u);
  EXPECT_EQ(HOST_errorReports.last_detail.load(), 0x122u);
  EXPECT_EQ(HOST_backupRequests.count.load(), 1u);
  const std::vector<EventRecord> events = fixture::logged_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].effect_handle, 3);
  EXPECT_EQ(AnyStr_IndexOf(&events[0].effect_value), AnyStr_IndexOf(&AnyStr_CalibrationKAL));

  // The port is idle again, so the full table is printed. Its time column shows the 6 seconds
  // used, not the 9 that were allowed.
  cali_present_results(0);
  EXPECT_EQ(take_output(), "\nRMS CALIBRATION REPORT FOR SINGLE CHANNEL \n\r" + dashes(75) +
                               "RUN STATUS:   CALIBRATION COMPLETED\n\r"
                               "RUN TIME: 6\n\r" +
                               dashes(75) +
                               "INPUT    RANGE       RANGE         TIME      TOLERANCES [ppm]  CALIBRATION \n\r"
                               "CHANNEL  (GAIN)      STATUS        USED[s]     RMS               CONSTANT  \n\r" +
                               dashes(75) +
                               "   V1    V1N        ACK TOLERANCE      6       0.0             0.937500000  \n\r" +
                               dashes(75) + "\a");
  AnyData_Set_Float(&VPrim, 120.0f);
}

TEST_F(CalibrationRun, SelectorsChooseTheChannels) {
  // Bit n of the mask stands for channel n: V1 to V3 are bits 0 to 2, V4 is bit 3, and I1 to I3
  // are bits 4 to 6. The group selectors 11 and 33 leave V4 out, and in the three-wire modes they
  // drop V2 too, so 0x77 becomes 0x75. From 0x80 on the low bits are the mask itself: 0x80 + 0x11
  // gives V1 and I1.
  struct Case {
    uint32_t selector;
    uint16_t volts_mode;
    uint32_t mask;
  };
  // clang-format off
  const Case cases[] = {
      {11, 0, 0x07}, {11, POW_VMODE_35S, 0x05}, {11, 7, 0x05}, {3, 0, 0x08},      {22, 0, 0x70},
      {44, 0, 0x70}, {33, 0, 0x77},             {33, 7, 0x75}, {0x80 + 0x11, 1, 0x11},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    // The wiring mode must be in place before the start, because the mask is worked out from it
    // there.
    POW_VoltsMode.v.u32 = c.volts_mode;
    CalcInit_scales();
    start(c.selector, 120.0f, 5000.0f, 100.0f, 2, 2);
    EXPECT_EQ(Cal.mask, c.mask);
    for (uint16_t ch = 0; ch < 7; ++ch) {
      const bool in = (c.mask >> ch & 1u) != 0;
      // A channel that is not selected is marked as accepted at once, and its gain and reference
      // are not checked here.
      EXPECT_EQ(Cal.channel[ch].status, in ? CALI_CH_CALIBRATING : CALI_CH_ACK_TOLERANCE) << ch;
      if (!in) continue;
      EXPECT_EQ(Cal.channel[ch].gain, QRTGain_to_RAW_Channel[ch * 2]) << ch;
      // Channels 0 to 3 take the voltage reference and 4 to 6 the current reference, the latter in
      // milliamperes.
      EXPECT_DOUBLE_EQ(Cal.channel[ch].reference, ch <= 3 ? 120.0 : 5000.0) << ch;
    }
    // Setting the state only requests the abort; the cali_work step winds the run up. Without it
    // the next start in the loop would be refused as busy.
    cali_set_state(CALI_STATE_ABORT);
    cali_work(&buffer);
    ASSERT_EQ(Cal.state, CALI_STATE_IDLE);
  }
}

TEST_F(CalibrationRun, CurrentsAreCalibratedInMilliamperes) {
  // The ratio 50 / 5 = 10 gives a normal scale of 0.75 * 10 = 7.5. During the run it must be 750,
  // which is milliamperes without the ratio.
  AnyData_Set_Float(&IPrim, 50.0f);  // CT 50:5
  CalcInit_scales();
  reading = [] { CtempRMS[4] = 5000.0; };  // 5 A on the nominal stage
  start(4, 120.0f, 5000.0f, 10.0f, 2, 2);
  EXPECT_DOUBLE_EQ(Scale[GC_I1N], 750.0);
  EXPECT_DOUBLE_EQ(Scale[GC_I1O], 24000.0);
  // Two intervals of 2 s are needed even though the first already reads exactly 5000 mA: the first
  // evaluation corrects, here by a factor of 1, and the second accepts.
  seconds(4);
  EXPECT_EQ(Cal.state, CALI_STATE_IDLE);
  EXPECT_EQ(Cal.channel[4].status, CALI_CH_ACK_TOLERANCE);
  EXPECT_EQ(Cal.channel[4].gain, GC_I1N);
  EXPECT_FLOAT_EQ(CALI_ccRead(GC_I1N), 1.0f);
  EXPECT_DOUBLE_EQ(Scale[GC_I1N], 7.5);  // back to the CT ratio
  AnyData_Set_Float(&IPrim, 5.0f);
}

TEST_F(CalibrationRun, FailuresAbortTheRun) {
  struct Case {
    const char* name;
    uint32_t selector;
    // Runs after the good reading has been set, so it may overwrite either the buffer or CtempRMS
    // for the failing second.
    std::function<void(CalcAccumBuffer&)> spoil;
    uint16_t channel;
    uint32_t status;
    int32_t run_status;
  };
  // The first three cases spoil the stage bookkeeping: 3 counts in 4 blocks, a switch from I1N to
  // I1O, and an active stage of 12, which is no gain stage. The last two spoil the RMS value
  // itself.
  const Case cases[] = {
      {"a block without the stage", 4, [](CalcAccumBuffer& b) { b.count[GC_I1N] = b.blocks - 1; }, 4,
       CALI_CH_AUTORANGING, CALI_RUN_AUTORANGING},
      {"the over-range stage takes over", 4,
       [](CalcAccumBuffer& b) {
         b.activeGain[4] = GC_I1O;
         b.count[GC_I1O] = b.blocks;
         b.count[GC_I1N] = 0;
       },
       4, CALI_CH_AUTORANGING, CALI_RUN_AUTORANGING},
      {"autoranging stage", 5, [](CalcAccumBuffer& b) { b.activeGain[5] = 12; }, 5, CALI_CH_AUTORANGING,
       CALI_RUN_AUTORANGING},
      {"no signal", 0, [](CalcAccumBuffer&) { CtempRMS[0] = 0.0; }, 0, CALI_CH_NO_SIGNAL, CALI_RUN_NO_SIGNAL},
      {"overflow", 0, [](CalcAccumBuffer&) { CtempRMS[0] = DBL_MAX; }, 0, CALI_CH_OVERFLOW, CALI_RUN_OVERFLOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both have to be renewed in each round, because the previous case left a finished run behind
    // and may have altered the buffer.
    fixture::reset_calibration();
    buffer = steady_second();
    reading = [] {
      for (int ch = 0; ch < 7; ++ch) CtempRMS[ch] = ch <= 3 ? 120.0 : 5000.0;
    };
    start(c.selector, 120.0f, 5000.0f, 100.0f, 3, 3);
    // One good second comes first, so the failure falls in second 2 and the run is seen to stop
    // before its 3 s interval is complete.
    seconds(1);
    ASSERT_EQ(Cal.state, CALI_STATE_COLLECT);
    clear_output();
    // Stepped by hand instead of through seconds(), which would call reading again after spoil and
    // put the good RMS value back.
    reading();
    c.spoil(buffer);
    cali_work(&buffer);
    EXPECT_EQ(Cal.state, CALI_STATE_IDLE);
    EXPECT_EQ(Cal.channel[c.channel].status, c.status);
    EXPECT_EQ(Cal.runStatus, c.run_status);
    EXPECT_EQ(Cal.channel[c.channel].secondsUsed, 2u);
    EXPECT_EQ(take_output(), progress(2) + kAborted);
    EXPECT_DOUBLE_EQ(Scale[GC_I1N], 0.75);          // the ratios return
    EXPECT_EQ(HOST_errorReports.count.load(), 0u);  // nothing announced
  }
  // The record still holds the last case of the table, so the two searches below depend on
  // "overflow" staying last.
  cali_present_results(0);
  const std::string report = take_output();
  EXPECT_NE(report.find("RUN STATUS:   CALIBRATION FAILED - OVERFLOW DETECTED\n\r"), std::string::npos);
  EXPECT_NE(report.find("   V1    V1N        OVERFLOW           2   "), std::string::npos);
}

TEST_F(CalibrationRun, EveryChannelThatFailsInASecondIsMarked) {
  reading = [] { CtempRMS[4] = CtempRMS[5] = CtempRMS[6] = 5000.0; };
  start(22, 120.0f, 5000.0f, 100.0f, 3, 3);
  seconds(1);
  // I1 and I3 leave their nominal stage in the same second while I2 stays on its own. Checking
  // must go on past the first failure, or I3 would keep its old status.
  buffer.activeGain[4] = GC_I1O;
  buffer.activeGain[6] = GC_I3O;
  seconds(1);
  EXPECT_EQ(Cal.state, CALI_STATE_IDLE);
  EXPECT_EQ(Cal.runStatus, CALI_RUN_AUTORANGING);
  for (uint16_t ch : {4, 6}) {
    EXPECT_EQ(Cal.channel[ch].status, CALI_CH_AUTORANGING) << ch;
    EXPECT_EQ(Cal.channel[ch].secondsUsed, 2u) << ch;
  }
  // I2 did nothing wrong, so it keeps the status it had when the run was aborted around it.
  EXPECT_EQ(Cal.channel[5].status, CALI_CH_CALIBRATING);
}

TEST_F(CalibrationRun, RunEndsOnTimeWhenNeverWithinTolerance) {
  // 1 % is 10000 ppm against a tolerance of 100 ppm. The value ignores the constant, so no
  // correction can bring it closer.
  reading = [] { CtempRMS[0] = 121.2; };  // 1 % high, whatever the constant
  start(0, 120.0f, 5000.0f, 100.0f, 2, 3);
  // 3 attempts of 2 s use up the whole run time. Running out of time still counts as a completed
  // run; the channel status tells the difference.
  seconds(6);
  EXPECT_EQ(Cal.state, CALI_STATE_IDLE);
  EXPECT_EQ(Cal.runStatus, CALI_RUN_COMPLETED);
  EXPECT_EQ(Cal.channel[0].status, CALI_CH_ACK_TIME);
  // Corrected after the first two intervals, kept after the last.
  EXPECT_NEAR(CALI_ccRead(GC_V1N), (120.0 / 121.2) * (120.0 / 121.2), 1e-6);
  // The deviation is kept as a fraction, not in ppm: 1.2 / 120 = 0.01.
  EXPECT_NEAR(Cal.channel[0].deviation, 1.2 / 120.0, 1e-12);
}

TEST_F(CalibrationRun, ZeroReferenceEndsInInvalidConstant) {
  reading = [] { CtempRMS[0] = 120.0; };
  start(0, 0.0f, 5000.0f, 100.0f, 2, 2);
  // The correction would be 1.0 * 0 / 120 = 0, which is no usable constant. The channel is
  // finished after the first interval, and with it the run.
  seconds(2);
  EXPECT_EQ(Cal.state, CALI_STATE_IDLE);
  EXPECT_EQ(Cal.channel[0].status, CALI_CH_INVALID_CC);
  EXPECT_EQ(Cal.runStatus, CALI_RUN_COMPLETED);
  EXPECT_FLOAT_EQ(CALI_ccRead(GC_V1N), 1.0f);  // not written
}

// A noise calibration at no signal: 1024 samples a second whose variance is 9.
TEST_F(CalibrationRun, NoiseCalibrationWithoutAFirstPointKeepsTheConstant) {
  // One block of 1024 samples with a sum of squares of 9 * 1024 has a mean square of 9, hence a
  // noise of 3 counts.
  buffer = steady_second(1);
  buffer.sumsq[GC_V1N] = 9 * 1024;
  CALI_ccWrite(GC_V1N, 1.0625f, CALI_NO_PORT, 0);
  cali_SetNoiseCalMode(CALI_MODE_SHOW_NOISE);
  const std::string each_second = "Ch#0: DSPTemp=127.5, Avg noise this second in counts = 3.000000\n";
  const std::string interval = "Ch#0: Interval noise (min=3.000000, max=3.000000) average = 3.000000\n";

  // 0x81 is 128 + 1, the mask form for V1 alone. The report heading therefore speaks of specified
  // channels, where selector 0 would give a single channel.
  start(0x81, 0.0f, 0.0f, 100.0f, 2, 2, CALI_KIND_NOISE);
  EXPECT_FLOAT_EQ(CALI_ccRead(GC_V1N), 1.0625f);  // a noise run leaves the constant
  seconds(2);                                     // the first interval is measured against 2^30
  EXPECT_EQ(Cal.channel[0].status, CALI_CH_CALIBRATING);
  // No progress lines appear between the readings, because only the noise flag is set.
  EXPECT_EQ(take_output(), each_second + each_second + interval);
  // The second interval is compared with the first: 3 against 3 counts deviates by 0, so the level
  // is accepted and written.
  seconds(2);
  EXPECT_EQ(Cal.state, CALI_STATE_IDLE);
  EXPECT_EQ(Cal.channel[0].status, CALI_CH_ACK_TOLERANCE);
  EXPECT_FLOAT_EQ(CALI_nlRead(GC_V1N), 3.0f);
  EXPECT_FLOAT_EQ(CALI_ccRead(GC_V1N), 1.0625f);
  EXPECT_EQ(take_output(), each_second + each_second + interval +
                               "WARNING: Channel 0 noise constant written; cal constant out of date!\n" + kDone);

  // A noise run reports two values per channel, the new noise level and below it the constant,
  // which was left at 1.0625.
  cali_present_results(0);
  EXPECT_EQ(take_output(), "\nNOISE CALIBRATION REPORT FOR SPECIFIED CHANNELS \n\r" + dashes(75) +
                               "RUN STATUS:   CALIBRATION COMPLETED\n\r"
                               "RUN TIME: 4\n\r" +
                               dashes(75) +
                               "INPUT    RANGE       RANGE         TIME      TOLERANCES [ppm]  CALIBRATION \n\r"
                               "CHANNEL  (GAIN)      STATUS        USED[s]     RMS               CONSTANT  \n\r" +
                               dashes(75) +
                               "   V1    V1N        ACK TOLERANCE      4       0.0         NL 3.000000000   \n\r"
                               "                                                           CC 1.062500000   \n\r" +
                               dashes(75) + "\a");

  // With the progress flag the noise run shows the progress line too.
  cali_SetNoiseCalMode(CALI_MODE_SHOW_PROGRESS);
  start(0, 0.0f, 0.0f, 100.0f, 2, 2, CALI_KIND_NOISE);
  clear_output();
  seconds(1);
  EXPECT_EQ(take_output(), progress(1));
}

TEST_F(CalibrationRun, NoiseCalibrationAtASecondPointCorrectsTheConstant) {
  // First point: 120 V found with constant 1.0. At 12 V (r = 0.1) the
  // samples carry the signal's share and a noise of half the point's counts.
  CalPoint[GC_V1N] = 120.0;
  // The 120 V of the first point expressed in sample counts; s already includes the noise present
  // at that point.
  const double s = 120.0 / (690.0 * CALC_RMS_FACTOR);
  const double r = 0.1;
  const double noise_sqrd = 0.25 * s * s;
  buffer = steady_second(1);
  // The pure signal at the first point is s^2 - n^2. At a tenth of the voltage the mean square is
  // r^2 * (s^2 - n^2) + n^2, here 0.01 * 0.75 s^2 + 0.25 s^2 = 0.2575 s^2. Rounding to whole
  // counts is why the noise is compared with a tolerance.
  buffer.sumsq[GC_V1N] = std::llround((s * s * r * r + noise_sqrd * (1 - r * r)) * 1024);

  start(0, 12.0f, 0.0f, 100.0f, 2, 2, CALI_KIND_NOISE);
  seconds(4);
  EXPECT_EQ(Cal.channel[0].status, CALI_CH_ACK_TOLERANCE);
  EXPECT_NEAR(CALI_nlRead(GC_V1N), 0.5 * s, 1e-3);
  // constant = s / sqrt(s^2 - n^2) with n = s / 2.
  EXPECT_NEAR(CALI_ccRead(GC_V1N), 1.0 / std::sqrt(0.75), 1e-6);

  // Without a first point a reference other than 0 cannot start.
  fixture::reset_calibration();
  // The start itself is accepted; the missing first point is noticed in the first second, which
  // ends the run.
  start(0, 12.0f, 0.0f, 100.0f, 2, 2, CALI_KIND_NOISE);
  seconds(1);
  EXPECT_EQ(Cal.state, CALI_STATE_IDLE);
  EXPECT_EQ(Cal.channel[0].status, CALI_CH_NO_1ST_PT);
  EXPECT_EQ(Cal.runStatus, CALI_RUN_NO_2ND_POINT);
  EXPECT_EQ(Cal.channel[0].secondsUsed, 1u);
}

TEST_F(CalibrationRun, KillKeepsTheConstantsWrittenSoFar) {
  AnyData_Set_Float(&VPrim, 480.0f);
  CalcInit_scales();
  reading = [] { CtempRMS[0] = 128.0 * CalRMSConst[GC_V1N]; };
  start(0, 120.0f, 5000.0f, 1000.0f, 3, 3);
  // One full interval of 3 s, which writes the constant, and one second of the next. The abort
  // thus falls in the middle of an interval.
  seconds(4);
  ASSERT_FLOAT_EQ(CALI_ccRead(GC_V1N), 0.9375f);

  // The kill only posts a request, so the state must still be COLLECT afterwards.
  cali_kill();  // nothing receives the mailbox here
  EXPECT_EQ(Cal.state, CALI_STATE_COLLECT);
  cali_set_state(CALI_STATE_ABORT);  // what the calibration task does with it
  // The run status changes with the request, while the message and the return of the ratios wait
  // for the next cali_work.
  EXPECT_EQ(Cal.runStatus, CALI_RUN_ABORTED);
  clear_output();
  cali_work(&buffer);
  EXPECT_EQ(Cal.state, CALI_STATE_IDLE);
  EXPECT_EQ(take_output(), kAborted);
  EXPECT_FLOAT_EQ(CALI_ccRead(GC_V1N), 0.9375f);
  EXPECT_DOUBLE_EQ(Scale[GC_V1N], 2760.0);
  // The corrected constant stays in force although an aborted run announces nothing.
  EXPECT_EQ(HOST_errorReports.count.load(), 0u);
  cali_present_results(0);
  EXPECT_NE(take_output().find("RUN STATUS:   CALIBRATION ABORTED\n\rRUN TIME: 4\n\r"), std::string::npos);
  AnyData_Set_Float(&VPrim, 120.0f);
}

TEST_F(CalibrationRun, RefusedStartsStoreNothing) {
  struct Case {
    const char* name;
    uint32_t seconds;
    uint32_t attempts;
    uint32_t selector;
  };
  // The last two cases would pass a check made on the 32-bit product: 65536 * 65536 and 2^31 * 2
  // are both 2^32, which wraps to 0.
  const Case cases[] = {
      {"one attempt", 3, 1, 0},
      {"no seconds", 0, 5, 0},
      {"selector 7", 3, 3, 7},
      {"selector 45", 3, 3, 45},
      {"65536 x 65536 s", 65536, 65536, 0},
      {"2^31 x 2 s", 0x80000000u, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The values offered below differ from the stored ones, so a partial store before the refusal
    // would show up.
    const auto before = stored();
    EXPECT_EQ(cali_go_rms(0, c.selector, 230.0f, 1000.0f, 50.0f, c.seconds, c.attempts, CALI_KIND_RMS), 1);
    EXPECT_EQ(take_output(), kWarning);
    EXPECT_EQ(stored(), before);
  }
  // The longest run that fits 32 bits is taken.
  EXPECT_EQ(cali_go_rms(0, 0x80 + 3, 230.0f, 1000.0f, 50.0f, 65535, 65537, CALI_KIND_RMS), 0);
  EXPECT_EQ(Cal.remaining, 4294967295u);
  EXPECT_EQ(Cal.intervalLength, 65535u);
  EXPECT_DOUBLE_EQ(Cal.tolerance, 50.0f / 1e6);
}

TEST_F(CalibrationRun, BusyStartLeavesTheRunningRunAlone) {
  reading = [] { CtempRMS[0] = 120.0; };
  // The run belongs to port 2, so its messages can be told from those to port 0, where the second
  // request comes from.
  start(0, 120.0f, 5000.0f, 1000.0f, 2, 2, CALI_KIND_RMS, 2);
  seconds(1);
  const auto running = stored();
  clear_output();

  EXPECT_EQ(cali_go_rms(0, 4, 230.0f, 1000.0f, 5.0f, 10, 10, CALI_KIND_NOISE), 1);
  EXPECT_EQ(fixture::port_text(0), kWarning);
  EXPECT_EQ(fixture::port_text(2), kBusy);  // on the running run's port
  EXPECT_EQ(stored(), running);
  cali_set_state(CALI_STATE_START);  // a start message while busy
  // port_text leaves the text in place, so the second busy message is appended to the first.
  EXPECT_EQ(fixture::port_text(2), std::string(kBusy) + kBusy);
  EXPECT_EQ(Cal.state, CALI_STATE_COLLECT);

  // Together with the second before, this makes two intervals of 2 s: the refused starts cost the
  // run no time.
  seconds(3);
  EXPECT_EQ(Cal.state, CALI_STATE_IDLE);
  EXPECT_EQ(Cal.channel[0].status, CALI_CH_ACK_TOLERANCE);
  EXPECT_EQ(Cal.mask, 1u);
  // The reference is still the run's own 120 V, not the 230 V of the refused request.
  EXPECT_DOUBLE_EQ(CalPoint[GC_V1N], 120.0);
}

TEST_F(CalibrationRun, ReportsWithoutResults) {
  cali_present_results(0);  // no run yet
  EXPECT_EQ(take_output(), "NO RESULTS.\a");

  reading = [] { CtempRMS[0] = 120.0; };
  start(0, 120.0f, 5000.0f, 1000.0f, 2, 2);
  cali_present_results(0);  // in progress: the status only
  EXPECT_EQ(take_output(), "\nRMS CALIBRATION REPORT FOR SINGLE CHANNEL \n\r" + dashes(75) +
                               "RUN STATUS:   CALIBRATION IN PROGRESS\n\r");
  cali_set_state(CALI_STATE_ABORT);
  cali_work(&buffer);

  // The last argument is the kind, 2, which is neither CALI_KIND_RMS nor CALI_KIND_NOISE.
  start(0, 120.0f, 5000.0f, 1000.0f, 2, 2, 2);
  seconds(4);
  ASSERT_EQ(Cal.state, CALI_STATE_IDLE);
  EXPECT_EQ(Cal.channel[0].status, CALI_CH_ACK_TOLERANCE);
  clear_output();
  cali_present_results(0);  // kind 2 runs as an RMS calibration, without a report
  EXPECT_EQ(take_output(), "NO RESULTS.\a");

  // The record is set by hand to values outside the known ranges. The report must print its error
  // texts for them instead of indexing past its name tables; the 4 seconds are left from the run
  // above.
  Cal.kind = CALI_KIND_RMS;
  Cal.runStatus = 9;
  Cal.channel[0].gain = 13;
  Cal.channel[0].status = 10;
  cali_present_results(0);
  const std::string report = take_output();
  EXPECT_NE(report.find("RUN STATUS ERROR:   9 unknown. \n\rRUN TIME: 4\n\r"), std::string::npos);
  EXPECT_NE(report.find("   V1    ERROR       ERROR            4   "), std::string::npos);
}

TEST_F(CalibrationRun, HelpText) {
  // The complete text is compared, so a change to the help needs the same change here. The
  // selectors it lists are those tried in SelectorsChooseTheChannels, and rpt>=2 matches the
  // refusal of a single attempt.
  caliCommandParametersHelp(0);
  EXPECT_EQ(take_output(),
            "<<<<<<<<<< CALIBRATON COMMANDS' PARAMETERS HELP >>>>>>>>>>\n\r"
            "<ch> Input Channel Number:\n\r"
            "   0=V1;1=V2;2=V3;3=Vr;4=I1;5=I2;6=I3;\n\r"
            "   11 = ALL VOLTAGE CHANNELS: V1,V2,V3 \n\r"
            "   22 = ALL CURRENT CHANNELS: I1,I2,I3 \n\r"
            "   33 = ALL CHANNELS: V1,V2,V3,I1,I2,I3 \n\r"
            "   44 = ALL PHASE CURRENT CHANNELS: I1,I2,I3 \n\r"
            "   128 + (1<<ch1) + (1<<ch2) + ... = arbitrary channels (ch1,ch2,...)\n\r"
            "<c1> <c2> Gain Range Calibration Constants: \n\r"
            "   Current Channels: <c1>=NOMINAL; <c2>=OVER;\n\r"
            "   Voltage Channels: <c1>=NOMINAL; <c2>=ignored;\n\r"
            "<sec> Calibration Time: [seconds]\n\r"
            "<tol> Tolerance: [ppm]\n\r"
            "<rpt> Calibration Attempts: rpt>=2\n\r"
            "<arf> Current Reference Value: [mA] for RMS cal., [A] for phase cal.\n\r"
            "<vrf> Voltage Reference Value: [V]\n\r"
            "<prf> Power Reference Value: [W]\n\r");
}

TEST_F(CalibrationRun, ModeFlags) {
  EXPECT_EQ(cali_GetNoiseCalMode(), 0u);
  cali_ShowNoiseCalMode(0);
  EXPECT_EQ(take_output(),
            "calModeFlags = 0x00000000\n"
            " (flags & 0x01 = 0x00) --> auto-clears noise constants before regular kal\n"
            " (flags & 0x02 = 0x00) --> hides intermediate noise readings\n"
            " (flags & 0x04 = 0x00) --> hides CALIBRATING message during noise cal\n");
  // Bit 0x100 has no meaning in the listing but is stored and returned unmasked; the three lines
  // below look at their own bits alone.
  cali_SetNoiseCalMode(0x107);
  EXPECT_EQ(cali_GetNoiseCalMode(), 0x107u);
  cali_ShowNoiseCalMode(0);
  EXPECT_EQ(take_output(),
            "calModeFlags = 0x00000107\n"
            " (flags & 0x01 = 0x01) --> keeps noise constants during regular kal\n"
            " (flags & 0x02 = 0x02) --> shows intermediate noise readings\n"
            " (flags & 0x04 = 0x04) --> shows CALIBRATING message during noise cal\n");
}

TEST_F(CalibrationRun, RmsRunClearsTheNoiseLevelsUnlessAskedToKeepThem) {
  reading = [] { CtempRMS[0] = 120.0; };
  // A noise level from an earlier calibration. Whether it survives the start depends on the flag
  // set next.
  CALI_nlWrite(GC_V1N, 2.5f, CALI_NO_PORT, 0);
  cali_SetNoiseCalMode(CALI_MODE_KEEP_NOISE);
  start(0, 120.0f, 5000.0f, 1000.0f, 2, 2);
  EXPECT_FLOAT_EQ(CALI_nlRead(GC_V1N), 2.5f);
  seconds(4);
  EXPECT_EQ(Cal.channel[0].status, CALI_CH_ACK_TOLERANCE);
  // A zero here means no first point, so a later noise run with a reference other than 0 would end
  // in CALI_CH_NO_1ST_PT.
  EXPECT_DOUBLE_EQ(CalPoint[GC_V1N], 0.0);  // no point while a noise level is set

  cali_SetNoiseCalMode(0);
  // The previous run is over, so this start is accepted; with the flag cleared it sets the noise
  // level to 0 before the first second.
  start(0, 120.0f, 5000.0f, 1000.0f, 2, 2);
  EXPECT_FLOAT_EQ(CALI_nlRead(GC_V1N), 0.0f);
}

}  // namespace
