// The per-second harmonics registers (see harmonics.h).
#include "measure/harmonics.h"

#include <cmath>
#include <cstring>

#include "framework/regdecl.h"
#include "framework/util.h"
#include "host/ravo_interfaces.h"
#include "measure/calc_JZ.h"
#include "measure/pow.h"
#include "measure/qcalc_JZ.h"
#include "variant.h"

// Rows are refreshed in two halves by successive HarmonicsCalc calls, so between calls the voltage
// rows can be one step newer than the current rows. Every row is 69 wide, although a voltage
// channel publishes just its first 67 entries.
float HarmonicTable[HARM_NUM_CHANNELS][HARM_TABLE_SIZE] = {};

namespace {
// Default service: HarmonicsCalc can call through HARM_PowerModules without a null test, and the
// answer 0 keeps it from reaching the step function.
int none_online(uint16_t) { return 0; }
void no_step(uint16_t) {}
constexpr HarmPowerModules kNoPowerModules{none_online, no_step};
}  // namespace

constinit Provided<HarmPowerModules> HARM_PowerModules{"the Power Harmonics modules", kNoPowerModules};

namespace {
// A not-available cell with value 0 (the numeric registers' initial state).
constexpr AnyData kNotAvailable{0, ADT_EXCEPTION, {.u32 = 0}};

template <std::size_t N>
constexpr std::array<AnyData, N> not_available_cells() {
  std::array<AnyData, N> cells{};
  for (AnyData& c : cells) c = kNotAvailable;
  return cells;
}
}  // namespace

AnyData V1HarmRT[HARM_V_CELLS], V2HarmRT[HARM_V_CELLS], V3HarmRT[HARM_V_CELLS], V4HarmRT[HARM_V_CELLS];
AnyData I1HarmRT[HARM_I_CELLS], I2HarmRT[HARM_I_CELLS], I3HarmRT[HARM_I_CELLS];
// The registers' catalogue records point straight at the seven cell arrays, so an entry changed
// here would send new values to cells that the catalogue does not show.
std::array<AnyData*, HARM_NUM_CHANNELS> HarmonicReg = {V1HarmRT, V2HarmRT, V3HarmRT, V4HarmRT,
                                                       I1HarmRT, I2HarmRT, I3HarmRT};
// Indexed by module, not by channel: V4 has no entry, so I1 is channel 4 but module 3.
AnyData HAR_Phasor_Mag[HAR_NUM_MODULES];
AnyData HAR_Phasor_Angle[HAR_NUM_MODULES];

// clang-format off
const std::array<HarmModuleChannel, HARM_NUM_CHANNELS> harm_moduleToChannelTable = {{
    {0x780, 0}, {0x781, 1}, {0x782, 2}, {0x787, 3}, {0x783, 4}, {0x784, 5}, {0x785, 6},
}};
// clang-format on

float phase_data[2 * HARM_NUM_CHANNELS] = {};
int32_t HARM_channelCursor = 0;
FftChannelBlock FFT[HARM_NUM_CHANNELS] = {};
FftCollection was = {};
int16_t GetDataBuf[HARM_NUM_CHANNELS][HARM_SAMPLE_BUFFER_BYTES / 2] = {};
uint16_t range_1st_hcycle[HARM_NUM_CHANNELS] = {};
uint16_t range_2nd_hcycle[HARM_NUM_CHANNELS] = {};
float harm_hsCalRms1stHCycle[HARM_NUM_CHANNELS] = {};
float harm_hsCalRms2ndHCycle[HARM_NUM_CHANNELS] = {};

namespace {

// Every register cell starts not available (the catalogue's factory init
// does the same); byte 0 is the register's create flag and stays as it is.
struct InitialState {
  InitialState() { HARM_initOutputRegisters(); }
} const initial_state;

// The single-slot build publishes harmonic orders up to 31 only.
constexpr bool kLimitedOrders = variant::kHarmonicOrders == 1;
// Cells 0 to 31 stay published in that build, 32 to 63 become not available, and the totals from
// 64 on are published again.
constexpr uint16_t kLimitedLastCell = 31;

// Phasor angles of the voltage channels in degrees.
constexpr float kVoltageAngle[4] = {0.0f, 240.1f, 120.1f, 300.6f};
// Totals of every channel: THD, even, odd, K factor, crest factor.
constexpr float kTotals[5] = {5.0f, 2.0f, 2.0f, 4.0f, 1.5f};

bool is_current(uint16_t channel) { return channel >= 4; }

// Writes type and value but not the create flag. Clearing raw first leaves no bits of an earlier
// value beside the float.
void set_float(AnyData& cell, float value) {
  cell.type = ADT_FLOAT;
  cell.v.raw = 0;
  cell.v.f = value;
}

void set_not_available(AnyData& cell) {
  cell.type = ADT_EXCEPTION;
  cell.v.raw = 0;
}

// Does not look at the type; a cell marked by set_not_available reads as 0 because its raw value
// was cleared.
float register_value(const AnyData& cell) { return cell.v.f; }

// The synthetic spectrum: 20/h for odd orders, 10/h for even ones.
void fill_row(uint16_t channel) {
  float* row = HarmonicTable[channel];
  row[0] = 0.0f;
  for (int h = 1; h <= HARM_NUM_ORDERS; ++h) row[h] = static_cast<float>((10 * (h % 2) + 10)) / static_cast<float>(h);
  // Fills cells 64 to 68 for voltages too; publish_registers stops before 67 and 68 there.
  for (int i = 0; i < 5; ++i) row[HARM_IDX_THD + i] = kTotals[i];
}

// The power factor is in percent: with s = 1, 90 on phase 0 gives acos(0.9), about 25.8 degrees,
// and on phase 1 about 265.9. The result is not folded into a fixed range, and a magnitude above
// 100 would make acos return NaN.
float current_angle(uint16_t phase) {
  const float pf = register_value(POW_RT[0][RT_PF_A + phase]);
  const float s = Util_fsign(pf);
  return kVoltageAngle[phase] + s * std::acos(std::fabs(pf) / 100.0f) * 180.0f / 3.1415927f;
}

void publish_registers() {
  for (uint16_t c = 0; c < HARM_NUM_CHANNELS; ++c) {
    AnyData* cells = HarmonicReg[c];
    // The count must come from HARM_cellCount: a voltage array ends at cell 66, so running to the
    // table's full width would write past it.
    const uint16_t count = HARM_cellCount(c);
    for (uint16_t i = 0; i < count; ++i) {
      if (kLimitedOrders && i > kLimitedLastCell && i <= HARM_NUM_ORDERS)
        set_not_available(cells[i]);
      else
        set_float(cells[i], HarmonicTable[c][i]);
    }
  }
}

// A wired fourth voltage input that shows no fundamental does not publish a
// spectrum.
void check_v4() {
  const uint16_t mode = POW_Get_VoltsMode();
  const bool mode_has_v4 = mode == 0 || mode == 1 || mode == 2 || mode == 4 || mode == 6 || mode == 7;
  // Has to run after publish_registers, which rewrites every V4 cell and would undo the marking.
  // The dc cell and the totals are marked along with the orders.
  if (mode_has_v4 && CtempRMS[3] > 0.0 && HarmonicTable[3][1] == 0.0f)
    for (AnyData& cell : V4HarmRT) set_not_available(cell);
}

// The lookup is needed because handles do not follow channel order: 0x783 is channel 4, while
// channel 3 (V4) sits at 0x787. An unknown handle falls back to channel 0.
uint16_t module_channel(uint16_t module) {
  for (const HarmModuleChannel& e : harm_moduleToChannelTable)
    if (e.module == module) return e.channel;
  return 0;
}

// Stages 0 to 12 index Scale; anything higher counts as scale 0 instead of reading beyond the
// entries used here.
double scale_of_stage(uint16_t stage) { return stage < 13 ? Scale[stage] : 0.0; }

}  // namespace

uint16_t HARM_cellCount(uint16_t channel) { return is_current(channel) ? HARM_I_CELLS : HARM_V_CELLS; }

// HarmonicTable is left alone, so HARM_GetHarmData still answers the last spectrum while the
// registers show not available until the next publishing call.
void HARM_initOutputRegisters() {
  for (uint16_t c = 0; c < HARM_NUM_CHANNELS; ++c)
    for (uint16_t i = 0; i < HARM_cellCount(c); ++i) set_not_available(HarmonicReg[c][i]);
  for (uint16_t n = 0; n < HAR_NUM_MODULES; ++n) {
    set_not_available(HAR_Phasor_Mag[n]);
    set_not_available(HAR_Phasor_Angle[n]);
  }
}

void HAR_HW_PowerUp_Init() { HARM_initOutputRegisters(); }

void HarmonicsInit() {
  HarmonicReg = {V1HarmRT, V2HarmRT, V3HarmRT, V4HarmRT, I1HarmRT, I2HarmRT, I3HarmRT};
  for (uint16_t c = 0; c < HARM_NUM_CHANNELS; ++c) {
    // Until this binding the pointer is null and GetFFtData skips the sample copy.
    was.channel[c].samples = GetDataBuf[c];
    range_1st_hcycle[c] = 0;
    range_2nd_hcycle[c] = 0;
    harm_hsCalRms1stHCycle[c] = 1.0f;
    harm_hsCalRms2ndHCycle[c] = 1.0f;
  }
  was.state = FFT_COLLECT_FIRST;
  was.sampleOffset = 0;
  gcb.bytes[2] = 1;
}

// Two calls make one cycle. From cursor 0 the loop fills rows 0 to 3, stops at 4 and returns after
// the voltage check; from cursor 4 it fills rows 4 to 6 and goes on to publish everything.
void HarmonicsCalc() {
  // 1: the table rows from the cursor on; the first call stops after V4,
  // the second after I3.
  for (int32_t c = HARM_channelCursor; c < HARM_NUM_CHANNELS;) {
    fill_row(static_cast<uint16_t>(c));
    HARM_channelCursor = ++c;
    if (HARM_channelCursor == 4) break;
  }
  // After I3 the cursor is 7 and wraps to 0. That also makes the test for 4 below fail, which is
  // what lets the second call continue.
  if (HARM_channelCursor > 6) HARM_channelCursor = 0;

  if (HARM_channelCursor == 4) {
    // 2: the voltage spectra are in: phase rotation of the voltages.
    CalcPhaseReversal();
    return;
  }

  // 3a: phasor display data.
  const AnyData* magnitudes[HARM_NUM_CHANNELS] = {&VaRT, &VbRT, &VcRT, &V4RT, &IaRT, &IbRT, &IcRT};
  for (uint16_t c = 0; c < HARM_NUM_CHANNELS; ++c) phase_data[c] = register_value(*magnitudes[c]);
  for (uint16_t c = 0; c < 4; ++c) phase_data[HARM_NUM_CHANNELS + c] = kVoltageAngle[c];
  // Current angles land in entries 11 to 13, behind the four voltage angles in 7 to 10.
  for (uint16_t p = 0; p < 3; ++p) phase_data[HARM_NUM_CHANNELS + 4 + p] = current_angle(p);

  // 3b-c: the registers.
  publish_registers();
  check_v4();

  // 3d: the Harmonics modules' phasors.
  for (uint16_t n = 0; n < HAR_NUM_MODULES; ++n) {
    // Module 3 has handle 0x783, hence channel 4, and takes phase_data[4] and phase_data[11].
    // phase_data must therefore be complete before this loop.
    const uint16_t c = module_channel(static_cast<uint16_t>(HAR_MODULE_HANDLE + n));
    set_float(HAR_Phasor_Mag[n], phase_data[c]);
    set_float(HAR_Phasor_Angle[n], phase_data[HARM_NUM_CHANNELS + c]);
  }

  // 3e-f: current rotation, then the Power Harmonics modules.
  CalcPhaseReversalCurrents();
  for (uint16_t j = 0; j < 5; ++j)
    if (HARM_PowerModules->is_created_and_online(j) != 0) HARM_PowerModules->operate(j);
  // GetFFtData ignores calls once the state is done, so this is what allows the next pair of half
  // cycles to be collected.
  was.state = FFT_COLLECT_FIRST;
}

float HARM_GetHarmData(uint16_t channel, uint16_t index) {
  if (channel >= HARM_NUM_CHANNELS || index >= HARM_TABLE_SIZE) return 0.0f;
  return HarmonicTable[channel][index];
}

void LoadRawVector(Complex* out, uint16_t channel) {
  *out = channel < HARM_NUM_CHANNELS ? FFT[channel].harmonic[0] : Complex{0, 0};
}

void HARM_LoadScaledVector(Complex out[4], uint16_t first) {
  // The largest accepted value is 4, since three consecutive channels are read; otherwise out
  // stays untouched.
  if (first + 2 >= HARM_NUM_CHANNELS) return;
  double m = 0.0;
  for (uint16_t k = 0; k < 3; ++k) m = std::fmax(m, scale_of_stage(was.channel[first + k].gainStage));
  if (m == 0.0) return;
  for (uint16_t k = 0; k < 3; ++k) {
    const FftChannelCollection& ch = was.channel[first + k];
    // Dividing by the group's largest scale m keeps the three phasors on one common scale. With
    // scales 2, 1, 1 and hsCalRms 1 the factors are 0.03125, 0.015625 and 0.015625.
    const double factor = scale_of_stage(ch.gainStage) * ch.hsCalRms / m * 0.03125;
    ComplexMultiplyFloat(&FFT[first + k].harmonic[0], static_cast<float>(factor), &out[k]);
  }
  // This fourth phasor is unscaled, and the caller's array needs room for it when first is 4.
  if (first == 4) LoadRawVector(&out[3], 0);
}

// 270 becomes -90 and -190 becomes 170; fmod keeps the sign of its argument, so both ends need a
// fold. Exactly 180 and -180 stay as they are.
float HARM_normalizeAngleDegrees(float degrees) {
  float y = static_cast<float>(std::fmod(degrees, 360.0f));
  if (y > 180.0f) y -= 360.0f;
  if (y < -180.0f) y += 360.0f;
  return y;
}

// Two calls complete a record: the first fills samples 0 to 127 and remembers each channel's stage
// and RMS, the second fills 128 to 255 and settles which half's stage and RMS to keep.
void GetFFtData(FftCollection* record) {
  if (record->state == FFT_COLLECT_DONE) return;
  for (uint16_t c = 0; c < HARM_NUM_CHANNELS; ++c) {
    FftChannelCollection& ch = record->channel[c];
    uint16_t stage = static_cast<uint16_t>(QCALC_GetSamplesGainStage(c));
    float hs_rms = QCALC_getHsCalRmsNow(c);
    if (record->state == FFT_COLLECT_FIRST) {
      range_1st_hcycle[c] = stage;
      harm_hsCalRms1stHCycle[c] = hs_rms;
    } else {
      range_2nd_hcycle[c] = stage;
      harm_hsCalRms2ndHCycle[c] = hs_rms;
      // The half with the larger scale wins, and stage and RMS are taken together so that they
      // belong to the same half. With scales 4 then 2 the first half's pair is kept; on a tie the
      // second's stays.
      if (scale_of_stage(range_1st_hcycle[c]) > scale_of_stage(stage)) {
        stage = range_1st_hcycle[c];
        hs_rms = harm_hsCalRms1stHCycle[c];
      }
    }
    ch.gainStage = stage;
    ch.hsCalRms = hs_rms;
    // Offset and peak are simply those of the latest call, whichever half supplied the stage.
    ch.dcOffset = static_cast<uint16_t>(QCALC_GetDCOffset(c));
    ch.peak = static_cast<uint16_t>(QCALC_GetPeak(c));
    // Without a high-speed RMS (no half-cycle data) the ratio is 0.
    ch.rmsRatio = hs_rms != 0.0f ? QCALC_getRms(c) / hs_rms * 23170.475f : 0.0f;
    if (ch.samples != nullptr)
      std::memcpy(ch.samples + record->sampleOffset, QCALC_GetSamplesPtr(c), HARM_HALF_CYCLE_SAMPLES * sizeof(int16_t));
  }
  if (record->state == FFT_COLLECT_FIRST) {
    record->state = FFT_COLLECT_SECOND;
    record->sampleOffset = HARM_HALF_CYCLE_SAMPLES;
  } else {
    record->state = FFT_COLLECT_DONE;
    record->sampleOffset = 0;
  }
}

// ---- the catalogue records ---------------------------------------------------

namespace {

// clang-format off
constexpr std::array<const char*, 11> HAR_Register_Names = {
    "HD",           "Total HD", "Tot EvenHD", "Tot OddHD", "Phasor Magnitude", "Phasor Angle",
    "K Factor", "Crest Factor", "Source",     "Enable",    "Event",
};
// clang-format on

constexpr RegisterDecl numeric(uint16_t name_index, uint16_t name_number, uint16_t handle, AnyData* cell) {
  return regdecl::one(RegClass::Numeric, 0, name_index, handle, cell, name_number);
}

// Outputs of one Harmonics module in the order of its output list: HD 1-63,
// the three totals, the phasor magnitude and angle, and for currents the K
// factor and the crest factor.
template <std::size_t N>
constexpr std::array<RegisterDecl, N> har_outputs(AnyData* cells, uint16_t first, uint16_t module, uint16_t kfactor,
                                                  uint16_t crest) {
  std::array<RegisterDecl, N> out{};
  // k must end at N: 63 orders, 3 totals and 2 phasors make 68, and the two current factors make
  // 70. Writing beyond N would fail to compile, as the arrays are constexpr.
  std::size_t k = 0;
  // Starts at 1 because the dc cell has no handle. For V1, order 1 is 0x5900, order 63 is 0x593E
  // and the totals end at 0x5941, just before V2's first handle.
  for (uint16_t h = 1; h <= HARM_NUM_ORDERS; ++h)
    out[k++] = numeric(0, h, static_cast<uint16_t>(first + h - 1), &cells[h]);
  for (uint16_t t = 0; t < 3; ++t)
    out[k++] = numeric(static_cast<uint16_t>(1 + t), 0, static_cast<uint16_t>(first + HARM_NUM_ORDERS + t),
                       &cells[HARM_IDX_THD + t]);
  out[k++] = numeric(4, 0, static_cast<uint16_t>(HAR_PHASOR_MAG_HANDLE + module), &HAR_Phasor_Mag[module]);
  out[k++] = numeric(5, 0, static_cast<uint16_t>(HAR_PHASOR_ANGLE_HANDLE + module), &HAR_Phasor_Angle[module]);
  // Voltage modules drop this branch, so the zeros passed as their kfactor and crest are never
  // used.
  if constexpr (N == 70) {
    out[k++] = numeric(6, 0, kfactor, &cells[HARM_IDX_KFACTOR]);
    out[k++] = numeric(7, 0, crest, &cells[HARM_IDX_CREST]);
  }
  return out;
}

constexpr auto V1_outputs = har_outputs<68>(V1HarmRT, HARM_V1_FIRST_HANDLE, 0, 0, 0);
constexpr auto V2_outputs = har_outputs<68>(V2HarmRT, HARM_V2_FIRST_HANDLE, 1, 0, 0);
constexpr auto V3_outputs = har_outputs<68>(V3HarmRT, HARM_V3_FIRST_HANDLE, 2, 0, 0);
// The K factor handle directly follows I1's last total, 0x5A07, whereas the crest factors have a
// separate run of handles.
constexpr auto I1_outputs = har_outputs<70>(I1HarmRT, HARM_I1_FIRST_HANDLE, 3, 0x5A08, 0x5EDA);
constexpr auto I2_outputs = har_outputs<70>(I2HarmRT, HARM_I2_FIRST_HANDLE, 4, 0x5A4B, 0x5EDB);
constexpr auto I3_outputs = har_outputs<70>(I3HarmRT, HARM_I3_FIRST_HANDLE, 5, 0x5A8E, 0x5EDC);

// The record keeps a span, not a copy, so the outputs passed in must have static storage, as the
// arrays above do.
constexpr ModuleRegisters har_module(uint16_t n, std::span<const RegisterDecl> outputs) {
  return ModuleRegisters{HAR_CLASS_ID,      static_cast<uint16_t>(HAR_MODULE_HANDLE + n), 0, 1, outputs, {}, {},
                         HAR_Register_Names};
}

}  // namespace

const std::array<ModuleRegisters, HAR_NUM_MODULES> HAR_registers = {
    har_module(0, V1_outputs), har_module(1, V2_outputs), har_module(2, V3_outputs),
    har_module(3, I1_outputs), har_module(4, I2_outputs), har_module(5, I3_outputs),
};
