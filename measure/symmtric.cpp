// Symmetrical components: the 10/12-cycle steps, the interval results, the
// demo values, the debug lines and the catalogue records of the registers.
#include "measure/symmtric.h"

#include <cmath>
#include <utility>

#include "framework/modhelp.h"
#include "host/debug.h"
#include "measure/en_harm.h"
#include "measure/pow.h"

namespace {
constexpr AnyData kNA{0, ADT_EXCEPTION, {0}};
}  // namespace

// Not available until the calculation core gives them the tag of the wiring.
AnyData SYM_Registers[SYM_NUM_REGISTERS] = {kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA,
                                            kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA};
TimeStamp SYM_UpdateTimes[4] = {};
float sym_1012CycResults[2 * SYM_VALUES_PER_SET] = {};

namespace {

// The loader's answer (4 x the channel scale) times this gives primary units.
constexpr float kLoaderToPrimary = 1.0172526e-05f;
constexpr uint16_t kSequences = 3;  // zero, positive, negative
constexpr uint16_t k150180Buffers = 3;
constexpr uint16_t kTenMinBuffers = 2;

// Sums of one interval buffer: the three sequence vectors, their squared
// magnitudes and the reference (V1) vector, all scaled to primary units.
struct SymSums {
  // The squares give the rms magnitude of the interval, while the summed vectors are used only for
  // its phase. Both are kept because vectors whose phase drifts between windows partly cancel in
  // the sum, which would make a magnitude taken from them too small.
  FloatComplex vector[kSequences];
  float squares[kSequences];
  FloatComplex reference;
};

struct SymAccumulators {
  // The free-running and the synchronised intervals share these three buffers. The caller has to
  // keep their indices apart: with both flags set and equal indices, one window is added twice to
  // the same buffer.
  SymSums cycle150180[k150180Buffers];
  SymSums tenMin[kTenMinBuffers];
};

SymAccumulators sym_voltageSums{};
SymAccumulators sym_currentSums{};

// Each window is scaled before it is added, since k is worked out anew in every step and may
// differ from one window to the next.
void add_scaled(FloatComplex& sum, const Complex& v, float k) {
  sum.first += static_cast<float>(v.first) * k;
  sum.second += static_cast<float>(v.second) * k;
}

// Zero, positive and negative sequence of three phasors.
std::array<Complex, kSequences> sequences(const Complex& a, const Complex& b, const Complex& c) {
  // The three results are plain sums, not divided by 3; the factor k that the caller applies is
  // the only scaling they get. Three phasors of 100 that the shifts bring into line therefore give
  // a sum of 300 here.
  Complex ab{}, z{}, b1{}, c1{}, b2{}, c2{};
  ComplexAdd(&a, &b, &ab);
  ComplexAdd(&ab, &c, &z);
  sym_shift120(&b, &b1);
  sym_shift120(&c, &c1);
  sym_shift240(&b, &b2);
  sym_shift240(&c, &c2);
  // Phase order 1 exchanges the shifts of b and c between the two sums, so what would be the
  // negative sequence in the other order becomes the positive one. The zero sequence has no shifts
  // and does not depend on the order.
  const bool acb = POW_Get_PhaseOrder() == 1;
  Complex p{}, n{}, t{};
  ComplexAdd(&a, acb ? &b2 : &b1, &t);
  ComplexAdd(&t, acb ? &c1 : &c2, &p);
  ComplexAdd(&a, acb ? &b1 : &b2, &t);
  ComplexAdd(&t, acb ? &c2 : &c1, &n);
  return {z, p, n};
}

// Shared by the voltage and current steps: loads three phasors, overwrites six of the plain floats
// with this window's result and adds the same window to at most three interval buffers, which
// publish later turns into registers.
void step_1012(bool currents, uint16_t free_buffer, uint16_t sync_buffer, uint16_t ten_min_buffer, uint16_t mode) {
  int free_flag = 0, sync_flag = 0;
  ENHARM_getIntervalFlagsFromAggregationMode(mode, &free_flag, &sync_flag);

  // The voltages are the loader's vectors 0 to 2 and the currents 4 to 6.
  const uint16_t first = currents ? 4 : 0;
  Complex phase[3]{};
  const float answer = ENHARM_load1012CycleScaledVector(&phase[0], first);
  ENHARM_load1012CycleScaledVector(&phase[1], static_cast<uint16_t>(first + 1));
  ENHARM_load1012CycleScaledVector(&phase[2], static_cast<uint16_t>(first + 2));
  // The answer of the first load scales all three phasors, and those of the other two loads are
  // not used, so the three vectors must share one scale.
  const float k = answer * kLoaderToPrimary;
  Complex reference = phase[0];
  // Current phases are measured against V1 as well, not against the first current, so vector 0 is
  // loaded separately for them.
  if (currents) {
    reference = Complex{};
    ENHARM_load1012CycleScaledVector(&reference, 0);
  }
  const float p = ComplexPhase(&reference);

  SymAccumulators& acc = currents ? sym_currentSums : sym_voltageSums;
  // A null target means that the aggregation mode does not select the buffer or that its index is
  // out of range. Such a window is left out of that interval without a report, but the plain
  // floats are still written.
  SymSums* targets[3] = {
      free_flag != 0 && free_buffer < k150180Buffers ? &acc.cycle150180[free_buffer] : nullptr,
      sync_flag != 0 && sync_buffer < k150180Buffers ? &acc.cycle150180[sync_buffer] : nullptr,
      ten_min_buffer < kTenMinBuffers ? &acc.tenMin[ten_min_buffer] : nullptr,
  };
  // For the currents the V1 vector is added with the currents' factor. That is enough, because
  // publish reads only the phase of this sum, never its magnitude.
  for (SymSums* t : targets)
    if (t != nullptr) add_scaled(t->reference, reference, k);

  // Exchanging the second and third voltage swaps the positive and negative sequence, just as the
  // other phase order would. It comes after the reference was taken and leaves phase[0] alone, so
  // the phases stay relative to V1. The currents are not exchanged.
  if (!currents && POW_Is_3Wire() != 0) std::swap(phase[1], phase[2]);
  const std::array<Complex, kSequences> seq = sequences(phase[0], phase[1], phase[2]);

  float* out = &sym_1012CycResults[currents ? SYM_CURRENT_OFFSET : 0];
  for (uint16_t i = 0; i < kSequences; ++i) {
    // The squared magnitude is still unscaled, so the root takes k once and the square takes it
    // twice. With m = 90000 and k = 0.5 the magnitude is 300 x 0.5 = 150 and the square added is
    // 22500, which is 150 squared.
    const int64_t m = ENHARM_calculateSquaredMagnitude(&seq[i]);
    out[2 * i] = static_cast<float>(std::sqrt(static_cast<double>(m))) * k;
    // The difference of two phases can pass half a turn, for example 170 - (-100) = 270, so it
    // goes through the normaliser.
    out[2 * i + 1] = ENHARM_normalizeAngleDegrees(ComplexPhase(&seq[i]) - p);
    for (SymSums* t : targets) {
      if (t == nullptr) continue;
      t->squares[i] += static_cast<float>(m) * k * k;
      add_scaled(t->vector[i], seq[i], k);
    }
  }
}

// Clearing raw first keeps remains of an earlier value out of any part the float does not cover.
// The tag is not touched, so a register marked not available stays so even when it receives a
// number.
void set_value(AnyData& cell, float value) {
  cell.v.raw = 0;
  cell.v.f = value;
}

void set_float(AnyData& cell, float value) {
  cell.type = ADT_FLOAT;
  set_value(cell, value);
}

// Results of one buffer into six registers; the buffer is cleared.
void publish(SymSums* sums, uint32_t windows, uint16_t first_register, TimeStamp& stamp, const TimeStamp& time) {
  // An index out of range arrives here as null and leaves the registers and their time stamp as
  // they were.
  if (sums == nullptr) return;
  const float reference = FloatComplexPhase(&sums->reference);
  for (uint16_t i = 0; i < kSequences; ++i) {
    // The magnitude is the root of the mean square: two windows of 3 and 4 give sqrt((9 + 16) / 2)
    // = 3.54. An interval without windows gives 0 instead of a division by zero.
    const float mag = windows == 0 ? 0.0f : std::sqrt(sums->squares[i] / static_cast<float>(windows));
    const float phs = ENHARM_normalizeAngleDegrees(FloatComplexPhase(&sums->vector[i]) - reference);
    set_value(SYM_Registers[first_register + 2 * i], mag);
    set_value(SYM_Registers[first_register + 2 * i + 1], phs);
  }
  // The stamp follows the six values. The buffer is then emptied for its next interval, so
  // publishing it again without new windows would write magnitudes of 0.
  stamp = time;
  *sums = SymSums{};
}

SymSums* buffer_150180(SymAccumulators& acc, uint16_t buffer) {
  return buffer < k150180Buffers ? &acc.cycle150180[buffer] : nullptr;
}

SymSums* buffer_ten_min(SymAccumulators& acc, uint16_t buffer) {
  return buffer < kTenMinBuffers ? &acc.tenMin[buffer] : nullptr;
}

// The service gives the ten-minute time as a single number, so the second field of the stamp is 0.
TimeStamp ten_min_time() { return TimeStamp{ENHARM_getTenMinUpdateTime(), 0}; }

// Demo values of one voltage set and one current set of registers.
void demo_registers(uint16_t voltage_first, uint16_t current_first, TimeStamp& v_stamp, TimeStamp& i_stamp,
                    const TimeStamp& time) {
  // Unlike the measured results, demo values also set the tag to float, so they show even where
  // the wiring had made the registers not available. The tag stays float until SYM_setRegDataTypes
  // is called again.
  for (uint16_t i = 0; i < SYM_VALUES_PER_SET; ++i) {
    set_float(SYM_Registers[voltage_first + i], 0.0f);
    set_float(SYM_Registers[current_first + i], 0.0f);
  }
  set_float(SYM_Registers[voltage_first + SYM_POS_MAG], POW_Get_PtPrimary());
  set_float(SYM_Registers[current_first + SYM_POS_MAG], POW_Get_CtPrimary());
  v_stamp = time;
  i_stamp = time;
}

void print_values(const float* values) {
  for (uint16_t i = 0; i < 2 * SYM_VALUES_PER_SET; ++i) varg_debug("%.4f,", static_cast<double>(values[i]));
  const float positive = values[SYM_POS_MAG];
  // The ratios use only the voltage half of the values. A negative sequence of 2.4 against a
  // positive one of 120 prints 2.0000 percent. A positive sequence of 0 or NaN takes the other
  // branch, which keeps the number of columns the same.
  if (positive > 0.0f) {
    varg_debug("%.4f,", static_cast<double>(values[SYM_NEG_MAG] / positive * 100.0f));
    varg_debug("%.4f,", static_cast<double>(values[SYM_ZERO_MAG] / positive * 100.0f));
  } else {
    varg_debug("n/a,");
    varg_debug("n/a,");
  }
}

}  // namespace

void SYM_setRegDataTypes(uint8_t tag) {
  for (AnyData& cell : SYM_Registers) cell.type = tag;
}

void SYM_setVoltageSymmetricalComponents1012Cyc(uint16_t free_buffer, uint16_t sync_buffer, uint16_t ten_min_buffer,
                                                uint16_t mode) {
  step_1012(false, free_buffer, sync_buffer, ten_min_buffer, mode);
}

void SYM_setCurrentSymmetricalComponents1012Cyc(uint16_t free_buffer, uint16_t sync_buffer, uint16_t ten_min_buffer,
                                                uint16_t mode) {
  step_1012(true, free_buffer, sync_buffer, ten_min_buffer, mode);
}

void SYM_setVoltageSymmetricalComponents150180Cyc(uint16_t buffer, uint32_t windows) {
  publish(buffer_150180(sym_voltageSums, buffer), windows, SYM_V_150180_FIRST, SYM_voltageUpdateTime,
          ENHARM_get150180CycleUpdateTime());
}

void SYM_setCurrentSymmetricalComponents150180Cyc(uint16_t buffer, uint32_t windows) {
  publish(buffer_150180(sym_currentSums, buffer), windows, SYM_I_150180_FIRST, SYM_currentUpdateTime,
          ENHARM_get150180CycleUpdateTime());
}

void SYM_setVoltageSymmetricalComponentsTenMin(uint16_t buffer, uint32_t windows) {
  publish(buffer_ten_min(sym_voltageSums, buffer), windows, SYM_V_TEN_MIN_FIRST, SYM_voltageUpdateTimeTenMin,
          ten_min_time());
}

void SYM_setCurrentSymmetricalComponentsTenMin(uint16_t buffer, uint32_t windows) {
  publish(buffer_ten_min(sym_currentSums, buffer), windows, SYM_I_TEN_MIN_FIRST, SYM_currentUpdateTimeTenMin,
          ten_min_time());
}

void SYM_setDemoSymmetricalComponents1012Cyc() {
  for (float& v : sym_1012CycResults) v = 0.0f;
  sym_1012CycResults[SYM_POS_MAG] = POW_Get_PtPrimary();
  sym_1012CycResults[SYM_CURRENT_OFFSET + SYM_POS_MAG] = POW_Get_CtPrimary();
}

void SYM_setDemoSymmetricalComponents150180Cyc() {
  demo_registers(SYM_V_150180_FIRST, SYM_I_150180_FIRST, SYM_voltageUpdateTime, SYM_currentUpdateTime,
                 ENHARM_get150180CycleUpdateTime());
}

void SYM_setDemoSymmetricalComponentsTenMin() {
  demo_registers(SYM_V_TEN_MIN_FIRST, SYM_I_TEN_MIN_FIRST, SYM_voltageUpdateTimeTenMin, SYM_currentUpdateTimeTenMin,
                 ten_min_time());
}

void SYM_print1012CycSymmetricalComponents(uint32_t free_count, uint32_t sync_count, uint32_t ten_min_count) {
  print_values(sym_1012CycResults);
  varg_debug("%d,%d,%d\n", static_cast<int>(free_count), static_cast<int>(sync_count), static_cast<int>(ten_min_count));
}

void SYM_print150180CycSymmetricalComponents() {
  float values[2 * SYM_VALUES_PER_SET];
  // The twelve registers from the first voltage one run through the voltage set and then the
  // current set, the same order as the plain floats, so one print routine serves both. The tags
  // are not looked at.
  for (uint16_t i = 0; i < 2 * SYM_VALUES_PER_SET; ++i) values[i] = SYM_Registers[SYM_V_150180_FIRST + i].v.f;
  print_values(values);
}

void SYM_resetForTest() {
  sym_voltageSums = SymAccumulators{};
  sym_currentSums = SymAccumulators{};
  for (float& v : sym_1012CycResults) v = 0.0f;
  for (TimeStamp& t : SYM_UpdateTimes) t = TimeStamp{};
  for (AnyData& cell : SYM_Registers) set_value(cell, 0.0f);
}

// ---- the catalogue records ---------------------------------------------------

namespace {

// The inputs, then the outputs of each set, then the event register.
// clang-format off
constexpr std::array<const char*, 17> SYM_Register_Names = {
    "Source 1",       "Source 2",       "Source 3",      "Enable",        "ZeroSeqMag",    "ZeroSeqPhs",
    "PosSeqMag",      "PosSeqPhs",      "NegSeqMag",     "NegSeqPhs",     "ZeroSeqMag 10m", "ZeroSeqPhs 10m",
    "PosSeqMag 10m",  "PosSeqPhs 10m",  "NegSeqMag 10m", "NegSeqPhs 10m", "Event",
};
// clang-format on
constexpr uint16_t kFirstOutputColumn = 4;

// One output of both modules: instance 0 (voltages) at `voltage_handle`,
// instance 1 (currents) six handles on; the cells and the set's time stamp
// of the currents follow those of the voltages.
constexpr RegisterDecl output(uint16_t value, uint16_t voltage_handle, uint16_t first_register, TimeStamp* stamps) {
  // The ten-minute names lie six columns after the 150/180-cycle ones. Value 2 gives column 4 + 2
  // = 6, "PosSeqMag", or 4 + 2 + 6 = 12, "PosSeqMag 10m".
  const auto name = static_cast<uint16_t>(kFirstOutputColumn + value +
                                          (first_register == SYM_V_TEN_MIN_FIRST ? SYM_VALUES_PER_SET : 0));
  const auto voltages = static_cast<uint16_t>(voltage_handle + value);
  // One declaration serves both instances: the strides step six cells and one time stamp from
  // voltages to currents. For value 2 of the 150/180-cycle set that means handles 0x5AF3 and
  // 0x5AF9 and cells 2 and 8.
  return MODHELP_flagged(
      MODHELP_numeric(name,
                      MODHELP_runs({{1, 1, voltages}, {2, 2, static_cast<uint16_t>(voltages + SYM_VALUES_PER_SET)}}),
                      Strided<AnyData>{&SYM_Registers[first_register + value],
                                       static_cast<std::ptrdiff_t>(SYM_VALUES_PER_SET * sizeof(AnyData))},
                      Strided<TimeStamp>{stamps, static_cast<std::ptrdiff_t>(sizeof(TimeStamp))}),
      REG_CREATED);
}

constexpr std::array<RegisterDecl, 2 * SYM_VALUES_PER_SET> make_outputs() {
  std::array<RegisterDecl, 2 * SYM_VALUES_PER_SET> out{};
  for (uint16_t i = 0; i < SYM_VALUES_PER_SET; ++i) {
    // Stamps 0 and 2 belong to the voltages, and the stride leads the currents to 1 and 3.
    // Reordering SYM_UpdateTimes or the register sets would pair values with the wrong stamps.
    out[i] = output(i, SYM_V_150180_HANDLE, SYM_V_150180_FIRST, &SYM_UpdateTimes[0]);
    out[SYM_VALUES_PER_SET + i] = output(i, SYM_V_TEN_MIN_HANDLE, SYM_V_TEN_MIN_FIRST, &SYM_UpdateTimes[2]);
  }
  return out;
}

constexpr std::array<RegisterDecl, 2 * SYM_VALUES_PER_SET> SYM_outputs = make_outputs();

}  // namespace

const ModuleRegisters SYM_registers{SYM_CLASS_ID, SYM_MODULE_HANDLE, 0, SYM_NUM_MODULES, SYM_outputs, {},
                                    {},           SYM_Register_Names};
