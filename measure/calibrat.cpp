// Factory calibration terms, full scales, force levels and the
// calibration-constant bounds, and the debug-port procedures that show and
// write them (offset calibration among them).
#include "measure/calibrat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>

#include "framework/cells.h"
#include "framework/evr.h"
#include "host/debug.h"
#include "host/ravo_interfaces.h"
#include "measure/calc_JZ.h"
#include "measure/calibrat_internal.h"
#include "measure/pow.h"
#include "measure/qcalc_JZ.h"

using cells::float_cell;
using cells::int32_cell;

// Stores the calibration terms of each gain stage, the full scales, the constant bounds and the
// force percentages, and lets the debug port print and change them. A port write of a term turns a
// channel or selector into gain stages, stores through the stage's row in `terms`, prints the row
// and, when asked, announces once after the last stage, which recomputes the derived constants and
// requests a backup. Full scales and force levels instead recompute their own derived values and
// request the backup directly. At start-up, cells flagged 1 get defaults with no output and no
// announcement.
AnyData V4Ncal = float_cell(0.0f);
AnyData V1N_noise = float_cell(0), I1O_noise = float_cell(0), V2N_noise = float_cell(0), I1N_noise = float_cell(0),
        V3N_noise = float_cell(0), I2O_noise = float_cell(0), V4N_noise = float_cell(0), I2N_noise = float_cell(0),
        I3O_noise = float_cell(0), I3N_noise = float_cell(0);
AnyData cali_v1NDelay = float_cell(0), cali_i1ODelay = float_cell(0), cali_v2NDelay = float_cell(0),
        cali_i1NDelay = float_cell(0), cali_v3NDelay = float_cell(0), cali_i2ODelay = float_cell(0),
        cali_v4NDelay = float_cell(0), cali_i2NDelay = float_cell(0), cali_i3ODelay = float_cell(0),
        cali_i3NDelay = float_cell(0);
AnyData V1N_offset = int32_cell(), I1O_offset = int32_cell(), V2N_offset = int32_cell(), I1N_offset = int32_cell(),
        V3N_offset = int32_cell(), I2O_offset = int32_cell(), V4N_offset = int32_cell(), I2N_offset = int32_cell(),
        I3O_offset = int32_cell(), I3N_offset = int32_cell();

// One nominal cell serves V1 to V3, and one nominal and one over-range cell serve all three phase
// currents, so a full scale cannot differ between phases.
AnyData VN_FullScale = float_cell(0), V4N_FullScale = float_cell(0), IN_FullScale = float_cell(0),
        IO_FullScale = float_cell(0);

// V4N is not in this list, so the tables printed through `show_rows` have no row for it. Each
// current's nominal stage comes just before its over-range stage.
const std::array<int32_t, 9> cali_gainStageDisplayOrder = {GC_V1N, GC_V2N, GC_V3N, GC_I1N, GC_I1O,
                                                           GC_I2N, GC_I2O, GC_I3N, GC_I3O};

namespace {

// Pointers to the global cells of one gain stage; the table owns nothing. A row is either complete
// or entirely null, which lets `terms_of` test `cc` alone.
struct Terms {
  AnyData* cc;
  AnyData* noise;
  AnyData* delay;
  // An integer cell, unlike the other three, which hold floats; it needs the INT32 accessors.
  AnyData* offset;
};

// By gain channel; 8 (V5V) and 10 (I1B) have none.
// clang-format off
const Terms terms[CALI_NUM_GAIN_CHANNELS] = {
    {&V1Ncal, &V1N_noise, &cali_v1NDelay, &V1N_offset}, {&I1Ocal, &I1O_noise, &cali_i1ODelay, &I1O_offset},
    {&V2Ncal, &V2N_noise, &cali_v2NDelay, &V2N_offset}, {&I1Ncal, &I1N_noise, &cali_i1NDelay, &I1N_offset},
    {&V3Ncal, &V3N_noise, &cali_v3NDelay, &V3N_offset}, {&I2Ocal, &I2O_noise, &cali_i2ODelay, &I2O_offset},
    {&V4Ncal, &V4N_noise, &cali_v4NDelay, &V4N_offset}, {&I2Ncal, &I2N_noise, &cali_i2NDelay, &I2N_offset},
    {nullptr, nullptr, nullptr, nullptr},               {&I3Ocal, &I3O_noise, &cali_i3ODelay, &I3O_offset},
    {nullptr, nullptr, nullptr, nullptr},               {&I3Ncal, &I3N_noise, &cali_i3NDelay, &I3N_offset},
};
// clang-format on

const Terms* terms_of(uint16_t g) { return g < CALI_NUM_GAIN_CHANNELS && terms[g].cc != nullptr ? &terms[g] : nullptr; }

// Order in which the start-up reset writes the delays and noise levels.
constexpr uint16_t reset_order[10] = {0, 2, 4, 6, 3, 1, 7, 5, 11, 9};

constexpr char kWrongChannel[] = "WRONG CHANNEL NUMBER.\n\r";

// Does no range check: `g` must be below 12, which the show procedures test before they call it.
const char* channel_name(uint16_t g) { return QrtChannelString[Raw_to_QRT_Channel[g]]; }

// Rows of the gain channels in display order; in 3-wire wiring, when asked,
// without the rows of measurement channel V2.
void show_rows(void (*show)(uint16_t, uint16_t), uint16_t port, bool skip_v2_in_3_wire) {
  const bool skip = skip_v2_in_3_wire && POW_Is_3Wire() != 0;
  for (int32_t g : cali_gainStageDisplayOrder) {
    const auto gain = static_cast<uint16_t>(g);
    // Index 1 is measurement channel V2. The test uses the measurement channel, so it would drop
    // every stage mapped to V2.
    if (skip && Raw_to_QRT_Channel[gain] == 1) continue;
    show(gain, port);
  }
}

// A term write by measurement channel: a voltage's one stage takes first; a
// current's nominal stage takes first without announcement and its
// over-range stage second. 1 for a channel above 6.
using TermWrite = void (*)(uint16_t, float, uint16_t, int);
int write_by_channel(TermWrite write, uint16_t port, uint16_t channel, float first, float second, int announce) {
  if (channel > 6) return 1;
  const uint16_t nominal = QRTGain_to_RAW_Channel[channel * 2];
  const uint16_t over = QRTGain_to_RAW_Channel[channel * 2 + 1];
  // The table gives a single-stage channel the same number in both places; `second` is then
  // ignored.
  if (nominal == over) {
    write(nominal, first, port, announce);
  } else {
    // Held back so that the recomputation in `announce` runs once, when both stages already have
    // their new values.
    write(nominal, first, port, 0);
    write(over, second, port, announce);
  }
  return 0;
}

// The gain stages a selector names, each with the value it takes (0 first,
// 1 second), in writing order.
struct Stage {
  uint16_t gain;
  // Used as an index into the two-element value array of `CALI_offsetPortWrite`, so it must be 0
  // or 1.
  uint8_t second;
};
struct Stages {
  // Ten is the largest selection: four voltage stages plus two stages for each of three currents.
  // `add` does not check the limit, so a selector that names more stages needs a larger array.
  std::array<Stage, 10> list{};
  int n = 0;
  void add(uint16_t g, uint8_t second) { list[static_cast<size_t>(n++)] = {g, second}; }
};

void add_voltages(Stages& s) {
  for (uint16_t g : {GC_V1N, GC_V2N, GC_V3N, GC_V4N}) s.add(g, 0);
}
void add_currents(Stages& s) {
  // Measurement channels 4 to 6 are I1 to I3, and their stage pairs sit at table entries 8 to 13.
  for (uint16_t ch = 4; ch <= 6; ++ch) {
    s.add(QRTGain_to_RAW_Channel[ch * 2], 0);
    s.add(QRTGain_to_RAW_Channel[ch * 2 + 1], 1);
  }
}

// false for a selector that is none of 0..6, 11, 22, 33, 44.
bool selector_stages(uint16_t selector, Stages& s) {
  if (selector <= 6) {
    const uint16_t nominal = QRTGain_to_RAW_Channel[selector * 2];
    const uint16_t over = QRTGain_to_RAW_Channel[selector * 2 + 1];
    s.add(nominal, 0);
    // Skipped for a single-stage channel, which would otherwise be written twice, the second time
    // with the second value.
    if (over != nominal) s.add(over, 1);
    return true;
  }
  switch (selector) {
    case CALI_SEL_VOLTAGES: add_voltages(s); return true;
    case CALI_SEL_CURRENTS:
    case CALI_SEL_PHASE_CURRENTS: add_currents(s); return true;
    case CALI_SEL_ALL:
      add_voltages(s);
      add_currents(s);
      return true;
    default: return false;
  }
}

// A measured dc offset as a stored count: truncated toward zero and held
// within 16 bits.
int16_t offset_count(double value) {
  // NaN passes through `clamp` unchanged, and converting it to an integer is undefined, so it
  // becomes 0 first.
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  // The clamp must come before the cast, since converting an out-of-range double is undefined. For
  // example, -12.7 gives -12 and 40000 gives 32767.
  return static_cast<int16_t>(std::clamp(t, static_cast<double>(std::numeric_limits<int16_t>::min()),
                                         static_cast<double>(std::numeric_limits<int16_t>::max())));
}

}  // namespace

namespace cali_detail {

void dashes(uint16_t port, int n) {
  static constexpr char line[] = "--------------------------------------------------------------------------------";
  // A negative precision would make printf ignore it and print the whole line, so `n` is held
  // between 0 and the line length.
  varg_debugp(port, "%.*s\n\r", std::clamp(n, 0, static_cast<int>(sizeof line - 1)), line);
}

void request_backup() { VYNStore_Trigger_Backup(CALI_BACKUP_OWNER); }

// Must run after the terms are stored, because the derived constants are remade first and the
// backup is requested next. `text` identifies the kind of change in the event.
void announce(uint32_t code, const AnyData* text) {
  CalcInit_cal_const();
  request_backup();
  report_error(CALI_REPORT_GROUP, code);
  CALI_generateVynEvent(text);
}

}  // namespace cali_detail

using cali_detail::dashes;
using cali_detail::request_backup;

// ---- start-up and the calculation core -------------------------------------

void cali_FullScales_Init() {
  AnyData* scales[4] = {&VN_FullScale, &V4N_FullScale, &IN_FullScale, &IO_FullScale};
  bool marked = false;
  for (AnyData* s : scales) marked = marked || s->flag == 1;
  if (marked) {
    for (AnyData* s : scales) {
      s->flag = 0;
      // The full-scale write stores into `v.f` without touching the type, so the type has to be
      // made float here.
      s->type = ADT_FLOAT;
    }
    cali_FullScale_Write(CALI_SEL_VOLTAGES, 690.0f, 0.0f);
    cali_FullScale_Write(CALI_SEL_CURRENTS, 0.75f, 24.0f);
  }
  // Both groups are scanned completely before anything is changed, since the resets below clear
  // the very flags being tested.
  bool delays = false, noise = false;
  for (uint16_t g : reset_order) {
    delays = delays || terms[g].delay->flag == 1;
    noise = noise || terms[g].noise->flag == 1;
  }
  if (delays) {
    for (uint16_t g : reset_order) terms[g].delay->flag = 0;
    // With no port the row is not printed, and with 0 as the last argument no backup, report or
    // event follows.
    for (uint16_t g : reset_order) CALI_delayWrite(g, 0.0f, CALI_NO_PORT, 0);
  }
  if (noise) {
    for (uint16_t g : reset_order) terms[g].noise->flag = 0;
    for (uint16_t g : reset_order) CALI_nlWrite(g, 0.0f, CALI_NO_PORT, 0);
  }
}

// Only stores the cells; the caller must run `CalcInit_scales` for the new values to reach the
// scales. Selector 3 is the only way to V4N, as the voltages selector covers just the shared V1 to
// V3 cell. An unknown selector stores nothing and returns 1.
int cali_FullScale_Write(uint16_t selector, float first, float second) {
  int result = 0;
  switch (selector) {
    case 3: V4N_FullScale.v.f = first; break;
    case CALI_SEL_VOLTAGES: VN_FullScale.v.f = first; break;
    case CALI_SEL_CURRENTS:
    case CALI_SEL_PHASE_CURRENTS:
      IN_FullScale.v.f = first;
      IO_FullScale.v.f = second;
      break;
    default: result = 1; break;
  }
  // Raised on every call, including one with an unknown selector.
  QCALC_setDspPowerMeterSettingsUpdateFlag();
  return result;
}

void cali_CCBounds_Init(double low, double high) {
  Cal.ccLow = low;
  Cal.ccHigh = high;
}

void cali_CCBounds_Write(double low, double high) { cali_CCBounds_Init(low, high); }

// Both limits count as inside. NaN fails both comparisons and gives 0, and so does every value
// when the low bound is above the high one.
int cali_calconst_inbounds(double x) { return Cal.ccLow <= x && x <= Cal.ccHigh ? 1 : 0; }

double cali_CCBounds_Low() { return Cal.ccLow; }
double cali_CCBounds_High() { return Cal.ccHigh; }

float CALI_ccRead(uint16_t g) {
  const Terms* t = terms_of(g);
  return t == nullptr ? 0.0f : t->cc->v.f;
}

float CALI_nlRead(uint16_t g) {
  const Terms* t = terms_of(g);
  return t == nullptr ? 0.0f : t->noise->v.f;
}

float CALI_delayRead(uint16_t g) {
  const Terms* t = terms_of(g);
  return t == nullptr ? 0.0f : AnyData_CastTo_Float(t->delay);
}

int16_t CALI_offsetRead(uint16_t g) {
  const Terms* t = terms_of(g);
  // The cell is 32 bits wide, but `CALI_offsetWrite` takes 16-bit values, so what it stores
  // survives this narrowing.
  return t == nullptr ? 0 : static_cast<int16_t>(AnyData_CastTo_INT32(t->offset));
}

// ---- term writes and rows -------------------------------------------------

void CALI_ccWrite(uint16_t g, float value, uint16_t port, int announce_it) {
  if (const Terms* t = terms_of(g)) t->cc->v.f = value;
  CALI_ccShow(g, port);
  if (announce_it) cali_detail::announce(CALI_REPORT_CC, &AnyStr_CalibrationKWR);
}

void CALI_nlWrite(uint16_t g, float value, uint16_t port, int announce_it) {
  if (const Terms* t = terms_of(g)) t->noise->v.f = value;
  CALI_nlShow(g, port);
  if (announce_it) cali_detail::announce(CALI_REPORT_NOISE, &AnyStr_CalibrationKWRN);
}

void CALI_delayWrite(uint16_t g, float value, uint16_t port, int announce_it) {
  if (const Terms* t = terms_of(g)) AnyData_Set_Float(t->delay, value);
  CALI_delayShow(g, port);
  if (announce_it) cali_detail::announce(CALI_REPORT_DELAY, &AnyStr_CalibrationKWRP);
}

void CALI_offsetWrite(uint16_t g, int16_t value, uint16_t port, int announce_it) {
  if (const Terms* t = terms_of(g)) AnyData_Set_INT32(t->offset, value);
  CALI_offsetShow(g, port);
  if (announce_it) cali_detail::announce(CALI_REPORT_OFFSET, &AnyStr_CalibrationKOWR);
}

void CALI_ccShow(uint16_t g, uint16_t port) {
  // The stage check protects the two name tables from an out-of-range index. `CALI_NO_PORT` is how
  // a write stays silent.
  if (port == CALI_NO_PORT || g >= CALI_NUM_GAIN_CHANNELS) return;
  varg_debugp(port, "  %-2s        %-10s        %10.9f \n\r", channel_name(g), GainChannelString[g],
              static_cast<double>(CALI_ccRead(g)));
}

void CALI_nlShow(uint16_t g, uint16_t port) {
  if (port == CALI_NO_PORT || g >= CALI_NUM_GAIN_CHANNELS) return;
  varg_debugp(port, "  %-2s        %-10s NL     %10.9f\n\r", channel_name(g), GainChannelString[g],
              static_cast<double>(CALI_nlRead(g)));
}

void CALI_delayShow(uint16_t g, uint16_t port) {
  if (port == CALI_NO_PORT || g >= CALI_NUM_GAIN_CHANNELS) return;
  varg_debugp(port, "  %-2s        %-10s DLY    %10.6f\n\r", channel_name(g), GainChannelString[g],
              static_cast<double>(CALI_delayRead(g)));
}

void CALI_offsetShow(uint16_t g, uint16_t port) {
  if (port == CALI_NO_PORT || g >= CALI_NUM_GAIN_CHANNELS) return;
  varg_debugp(port, "  %-2s        %-10s OFFSET %11d\n\r", channel_name(g), GainChannelString[g],
              static_cast<int>(CALC_getCalOffset(g)));
}

void CALI_generateVynEvent(const AnyData* text) { EVR_writeEventWithCurrentTime(25, 0, 0, &AnyStr_Extern, 3, text); }

// ---- debug-port operations ---------------------------------------------------

int CALI_ccPortWrite(uint16_t port, uint16_t channel, float first, float second, int announce_it) {
  if (write_by_channel(CALI_ccWrite, port, channel, first, second, announce_it) == 0) return 0;
  varg_debugp(port, "%s", kWrongChannel);
  return 1;
}

// Prints no message for a wrong channel, unlike its constant and delay counterparts; the return
// value of 1 is the only sign.
int CALI_nlPortWrite(uint16_t port, uint16_t channel, float first, float second, int announce_it) {
  return write_by_channel(CALI_nlWrite, port, channel, first, second, announce_it);
}

int CALI_delayPortWrite(uint16_t port, uint16_t channel, float first, float second, int announce_it) {
  if (write_by_channel(CALI_delayWrite, port, channel, first, second, announce_it) == 0) return 0;
  varg_debugp(port, "%s", kWrongChannel);
  return 1;
}

int CALI_offsetPortWrite(uint16_t port, uint16_t selector, int first, int second, int announce_it) {
  Stages stages;
  if (!selector_stages(selector, stages)) {
    varg_debugp(port, "%s", kWrongChannel);
    return 1;
  }
  // Both values are clamped to 16 bits before any stage is written, so 40000 is stored as 32767.
  const int16_t values[2] = {offset_count(first), offset_count(second)};
  for (int i = 0; i < stages.n; ++i) {
    const Stage& s = stages.list[static_cast<size_t>(i)];
    // Only the last stage passes the flag on, so a selector covering ten stages still gives one
    // recomputation and one event.
    CALI_offsetWrite(s.gain, values[s.second], port, i == stages.n - 1 ? announce_it : 0);
  }
  return 0;
}

// Replaces the stored offsets of the selected stages with the measured dc offsets. The
// announcement and completion message follow even when every stage was skipped.
int CALI_offsetPortCalibrate(uint16_t port, uint16_t selector) {
  Stages stages;
  if (!selector_stages(selector, stages)) {
    varg_debugp(port, "%s", kWrongChannel);
    return 1;
  }
  for (int i = 0; i < stages.n; ++i) {
    const uint16_t g = stages.list[static_cast<size_t>(i)].gain;
    // A zero count means there is no measurement for this stage; its stored offset is kept instead
    // of being overwritten with 0.
    if (CALC_GetRmsCnt(g) == 0) continue;
    double offset = CALC_getMeasuredDcOffset(g);
    const uint16_t channel = Raw_to_QRT_Channel[g];
    // Truncated before the polarity is applied: 12.7 at polarity -1 becomes 12, then -12. The
    // check keeps the index inside the seven polarity entries.
    if (channel <= 6) offset = static_cast<double>(offset_count(offset)) * CALC_channelPolarity[channel];
    // Clamped a second time because inverting -32768 gives 32768, one more than 16 bits can hold;
    // it is stored as 32767.
    CALI_offsetWrite(g, offset_count(offset), port, 0);
  }
  cali_detail::announce(CALI_REPORT_OFFSET_CALIBRATED, &AnyStr_CalibrationKALO);
  varg_debugp(port, "OFFSET CALIBRATION COMPLETED. Type KORD [ENTER] to see results.\n\r");
  return 0;
}

int CALI_ccPortRead(uint16_t port) {
  dashes(port, 48);
  varg_debugp(port, "CHANNEL   RANGE/GAIN  TYPE  CALIBRATION CONSTANT\n\r");
  dashes(port, 48);
  // Only the constants leave out V2 in 3-wire wiring; the offset and noise tables below list it
  // regardless.
  show_rows(CALI_ccShow, port, true);
  dashes(port, 54);
  varg_debugp(port, "CAL. CONST. BOUNDS:  %10.9f - %10.9f \n\r", cali_CCBounds_Low(), cali_CCBounds_High());
  dashes(port, 54);
  show_rows(CALI_offsetShow, port, false);
  dashes(port, 54);
  show_rows(CALI_nlShow, port, false);
  dashes(port, 54);
  return 0;
}

int CALI_delayPortRead(uint16_t port) {
  dashes(port, 45);
  varg_debugp(port, "CHANNEL   RANGE/GAIN  TYPE  CALIBRATION TERM\n\r");
  dashes(port, 45);
  show_rows(CALI_delayShow, port, true);
  dashes(port, 45);
  return 0;
}

int CALI_offsetPortRead(uint16_t port) {
  auto row = [port](uint16_t g, bool active) {
    const int offset = CALI_offsetRead(g);
    if (active)
      varg_debugp(port, "  %-2s       %-10s OFFSET   %6d         %7.1f\n\r", channel_name(g), GainChannelString[g],
                  offset, static_cast<double>(CALC_getMeasuredDcOffset(g)));
    else
      varg_debugp(port, "  %-2s       %-10s OFFSET   %6d             ***\n\r", channel_name(g), GainChannelString[g],
                  offset);
  };
  dashes(port, 59);
  varg_debugp(port, "CHANNEL   RANGE/GAIN   TYPE   OFFSET CONST   OFFSET READING\n\r");
  dashes(port, 59);
  for (uint16_t g : {GC_V1N, GC_V2N, GC_V3N}) row(g, true);
  for (uint16_t ch = 4; ch <= 6; ++ch) {
    const uint16_t nominal = QRTGain_to_RAW_Channel[ch * 2];
    const uint16_t over = QRTGain_to_RAW_Channel[ch * 2 + 1];
    // One stage of each current pair shows a reading and the other shows asterisks. The nominal
    // stage is chosen when it has RMS counts; without them the over-range stage is taken as
    // active, its own count not being checked.
    const bool nominal_active = CALC_GetRmsCnt(nominal) != 0;
    row(nominal, nominal_active);
    row(over, !nominal_active);
  }
  varg_debugp(port, "                                ***-gain stage not active  \n\r");
  dashes(port, 59);
  return 0;
}

int cali_CCBounds_PortWrite(uint16_t port, double low, double high) {
  dashes(port, 45);
  varg_debugp(port, "OLD CALIBRATION CONSTANT BOUNDS:  %10.9f - %10.9f \n\r", cali_CCBounds_Low(),
              cali_CCBounds_High());
  // Printed before and after the store, so the first line still shows the old bounds.
  cali_CCBounds_Write(low, high);
  varg_debugp(port, "NEW CALIBRATION CONSTANT BOUNDS:  %10.9f - %10.9f \n\r", cali_CCBounds_Low(),
              cali_CCBounds_High());
  dashes(port, 45);
  return 0;
}

// One percentage covers V1 to V3 and another all three currents, so selector 0 changes all three
// voltages. Channel 3 and the selector for everything are refused, and nothing is stored then.
int CALI_forcePortWrite(uint16_t port, uint16_t selector, float percent) {
  if (selector <= 2 || selector == CALI_SEL_VOLTAGES) {
    V_force.v.f = percent;
  } else if ((selector >= 4 && selector <= 6) || selector == CALI_SEL_CURRENTS || selector == CALI_SEL_PHASE_CURRENTS) {
    I_force.v.f = percent;
  } else {
    varg_debugp(port, "INVALID CHANNEL NUMBER.\n\r");
    return 1;
  }
  // Has to come before the read-back, which prints values from `Force` as well as the percentage
  // cells.
  CALC_initForceLevels();
  request_backup();
  varg_debugp(port, "NEW NOISE FLOOR VALUES SET.\n\r");
  return CALI_forcePortRead(port);
}

int CALI_forcePortRead(uint16_t port) {
  dashes(port, 48);
  varg_debugp(port, "CHANNEL   FORCE LEVEL [%%]      FORCE VALUE     \n\r");
  varg_debugp(port, "          OF FULL SCALE                       \n\r");
  dashes(port, 48);
  // `Force` is multiplied by secondary over primary to show the level at the meter's inputs. With
  // a 14400:120 transformer, 12 V is printed as 0.1 V. Entries 0 and 4 stand for all voltages and
  // all currents.
  const double v = Force[0] * POW_Get_PtSecondary() / POW_Get_PtPrimary();
  const double i = Force[4] * POW_Get_CtSecondary() / POW_Get_CtPrimary();
  varg_debugp(port, "V1,2,3     %10.6f        %10.5f [V]\n\r", static_cast<double>(AnyData_CastTo_Float(&V_force)), v);
  varg_debugp(port, "I1,2,3     %10.6f        %10.5f [A]\n\r", static_cast<double>(AnyData_CastTo_Float(&I_force)), i);
  return 0;
}

int cali_FullScale_PortRead(uint16_t port) {
  dashes(port, 44);
  varg_debugp(port, "GAIN CHANNEL            FULL SCALE          \n\r");
  dashes(port, 44);
  varg_debugp(port, "V1,V2,V3 NOMINAL      \t%10.4f [V]\n\r", static_cast<double>(AnyData_CastTo_Float(&VN_FullScale)));
  varg_debugp(port, "I1,I2,I3 NOMINAL     \t%10.4f [A]\n\r", static_cast<double>(AnyData_CastTo_Float(&IN_FullScale)));
  varg_debugp(port, "I1,I2,I3 OVERRANGE     \t%10.4f [A]\n\r",
              static_cast<double>(AnyData_CastTo_Float(&IO_FullScale)));
  return 0;
}

int cali_FullScale_PortWrite(uint16_t port, uint16_t selector, float first, float second) {
  if (cali_FullScale_Write(selector, first, second) != 0) {
    varg_debugp(port, "%s", kWrongChannel);
    return 1;
  }
  // Remakes the scales from the cells just stored; a refused selector returns earlier and leaves
  // them alone.
  CalcInit_scales();
  request_backup();
  varg_debugp(port, "NEW FULL SCALE VALUES SET.\n\r");
  return cali_FullScale_PortRead(port);
}

// Looks at the first three characters only and ignores case: "i1o" and "I1O cal" both give 1,
// while "V1" matches nothing. Null or unknown text gives 0xFFFF, which callers must test before
// using the result as an index.
uint16_t CALI_stringToGainStage(const char* text) {
  if (text == nullptr) return 0xFFFF;
  // Zero-filled and one longer than the three characters copied, so the name is terminated in
  // every case.
  char name[4] = {};
  for (int i = 0; i < 3 && text[i] != '\0'; ++i)
    name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  // Stops at 12, which keeps the thirteenth string, "AUTORANGE", out of the search.
  for (uint16_t g = 0; g < CALI_NUM_GAIN_CHANNELS; ++g)
    if (std::string_view(name) == GainChannelString[g]) return g;
  return 0xFFFF;
}
