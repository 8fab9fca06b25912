// Factory calibration terms, full scales, force levels and the
// calibration-constant bounds, as start-up and the calculation core use them.
#include "measure/calibrat.h"

#include "measure/cells.h"
#include "measure/qcalc_JZ.h"

using cells::float_cell;
using cells::int32_cell;

AnyData V1Ncal = float_cell(1.0f), I1Ocal = float_cell(1.0f), V2Ncal = float_cell(1.0f), I1Ncal = float_cell(1.0f),
        V3Ncal = float_cell(1.0f), I2Ocal = float_cell(1.0f), V4Ncal = float_cell(0.0f), I2Ncal = float_cell(1.0f),
        I3Ocal = float_cell(1.0f), I3Ncal = float_cell(1.0f);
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

AnyData VN_FullScale = float_cell(0), V4N_FullScale = float_cell(0), IN_FullScale = float_cell(0),
        IO_FullScale = float_cell(0);

AnyData V_force = float_cell(0.072464f);
AnyData I_force = float_cell(0.000833f);

namespace {

double cc_low = 0.8;
double cc_high = 1.2;

struct Terms {
  AnyData* cc;
  AnyData* noise;
  AnyData* delay;
  AnyData* offset;
};

// By gain channel; 8 (V5V) and 10 (I1B) have none.
const Terms terms[CALI_NUM_GAIN_CHANNELS] = {
    {&V1Ncal, &V1N_noise, &cali_v1NDelay, &V1N_offset}, {&I1Ocal, &I1O_noise, &cali_i1ODelay, &I1O_offset},
    {&V2Ncal, &V2N_noise, &cali_v2NDelay, &V2N_offset}, {&I1Ncal, &I1N_noise, &cali_i1NDelay, &I1N_offset},
    {&V3Ncal, &V3N_noise, &cali_v3NDelay, &V3N_offset}, {&I2Ocal, &I2O_noise, &cali_i2ODelay, &I2O_offset},
    {&V4Ncal, &V4N_noise, &cali_v4NDelay, &V4N_offset}, {&I2Ncal, &I2N_noise, &cali_i2NDelay, &I2N_offset},
    {nullptr, nullptr, nullptr, nullptr},               {&I3Ocal, &I3O_noise, &cali_i3ODelay, &I3O_offset},
    {nullptr, nullptr, nullptr, nullptr},               {&I3Ncal, &I3N_noise, &cali_i3NDelay, &I3N_offset},
};

const Terms* terms_of(uint16_t g) { return g < CALI_NUM_GAIN_CHANNELS && terms[g].cc != nullptr ? &terms[g] : nullptr; }

// Order in which the start-up reset writes the delays and noise levels.
constexpr uint16_t reset_order[10] = {0, 2, 4, 6, 3, 1, 7, 5, 11, 9};

}  // namespace

void cali_FullScales_Init() {
  AnyData* scales[4] = {&VN_FullScale, &V4N_FullScale, &IN_FullScale, &IO_FullScale};
  bool marked = false;
  for (AnyData* s : scales) marked = marked || s->flag == 1;
  if (marked) {
    for (AnyData* s : scales) {
      s->flag = 0;
      s->type = ADT_FLOAT;
    }
    cali_FullScale_Write(11, 690.0f, 0.0f);
    cali_FullScale_Write(22, 0.75f, 24.0f);
  }
  bool delays = false, noise = false;
  for (uint16_t g : reset_order) {
    delays = delays || terms[g].delay->flag == 1;
    noise = noise || terms[g].noise->flag == 1;
  }
  if (delays) {
    for (uint16_t g : reset_order) terms[g].delay->flag = 0;
    for (uint16_t g : reset_order) CALI_delayWrite(g, 0.0f);
  }
  if (noise) {
    for (uint16_t g : reset_order) terms[g].noise->flag = 0;
    for (uint16_t g : reset_order) CALI_nlWrite(g, 0.0f);
  }
}

int cali_FullScale_Write(uint16_t selector, float first, float second) {
  int result = 0;
  switch (selector) {
    case 3: V4N_FullScale.v.f = first; break;
    case 11: VN_FullScale.v.f = first; break;
    case 22:
    case 44:
      IN_FullScale.v.f = first;
      IO_FullScale.v.f = second;
      break;
    default: result = 1; break;
  }
  QCALC_setDspPowerMeterSettingsUpdateFlag();
  return result;
}

void cali_CCBounds_Init(double low, double high) {
  cc_low = low;
  cc_high = high;
}

void cali_CCBounds_Write(double low, double high) { cali_CCBounds_Init(low, high); }

int cali_calconst_inbounds(double x) { return cc_low <= x && x <= cc_high ? 1 : 0; }

double cali_CCBounds_Low() { return cc_low; }
double cali_CCBounds_High() { return cc_high; }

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
  return t == nullptr ? 0 : static_cast<int16_t>(AnyData_CastTo_INT32(t->offset));
}

void CALI_delayWrite(uint16_t g, float value) {
  if (const Terms* t = terms_of(g)) {
    const uint8_t mark = t->delay->flag;
    AnyData_Set_Float(t->delay, value);
    t->delay->flag = mark;
  }
}

void CALI_nlWrite(uint16_t g, float value) {
  if (const Terms* t = terms_of(g)) t->noise->v.f = value;
}
