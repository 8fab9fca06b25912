// The Power Quality Aggregator's state, registers, initialisation, step and
// debug streams.
#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/dtreg.h"
#include "framework/err.h"
#include "host/debug.h"
#include "host/time_ravo.h"
#include "measure/calc_JZ.h"
#include "measure/en_harm.h"
#include "measure/pow.h"
#include "measure/qcalc_JZ.h"
#include "modules/flksrv.h"
#include "modules/pqa.h"
#include "modules/sag.h"

std::array<AnyData, PQA_NUM_OUTPUTS> PQA_Output{};
std::array<uint16_t, 1> PQA_state{};
std::array<uint8_t, 1> PQA_createFlag{};
std::array<uint32_t, 1> PQA_setupCount{};
std::array<ModuleInput, PQA_NUM_INPUTS> PQA_input{};
// Raised when the 10-minute tick falls inside a basic interval, and lowered by
// complete_basic_interval once that interval has been added and the 10-minute results are out.
int tenMinFinalBasicIntervalInProgress = 0;
// Keeps power_frequency to one result per 10-second mark, although the step runs many times within
// that second.
uint32_t pqa_lastSecPowFreqCalculated = 0;
int pqa_basicIntervalDebug = 0, pqa_cycleIntervalDebug = 0, pqa_timeIntervalDebug = 0, pqa_powerFreqDebug = 0;

namespace {

// Stored as the last Volts Mode and nominal frequency so that the next enabled step sees both as
// changed and sets the outputs and the interval length again.
constexpr uint16_t kReload = 9999;
// 15 basic intervals of 10 cycles make 150 cycles, 15 of 12 make 180.
constexpr uint32_t kIntervalsPer150180 = 15;
constexpr uint16_t kDisturbanceAnalyzer = 4;  // the fifth, the voltage-interruption one
constexpr uint32_t kTwoHours = 7200;

// The basic interval's values of the phases: each voltage's RMS and its
// three squares (plain, of max(RMS, nominal), of min(RMS, nominal)), each
// current's RMS and square.
struct BasicValues {
  float v[3];
  float vSquares[3][3];
  float i[3];
  float iSquares[3];
};

// The sums of an interval over its basic intervals.
struct IntervalSums {
  // Indexed by phase, then by the kind of square in the order of BasicValues::vSquares.
  double v[3][3];
  double i[3];
  // Both the divisor of the means and the test for a full interval.
  uint32_t count;
};

// An interval's results per phase.
struct Results {
  float v[3], over[3], under[3], i[3];
};

struct FreqPoint {
  uint32_t cycles = 0;
  uint32_t time = 0;  // 10 ns units
  int32_t channel = 0;
};

// Used by two separate state machines, tenMinState and cycleSyncState. In both, SYNC_DONE lasts
// only until the end of the step that sets it, when the state goes back to SYNC_NONE.
enum SyncState : uint16_t { SYNC_NONE = 0, SYNC_RUNNING = 1, SYNC_DONE = 2 };

struct PqaInternal {
  CalcAccumBuffer basic;
  // Collects cycles from the 10-minute tick onward, in parallel with the basic buffer, and
  // replaces that buffer when full.
  CalcAccumBuffer synchronising;
  BasicValues values;
  IntervalSums cycle150180;  // the regular 150/180-cycle interval
  IntervalSums sync150180;   // the one synchronised to the 10-minute tick
  IntervalSums tenMin;
  Results result150180;
  Results resultTenMin;
  FreqPoint start, end;
  // 1 while the cycle that was under way at the last 10-second mark has not ended; power_frequency
  // leaves that cycle out of the next measurement.
  int overlap;
  float lastFrequency;
  // Steps since the basic interval began; a cycle is added on each even count.
  uint32_t halfCycles;
  uint32_t cycles;
  uint16_t lastVoltsMode;
  uint16_t lastNomFreq;
  uint32_t lastNominal;
  uint16_t length;  // cycles per basic interval
  float slidingRef;
  // Disturbance bits gathered during the basic interval; any bit set keeps that interval out of
  // the sliding reference.
  uint32_t flags;
  // The same bits gathered since the tick; they replace flags when the synchronised buffer
  // replaces the basic one.
  uint32_t syncFlags;
  // Asks sliding_reference to load the nominal voltage at its next call.
  int restart;
  uint32_t syncHalfCycles;
  uint16_t tenMinState;
  uint16_t cycleSyncState;
};

PqaInternal pqa_internalVariables{};

// ---- helpers -----------------------------------------------------------------------

const AnyData* input(PqaInput k) { return PQA_input[k].value; }
bool available(PqaInput k) { return input(k) != nullptr && MODHELP_is_available(input(k)); }

AnyData& out(uint16_t k) { return PQA_Output[k]; }
void set_float(uint16_t k, float value) { AnyData_Set_Float(&out(k), value); }

// A float sum of the half-cycle block truncated toward zero into 64 bits
// (NaN 0, held at the range).
int64_t truncate_i64(float x) {
  // NaN passes through std::clamp unchanged, and converting it to an integer is undefined, so it
  // is handled first.
  if (std::isnan(x)) return 0;
  // The lower limit, -2^63, is exact as a double. The upper one is not: INT64_MAX would round up
  // to 2^63, which no longer fits, hence the smaller constant.
  constexpr double low = static_cast<double>(std::numeric_limits<int64_t>::min());
  constexpr double high = 9223372036854774784.0;  // the largest double below 2^63
  return static_cast<int64_t>(std::clamp(static_cast<double>(x), low, high));
}

// One cycle of the half-cycle block into an accumulation buffer; a record
// whose gain stage is not one of the 12 is skipped.
void add_cycle(CalcAccumBuffer& b) {
  const QcalcResultArea* area = QCALC_getHalfCycleDataPointer();
  // The stage indexes the buffer's arrays, so this check also keeps the writes within bounds.
  const auto stage_ok = [](int16_t g) { return g >= 0 && g < CALC_NUM_GAIN_CHANNELS; };
  for (const QcalcChannelResult& r : area->channel) {
    if (!stage_ok(r.calcGainStage)) continue;
    // Sums are kept apart by gain stage, so cycles measured at different stages within one
    // interval do not mix.
    b.count[r.calcGainStage] += 1;
    b.sum[r.calcGainStage] += truncate_i64(r.sum);
    b.sumsq[r.calcGainStage] += truncate_i64(r.sumsq);
  }
  for (uint16_t k = 0; k < 3; ++k) {
    // thirdSum has no stage of its own: entry k goes under the stage of channel k + 1, so entries
    // 0 to 2 follow channels 1 to 3.
    const int16_t g = area->channel[k + 1].calcGainStage;
    if (stage_ok(g)) b.third[g] += truncate_i64(area->thirdSum[k]);
  }
}

uint16_t volts_mode() { return AnyData_CastTo_UINT16(input(PQA_IN_VOLTS_MODE)); }
// For these modes complete_basic_interval exchanges two voltage channels and half_cycle_voltages
// writes only the line-to-line outputs.
bool three_wire(uint16_t mode) { return mode == 1 || mode == 7; }

// Percentage above nominal, held at 0 when not above it. With a nominal of 120, 126 gives 5 and
// 114 gives 0. A zero nominal gives 0 instead of a division by zero.
float over_dev(double over, double n) {
  return n == 0.0 || over - n <= 0.0 ? 0.0f : static_cast<float>((over - n) / n * 100.0);
}
// The mirror of over_dev: with a nominal of 120, 114 gives 5 and 126 gives 0.
float under_dev(double under, double n) {
  return n == 0.0 || n - under <= 0.0 ? 0.0f : static_cast<float>((n - under) / n * 100.0);
}
// A count of 0 would give NaN, so callers check the count first.
double root_mean(double sum, uint32_t n) { return std::sqrt(sum / n); }

// ---- debug -----------------------------------------------------------------------------

void pqa_printTime(const TimeStamp& now) {
  ENHARM_printLocalTime(now);
  varg_debug(",");  // the column separator of the header
}

void print_value(float v) { varg_debug("%.4f,", static_cast<double>(v)); }

// V1 V2 V3 with their two deviation columns, then I1 I2 I3; a phase the
// Volts Mode does not measure prints "N/A,".
void print_phases(const float* v, const float* over, const float* under, const float* i, bool third) {
  for (uint16_t k = 0; k < 3; ++k) {
    if (k == 2 && !third)
      varg_debug("N/A,");
    else
      print_value(v[k]);
  }
  for (uint16_t k = 0; k < 3; ++k) {
    if (k == 2 && !third) {
      varg_debug("N/A,N/A,");
    } else {
      print_value(over[k]);
      print_value(under[k]);
    }
  }
  for (uint16_t k = 0; k < 3; ++k) {
    if (k == 2 && !third)
      varg_debug("N/A,");
    else
      print_value(i[k]);
  }
}

void print_results(const Results& r, bool third) { print_phases(r.v, r.over, r.under, r.i, third); }

// ---- the intervals --------------------------------------------------------------------

void reset_basic_interval() {
  // Leaves the values of the last interval alone, since sliding_reference reads them after this
  // reset.
  PqaInternal& p = pqa_internalVariables;
  CALC_JZ_resetBuffer(&p.basic);
  p.halfCycles = 0;
  p.cycles = 0;
}

void reset_synchronising() {
  PqaInternal& p = pqa_internalVariables;
  CALC_JZ_resetBuffer(&p.synchronising);
  p.syncHalfCycles = 0;
  // Back at SYNC_NONE, the state lets PQA_operate accept the next 10-minute tick.
  p.tenMinState = SYNC_NONE;
}

void restart_sliding_reference() {
  // Only requests the reload. The value is set later by sliding_reference, by which time
  // PQA_operate has stored the new nominal.
  PqaInternal& p = pqa_internalVariables;
  p.flags = 0;
  p.syncFlags = 0;
  p.restart = 1;
}

FreqPoint latest_frequency_data() {
  const QcalcFreqData d = QCALC_getLatestFreqData();
  return FreqPoint{d.cycleCount, d.crossingTime, d.channel};
}

// Results of an interval from its sums (count > 0).
Results interval_results(const IntervalSums& sums, double nominal) {
  Results r{};
  for (uint16_t k = 0; k < 3; ++k) {
    r.v[k] = static_cast<float>(root_mean(sums.v[k][0], sums.count));
    // The second and third sums hold squares already limited at the nominal, so both deviations of
    // one interval can be above zero.
    r.over[k] = over_dev(root_mean(sums.v[k][1], sums.count), nominal);
    r.under[k] = under_dev(root_mean(sums.v[k][2], sums.count), nominal);
    r.i[k] = static_cast<float>(root_mean(sums.i[k], sums.count));
  }
  return r;
}

void add(IntervalSums& sums, const BasicValues& b) {
  for (uint16_t k = 0; k < 3; ++k) {
    for (uint16_t s = 0; s < 3; ++s) sums.v[k][s] += b.vSquares[k][s];
    sums.i[k] += b.iSquares[k];
  }
  sums.count += 1;
}

void publish(const Results& r, uint16_t v_first, uint16_t i_first, uint16_t over_first, uint16_t under_first,
             uint16_t mode) {
  // In mode 2 the third-phase outputs are not written and stay not available, as
  // PQA_initOutputRegisters left them when the mode changed.
  const uint16_t phases = mode == 2 ? 2 : 3;
  for (uint16_t k = 0; k < phases; ++k) {
    set_float(static_cast<uint16_t>(v_first + k), r.v[k]);
    set_float(static_cast<uint16_t>(over_first + k), r.over[k]);
    set_float(static_cast<uint16_t>(under_first + k), r.under[k]);
    set_float(static_cast<uint16_t>(i_first + k), r.i[k]);
  }
}

void complete_150180(bool synchronised, uint16_t mode) {
  PqaInternal& p = pqa_internalVariables;
  // Guards the means against a division by zero.
  if (p.cycle150180.count > 0) {
    p.result150180 = interval_results(p.cycle150180, p.lastNominal);
    DT_GenPulse(&out(PQA_PULSE_150180));
    publish(p.result150180, PQA_V_150180, PQA_I_150180, PQA_OVERDEV_150180, PQA_UNDERDEV_150180, mode);
    if (pqa_cycleIntervalDebug != 0) {
      TimeStamp now{};
      TimeGet(&now);
      pqa_printTime(now);
      print_results(p.result150180, mode != 2);
      varg_debug("%2u,", static_cast<unsigned>(p.cycle150180.count));
      varg_debug("%2u,", static_cast<unsigned>(p.sync150180.count));
      varg_debug("%s\n", synchronised ? "S" : "R");
    }
  }
  p.cycle150180 = IntervalSums{};
  // The synchronised sums have just been published through cycle150180, so they are cleared and a
  // later tick may start a new synchronisation.
  if (synchronised) {
    p.sync150180 = IntervalSums{};
    p.cycleSyncState = SYNC_NONE;
  }
}

void pqa_outputTenMinAnd2HourData(const TimeStamp& now) {
  PqaInternal& p = pqa_internalVariables;
  const uint16_t mode = p.lastVoltsMode;
  // Without a basic interval the previous results are published again.
  if (p.tenMin.count > 0) p.resultTenMin = interval_results(p.tenMin, p.lastNominal);
  DT_GenPulse(&out(PQA_PULSE_TEN_MIN));
  publish(p.resultTenMin, PQA_V_TEN_MIN, PQA_I_TEN_MIN, PQA_OVERDEV_TEN_MIN, PQA_UNDERDEV_TEN_MIN, mode);
  if (pqa_timeIntervalDebug != 0) {
    pqa_printTime(now);
    print_results(p.resultTenMin, mode != 2);
    varg_debug("%u\n", static_cast<unsigned>(p.tenMin.count));
  }
  // Cleared after both the results and the debug count have used the sums; the next basic interval
  // opens the new ten minutes.
  p.tenMin = IntervalSums{};
  // Tested only when a 10-minute interval is output, and on local time: 14:00:00 is 50400 s, a
  // multiple of 7200, and gives the pulse, while 15:00:00 is 54000 s and does not.
  if (ENHARM_localSeconds(now.seconds) % kTwoHours == 0) DT_GenPulse(&out(PQA_PULSE_TWO_HOUR));
}

// Step 11: a basic interval is complete.
void complete_basic_interval(bool synchronised, const TimeStamp& now) {
  // The steps depend on their order: the basic buffer is read before it is reset, and the values
  // are added to the 150/180-cycle and 10-minute sums before either is tested for completion.
  PqaInternal& p = pqa_internalVariables;
  BasicValues& b = p.values;
  const uint16_t mode = p.lastVoltsMode;
  const double n = p.lastNominal;

  // 1-3: RMS values and squares.
  const float pt = CALC_JZ_getPtRatio();
  const float ct = CALC_JZ_getCtRatio();
  uint16_t channels[3] = {0, 1, 2};
  uint16_t phases = 3;
  if (three_wire(mode)) {
    // The second voltage is read from channel 2 and the third from channel 1. The same index picks
    // the ForceSecondary threshold, so each reading is compared with the limit of its own channel.
    channels[1] = 2;
    channels[2] = 1;
  } else if (mode == 2) {
    // The third phase is not read and its voltage and current stay 0.
    phases = 2;
  }
  double spread[2];
  for (uint16_t k = 0; k < 3; ++k) {
    b.v[k] = 0.0f;
    if (k < phases) {
      const double secondary = CALC_JZ_voltageChannelRms(channels[k], &p.basic, spread);
      // The threshold is compared in secondary units, before the ratio is applied; a reading below
      // it counts as exactly 0.
      b.v[k] = secondary < ForceSecondary[channels[k]] ? 0.0f : static_cast<float>(secondary * pt);
    }
    const double rms = b.v[k];
    b.vSquares[k][0] = static_cast<float>(rms * rms);
    // Limiting each basic interval at the nominal keeps highs and lows from cancelling. With a
    // nominal of 100 and intervals of 110 and 90, the plain result is about 100.5, yet the over
    // value is sqrt((12100 + 10000) / 2), about 105.1, and the under value sqrt((10000 + 8100) /
    // 2), about 95.1.
    b.vSquares[k][1] = static_cast<float>(std::max(rms, n) * std::max(rms, n));
    b.vSquares[k][2] = static_cast<float>(std::min(rms, n) * std::min(rms, n));

    b.i[k] = 0.0f;
    if (k < phases) {
      // Currents use channels 4 to 6 in phase order; the exchange made for the voltages does not
      // apply to them.
      const auto channel = static_cast<uint16_t>(4 + k);
      const double secondary = CALC_JZ_currentPhaseChannelRms(channel, &p.basic, spread);
      b.i[k] = secondary < ForceSecondary[channel] ? 0.0f : static_cast<float>(secondary * ct);
    }
    b.iSquares[k] = b.i[k] * b.i[k];
  }

  // 4.
  if (pqa_basicIntervalDebug != 0) {
    float over[3], under[3];
    for (uint16_t k = 0; k < 3; ++k) {
      // The roots give back max(RMS, nominal) and min(RMS, nominal), so these two columns are
      // voltages here, not percentages.
      over[k] = std::sqrt(b.vSquares[k][1]);
      under[k] = std::sqrt(b.vSquares[k][2]);
    }
    pqa_printTime(now);
    print_phases(b.v, over, under, b.i, mode != 2);
    // This interval is added to the sums only further down, so 1 is added to show its number
    // within each of them.
    varg_debug("%u,%u,%u,%u\n", static_cast<unsigned>(p.cycle150180.count + 1),
               static_cast<unsigned>(p.sync150180.count + 1), static_cast<unsigned>(p.tenMin.count + 1),
               static_cast<unsigned>(p.flags));
  }

  // 5.
  reset_basic_interval();
  // The synchronised buffer was copied into the basic one and has now been evaluated.
  if (synchronised) reset_synchronising();

  // 6: the regular 150/180-cycle interval.
  bool complete = false;
  bool complete_synchronised = false;
  // While a synchronised interval is running, an empty regular one is not started again, since the
  // synchronised one will take its place.
  if (!(p.cycle150180.count == 0 && p.cycleSyncState == SYNC_RUNNING)) {
    add(p.cycle150180, b);
    complete = p.cycle150180.count == kIntervalsPer150180;
  }
  // 7: its synchronisation to the 10-minute tick.
  if (p.cycleSyncState == SYNC_NONE && synchronised && p.cycle150180.count != 1) p.cycleSyncState = SYNC_RUNNING;
  // A count of 1 means the regular interval began with this very basic interval and is aligned
  // already. Otherwise both run side by side: at a regular count of 7 the synchronised count
  // becomes 1; eight intervals later the regular one completes at 15 with the other at 9, and six
  // more complete the synchronised one.
  if (p.cycleSyncState == SYNC_RUNNING) {
    add(p.sync150180, b);
    if (p.sync150180.count == kIntervalsPer150180) {
      p.cycleSyncState = SYNC_DONE;
      // Nothing is lost by the overwrite: the regular sums had a head start, so they have already
      // been completed and emptied.
      p.cycle150180 = p.sync150180;
      complete = true;
      complete_synchronised = true;
    }
  }
  // 8.
  if (complete) complete_150180(complete_synchronised, mode);

  // 9: the 10-minute sums.
  add(p.tenMin, b);
  // Tested after the addition, so the basic interval that spans the tick counts towards the ten
  // minutes it closes.
  if (tenMinFinalBasicIntervalInProgress != 0) {
    tenMinFinalBasicIntervalInProgress = 0;
    pqa_outputTenMinAnd2HourData(now);
  }
}

void sliding_reference(bool completed) {
  PqaInternal& p = pqa_internalVariables;
  if (completed) {
    // A disturbed interval leaves the reference as it was.
    if (p.flags == 0) {
      // The weights add up to 1, so the reference follows the first voltage slowly: at 120, an
      // interval of 130 moves it to about 120.033.
      p.slidingRef = 0.0033f * p.values.v[0] + 0.9967f * p.slidingRef;
      set_float(PQA_SLIDING_REF, p.slidingRef);
    }
    // Cleared whether or not the reference moved, so that the next interval gathers its own bits.
    p.flags = 0;
  }
  // Comes after the filter, so a reload requested in the same step overrides the filtered value.
  if (p.restart != 0) {
    p.restart = 0;
    p.slidingRef = static_cast<float>(p.lastNominal);
    set_float(PQA_SLIDING_REF, p.slidingRef);
  }
}

void power_frequency(const TimeStamp& now) {
  PqaInternal& p = pqa_internalVariables;
  const FreqPoint latest = latest_frequency_data();
  // The inequality stops a second result within the same second.
  if (now.seconds % 10 == 0 && now.seconds != pqa_lastSecPowFreqCalculated) {
    pqa_lastSecPowFreqCalculated = now.seconds;
    // An unchanged cycle count since the previous step means that the last crossing lies before
    // the mark and a cycle is still under way across it.
    p.overlap = p.end.cycles == latest.cycles ? 1 : 0;
    p.end = latest;
    // Both differences are unsigned and stay right when a counter wraps. The time wraps after
    // about 42.9 s, well beyond the 10 s measured.
    const uint32_t cycles = latest.cycles - p.start.cycles;
    const uint32_t ticks = latest.time - p.start.time;
    // Ticks of 10 ns are turned into seconds: 500 cycles in 1,000,000,000 ticks give 50 Hz. With
    // no time elapsed the result is 0 instead of a division by zero.
    const float frequency = ticks == 0 ? 0.0f : static_cast<float>(static_cast<double>(cycles) / ticks * 100000000.0);
    if (pqa_powerFreqDebug != 0) {
      pqa_printTime(now);
      varg_debug("%.4f,%u,%.4f,%d,%d,%d\n", static_cast<double>(frequency), static_cast<unsigned>(cycles),
                 ticks / 100000000.0, static_cast<int>(p.end.channel), static_cast<int>(p.start.channel), p.overlap);
    }
    // The next measurement begins at this crossing, unless overlap is set; then the start moves on
    // to the first new crossing.
    p.start = latest;
    p.lastFrequency = frequency;
    set_float(PQA_POWER_FREQ, frequency);
    AnyData_Set_INT32(&out(PQA_POWER_FREQ_CHANNEL), latest.channel);
    DT_GenPulse(&out(PQA_PULSE_POWER_FREQ));
  } else if (p.overlap == 0) {
    // Tracking the newest crossing on each step is what lets the test at the next mark tell
    // whether a cycle has just ended.
    p.end = latest;
  } else if (latest.cycles != p.end.cycles) {
    // The cycle that spanned the mark has ended, so counting starts here and that cycle belongs to
    // neither measurement.
    p.start = latest;
    p.end = latest;
    p.overlap = 0;
  }
}

void half_cycle_voltages(uint16_t mode) {
  float v[6] = {};
  if (mode == POW_VMODE_DEMO) {
    // The generator writes the values; their tags belong to the half-cycle
    // interface.
    constexpr PowRtCell cells[6] = {RT_VA, RT_VB, RT_VC, RT_VAB, RT_VBC, RT_VCA};
    for (uint16_t k = 0; k < 6; ++k) v[k] = POW_RT[2][cells[k]].v.f;
  } else {
    QCALC_fillZeroCrossSynchronizedRmsVoltages(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  }
  // Entries 0 to 2 are line-to-neutral and 3 to 5 line-to-line. Mode 2 writes VLN1, VLN2 and
  // VLL12; outputs not written for a mode stay not available.
  if (mode == 2) {
    for (uint16_t k : {0, 1, 3}) set_float(static_cast<uint16_t>(PQA_HALF_CYCLE + k), v[k]);
  } else if (three_wire(mode)) {
    for (uint16_t k = 3; k < 6; ++k) set_float(static_cast<uint16_t>(PQA_HALF_CYCLE + k), v[k]);
  } else {
    for (uint16_t k = 0; k < 6; ++k) set_float(static_cast<uint16_t>(PQA_HALF_CYCLE + k), v[k]);
  }
}

// ---- registers ------------------------------------------------------------------------

// clang-format off
constexpr std::array<const char*, 51> PQA_Register_Names = {
    "VLN1", "VLN2", "VLN3", "VLL12", "VLL23", "VLL31", "VoltsMode", "NomVolts", "I1", "I2", "I3", "NomFreq", "Enable",
    "V1 150 180 Cycle", "V2 150 180 Cycle", "V3 150 180 Cycle", "I1 150 180 Cycle", "I2 150 180 Cycle",
    "I3 150 180 Cycle", "V1 OverDev 150 180 Cycle", "V2 OverDev 150 180 Cycle", "V3 OverDev 150 180 Cycle",
    "V1 UnderDev 150 180 Cycle", "V2 UnderDev 150 180 Cycle", "V3 UnderDev 150 180 Cycle", "150 180 Cycle Pulse",
    "V1 10 Minute", "V2 10 Minute", "V3 10 Minute", "I1 10 Minute", "I2 10 Minute", "I3 10 Minute",
    "V1 OverDev 10 Minute", "V2 OverDev 10 Minute", "V3 OverDev 10 Minute", "V1 UnderDev 10 Minute",
    "V2 UnderDev 10 Minute", "V3 UnderDev 10 Minute", "10 Minute Interval Pulse", "2 Hour Interval Pulse",
    "Power Frequency", "Power Frequency Channel", "Power Frequency Update", "VLN1 Half Cycle", "VLN2 Half Cycle",
    "VLN3 Half Cycle", "VLL12 Half Cycle", "VLL23 Half Cycle", "VLL31 Half Cycle", "Sliding Reference Voltage", "Event",
};
// clang-format on

// The output handles in list order.
constexpr std::array<uint16_t, PQA_NUM_OUTPUTS> kOutputHandles = {
    0xB2E0, 0xB2E1, 0xB2E2, 0xB2E3, 0xB2E4, 0xB2E5, 0xB2E6, 0xB2E7, 0xB2E8, 0xB2E9, 0xB2EA, 0xB2EB, 0x358A,
    0xB2EC, 0xB2ED, 0xB2EE, 0xB2EF, 0xB2F0, 0xB2F1, 0xB2F2, 0xB2F3, 0xB2F4, 0xB2F5, 0xB2F6, 0xB2F7, 0x358B,
    0x358C, 0xB2F8, 0xB2F9, 0x358D, 0xB327, 0xB328, 0xB329, 0xB32A, 0xB32B, 0xB32C, 0xB2FA,
};

// Decides how an output is declared, and which outputs PQA_initOutputRegisters leaves alone.
constexpr bool is_pulse(uint16_t k) {
  return k == PQA_PULSE_150180 || k == PQA_PULSE_TEN_MIN || k == PQA_PULSE_TWO_HOUR || k == PQA_PULSE_POWER_FREQ;
}

// One index k ties together the output's handle, its storage and its name, which follows the 13
// input names: output 0 uses string 13, "V1 150 180 Cycle". A new output therefore has to take the
// same position in all three lists.
constexpr std::array<RegisterDecl, PQA_NUM_OUTPUTS> make_outputs() {
  std::array<RegisterDecl, PQA_NUM_OUTPUTS> o{};
  for (uint16_t k = 0; k < PQA_NUM_OUTPUTS; ++k)
    o[k] = is_pulse(k) ? MODHELP_pulse(static_cast<uint16_t>(PQA_NUM_INPUTS + k), MODHELP_run(kOutputHandles[k], 1),
                                       Strided<AnyData>{&PQA_Output[k], 0})
                       : MODHELP_numeric(static_cast<uint16_t>(PQA_NUM_INPUTS + k), MODHELP_run(kOutputHandles[k], 1),
                                         Strided<AnyData>{&PQA_Output[k], 0});
  return o;
}
constexpr std::array<RegisterDecl, PQA_NUM_OUTPUTS> PQA_Outputs = make_outputs();

}  // namespace

constinit const ModuleRegisters PQA_registers{PQA_CLASS_ID, PQA_MODULE_HANDLE, 0, 1, PQA_Outputs, {},
                                              {},           PQA_Register_Names};

// ---- inits -------------------------------------------------------------------------------

void PQA_initInternals() {
  // Clears the working state but not the output registers, which keep their last published values.
  // PQA_operate calls it on each step that cannot measure, so it has to be harmless when repeated.
  PqaInternal& p = pqa_internalVariables;
  reset_basic_interval();
  reset_synchronising();
  p.values = BasicValues{};
  p.cycle150180 = IntervalSums{};
  p.sync150180 = IntervalSums{};
  p.tenMin = IntervalSums{};
  p.result150180 = Results{};
  p.resultTenMin = Results{};
  p.cycleSyncState = SYNC_NONE;
  p.lastVoltsMode = kReload;
  p.lastNomFreq = kReload;
  restart_sliding_reference();
  // Starting from the present crossing keeps the time before the reset out of the first frequency
  // result.
  p.start = latest_frequency_data();
  p.end = p.start;
  p.overlap = 0;
}

void PQA_initOutputRegisters() {
  for (uint16_t k = 0; k < PQA_NUM_OUTPUTS; ++k)
    if (!is_pulse(k)) MODHELP_not_available(&out(k));
}

// Differs from PQA_powerUpInit only in the helper called first.
void PQA_factoryInit() {
  MODHELP_factory_init(PQA_Type);
  PQA_initInternals();
  PQA_initOutputRegisters();
}

void PQA_powerUpInit() {
  MODHELP_powerup_init(PQA_Type);
  PQA_initInternals();
  PQA_initOutputRegisters();
}

// ---- the step ------------------------------------------------------------------------------

void PQA_operate(uint16_t) {
  // Expects to be called once per half cycle, as both cycle counting and synchronisation count
  // calls. The later stages rely on the mode, nominal and interval length settled in the first
  // ones.
  PqaInternal& p = pqa_internalVariables;
  // 1, 2.
  if (AnyData_CastTo_Boolean(input(PQA_IN_ENABLE)) == 0) return PQA_initInternals();
  TimeStamp now{};
  TimeGet(&now);

  // 3-6: the Volts Mode, the nominal, the nominal frequency.
  const bool mode_ok = available(PQA_IN_VOLTS_MODE);
  // All numeric outputs go back to not available, so those the new mode does not write cannot keep
  // values from the old one.
  if (mode_ok && volts_mode() != p.lastVoltsMode) {
    p.lastVoltsMode = volts_mode();
    PQA_initOutputRegisters();
  }
  const bool nominal_ok = available(PQA_IN_NOM_VOLTS);
  if (nominal_ok) {
    const uint32_t n = AnyData_CastTo_UINT32(input(PQA_IN_NOM_VOLTS));
    if (n != p.lastNominal) {
      p.lastNominal = n;
      restart_sliding_reference();
    }
  }
  if (!available(PQA_IN_NOM_FREQ)) return PQA_initInternals();
  const uint16_t nom_freq = AnyData_CastTo_UINT16(input(PQA_IN_NOM_FREQ));
  if (nom_freq != p.lastNomFreq) {
    p.lastNomFreq = nom_freq;
    // Both lengths last 200 ms at the supply frequency they suit: 10 cycles at 50 Hz, 12 at 60 Hz.
    p.length = nom_freq == 1 ? 10 : 12;
  }
  if (!mode_ok || !nominal_ok) return PQA_initInternals();

  // 7: one cycle every second call.
  bool complete = false;
  p.halfCycles += 1;
  // The half-cycle block covers a whole cycle, so adding it on every call would count each half
  // cycle twice.
  if (p.halfCycles % 2 == 0) {
    add_cycle(p.basic);
    p.cycles += 1;
    complete = p.cycles >= p.length;
  }

  // 8: the 10-minute tick.
  if (p.tenMinState == SYNC_NONE && QCALC_getTenMinuteSyncState() != 0 && now.seconds % 600 == 0 &&
      now.microseconds <= 172000) {
    // A count of 1 means a basic interval has only just begun, so the ten minutes are already
    // complete. Otherwise the interval under way has to finish first.
    if (p.halfCycles == 1)
      pqa_outputTenMinAnd2HourData(now);
    else
      tenMinFinalBasicIntervalInProgress = 1;
    // Blocks a second tick. The synchronised interval lasts about 200 ms, so by the time the state
    // is SYNC_NONE again the 172 ms window has passed.
    p.tenMinState = SYNC_RUNNING;
  }

  // 9: the basic interval synchronised to it.
  bool synchronised = false;
  if (p.tenMinState == SYNC_RUNNING) {
    p.syncHalfCycles += 1;
    if (p.syncHalfCycles % 2 == 0) add_cycle(p.synchronising);
    // With a length of 10 and the tick at half cycle 7, the regular interval still completes at
    // 20, when this count is 14. Six steps later this one reaches 20 and replaces the six half
    // cycles the regular buffer has gathered since, realigning the basic intervals with the tick.
    if (p.syncHalfCycles >= 2u * p.length) {
      p.tenMinState = SYNC_DONE;
      p.basic = p.synchronising;
      p.flags = p.syncFlags;
      p.syncFlags = 0;
      synchronised = true;
      complete = true;
    }
  }

  // 10: the disturbance flags.
  const uint32_t f = SAG_Get_DistState() | DAN_Get_DisturbanceState(kDisturbanceAnalyzer);
  // Added after the buffers were exchanged, so a disturbance in this step marks the interval being
  // completed.
  p.flags |= f;
  if (p.tenMinState == SYNC_RUNNING) p.syncFlags |= f;

  // 11, 12.
  if (complete) complete_basic_interval(synchronised, now);
  // Called after the interval's values are computed, and on steps without a completed interval
  // too, since a reload must not wait for one.
  sliding_reference(complete);

  // 13, 14.
  power_frequency(now);
  half_cycle_voltages(p.lastVoltsMode);
}

// ---- debug streams --------------------------------------------------------------------------

namespace {

// Points at the stream's flag, so toggle and PQA_stopAllPqaDebugOutput can switch it without
// knowing which stream it is.
struct DebugStream {
  int* on;
  const char* name;
  const char* header;
};
// The toggle functions at the end pick their stream by position, so the order matters. The last
// header has no line end because toggle prints its remaining columns.
const DebugStream kStreams[4] = {
    {&pqa_basicIntervalDebug, "Basic Interval",
     "Time,V1,V2,V3,OV1,UV1,OV2,UV2,OV3,UV3,I1,I2,I3,3SecBI#,3SecSyncBI#,10MinBI#,PqFlag\n"},
    {&pqa_cycleIntervalDebug, "Cycle Interval", "Time,V1,V2,V3,OV1,UV1,OV2,UV2,OV3,UV3,I1,I2,I3,#BI,#BI_Sync,Type\n"},
    {&pqa_timeIntervalDebug, "Time Interval", "Time,V1,V2,V3,OV1,UV1,OV2,UV2,OV3,UV3,I1,I2,I3,#BI\n"},
    {&pqa_powerFreqDebug, "Power Freq", "Time,PowerFreq,NumCycles,PeriodInSecs,"},
};

void toggle(const DebugStream& s) {
  // A stream that is on is only switched off; the other debug outputs are not touched.
  if (*s.on != 0) {
    *s.on = 0;
    varg_debug("PQA %s Debug Disabled\n", s.name);
    return;
  }
  // The other debug outputs are stopped before the header is printed, so their rows do not mix
  // with this stream's columns. The flag is set last.
  PQA_stopAllPqaDebugOutput();
  ENHARM_setDebugMode(ENHARM_DEBUG_OFF, 0);
  FLKSRV_disableMinMaxInstFlickerDebug();
  varg_debug("PQA %s Debug Enabled\n", s.name);
  varg_debug("%s", s.header);
  if (s.on == &pqa_powerFreqDebug) varg_debug("RefChanEnd,RefChanStart,OverLappingCycle\n");
  *s.on = 1;
}

}  // namespace

void PQA_stopAllPqaDebugOutput() {
  for (const DebugStream& s : kStreams)
    if (*s.on != 0) {
      *s.on = 0;
      // Only streams that were on are reported.
      varg_debug("PQA %s Debug Disabled\n", s.name);
    }
}

void PQA_toggleBasicIntervalDebug() { toggle(kStreams[0]); }
void PQA_toggleCycleIntervalDebug() { toggle(kStreams[1]); }
void PQA_toggleTimeIntervalDebug() { toggle(kStreams[2]); }
void PQA_togglePowerFreqDebug() { toggle(kStreams[3]); }
