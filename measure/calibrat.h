// Factory calibration terms of the gain channels (constant, noise level,
// phase delay, dc offset), the full scales of the gain stages, the force
// levels and the calibration-constant bounds, as far as the calculation
// core and start-up use them.
//
// Each term is an AnyData cell: constants and noise levels are floats in the
// value slot, delays float values in microseconds, offsets int32 values
// holding a signed 16-bit count. Byte 0 (`flag`) of the full-scale, delay
// and noise cells is a reset mark: 1 asks `cali_FullScales_Init` to reset
// that group. Gain channels 8 (V5V) and 10 (I1B) have no terms.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"

inline constexpr uint16_t CALI_NUM_GAIN_CHANNELS = 12;

// Factory calibration constants; the nine of V1N, V2N, V3N, I1N, I2N, I3N,
// I1O, I2O, I3O are also the Factory module's bounded registers 30127-30129,
// 30145-30147, 30150-30152 (float 0.1 to 2.0, default 1.0).
extern AnyData V1Ncal, I1Ocal, V2Ncal, I1Ncal, V3Ncal, I2Ocal, V4Ncal, I2Ncal, I3Ocal, I3Ncal;
extern AnyData V1N_noise, I1O_noise, V2N_noise, I1N_noise, V3N_noise, I2O_noise, V4N_noise, I2N_noise,
    I3O_noise, I3N_noise;
extern AnyData cali_v1NDelay, cali_i1ODelay, cali_v2NDelay, cali_i1NDelay, cali_v3NDelay, cali_i2ODelay,
    cali_v4NDelay, cali_i2NDelay, cali_i3ODelay, cali_i3NDelay;
extern AnyData V1N_offset, I1O_offset, V2N_offset, I1N_offset, V3N_offset, I2O_offset, V4N_offset, I2N_offset,
    I3O_offset, I3N_offset;

// Full scales (float): V1N-V3N volts, V4N, nominal current stage (I1N, I2N,
// I3N) and over-range current stage (I1O, I2O, I3O), amperes.
extern AnyData VN_FullScale, V4N_FullScale, IN_FullScale, IO_FullScale;

// Force levels in percent of full scale: the Factory module's bounded
// registers 29190 (V_force, float 0 to 10, default 0.072464) and 29191
// (I_force, default 0.000833).
extern AnyData V_force, I_force;

// Start-up reset of the groups whose mark is set (full scales 690 V,
// 0.75 A nominal, 24 A over-range; delays and noise levels 0).
void cali_FullScales_Init();
// 3: V4N full scale = first; 11: voltage full scale = first; 22 or 44:
// nominal current = first, over-range = second; other selectors store
// nothing and answer 1. Every call raises the half-cycle engine's
// power-meter-settings flag. 0 when stored.
int cali_FullScale_Write(uint16_t selector, float first, float second);
void cali_CCBounds_Init(double low, double high);
void cali_CCBounds_Write(double low, double high);
// 1 when low <= x <= high.
int cali_calconst_inbounds(double x);
double cali_CCBounds_Low();
double cali_CCBounds_High();
// The terms by gain channel; 0 for 8, 10 and above 11.
float CALI_ccRead(uint16_t gain_channel);
float CALI_nlRead(uint16_t gain_channel);
float CALI_delayRead(uint16_t gain_channel);
// The factory offset cell's count (0 for 8, 10 and above 11).
int16_t CALI_offsetRead(uint16_t gain_channel);
// Term writes without announcement and without printout (port 255); store
// nothing for 8, 10 or above 11.
void CALI_delayWrite(uint16_t gain_channel, float value);
void CALI_nlWrite(uint16_t gain_channel, float value);
