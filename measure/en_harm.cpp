// The harmonics service (see en_harm.h).
#include "measure/en_harm.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "framework/clk_time_settings.h"
#include "framework/fac.h"
#include "host/debug.h"
#include "host/ravo_interfaces.h"
#include "host/time_ravo.h"
#include "measure/calc_JZ.h"
#include "measure/en_harm_tables.h"
#include "measure/harmonics.h"
#include "measure/pow.h"
#include "measure/qcalc_JZ.h"
#include "measure/symmtric.h"

// Turns the spectra of 10/12-cycle windows into harmonics, interharmonics and phases averaged over
// 150/180 cycles and over 10 minutes. ENHARM_getFftData copies each channel's bins into a ring of
// three windows and raises an event; the aggregation step adds the window to the running sums and
// handles mains signalling and debug output. Full 150/180-cycle buffers go to the harmonics task
// through this semaphore, and finished 10-minute buffers through an event bit. That task averages
// the sums into result tables, which the getters read. Indices and counters in enharm_state tie
// the steps together, so buffers must be filled, signalled, processed and freed in that order.
KernelSemaphore ENHARM_harmonicsTaskSem{0, true};

namespace {
// Does nothing, so that ENHARM_setDebugMode can call stop() without first asking whether other
// debug outputs exist.
void no_other_debug() {}
constexpr EnharmOtherDebug kNoOtherDebug{no_other_debug};
}  // namespace

constinit Provided<EnharmOtherDebug> ENHARM_OtherDebug{"the other power-quality debug outputs", kNoOtherDebug};

namespace {

constexpr uint16_t kWindows = 3;        // 10/12-cycle input buffers
constexpr uint16_t k150180Buffers = 3;  // 150/180-cycle accumulators
constexpr uint16_t kTenMinBuffers = 2;  // 10-minute accumulators
constexpr uint16_t kH = ENHARM_ORDERS;
constexpr uint16_t kB = ENHARM_BINS;
// Lies outside every per-channel table, so a slot must be compared with it before it is used as an
// index.
constexpr uint32_t kSlotNone = 0xFFFF;

// Slot of a valid channel in the per-channel tables.
constexpr uint16_t kSlotOfChannel[ENHARM_NUM_CHANNELS] = {0, 1, 2, kSlotNone, 3, 4, 5};
// Inverse of kSlotOfChannel: slot 3 is channel 4, as channel 3 has no slot. Slot 0 must stay
// channel 0, because the phase reference is taken in the first pass of each slot loop.
constexpr uint16_t kChannelOfSlot[ENHARM_NUM_SLOTS] = {0, 1, 2, 4, 5, 6};

struct Bin32 {
  int32_t x;
  int32_t y;
};
// 64-bit sums, because a 10-minute interval adds about 3000 windows of 200 ms, against 15 for a
// Bin32.
struct Bin64 {
  int64_t x;
  int64_t y;
};

// The three 10/12-cycle windows as the producer fills them.
struct Windows {
  EnharmFftBin bins[kWindows][ENHARM_NUM_CHANNELS][ENHARM_WINDOW_BINS];
  // The three header words of each block. Word 0 of channel 6 marks the last window of a 10-minute
  // interval, and the low half of word 1 is the channel number.
  uint32_t header[kWindows][ENHARM_NUM_CHANNELS][3];
};

// Vector sums and sums of squares are kept side by side: the first give phases and fundamentals,
// the second give magnitudes that do not shrink when the phase moves from window to window.
struct Sums150180 {
  Bin32 sums[k150180Buffers][ENHARM_NUM_SLOTS][kB];
  uint64_t ssqs[k150180Buffers][ENHARM_NUM_SLOTS][kB];
};

struct SumsTenMin {
  Bin64 sums[kTenMinBuffers][ENHARM_NUM_SLOTS][kB];
  uint64_t ssqs[kTenMinBuffers][ENHARM_NUM_SLOTS][kB];
};

// Indices and counters of the hand-over.
struct State {
  uint16_t windowFill = 0;
  uint16_t windowCalc = 0;
  // Set by the aggregation step before it signals the semaphore and cleared by process_150180 once
  // the buffer is zeroed. A buffer that is still 1 when it is taken again fails the harmonics
  // self-test.
  int full[k150180Buffers] = {};  // 150/180-cycle buffer state: 1 full, 0 free
  // The free-running interval and the one started at a 10-minute boundary fill separate buffers,
  // since they can overlap for up to 14 windows.
  uint16_t freeFill = 0;
  uint16_t syncFill = 0;
  uint16_t calc150180 = 0;
  // Starts at 1 because freeFill already holds buffer 0.
  uint16_t nextEmpty = 1;
  bool syncInProgress = false;
  uint32_t freeCounter = 0;
  uint32_t syncCounter = 0;
  // Divisor for the means of each 10-minute buffer. It is counted, not assumed, since an interval
  // may begin part-way, for example after a start.
  uint32_t tenMinWindows[kTenMinBuffers] = {};
  uint16_t tenMinFill = 0;
  uint16_t tenMinCalc = 0;
  // Asks the next window to zero the fill buffer before adding to it. True at the start, so the
  // first interval also begins from zero.
  bool tenMinClear = true;
};

// The results of one interval kind.
struct Results {
  // Entries 0 to kH - 1 are harmonics 1 to kH; the ENHARM_IDX_ entries hold the totals computed
  // over orders 2 and up.
  float harmonics[ENHARM_NUM_SLOTS][ENHARM_HARMONIC_VALUES];
  float interharmonics[ENHARM_NUM_SLOTS][kH];
  float phases[ENHARM_NUM_SLOTS][kH];
  Complex fundamentals[ENHARM_NUM_SLOTS];
};

// One channel's working bins of one interval.
struct Working {
  Complex bins[kB];
  uint64_t squares[kB];
};

// A registered frequency with the largest magnitudes seen since they were last read.
// mains_signalling raises the peaks, and each getter sets its own peak back to 0.
struct MainsSlot {
  int32_t registered;
  int16_t channel;
  int16_t frequency;
  float magnitude;
  float fundamental;
};

struct Debug {
  uint16_t mode = ENHARM_DEBUG_OFF;
  // ENHARM_setDebugMode writes this field, and aggregate_window copies it to mode at the start of
  // a window, so that one window is calculated and printed under a single mode.
  uint16_t next = ENHARM_DEBUG_OFF;
  uint16_t harmonic = 1;
  uint16_t interharmonic = 1;
  float v1Phase = 0.0f;
};

struct SelfTest {
  uint32_t longest = 0;
  // 1 means passed. It drops to 0 on a failure and stays there until the self-test is read or
  // reset.
  int flag = 1;
};

Windows enharm_windows;
Sums150180 enharm_150180Sums;
SumsTenMin enharm_tenMinSums;
State enharm_state;
Results enharm_1012CycResults;
Results enharm_150180CycResults;
Results enharm_tenMinResults;
// One per interval kind, as each belongs to its own task.
Working enharm_1012Working;
Working enharm_150180Working;
Working enharm_tenMinWorking;
MainsSlot enharm_mainSignalMagnitudeTable[ENHARM_MAINS_SLOTS];
TimeStamp enharm_1012CycUpdateTime{};
TimeStamp enharm_150180CycUpdateTime{};
uint32_t enharm_tenMinUpdateTime = 0;
Debug enharm_debug;
SelfTest enharm_aggregationTest;
SelfTest enharm_harmonicsTest;
// The bits of `calcgrp` this service uses: the host's event groups deliver
// nothing, so the hand-over keeps its own word.
std::atomic<uint32_t> enharm_events{0};

uint16_t slot_of(uint16_t channel) { return channel < ENHARM_NUM_CHANNELS ? kSlotOfChannel[channel] : kSlotNone; }

// Cycles per window: 10 at 50 Hz, 12 at 60 Hz (the Factory module's
// nominal frequency).
uint16_t cycles_in_window() { return AnyData_CastTo_UINT16(&FAC_NomFreq) == 1 ? 10 : 12; }
// Both nominal frequencies give a 200 ms window (10 / 50 = 12 / 60), so a bin is 5 Hz wide at
// nominal frequency in either case.
float nominal_frequency() { return AnyData_CastTo_UINT16(&FAC_NomFreq) == 1 ? 50.0f : 60.0f; }

// Scale of a channel's first gain stage over 32768.
float channel_scale(uint16_t channel) {
  return static_cast<float>(Scale[QRTGain_to_RAW_Channel[2 * channel]] / 32768.0);
}

// The signal processor's bin as this service counts it.
Complex convert(const EnharmFftBin& bin) { return Complex{-(bin.im >> 6), bin.re >> 6}; }

uint64_t squared(const Complex& c) {
  // Each factor is widened before the multiplication, as the square of a 32-bit component may not
  // fit in 32 bits.
  return static_cast<uint64_t>(int64_t{c.first} * c.first) + static_cast<uint64_t>(int64_t{c.second} * c.second);
}

// 32-bit bin sums wrap instead of overflowing.
int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

float bessel(float frequency) { return ENHARM_get5thOrderBesselMagnitudeError(frequency, ENHARM_FILTER_CORNER_HZ); }

// Zero or negative input gives exactly 0. The inputs are squared magnitudes already divided by
// 1024, so the root carries a factor of 1/32, and s turns it into the channel's units.
float root_scaled(double v, float s) { return v > 0.0 ? static_cast<float>(std::sqrt(v)) * s : 0.0f; }

// Harmonic h lies at bin h x n, and its energy is taken from that bin and both neighbours: with n
// = 12 the third harmonic uses bins 35, 36 and 37. The highest bin read is kH x n + 1, so m must
// reach that far.
void calculate_harmonics(const uint64_t* m, uint16_t n, float s, float* table) {
  const double v1 = static_cast<double>(m[n - 1] + m[n] + m[n + 1]) / 1024.0;
  // The fundamental is stored without filter correction and is left out of all the totals below.
  table[0] = root_scaled(v1, s);
  const float f1 = QCALC_getDataFreq();
  double total = 0.0, cap = 0.0, ind = 0.0, even = 0.0, odd = 0.0;
  for (uint16_t h = 2; h <= kH; ++h) {
    const uint32_t k = uint32_t{h} * n;
    const float e = bessel(static_cast<float>(h) * f1);
    // The filter gain is divided out of the energy, hence its square. All later sums use the
    // corrected value.
    const double v = static_cast<double>(m[k - 1] + m[k] + m[k + 1]) / 1024.0 / (static_cast<double>(e) * e);
    table[h - 1] = root_scaled(v, s);
    const double h2 = static_cast<double>(h) * h;
    total += v;
    // Weights the energy by the square of the order, and the next line by its inverse: the fifth
    // harmonic counts 25 times in cap and 1/25 in ind.
    cap += h2 * v;
    ind += v / h2;
    (h % 2 == 0 ? even : odd) += v;
  }
  table[ENHARM_IDX_TOTAL] = root_scaled(total, s);
  table[ENHARM_IDX_CAP] = root_scaled(cap, s);
  table[ENHARM_IDX_IND] = root_scaled(ind, s);
  table[ENHARM_IDX_EVEN] = root_scaled(even, s);
  table[ENHARM_IDX_ODD] = root_scaled(odd, s);
}

// Group i gathers the bins between harmonics i and i + 1, leaving out the ones calculate_harmonics
// already uses. With n = 12, group 1 is bins 14 to 22; with n = 10 it is bins 12 to 18. Group 0
// lies below the fundamental.
void calculate_interharmonics(const uint64_t* m, uint16_t n, float s, float* table) {
  const float f1 = QCALC_getDataFreq();
  for (uint16_t i = 0; i < kH; ++i) {
    uint64_t sum = 0;
    for (uint32_t k = uint32_t{i} * n + 2; k <= uint32_t{i} * n + n - 2; ++k) sum += m[k];
    const double v = static_cast<double>(sum) / 1024.0;
    // One correction serves the whole group, taken at its middle: group 1 at 60 Hz uses the filter
    // gain at 90 Hz.
    table[i] = v > 0.0 ? static_cast<float>(std::sqrt(v)) * s / bessel((static_cast<float>(i) + 0.5f) * f1) : 0.0f;
  }
}

// Phases relative to V1: the reference is taken from channel 0, which every
// pass handles first.
void calculate_phases(const Complex* bins, uint16_t n, uint16_t channel, float* reference, float* table) {
  if (channel == 0) *reference = ComplexPhaseRadians(&bins[n]);
  for (uint16_t h = 1; h <= kH; ++h) {
    // A shift of the fundamental by some angle moves harmonic h by h times that angle, so h times
    // the reference is removed. With V1 at 30 degrees, a fifth harmonic measured at 200 degrees
    // becomes 200 - 150 = 50 degrees. V1's own fundamental comes out as 0.
    const float d = ComplexPhaseRadians(&bins[uint32_t{h} * n]) - static_cast<float>(h) * *reference;
    table[h - 1] = ENHARM_normalizeAngleDegrees(d * 57.295776f);
  }
}

// Harmonics, phases and interharmonics of one channel from its working bins.
void calculate_interval(const Working& w, Results& r, uint16_t slot, uint16_t n, float* reference) {
  const uint16_t channel = kChannelOfSlot[slot];
  const float s = channel_scale(channel);
  r.fundamentals[slot] = w.bins[n];
  calculate_harmonics(w.squares, n, s, r.harmonics[slot]);
  calculate_phases(w.bins, n, channel, reference, r.phases[slot]);
  calculate_interharmonics(w.squares, n, s, r.interharmonics[slot]);
}

void symmetrical_components_1012(uint16_t mode) {
  if constexpr (!variant::kHasIntervalSymmetricalComponents) return;
  if (POW_Get_VoltsMode() == POW_VMODE_DEMO) {
    SYM_setDemoSymmetricalComponents1012Cyc();
    return;
  }
  const State& st = enharm_state;
  // The fill indices must still be those the current window was added to, so this has to run
  // before aggregate_window hands buffers over.
  SYM_setVoltageSymmetricalComponents1012Cyc(st.freeFill, st.syncFill, st.tenMinFill, mode);
  SYM_setCurrentSymmetricalComponents1012Cyc(st.freeFill, st.syncFill, st.tenMinFill, mode);
}

// ---- debug ---------------------------------------------------------------------

void print_time(const TimeStamp& t) {
  ENHARM_printLocalTime(t);
  varg_debug(",");
}

// A table entry of a debug number 1..50; an order beyond the table prints 0.
float entry(const float* table, uint16_t size, uint16_t number) {
  return number >= 1 && number <= size ? table[number - 1] : 0.0f;
}

// The values of one interval's debug line after its time (mode 1 or 2).
void print_values(const Results& r, uint16_t mode) {
  for (uint16_t slot = 0; slot < ENHARM_NUM_SLOTS; ++slot) {
    if (mode == ENHARM_DEBUG_HARMONIC) {
      varg_debug("%.4f,", static_cast<double>(entry(r.harmonics[slot], kH, enharm_debug.harmonic)));
      varg_debug("%.4f,", static_cast<double>(entry(r.phases[slot], kH, enharm_debug.harmonic)));
    } else {
      varg_debug("%.4f,", static_cast<double>(entry(r.interharmonics[slot], kH, enharm_debug.interharmonic)));
    }
  }
}

// Called after the counters are raised but before they are reset, so the last window of a
// 150/180-cycle interval prints 15 and not 0.
void print_1012_line() {
  const uint16_t mode = enharm_debug.mode;
  if (mode == ENHARM_DEBUG_OFF) return;
  print_time(enharm_1012CycUpdateTime);
  const State& st = enharm_state;
  const uint32_t ten_min = st.tenMinWindows[st.tenMinFill];
  switch (mode) {
    case ENHARM_DEBUG_HARMONIC:
    case ENHARM_DEBUG_INTERHARMONIC:
      print_values(enharm_1012CycResults, mode);
      varg_debug("%d,%d,%d\n", static_cast<int>(st.freeCounter), static_cast<int>(st.syncCounter),
                 static_cast<int>(ten_min));
      break;
    case ENHARM_DEBUG_SYMMETRICAL:
      SYM_print1012CycSymmetricalComponents(st.freeCounter, st.syncCounter, ten_min);
      break;
    default: varg_debug("%.4f\n", static_cast<double>(enharm_debug.v1Phase)); break;
  }
}

void print_150180_line() {
  const uint16_t mode = enharm_debug.mode;
  // The V1 phase is a value of single windows and has no 150/180-cycle line.
  if (mode == ENHARM_DEBUG_OFF || mode == ENHARM_DEBUG_V1_PHASE) return;
  print_time(enharm_150180CycUpdateTime);
  if (mode == ENHARM_DEBUG_SYMMETRICAL)
    SYM_print150180CycSymmetricalComponents();
  else
    print_values(enharm_150180CycResults, mode);
  varg_debug("150/180-Cyc\n");
}

constexpr const char* kDisabledTexts[5] = {
    nullptr,
    "10/12-Cycle Harmonic Debug Disabled\n",
    "10/12-Cycle Interharmonic Debug Disabled\n",
    "10/12-Cycle Symmetrical Components Debug Disabled\n",
    "10/12-Cycle V1-phase Debug Disabled\n",
};

void print_enabled(uint16_t mode, uint16_t number) {
  switch (mode) {
    case ENHARM_DEBUG_HARMONIC:
      varg_debug("10/12-Cycle Harmonic Debug Enabled\n");
      varg_debug("Printing 10/12-cycle results for harmonic #%d\n", static_cast<int>(number));
      varg_debug("Time,V1Mag,V1Phs,V2Mag,V2Phs,V3Mag,V3Phs,I1Mag,I1Phs,");
      varg_debug("I2Mag,I2Phs,I3Mag,I3Phs,3SecCounter,3SecSyncCounter,10MinCounter\n");
      break;
    case ENHARM_DEBUG_INTERHARMONIC:
      varg_debug("10/12-Cycle Interharmonic Debug Enabled\n");
      varg_debug("Printing 10/12-cycle results for interharmonic #%d\n", static_cast<int>(number));
      varg_debug("Time,V1Mag,V2Mag,V3Mag,I1Mag,I2Mag,I3Mag,");
      varg_debug("3SecCounter,3SecSyncCounter,10MinCounter\n");
      break;
    case ENHARM_DEBUG_SYMMETRICAL:
      varg_debug("10/12-Cycle Symmetrical Components Debug Enabled\n");
      varg_debug("Time,VZeroMag,VZeroPhs,VPosMag,VPosPhs,VNegMag,VNegPhs,");
      varg_debug("IZeroMag,IZeroPhs,IPosMag,IPosPhs,INegMag,INegPhs,");
      varg_debug("4-30u2,4-30u0,3SecCounter,3SecSyncCounter,10MinCounter\n");
      break;
    case ENHARM_DEBUG_V1_PHASE:
      varg_debug("10/12-Cycle V1-phase Debug Enabled\n");
      varg_debug("Time,V1Phase-relative-to-sampling-window");
      break;
    default: break;
  }
}

// ---- the window step -------------------------------------------------------------

uint32_t elapsed_since(uint64_t t0) { return static_cast<uint32_t>(get_TMB() - t0); }

void note_time(SelfTest& test, uint32_t elapsed, uint32_t limit) {
  // The longest time is kept even when it is within the limit; only a time above the limit clears
  // the flag.
  if (elapsed > test.longest) test.longest = elapsed;
  if (elapsed > limit) test.flag = 0;
}

// Hands out the three buffers in rotation, for both kinds of interval. process_150180 walks the
// same ring, so buffers must fill up in the order they were taken. Example: free-running fills 0,
// a boundary takes 1, then free-running moves to 2 when 0 is full, and the buffers are processed
// as 0, 1, 2.
uint16_t advance_next_empty() {
  const uint16_t taken = enharm_state.nextEmpty;
  enharm_state.nextEmpty = static_cast<uint16_t>((taken + 1) % k150180Buffers);
  if (enharm_state.full[taken] != 0) enharm_harmonicsTest.flag = 0;  // not handled in time
  return taken;
}

// Mains signalling of one channel's window; the bins come from the whole
// 760-bin window, since the working bins stop at the aggregated ones.
void mains_signalling(uint16_t channel, const EnharmFftBin* window, uint16_t n, float s) {
  const float f1 = QCALC_getDataFreq();
  // Actual bin width: the window spans a fixed number of cycles, so its bins stretch with the
  // measured frequency. At 49.5 Hz on a 50 Hz system a bin is 4.95 Hz.
  const float w = f1 / nominal_frequency() * 5.0f;
  if (!(w > 0.0f) || !std::isfinite(w)) return;  // no frequency measured: no bins to pick
  const Complex fundamental = convert(window[n]);
  const float fundamental_mag = static_cast<float>(std::sqrt(static_cast<double>(squared(fundamental)) / 1024.0)) * s;
  for (MainsSlot& slot : enharm_mainSignalMagnitudeTable) {
    if (slot.registered == 0 || slot.channel != static_cast<int16_t>(channel)) continue;
    const float f = slot.frequency;
    // Rounds to the nearest bin, then takes four bins with two on each side of the frequency. With
    // 5 Hz bins, 183 Hz gives bin 37 (185 Hz, above it) and bins 35 to 38; 187 Hz also gives 37
    // but bins 36 to 39. Near the ends the four bins are pushed inside the window, and bin 0 is
    // left out.
    const double kf = std::trunc(static_cast<double>(f) / w + 0.5);
    uint32_t first = 0;
    if (kf < 3.0)
      first = 1;
    else if (kf < ENHARM_WINDOW_BINS - 2)
      first = static_cast<uint32_t>(kf) - (f < static_cast<float>(kf) * w ? 2 : 1);
    else
      first = ENHARM_WINDOW_BINS - 4;
    uint64_t sum = 0;
    for (uint32_t k = first; k < first + 4; ++k) sum += squared(convert(window[k]));
    const float magnitude = static_cast<float>(std::sqrt(static_cast<double>(sum) / 1024.0)) / bessel(f) * s;
    // Peak hold: the largest window since the last read survives, however rarely the value is
    // fetched.
    if (magnitude > slot.magnitude) slot.magnitude = magnitude;
    if (fundamental_mag > slot.fundamental) slot.fundamental = fundamental_mag;
  }
}

void add_bin(Bin32& sum, const Complex& c) {
  sum.x = wrap_add(sum.x, c.first);
  sum.y = wrap_add(sum.y, c.second);
}

// Adds one window to every interval it belongs to. Suppose a boundary arrives with freeCounter at
// 5: the next 10 windows go to both buffers (mode 2), until the free-running one holds 15. The
// following 5 go to the synchronised one alone (mode 1). After that free-running starts afresh
// (mode 0), now aligned with the boundary.
void aggregate_window() {
  State& st = enharm_state;
  const uint16_t n = cycles_in_window();

  // a.
  TimeGet(&enharm_1012CycUpdateTime);
  enharm_debug.mode = enharm_debug.next;

  // b.
  const uint16_t mode = !st.syncInProgress ? 0 : (st.freeCounter == 0 ? 1 : 2);
  int free_flag = 0, sync_flag = 0;
  ENHARM_getIntervalFlagsFromAggregationMode(mode, &free_flag, &sync_flag);

  // c, d: the sums.
  for (uint16_t slot = 0; slot < ENHARM_NUM_SLOTS; ++slot) {
    const EnharmFftBin* bins = enharm_windows.bins[st.windowCalc][kChannelOfSlot[slot]];
    Bin32* free_sums = enharm_150180Sums.sums[st.freeFill][slot];
    uint64_t* free_ssqs = enharm_150180Sums.ssqs[st.freeFill][slot];
    Bin32* sync_sums = enharm_150180Sums.sums[st.syncFill][slot];
    uint64_t* sync_ssqs = enharm_150180Sums.ssqs[st.syncFill][slot];
    Bin64* ten_sums = enharm_tenMinSums.sums[st.tenMinFill][slot];
    uint64_t* ten_ssqs = enharm_tenMinSums.ssqs[st.tenMinFill][slot];
    // Zeroing waits until the first window of the new interval, which leaves the finished buffer
    // readable for a whole interval.
    if (st.tenMinClear) {
      std::memset(ten_sums, 0, sizeof(Bin64) * kB);
      std::memset(ten_ssqs, 0, sizeof(uint64_t) * kB);
    }
    for (uint16_t k = 0; k < kB; ++k) {
      const Complex c = convert(bins[k]);
      const uint64_t sq = squared(c);
      // The 150/180-cycle sums are not cleared here. They rely on process_150180, or the start of
      // the aggregation task, having zeroed the buffer.
      if (free_flag != 0) {
        add_bin(free_sums[k], c);
        free_ssqs[k] += sq;
      }
      if (sync_flag != 0) {
        add_bin(sync_sums[k], c);
        sync_ssqs[k] += sq;
      }
      ten_sums[k].x += c.first;
      ten_sums[k].y += c.second;
      ten_ssqs[k] += sq;
    }
  }
  st.tenMinClear = false;
  ++st.tenMinWindows[st.tenMinFill];

  // e, f: the window's own results and mains signalling.
  const uint16_t debug = enharm_debug.mode;
  Working& w = enharm_1012Working;
  float reference = 0.0f;
  for (uint16_t slot = 0; slot < ENHARM_NUM_SLOTS; ++slot) {
    const uint16_t channel = kChannelOfSlot[slot];
    const EnharmFftBin* bins = enharm_windows.bins[st.windowCalc][channel];
    const float s = channel_scale(channel);
    // Without debug output only the fundamental's bin is needed, so the rest of the working bins
    // keep old values. The debug calculations below read the whole range and therefore need it
    // refilled.
    const uint16_t from = debug == ENHARM_DEBUG_OFF ? n : 0;
    const uint16_t to = debug == ENHARM_DEBUG_OFF ? static_cast<uint16_t>(n + 1) : kB;
    for (uint16_t k = from; k < to; ++k) {
      w.bins[k] = convert(bins[k]);
      w.squares[k] = squared(w.bins[k]);
    }
    Results& r = enharm_1012CycResults;
    r.fundamentals[slot] = w.bins[n];
    if (debug == ENHARM_DEBUG_HARMONIC) {
      calculate_harmonics(w.squares, n, s, r.harmonics[slot]);
      calculate_phases(w.bins, n, channel, &reference, r.phases[slot]);
    } else if (debug == ENHARM_DEBUG_INTERHARMONIC) {
      calculate_interharmonics(w.squares, n, s, r.interharmonics[slot]);
    } else if (debug == ENHARM_DEBUG_V1_PHASE && channel == 0) {
      enharm_debug.v1Phase = ComplexPhase(&w.bins[n]);
    }
    mains_signalling(channel, bins, n, s);
  }

  // g.
  symmetrical_components_1012(mode);

  // h.
  if (mode == 0 || mode == 2) ++st.freeCounter;
  // Uses the mode fixed at the start of the window, so each counter goes up exactly when its
  // buffer received this window.
  if (mode == 1 || mode == 2) ++st.syncCounter;

  // i.
  print_1012_line();

  // j, k: hand-over of full buffers.
  if (st.syncInProgress && st.syncCounter > ENHARM_WINDOWS_PER_150180 - 1) {
    st.syncCounter = 0;
    st.syncInProgress = false;
    // The buffer is marked full before the semaphore is signalled, as the harmonics task may run
    // at once and clears the mark when done.
    st.full[st.syncFill] = 1;
    cjsmsignal(&ENHARM_harmonicsTaskSem);
  }
  // The marked window is the last of the old interval: it has already been added above, and the
  // next window opens the new one.
  const bool ten_minute_flag = enharm_windows.header[st.windowCalc][6][0] == 1;
  if (st.freeCounter > ENHARM_WINDOWS_PER_150180 - 1) {
    st.full[st.freeFill] = 1;
    st.freeFill = advance_next_empty();
    st.freeCounter = 0;
    cjsmsignal(&ENHARM_harmonicsTaskSem);
  } else if (ten_minute_flag) {
    // Reached only if the free-running buffer did not fill up in this same window. If it did, the
    // new free-running interval already starts at the boundary and no second buffer is needed.
    st.syncFill = advance_next_empty();
    st.syncInProgress = true;
  }

  // l.
  if (ten_minute_flag) {
    // The finished buffer and its count are left in place for process_ten_minutes. The event is
    // raised last, so that the task finds tenMinCalc already set.
    st.tenMinCalc = st.tenMinFill;
    st.tenMinFill = static_cast<uint16_t>(st.tenMinFill ^ 1);
    st.tenMinWindows[st.tenMinFill] = 0;
    st.tenMinClear = true;
    enharm_events.fetch_or(ENHARM_EVENT_TEN_MINUTES);
  }

  // m.
  st.windowCalc = static_cast<uint16_t>((st.windowCalc + 1) % kWindows);
}

void clear_150180_buffer(uint16_t buffer) {
  std::memset(enharm_150180Sums.sums[buffer], 0, sizeof enharm_150180Sums.sums[buffer]);
  std::memset(enharm_150180Sums.ssqs[buffer], 0, sizeof enharm_150180Sums.ssqs[buffer]);
}

// One full 150/180-cycle buffer: the means of its 15 windows.
void process_150180() {
  const uint64_t t0 = get_TMB();
  TimeStamp now{};
  TimeGet(&now);
  State& st = enharm_state;
  const uint16_t n = cycles_in_window();
  const uint16_t buffer = st.calc150180;
  Working& w = enharm_150180Working;
  float reference = 0.0f;
  for (uint16_t slot = 0; slot < ENHARM_NUM_SLOTS; ++slot) {
    const Bin32* sums = enharm_150180Sums.sums[buffer][slot];
    const uint64_t* ssqs = enharm_150180Sums.ssqs[buffer][slot];
    for (uint16_t k = 0; k < kB; ++k) {
      // Vectors are averaged with their phase, squares without it. Integer division drops the
      // fraction: a sum of 151 over 15 windows gives 10.
      w.bins[k] = Complex{sums[k].x / ENHARM_WINDOWS_PER_150180, sums[k].y / ENHARM_WINDOWS_PER_150180};
      w.squares[k] = ssqs[k] / ENHARM_WINDOWS_PER_150180;
    }
    calculate_interval(w, enharm_150180CycResults, slot, n, &reference);
  }
  enharm_150180CycUpdateTime = now;
  if constexpr (variant::kHasIntervalSymmetricalComponents) {
    if (POW_Get_VoltsMode() == POW_VMODE_DEMO) {
      SYM_setDemoSymmetricalComponents150180Cyc();
    } else {
      SYM_setVoltageSymmetricalComponents150180Cyc(buffer, ENHARM_WINDOWS_PER_150180);
      SYM_setCurrentSymmetricalComponents150180Cyc(buffer, ENHARM_WINDOWS_PER_150180);
    }
  }
  print_150180_line();
  // The buffer is zeroed only after the symmetrical components have been calculated from the same
  // index, and it is marked free only after zeroing, because the next user adds to what it finds.
  clear_150180_buffer(buffer);
  st.full[buffer] = 0;
  st.calc150180 = static_cast<uint16_t>((buffer + 1) % k150180Buffers);
  note_time(enharm_harmonicsTest, elapsed_since(t0), ENHARM_HARMONICS_LIMIT_TICKS);
}

// One complete 10-minute interval: the means of its windows.
void process_ten_minutes() {
  const uint64_t t0 = get_TMB();
  TimeStamp now{};
  TimeGet(&now);
  const State& st = enharm_state;
  const uint16_t n = cycles_in_window();
  const uint16_t buffer = st.tenMinCalc;
  const uint32_t windows = st.tenMinWindows[buffer];
  // A 10-minute boundary always closes at least one window; the guard keeps
  // a count of 0 from dividing.
  const int64_t count = windows == 0 ? 1 : int64_t{windows};
  Working& wk = enharm_tenMinWorking;
  float reference = 0.0f;
  for (uint16_t slot = 0; slot < ENHARM_NUM_SLOTS; ++slot) {
    const Bin64* sums = enharm_tenMinSums.sums[buffer][slot];
    const uint64_t* ssqs = enharm_tenMinSums.ssqs[buffer][slot];
    for (uint16_t k = 0; k < kB; ++k) {
      wk.bins[k] = Complex{static_cast<int32_t>(sums[k].x / count), static_cast<int32_t>(sums[k].y / count)};
      wk.squares[k] = ssqs[k] / static_cast<uint64_t>(count);
    }
    calculate_interval(wk, enharm_tenMinResults, slot, n, &reference);
  }
  enharm_tenMinUpdateTime = now.seconds;
  if constexpr (variant::kHasIntervalSymmetricalComponents) {
    if (POW_Get_VoltsMode() == POW_VMODE_DEMO) {
      SYM_setDemoSymmetricalComponentsTenMin();
    } else {
      SYM_setVoltageSymmetricalComponentsTenMin(buffer, windows);
      SYM_setCurrentSymmetricalComponentsTenMin(buffer, windows);
    }
  }
  note_time(enharm_harmonicsTest, elapsed_since(t0), ENHARM_HARMONICS_LIMIT_TICKS);
}

}  // namespace

// ---- interfaces ------------------------------------------------------------------

int ENHARM_isValidChannel(uint16_t channel) { return slot_of(channel) != kSlotNone ? 1 : 0; }

// Clears the update times and frees the mains signalling slots. Sums, counters and debug mode are
// left alone.
void ENHARM_init() {
  enharm_1012CycUpdateTime = {};
  enharm_150180CycUpdateTime = {};
  enharm_tenMinUpdateTime = 0;
  for (MainsSlot& slot : enharm_mainSignalMagnitudeTable) slot.registered = 0;
}

// Stores one channel's block in the window being filled. Blocks that are null or carry a channel
// without a slot are dropped.
void ENHARM_getFftData(const EnharmFftBlock* block) {
  if (block == nullptr) return;
  const uint16_t channel = static_cast<uint16_t>(block->header[1] & 0xFFFF);
  if (ENHARM_isValidChannel(channel) == 0) return;
  State& st = enharm_state;
  std::memcpy(enharm_windows.bins[st.windowFill][channel], block->bins, sizeof block->bins);
  std::memcpy(enharm_windows.header[st.windowFill][channel], block->header, sizeof block->header);
  // Channel 6 closes the window, so it must be the last to arrive. The event is raised after the
  // copy, so the aggregation step finds complete data.
  if (channel == 6) {
    st.windowFill = static_cast<uint16_t>((st.windowFill + 1) % kWindows);
    enharm_events.fetch_or(ENHARM_EVENT_WINDOW);
  }
}

int ENHARM_aggregationStep() {
  // Takes the event bit and tests it in one atomic operation, leaving the 10-minute bit untouched.
  // Returns 1 if a window was processed, 0 if none was waiting.
  if ((enharm_events.fetch_and(~ENHARM_EVENT_WINDOW) & ENHARM_EVENT_WINDOW) == 0) return 0;
  const uint64_t t0 = get_TMB();
  aggregate_window();
  note_time(enharm_aggregationTest, elapsed_since(t0), ENHARM_WINDOW_LIMIT_TICKS);
  return 1;
}

int ENHARM_harmonicsStep150180() {
  if (cjsmwait(&ENHARM_harmonicsTaskSem, 0, CJ_NO_WAIT) != CJ_OK) return 0;
  process_150180();
  return 1;
}

int ENHARM_harmonicsStepTenMin() {
  if ((enharm_events.fetch_and(~ENHARM_EVENT_TEN_MINUTES) & ENHARM_EVENT_TEN_MINUTES) == 0) return 0;
  process_ten_minutes();
  return 1;
}

void ENHARM_aggregateFftResultsTask() {
  // Runs once, before any window is added, since the sums build on the buffers' contents.
  for (uint16_t buffer = 0; buffer < k150180Buffers; ++buffer) clear_150180_buffer(buffer);
  for (;;) {
    cjevwait(nullptr, ENHARM_EVENT_WINDOW, ENHARM_EVENT_WINDOW, 0, 250);
    // The result of the wait is not used: the step checks the service's own event word and does
    // nothing when no window is ready.
    ENHARM_aggregationStep();
  }
}

void ENHARM_harmonicsTask() {
  for (;;) {
    // The semaphore has been taken here, so the buffer is processed directly;
    // ENHARM_harmonicsStep150180 would take a second signal.
    if (cjsmwait(&ENHARM_harmonicsTaskSem, 0, CJ_WAIT_FOREVER) == CJ_OK) process_150180();
    cjevwait(nullptr, ENHARM_EVENT_TEN_MINUTES, ENHARM_EVENT_TEN_MINUTES, 0, -1);
    ENHARM_harmonicsStepTenMin();
  }
}

// ---- getters -----------------------------------------------------------------------

namespace {
// This overload and the next differ only in row length, so the compiler picks by table. An unknown
// channel or an index past the row reads as 0, which callers cannot tell from a true zero.
float result(const float (&table)[ENHARM_NUM_SLOTS][ENHARM_HARMONIC_VALUES], uint16_t index, uint16_t channel) {
  const uint16_t slot = slot_of(channel);
  return slot != kSlotNone && index < ENHARM_HARMONIC_VALUES ? table[slot][index] : 0.0f;
}
float result(const float (&table)[ENHARM_NUM_SLOTS][kH], uint16_t index, uint16_t channel) {
  const uint16_t slot = slot_of(channel);
  return slot != kSlotNone && index < kH ? table[slot][index] : 0.0f;
}
}  // namespace

// The index is the order minus 1, so 0 is the fundamental; the ENHARM_IDX_ values select the
// totals.
float ENHARM_get150180CycleHarmonicMagnitude(uint16_t index, uint16_t channel) {
  return result(enharm_150180CycResults.harmonics, index, channel);
}
float ENHARM_getTenMinHarmonicMagnitude(uint16_t index, uint16_t channel) {
  return result(enharm_tenMinResults.harmonics, index, channel);
}
// Groups count from 0, which lies below the fundamental. The debug command counts from 1, so its
// number 1 is group 0.
float ENHARM_get150180CycleInterharmonicMagnitude(uint16_t group, uint16_t channel) {
  return result(enharm_150180CycResults.interharmonics, group, channel);
}
float ENHARM_getTenMinInterharmonicMagnitude(uint16_t group, uint16_t channel) {
  return result(enharm_tenMinResults.interharmonics, group, channel);
}
float ENHARM_get150180CycleHarmonicPhase(uint16_t index, uint16_t channel) {
  return result(enharm_150180CycResults.phases, index, channel);
}
float ENHARM_getTenMinHarmonicPhase(uint16_t index, uint16_t channel) {
  return result(enharm_tenMinResults.phases, index, channel);
}
TimeStamp ENHARM_get150180CycleUpdateTime() { return enharm_150180CycUpdateTime; }
uint32_t ENHARM_getTenMinUpdateTime() { return enharm_tenMinUpdateTime; }

// Splits the fundamental of the latest window into a quarter-size vector and a factor of 4 x
// scale, whose product is the scaled value. A return of 0 means an invalid channel or a scale
// below 0.001, and out is then not written.
float ENHARM_load1012CycleScaledVector(Complex* out, uint16_t channel) {
  const uint16_t slot = slot_of(channel);
  if (slot == kSlotNone) return 0.0f;
  const double s = Scale[channel < 3 ? GC_V1N : GC_I1N];
  if (s < 0.001) return 0.0f;
  ComplexMultiplyFloat(&enharm_1012CycResults.fundamentals[slot], 0.25f, out);
  return static_cast<float>(4.0 * s);
}

// Integer division, so small vectors vanish: {32, 0} gives 1, but {3, 4} gives 25 / 1024 = 0.
int64_t ENHARM_calculateSquaredMagnitude(const Complex* value) { return static_cast<int64_t>(squared(*value) / 1024); }

float ENHARM_normalizeAngleDegrees(float degrees) { return HARM_normalizeAngleDegrees(degrees); }

float ENHARM_get5thOrderBesselMagnitudeError(float frequency, float corner) {
  if (corner <= 0.0f) return 1.0f;
  const float r = frequency / corner;
  // At half the corner frequency the gain is about 0.92, at the corner about 0.68. The curve would
  // cross zero further up, so from about 1.76 times the corner the floor of 0.01 holds, and
  // callers that divide by it amplify at most 100 times.
  const float e = 1.0f - 0.0018534f * r - 0.31684f * r * r;
  return e > 0.01f ? e : 0.01f;
}

void ENHARM_getIntervalFlagsFromAggregationMode(uint16_t mode, int* free_running, int* synchronised) {
  *free_running = mode == 1 ? 0 : 1;
  *synchronised = mode == 1 || mode == 2 ? 1 : 0;
}

// ---- mains signalling ------------------------------------------------------------------

void ENHARM_registerMainsSignalingFrequency(uint16_t frequency, uint16_t channel, uint16_t slot, int enable) {
  if (slot >= ENHARM_MAINS_SLOTS) return;
  MainsSlot& s = enharm_mainSignalMagnitudeTable[slot];
  // Enabling also resets both peaks, even for a slot already in use. Any value other than 1 frees
  // the slot.
  if (enable == 1)
    s = MainsSlot{1, static_cast<int16_t>(channel), static_cast<int16_t>(frequency), 0.0f, 0.0f};
  else
    s.registered = 0;
}

// Returns the peak since the previous call and restarts it, so two readers would take values from
// each other. -1 means a bad or unregistered slot; 0 means nothing was seen since the last read.
float ENHARM_getMainsSignalMagnitude(uint16_t slot) {
  if (slot >= ENHARM_MAINS_SLOTS || enharm_mainSignalMagnitudeTable[slot].registered == 0) return -1.0f;
  const float v = enharm_mainSignalMagnitudeTable[slot].magnitude;
  enharm_mainSignalMagnitudeTable[slot].magnitude = 0.0f;
  return v;
}

// Has its own peak and its own reset. The two peaks may therefore come from different windows.
float ENHARM_getMainsSignalFundamentalMagnitude(uint16_t slot) {
  if (slot >= ENHARM_MAINS_SLOTS || enharm_mainSignalMagnitudeTable[slot].registered == 0) return -1.0f;
  const float v = enharm_mainSignalMagnitudeTable[slot].fundamental;
  enharm_mainSignalMagnitudeTable[slot].fundamental = 0.0f;
  return v;
}

// Prints the peaks without resetting them, so it does not disturb the getters.
void ENHARM_outputMainsSignalingTable() {
  varg_debug("\nMSE table outputs\n");
  for (int i = 0; i < ENHARM_MAINS_SLOTS; ++i) {
    const MainsSlot& s = enharm_mainSignalMagnitudeTable[i];
    if (s.registered == 0) continue;
    varg_debug("MSE[%d].magnitude = %f\n", i, static_cast<double>(s.magnitude));
    varg_debug("MSE[%d].fundamental = %f\n", i, static_cast<double>(s.fundamental));
    varg_debug("MSE[%d].channel = %d\n", i, static_cast<int>(s.channel));
    varg_debug("MSE[%d].frequency = %d\n", i, static_cast<int>(s.frequency));
  }
}

// ---- debug mode --------------------------------------------------------------------------

int ENHARM_setDebugMode(uint16_t mode, uint16_t number) {
  // All checks come before any change, so a refused request leaves the running debug mode as it
  // was.
  if (mode > ENHARM_DEBUG_V1_PHASE) return 0;
  if ((mode == ENHARM_DEBUG_HARMONIC || mode == ENHARM_DEBUG_INTERHARMONIC) &&
      (number < 1 || number > ENHARM_DEBUG_MAX_NUMBER))
    return 0;
  if (mode == ENHARM_DEBUG_SYMMETRICAL && !variant::kHasIntervalSymmetricalComponents) {
    varg_debug("Symmetrical components 10/12-cycle debug mode not supported\n");
    return 0;
  }
  // The mode last set is the one being left, whether or not a window has
  // taken it up yet.
  if (const char* text = kDisabledTexts[enharm_debug.next]; text != nullptr) varg_debug("%s", text);
  ENHARM_OtherDebug->stop();
  print_enabled(mode, number);
  if (mode == ENHARM_DEBUG_HARMONIC) enharm_debug.harmonic = number;
  if (mode == ENHARM_DEBUG_INTERHARMONIC) enharm_debug.interharmonic = number;
  // Set last, after the number it uses, so that a window starting in between still runs in the old
  // mode.
  enharm_debug.next = mode;
  return 1;
}

// ---- the time column of the debug streams ------------------------------------------------

uint32_t ENHARM_localSeconds(uint32_t utc) {
  // Calculated in 64 bits, so a negative offset subtracts properly. For example 100000 with a zone
  // offset of -18000 and a daylight offset of 3600 gives 85600.
  int64_t t = int64_t{utc} + CLK_get_TZOffset();
  if (CLK_get_DSTFlag() != 0) t += CLK_get_DSTOffset();
  return static_cast<uint32_t>(t);
}

void ENHARM_printLocalTime(const TimeStamp& t) {
  // Only the time of day is printed: 85600 seconds with 123456 microseconds becomes 23:46:40.123.
  const uint32_t local = ENHARM_localSeconds(t.seconds) % 86400;
  varg_debug("%02d:", static_cast<int>(local / 3600));
  varg_debug("%02d:", static_cast<int>(local / 60 % 60));
  varg_debug("%02d.", static_cast<int>(local % 60));
  varg_debug("%03d", static_cast<int>(t.microseconds / 1000 % 1000));
}

// ---- self-test -----------------------------------------------------------------------------

namespace {
// Reading a failure clears it, so one fault is reported once and the next call returns 1 unless a
// new one has occurred. The longest time is kept.
int bist(SelfTest& test) {
  if (test.flag != 0) return 1;
  test.flag = 1;
  return 0;
}
uint32_t microseconds(const SelfTest& test) {
  // The product needs 64 bits, as it passes the 32-bit range from 4295 ticks on.
  return static_cast<uint32_t>(uint64_t{test.longest} * 1000000u / QCALC_TIMEBASE_TICKS_PER_SECOND);
}
void reset(SelfTest& test) { test = SelfTest{}; }
}  // namespace

int ENHARM_aggregationTaskBist() { return bist(enharm_aggregationTest); }
int ENHARM_harmonicsTaskBist() { return bist(enharm_harmonicsTest); }
uint32_t ENHARM_getMaxAggregationTaskTime() { return microseconds(enharm_aggregationTest); }
uint32_t ENHARM_getMaxHarmonicsTaskTime() { return microseconds(enharm_harmonicsTest); }
void ENHARM_resetAggregationTaskBist() { reset(enharm_aggregationTest); }
void ENHARM_resetHarmonicsTaskBist() { reset(enharm_harmonicsTest); }

// Brings sums, indices, results, debug mode and self-tests back to their starting values. It must
// not run alongside the tasks, which use the same state without a lock.
void ENHARM_resetForTest() {
  std::memset(&enharm_windows, 0, sizeof enharm_windows);
  std::memset(&enharm_150180Sums, 0, sizeof enharm_150180Sums);
  std::memset(&enharm_tenMinSums, 0, sizeof enharm_tenMinSums);
  enharm_state = State{};
  std::memset(&enharm_1012CycResults, 0, sizeof enharm_1012CycResults);
  std::memset(&enharm_150180CycResults, 0, sizeof enharm_150180CycResults);
  std::memset(&enharm_tenMinResults, 0, sizeof enharm_tenMinResults);
  std::memset(enharm_mainSignalMagnitudeTable, 0, sizeof enharm_mainSignalMagnitudeTable);
  enharm_debug = Debug{};
  reset(enharm_aggregationTest);
  reset(enharm_harmonicsTest);
  enharm_events = 0;
  // Drains signals left from earlier buffers; otherwise the next harmonics step would process an
  // empty buffer and move calc150180 out of step.
  while (cjsmwait(&ENHARM_harmonicsTaskSem, 0, CJ_NO_WAIT) == CJ_OK) {
  }
  ENHARM_init();
}
