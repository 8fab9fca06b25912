// The RMS and noise calibration run: a state machine stepped once a second
// with that second's accumulation buffer, started and killed through the
// calibration task's mailbox, and its report on a debug port.
//
// The run record, the accumulators and the calibration points are shared
// between the run's step and the debug commands without a lock: nothing
// runs them at the same time in this program, and each value is written
// with one store.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>

#include "host/amx_ravo.h"
#include "host/debug.h"
#include "host/ravo_interfaces.h"
#include "measure/calc_JZ.h"
#include "measure/calibrat.h"
#include "measure/calibrat_internal.h"
#include "measure/pow.h"
#include "measure/qcalc_JZ.h"

using cali_detail::dashes;

// Steps an RMS or noise calibration through its states and reports the outcome. `cali_go_rms`
// checks and stores the request in `Cal` and posts a start message; `cali_set_state` turns that
// message into a state, and `cali_work` advances it with each accumulation buffer. Seconds are
// collected into per-channel accumulators, and each full interval is evaluated to correct, accept
// or reject the channel's terms. An RMS run leaves a calibration point that a later noise run uses
// as its first point, so the RMS run has to come first unless the noise reference is 0. While a
// run is active the calculation core works on substitute scales, which both the normal end and the
// abort put back.
uint32_t calModeFlags = 0;

// Constant initialization puts the bounds in place before any dynamic initializer runs.
// `CALI_KIND_NONE` makes a report requested before the first run print "NO RESULTS.".
constinit CalRunRecord Cal = [] {
  CalRunRecord r{};
  r.kind = CALI_KIND_NONE;
  r.ccLow = 0.8;
  r.ccHigh = 1.2;
  return r;
}();

// The first, second, fourth and fifth arrays restart with each interval; `PrevAvgNoiseSqrd`
// carries the last interval's mean over, so that two successive intervals can be compared.
// `CalPoint` outlives the run, because a noise run reads what an RMS run left there.
std::array<double, 7> CalAveData{}, AvgNoiseSqrd{}, PrevAvgNoiseSqrd{}, MinNoiseSqrd{}, MaxNoiseSqrd{};
std::array<double, CALI_NUM_GAIN_CHANNELS> CalPoint{};
// Starts at 1.0, a neutral factor in the divisor of `point_in_counts`, until an RMS run stores the
// constant it found.
constinit std::array<double, CALI_NUM_GAIN_CHANNELS> CalConstAtCalPoint = [] {
  std::array<double, CALI_NUM_GAIN_CHANNELS> a{};
  a.fill(1.0);
  return a;
}();

KernelMailbox cali_mbox;

const std::array<const char*, 10> CalRunStatusString = {
    "CALIBRATION COMPLETED",
    "CALIBRATION IN PROGRESS",
    "CALIBRATION FAILED - AUTORANGING DETECTED",
    "CALIBRATION FAILED - OVERFLOW DETECTED",
    "CALIBRATION FAILED - SIGNAL NOT DETECTED",
    "CALIBRATION FAILED - TIMEOUT",
    "CALIBRATION FAILED - CHANNEL NUMBER ERROR",
    "CALIBRATION FAILED - CAN'T START 2ND POINT",
    "CALIBRATION ABORTED",
    "UNKNOWN",
};

// clang-format off
const std::array<const char*, 10> CalChannelStatusString = {
    "CALIBRATING", "ACK TOLERANCE", "ACK TIME",     "AUTORANGING", "OVERFLOW",
    "NO SIGNAL",   "INVALID CC",    "NO 1ST PT",    "DUPLICATE PT", "UNKOWN",
};
// clang-format on

namespace {

// Larger than the squared noise expected of a channel, so the first reading becomes the minimum.
// As a previous mean it stands for 32768 counts, which makes the first interval's deviation come
// out near 1.
constexpr double kNoiseStart = 1073741824.0;  // 2^30
constexpr uint32_t kNumChannels = 7;

bool in_mask(uint32_t ch) { return (Cal.mask >> ch & 1u) != 0; }
bool noise_run() { return Cal.kind == CALI_KIND_NOISE; }
uint16_t run_port() { return static_cast<uint16_t>(Cal.port); }

// Posts {0, 0, state, 0} to the calibration task; 0 when posted.
int post_state(uint32_t state) {
  const std::array<uint32_t, 4> message = {0, 0, state, 0};
  return cjmbsend(&cali_mbox, message.data(), 0) == CJ_OK ? 0 : 1;
}

// The calibration point in counts: P / (Scale x constant at the point x
// the RMS factor) of the gain channel; 0 when that divisor is 0.
double point_in_counts(uint16_t g) {
  // `CalConstAtCalPoint` is used rather than the constant now in force, because the counts must be
  // those seen when the point was taken.
  const double divisor = Scale[g] * CalConstAtCalPoint[g] * CALC_RMS_FACTOR;
  return divisor == 0.0 ? 0.0 : CalPoint[g] / divisor;
}

// The variance of one second's samples of a gain channel, in counts, from
// the buffer's 64-bit sums (formed in double: a sum's square can overflow
// 64 bits); 0 without samples.
double sample_variance(const CalcAccumBuffer* b, uint16_t g) {
  // Each block contributes 1024 samples. Subtracting sum * sum / n removes the dc part: two
  // samples 1 and 3 give sum 4 and square sum 10, so (10 - 16 / 2) / 2 = 1.
  const double n = static_cast<double>(b->blocks) * 1024.0;
  if (n == 0.0) return 0.0;
  const double sum = static_cast<double>(b->sum[g]);
  return (static_cast<double>(b->sumsq[g]) - sum * sum / n) / n;
}

// The calculation core works with unit ratios during the run: every scale
// is the gain stage's full scale, currents in milliamperes.
void set_unit_ratio_scales() {
  const float volts = AnyData_CastTo_Float(&VN_FullScale);
  // Milliamperes match `Cal.iRef`, so a current average can be compared with its reference without
  // conversion.
  const float nominal_ma = AnyData_CastTo_Float(&IN_FullScale) * 1000.0f;
  const float over_ma = AnyData_CastTo_Float(&IO_FullScale) * 1000.0f;
  for (uint16_t g : {GC_V1N, GC_V2N, GC_V3N, GC_V4N}) fullScale[g] = volts;
  for (uint16_t g : {GC_I1N, GC_I2N, GC_I3N}) fullScale[g] = nominal_ma;
  for (uint16_t g : {GC_I1O, GC_I2O, GC_I3O}) fullScale[g] = over_ma;
  // Scale equals full scale for the channels with terms, which is the ratio of 1. The remaining
  // gain channels keep their present scale.
  for (uint16_t g : {GC_V1N, GC_V2N, GC_V3N, GC_V4N, GC_I1N, GC_I2N, GC_I3N, GC_I1O, GC_I2O, GC_I3O})
    Scale[g] = fullScale[g];
  CALC_initForceLevels();
  // The derived tables have to follow `Scale`, so they are rebuilt after it. With full scales of
  // 690 V and 0.75 A, a voltage and a nominal current stage give 690 * 750 = 517500, a product in
  // volt-milliamperes.
  for (int i = 0; i < CALC_NUM_GAIN_CHANNELS; ++i) {
    ScaleSqrd[i] = Scale[i] * Scale[i];
    for (int j = 0; j < CALC_NUM_GAIN_CHANNELS; ++j) VAscale[i][j] = Scale[i] * Scale[j];
  }
  QCALC_initCalConst();
  QCALC_initScales();
}

// The measurement channels a selector names; none for a selector that is
// none of 0..6, 11, 22, 33, 44 and has bit 7 clear.
std::optional<uint32_t> run_mask(uint32_t selector) {
  // On three-wire systems channel 1 drops out of the group selectors: 0x07 becomes 0x05 and 0x77
  // becomes 0x75. A single-channel or set selector can still name it.
  const bool three_wire = POW_Is_3Wire() != 0;
  if (selector <= 6) return 1u << selector;
  // Tested before the group codes; they all lie below 0x80, so the two forms cannot collide.
  // Selector 0x91 (0x80 + 1 + 16) gives mask 0x11, channels 0 and 4.
  if ((selector & CALI_SEL_SET) != 0) return selector & 0x7Fu;
  switch (selector) {
    case CALI_SEL_VOLTAGES: return three_wire ? 0x05u : 0x07u;
    case CALI_SEL_CURRENTS:
    case CALI_SEL_PHASE_CURRENTS: return 0x70u;
    case CALI_SEL_ALL: return three_wire ? 0x75u : 0x77u;
    default: return std::nullopt;
  }
}

void work_start(const CalcAccumBuffer* b) {
  // The mask is formed here and not in `cali_go_rms`, which only checks the selector, so the
  // wiring at the time of the start decides which channels take part.
  const std::optional<uint32_t> mask = run_mask(Cal.selector);
  Cal.mask = mask.value_or(0);
  if (!mask) {
    Cal.runStatus = CALI_RUN_CHANNEL_ERROR;
    Cal.state = CALI_STATE_ABORT;
    return;
  }
  for (uint32_t ch = 0; ch < kNumChannels; ++ch) {
    CalChannelRecord& c = Cal.channel[ch];
    if (!in_mask(ch)) {
      c.status = CALI_CH_ACK_TOLERANCE;
      continue;
    }
    c.status = CALI_CH_CALIBRATING;
    CalAveData[ch] = AvgNoiseSqrd[ch] = MaxNoiseSqrd[ch] = 0;
    MinNoiseSqrd[ch] = PrevAvgNoiseSqrd[ch] = kNoiseStart;
    // The gain stage is fixed for the whole run. `collect_channel` fails the channel as soon as
    // another stage is active, since a constant belongs to one stage.
    c.gain = b->activeGain[ch];
    c.secondsUsed = 0;
    c.deviation = 0;
    c.constant = 1.0;
    c.reference = ch <= 3 ? Cal.vRef : Cal.iRef;
  }
  for (uint32_t ch = 0; ch < kNumChannels; ++ch) {
    if (!in_mask(ch)) continue;
    const uint32_t g = Cal.channel[ch].gain;
    if (g >= CALI_NUM_GAIN_CHANNELS) continue;  // an autoranging stage has no terms
    const auto gain = static_cast<uint16_t>(g);
    if (!noise_run()) {
      // An RMS run starts from a constant of 1.0, matching `c.constant`, to which later
      // corrections are multiplied. The old point is dropped so that a failed run leaves no stale
      // first point.
      CALI_ccWrite(gain, 1.0f, CALI_NO_PORT, 0);
      CalPoint[g] = 0;
      if ((calModeFlags & CALI_MODE_KEEP_NOISE) == 0) CALI_nlWrite(gain, 0.0f, CALI_NO_PORT, 0);
    } else {
      // The constant and the calibration point are kept in a noise run: both describe the first
      // point that the second one is evaluated against.
      CALI_nlWrite(gain, 0.0f, CALI_NO_PORT, 0);
    }
  }
  Cal.intervalSecs = 0;
  Cal.elapsed = 0;
  Cal.runStatus = CALI_RUN_IN_PROGRESS;
  // The term writes above were not announced, so the core has not rebuilt its constants yet. This
  // has to follow them and precede the first collected second.
  CalcInit_cal_const();
  set_unit_ratio_scales();
  Cal.state = CALI_STATE_COLLECT;
}

// One channel's second; false (the channel's and the run's status set) on
// a failure.
bool collect_channel(const CalcAccumBuffer* b, uint32_t ch) {
  // Adds one second to the channel's accumulators. An RMS run needs only the RMS sum; a noise run
  // also derives the squared noise from the sample variance and the stored calibration point.
  CalChannelRecord& c = Cal.channel[ch];
  const uint32_t g = c.gain;
  auto fail = [&c](uint32_t status, int32_t run_status) {
    c.status = status;
    Cal.runStatus = run_status;
    return false;
  };
  // The range test comes first because `g` indexes `count` next. The second passes only if each of
  // its blocks was taken in the run's gain stage and that stage is still active.
  if (g >= CALI_NUM_GAIN_CHANNELS || b->count[g] != b->blocks || b->activeGain[ch] != g)
    return fail(CALI_CH_AUTORANGING, CALI_RUN_AUTORANGING);
  const double rms = CtempRMS[ch];
  // A noise run accepts an RMS of 0, since it may be made without an input signal.
  if (rms == 0.0 && !noise_run()) return fail(CALI_CH_NO_SIGNAL, CALI_RUN_NO_SIGNAL);
  // Written as a negated "less than" so that a NaN reading fails here too, instead of spoiling the
  // sum.
  if (!(CalAveData[ch] < DBL_MAX - rms)) return fail(CALI_CH_OVERFLOW, CALI_RUN_OVERFLOW);
  CalAveData[ch] += rms;
  if (!noise_run()) return true;

  const double point = CalPoint[g];
  const double reference = c.reference;
  double r = 0.0;
  // The strict comparison keeps r below 1 for positive references, so 1 - r * r below is not 0. A
  // reference of 0 needs no first point and leaves r at 0; any other reference not below the
  // stored point ends the channel.
  if (reference < point)
    r = reference / point;
  else if (reference != 0.0)
    return fail(CALI_CH_NO_1ST_PT, CALI_RUN_NO_2ND_POINT);
  const double v = sample_variance(b, static_cast<uint16_t>(g));
  const double s = point_in_counts(static_cast<uint16_t>(g));
  // The first point holds s² = S² + n² and the second v = r²S² + n², so subtracting r²s² leaves
  // n²(1 - r²). With S² = 10000, n² = 100 and r = 0.1: s² = 10100, v = 200, and (200 - 101) / 0.99
  // = 100.
  const double noise_sqrd = (v - s * s * r * r) / (1.0 - r * r);
  if ((calModeFlags & CALI_MODE_SHOW_NOISE) != 0) {
    int32_t temperature = 0;
    iicGetHighPrecisionDSPTemperature(&temperature);
    // With r = 0 the formula returns v unchanged, so this exact comparison selects the wording for
    // a reading without signal.
    if (noise_sqrd == v)
      varg_debugp(run_port(), "Ch#%d: DSPTemp=%.1f, Avg noise this second in counts = %f\n", static_cast<int>(ch),
                  temperature * 0.5, dsqrt(noise_sqrd));
    else
      varg_debugp(run_port(), "Ch#%d: DSPTemp=%.1f, RMS=%f, Noise this second in counts = %f\n", static_cast<int>(ch),
                  temperature * 0.5, dsqrt(v), dsqrt(noise_sqrd));
  }
  AvgNoiseSqrd[ch] += noise_sqrd;
  MinNoiseSqrd[ch] = std::min(MinNoiseSqrd[ch], noise_sqrd);
  MaxNoiseSqrd[ch] = std::max(MaxNoiseSqrd[ch], noise_sqrd);
  return true;
}

// Counts the second, then feeds it to the channels that have not yet met the tolerance. The state
// afterwards depends on failures first and on the end of the interval second.
void work_collect(const CalcAccumBuffer* b) {
  ++Cal.elapsed;
  if (Cal.remaining == 0) {
    Cal.runStatus = CALI_RUN_TIMEOUT;
    Cal.state = CALI_STATE_ABORT;
    return;
  }
  ++Cal.intervalSecs;
  --Cal.remaining;
  bool failed = false;
  // The loop goes on after a failure, so each failing channel gets its own status and time; the
  // run status is that of the last one to fail.
  for (uint32_t ch = 0; ch < kNumChannels; ++ch) {
    if (!in_mask(ch) || Cal.channel[ch].status == CALI_CH_ACK_TOLERANCE) continue;
    if (!collect_channel(b, ch)) {
      Cal.channel[ch].secondsUsed = Cal.elapsed;
      failed = true;
    }
  }
  // A failure takes precedence over a full interval, so an interval with a bad second is not
  // evaluated.
  if (failed)
    Cal.state = CALI_STATE_ABORT;
  else if (Cal.intervalSecs >= Cal.intervalLength || Cal.remaining == 0)
    Cal.state = CALI_STATE_EVALUATE;
  if (!noise_run() || (calModeFlags & CALI_MODE_SHOW_PROGRESS) != 0) {
    // Blanks overwrite the previous text and "\r" returns to the line start, keeping the progress
    // on one line.
    varg_debugp(run_port(), "                     \r");
    varg_debugp(run_port(), "CALIBRATING : %u sec.\r", Cal.elapsed);
  }
}

// Writes a constant found for a channel when it lies within the bounds;
// otherwise the channel ends with "INVALID CC". True when written.
bool write_constant(CalChannelRecord& c, uint16_t g) {
  // The check is made in double before the value is narrowed to float. On refusal the cell keeps
  // its former constant, while `c.constant` keeps the refused value for the report.
  if (cali_calconst_inbounds(c.constant) == 0) {
    c.status = CALI_CH_INVALID_CC;
    return false;
  }
  CALI_ccWrite(g, static_cast<float>(c.constant), CALI_NO_PORT, 0);
  return true;
}

// Judges one channel after an interval. It computes the deviation, then accepts the channel, ends
// it for lack of time, or corrects the constant and clears the accumulators for another interval.
// Divides by `Cal.intervalSecs`, so the caller may reset that only after the last channel.
void evaluate_channel(uint32_t ch) {
  CalChannelRecord& c = Cal.channel[ch];
  const auto g = static_cast<uint16_t>(c.gain);
  const double reference = c.reference;
  c.secondsUsed = Cal.elapsed;
  double average = 0.0;
  if (!noise_run()) {
    average = CalAveData[ch] / Cal.intervalSecs;
    // A reference of 0 cannot be divided by; `HUGE_VAL` places the channel outside any finite
    // tolerance.
    c.deviation = reference == 0.0 ? HUGE_VAL : std::fabs(reference - average) / reference;
  } else {
    AvgNoiseSqrd[ch] /= Cal.intervalSecs;
    const double a = dsqrt(AvgNoiseSqrd[ch]);
    const double p = dsqrt(PrevAvgNoiseSqrd[ch]);
    // Noise has no reference value, so the deviation is the change against the previous interval.
    // If the previous noise was 0, equal readings count as 0 and any rise as 1.
    c.deviation = p == 0.0 ? (a != 0.0 ? 1.0 : 0.0) : std::fabs(p - a) / p;
    if ((calModeFlags & CALI_MODE_SHOW_NOISE) != 0)
      varg_debugp(run_port(), "Ch#%d: Interval noise (min=%f, max=%f) average = %f\n", static_cast<int>(ch),
                  dsqrt(MinNoiseSqrd[ch]), dsqrt(MaxNoiseSqrd[ch]), a);
  }

  // The second condition keeps the first interval from being accepted: with 10-second intervals,
  // elapsed is 10 at its end, which is not above 10. Noise has no real previous mean by then.
  if (c.deviation <= Cal.tolerance && Cal.elapsed > Cal.intervalLength) {
    if (!noise_run()) {
      // The average was measured with `c.constant` applied, so the correction multiplies it.
      // Within tolerance only half of the remaining error is taken: a ratio of 1.002 changes a
      // constant of 0.99 to 0.99 * 1.001 = 0.99099.
      c.constant = (reference / average + 1.0) * 0.5 * c.constant;
      if (write_constant(c, g)) {
        c.status = CALI_CH_ACK_TOLERANCE;
        // Only a constant found with a noise level of 0 can serve as first point, because the
        // noise formula takes the point's counts to include the noise. With kept noise levels
        // `CalPoint` stays at the 0 set by `work_start`.
        if (CALI_nlRead(g) == 0.0f) {
          CalPoint[g] = reference;
          CalConstAtCalPoint[g] = c.constant;
        }
      }
      return;
    }
    // The accepted level is the root of the mean square over the last two intervals, the pair
    // whose agreement was just established.
    const double n = dsqrt((PrevAvgNoiseSqrd[ch] + AvgNoiseSqrd[ch]) * 0.5);
    if (CalPoint[g] == 0.0) {
      // Without a first point the constant stays the one in use.
      c.constant = CALI_ccRead(g);
      varg_debugp(run_port(), "WARNING: Channel %d noise constant written; cal constant out of date!\n",
                  static_cast<int>(ch));
    } else {
      const double x = point_in_counts(g);
      // Noise inflated the counts at the first point, so it is removed in squares and the constant
      // rises accordingly. With x = 50 and n = 14 the signal is sqrt(2500 - 196) = 48 counts, and
      // the constant grows by 50 / 48. A divisor of 0 becomes `HUGE_VAL`, which the bounds check
      // turns down.
      const double divisor = dsqrt(x * x - n * n) * Scale[g] * CALC_RMS_FACTOR;
      c.constant = divisor == 0.0 ? HUGE_VAL : CalPoint[g] / divisor;
    }
    // Constant and noise level belong together: if the constant is out of bounds, the noise level
    // stays at the 0 written at the start.
    if (write_constant(c, g)) {
      CALI_nlWrite(g, static_cast<float>(n), CALI_NO_PORT, 0);
      c.status = CALI_CH_ACK_TOLERANCE;
    }
    return;
  }
  // No time is left for another interval. The channel keeps the last constant written, and its
  // deviation shows how close it came.
  if (Cal.remaining == 0) {
    c.status = CALI_CH_ACK_TIME;
    return;
  }
  if (!noise_run()) {
    // Outside the tolerance the full correction is applied: a reference of 240 and an average of
    // 250 turn 1.0 into 0.96. A result out of bounds ends the channel.
    c.constant = reference / average * c.constant;
    write_constant(c, g);
  }
  PrevAvgNoiseSqrd[ch] = AvgNoiseSqrd[ch];
  AvgNoiseSqrd[ch] = 0;
  CalAveData[ch] = 0;
  MinNoiseSqrd[ch] = kNoiseStart;
  MaxNoiseSqrd[ch] = 0;
}

void work_evaluate() {
  for (uint32_t ch = 0; ch < kNumChannels; ++ch)
    if (in_mask(ch) && Cal.channel[ch].status == CALI_CH_CALIBRATING) evaluate_channel(ch);
  // Reset only after the loop, since `evaluate_channel` divides by it.
  Cal.intervalSecs = 0;
  if (Cal.remaining < Cal.intervalLength) Cal.intervalLength = Cal.remaining;
  // Constants written during the evaluation take effect in the core only through this rebuild, so
  // the next interval measures with them.
  CalcInit_cal_const();
  bool finished = true;
  for (uint32_t ch = 0; ch < kNumChannels; ++ch) {
    const uint32_t s = Cal.channel[ch].status;
    // A channel with an invalid constant also counts as finished. The run can therefore end as
    // completed, and the channel's own status tells whether its constant was accepted.
    if (in_mask(ch) && s != CALI_CH_ACK_TOLERANCE && s != CALI_CH_ACK_TIME && s != CALI_CH_INVALID_CC) finished = false;
  }
  if (finished) {
    Cal.state = CALI_STATE_DONE;
    Cal.runStatus = CALI_RUN_COMPLETED;
  } else {
    Cal.state = CALI_STATE_COLLECT;
  }
}

void work_done() {
  // Replaces the unit-ratio scales of the run with the normal ones.
  CalcInit_scales();
  // The run's term writes were silent; this single announcement covers them all, including the
  // backup request.
  cali_detail::announce(CALI_REPORT_CALIBRATED, &AnyStr_CalibrationKAL);
  varg_debugp(run_port(), "CALIBRATION DONE. Type KREP [ENTER] to see results.   \a\n\r");
  Cal.state = CALI_STATE_IDLE;
}

}  // namespace

int cali_go_rms(uint16_t port, uint32_t selector, float voltage_reference, float current_reference, float tolerance_ppm,
                uint32_t interval_seconds, uint32_t attempts, int32_t kind) {
  varg_debugp(port, "WARNING: Obsolete cal command!\n");
  if (Cal.state != CALI_STATE_IDLE) {
    varg_debugp(run_port(), "\n\rCALIBRATION BUSY. \a\n\r");
    return 1;
  }
  // The 64-bit product cannot wrap. One comparison rejects 0 or 1 attempts as well as 0 seconds:
  // 10 s * 1 = 10 is not above 10, while 10 s * 3 = 30 passes.
  const uint64_t run_seconds = static_cast<uint64_t>(interval_seconds) * attempts;
  if (run_seconds <= interval_seconds || run_seconds > UINT32_MAX) return 1;
  if (!run_mask(selector)) return 1;
  Cal.remaining = static_cast<uint32_t>(run_seconds);
  Cal.intervalLength = interval_seconds;
  Cal.kind = kind;
  Cal.selector = selector;
  Cal.port = port;
  // From ppm to a ratio: 500 ppm becomes 0.0005, the form `evaluate_channel` compares with.
  Cal.tolerance = tolerance_ppm / 1000000.0;
  Cal.vRef = voltage_reference;
  Cal.iRef = current_reference;
  // The parameters are stored before the post, so they are in place when the message is handled.
  // `Cal.state` itself changes only in `cali_set_state`.
  return post_state(CALI_STATE_START);
}

void cali_kill() { post_state(CALI_STATE_ABORT); }

void cali_set_state(int32_t state) {
  if (state == CALI_STATE_ABORT) {
    Cal.state = CALI_STATE_ABORT;
    // Set here because `cali_abort` leaves the run status alone; a run that fails by itself has
    // already stored its cause. The clean-up follows in the next `cali_work`.
    Cal.runStatus = CALI_RUN_ABORTED;
    return;
  }
  if (Cal.state != CALI_STATE_IDLE) {
    varg_debugp(run_port(), "\n\rCALIBRATION BUSY. \a\n\r");
    return;
  }
  Cal.state = state;
}

// The start step uses its buffer only for the active gain stages; collecting begins with the next
// one. The later tests are separate, so one call can collect the last second, evaluate it and
// finish the run.
void cali_work(const CalcAccumBuffer* buffer) {
  if (buffer == nullptr) return;
  if (Cal.state == CALI_STATE_START)
    work_start(buffer);
  else if (Cal.state == CALI_STATE_COLLECT)
    work_collect(buffer);
  if (Cal.state == CALI_STATE_EVALUATE) work_evaluate();
  if (Cal.state == CALI_STATE_DONE) {
    work_done();
  } else if (Cal.state == CALI_STATE_ABORT) {
    cali_abort();
    Cal.state = CALI_STATE_IDLE;
  }
}

// Rebuilds the core from the term cells as they stand: constants and noise levels the run has
// already written are not put back, and nothing is announced. The state is left to the caller.
int cali_abort() {
  CalcInit_cal_const();
  CalcInit_scales();
  varg_debugp(run_port(), "CALIBRATION ABORTED. Type KREP [ENTER] to see results.\a\n\r");
  return 0;
}

void cali_present_results(uint16_t port) {
  if (Cal.kind >= CALI_KIND_NONE) {
    varg_debugp(port, "NO RESULTS.\a");
    return;
  }
  const bool noise = noise_run();
  varg_debugp(port, noise ? "\nNOISE CALIBRATION REPORT FOR " : "\nRMS CALIBRATION REPORT FOR ");
  const char* what = "SINGLE CHANNEL \n\r";
  switch (Cal.selector) {
    case CALI_SEL_VOLTAGES: what = "ALL VOLTAGE CHANNELS \n\r"; break;
    case CALI_SEL_CURRENTS: what = "ALL CURRENT CHANNELS \n\r"; break;
    case CALI_SEL_PHASE_CURRENTS: what = "ALL PHASE CURRENT CHANNELS \n\r"; break;
    case CALI_SEL_ALL: what = "ALL CHANNELS \n\r"; break;
    default:
      if ((Cal.selector & CALI_SEL_SET) != 0) what = "SPECIFIED CHANNELS \n\r";
      break;
  }
  varg_debugp(port, "%s", what);
  dashes(port, 75);
  // As an unsigned number a negative status is large too, so one comparison guards the string
  // table.
  const auto run_status = static_cast<uint32_t>(Cal.runStatus);
  if (run_status > CALI_RUN_ABORTED)
    varg_debugp(port, "RUN STATUS ERROR:   %ld unknown. \n\r", static_cast<long>(Cal.runStatus));
  else
    varg_debugp(port, "RUN STATUS:   %s\n\r", CalRunStatusString[run_status]);
  // The per-channel results are still changing, so a report during the run ends here.
  if (Cal.runStatus == CALI_RUN_IN_PROGRESS) return;
  varg_debugp(port, "RUN TIME: %ld\n\r", static_cast<long>(Cal.elapsed));
  dashes(port, 75);
  varg_debugp(port, "INPUT    RANGE       RANGE         TIME      TOLERANCES [ppm]  CALIBRATION \n\r");
  varg_debugp(port, "CHANNEL  (GAIN)      STATUS        USED[s]     RMS               CONSTANT  \n\r");
  dashes(port, 75);
  for (uint32_t ch = 0; ch < kNumChannels; ++ch) {
    if (!in_mask(ch)) continue;
    const CalChannelRecord& c = Cal.channel[ch];
    varg_debugp(port, "   %s    ", QrtChannelString[ch]);
    if (c.gain > 12)
      varg_debugp(port, "ERROR      ");
    else
      varg_debugp(port, "%-10s", GainChannelString[c.gain]);
    if (c.status > 9)
      varg_debugp(port, " ERROR       ");
    else
      varg_debugp(port, " %-14s", CalChannelStatusString[c.status]);
    varg_debugp(port, "%6ld   ", static_cast<long>(c.secondsUsed));
    // Ratio back to ppm: 0.0005 prints as 500.0.
    varg_debugp(port, "%7.1f         ", c.deviation * 1000000.0);
    if (noise) {
      varg_debugp(port, "NL %10.9f   \n\r", static_cast<double>(CALI_nlRead(static_cast<uint16_t>(c.gain))));
      // With a two-character channel name the columns before the NL value add up to 9 + 10 + 15 +
      // 9 + 16 = 59, so the constant is printed directly below the noise level.
      varg_debugp(port, "%59sCC %10.9f   ", " ", c.constant);
    } else {
      varg_debugp(port, "    %10.9f  ", c.constant);
    }
    varg_debugp(port, "\n\r");
  }
  dashes(port, 75);
  varg_debugp(port, "\a");
}

void caliCommandParametersHelp(uint16_t port) {
  varg_debugp(port, "<<<<<<<<<< CALIBRATON COMMANDS' PARAMETERS HELP >>>>>>>>>>\n\r");
  varg_debugp(port, "<ch> Input Channel Number:\n\r");
  varg_debugp(port, "   ");
  for (long ch = 0; ch <= 6; ++ch) varg_debugp(port, "%ld=%2s;", ch, QrtChannelString[static_cast<size_t>(ch)]);
  varg_debugp(port, "\n\r");
  varg_debugp(port, "   %ld = ALL VOLTAGE CHANNELS: V1,V2,V3 \n\r", static_cast<long>(CALI_SEL_VOLTAGES));
  varg_debugp(port, "   %ld = ALL CURRENT CHANNELS: I1,I2,I3 \n\r", static_cast<long>(CALI_SEL_CURRENTS));
  varg_debugp(port, "   %ld = ALL CHANNELS: V1,V2,V3,I1,I2,I3 \n\r", static_cast<long>(CALI_SEL_ALL));
  varg_debugp(port, "   %ld = ALL PHASE CURRENT CHANNELS: I1,I2,I3 \n\r", static_cast<long>(CALI_SEL_PHASE_CURRENTS));
  // For channels 0 and 4 the number to enter is 128 + 1 + 16 = 145.
  varg_debugp(port, "   %ld + (1<<ch1) + (1<<ch2) + ... = arbitrary channels (ch1,ch2,...)\n\r",
              static_cast<long>(CALI_SEL_SET));
  varg_debugp(port, "<c1> <c2> Gain Range Calibration Constants: \n\r");
  varg_debugp(port, "   Current Channels: <c1>=NOMINAL; <c2>=OVER;\n\r");
  varg_debugp(port, "   Voltage Channels: <c1>=NOMINAL; <c2>=ignored;\n\r");
  varg_debugp(port, "<sec> Calibration Time: [seconds]\n\r");
  varg_debugp(port, "<tol> Tolerance: [ppm]\n\r");
  varg_debugp(port, "<rpt> Calibration Attempts: rpt>=2\n\r");
  varg_debugp(port, "<arf> Current Reference Value: [mA] for RMS cal., [A] for phase cal.\n\r");
  varg_debugp(port, "<vrf> Voltage Reference Value: [V]\n\r");
  varg_debugp(port, "<prf> Power Reference Value: [W]\n\r");
}

uint32_t cali_GetNoiseCalMode() { return calModeFlags; }
// Replaces the whole word. The two display flags are read during the run and act from the next
// step on; the keep-noise flag is read only when a run starts.
void cali_SetNoiseCalMode(uint32_t flags) { calModeFlags = flags; }

void cali_ShowNoiseCalMode(uint16_t port) {
  // One copy, so that all lines describe the same value.
  const uint32_t flags = calModeFlags;
  varg_debugp(port, "calModeFlags = 0x%08x\n", flags);
  auto bit = [flags](uint32_t b) { return (flags & b) != 0; };
  varg_debugp(port,
              bit(CALI_MODE_KEEP_NOISE)
                  ? " (flags & 0x%02x = 0x%02x) --> keeps noise constants during regular kal\n"
                  : " (flags & 0x%02x = 0x%02x) --> auto-clears noise constants before regular kal\n",
              CALI_MODE_KEEP_NOISE, flags & CALI_MODE_KEEP_NOISE);
  varg_debugp(port,
              bit(CALI_MODE_SHOW_NOISE) ? " (flags & 0x%02x = 0x%02x) --> shows intermediate noise readings\n"
                                        : " (flags & 0x%02x = 0x%02x) --> hides intermediate noise readings\n",
              CALI_MODE_SHOW_NOISE, flags & CALI_MODE_SHOW_NOISE);
  varg_debugp(port,
              bit(CALI_MODE_SHOW_PROGRESS)
                  ? " (flags & 0x%02x = 0x%02x) --> shows CALIBRATING message during noise cal\n"
                  : " (flags & 0x%02x = 0x%02x) --> hides CALIBRATING message during noise cal\n",
              CALI_MODE_SHOW_PROGRESS, flags & CALI_MODE_SHOW_PROGRESS);
}
