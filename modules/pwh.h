// The Power Harmonics module (class 566, "Power Harmonics", prefix "PWH"; 5
// instances, handles 0x1B80 to 0x1B84, manager 0xB8): for one harmonic order
// N, the voltage and current magnitudes and angles of the three phases and
// the active, reactive and apparent power of that order, per phase and in
// total, from the harmonics calculation's phasor table (voltages on channels
// 0 to 2, currents on 4 to 6). Angles are referenced to the fundamental of
// V1 and corrected for the channels' sampling delays.
//
// No sequence runs it: the harmonics calculation steps every created,
// online instance after each complete update of the phasor table (every
// second second here). Going online or offline only sets its state; the six
// Source links are fixed.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "measure/complex.h"

inline constexpr uint16_t PWH_CLASS_ID = 566;
inline constexpr uint16_t PWH_FIRST_HANDLE = 0x1B80;
inline constexpr uint16_t PWH_NUM_INSTANCES = 5;
inline constexpr uint16_t PWH_MANAGER_HANDLE = 0xB8;
inline constexpr std::size_t PWH_NUM_SOURCES = 6;
inline constexpr std::size_t PWH_NUM_INPUTS = PWH_NUM_SOURCES + 1;  // the Source links, Enable
inline constexpr std::size_t PWH_ENABLE = 6;
inline constexpr std::array<uint16_t, PWH_NUM_SOURCES> PWH_SourceLinks = {0x0F00, 0x0F01, 0x0F02,
                                                                          0x0F03, 0x0F04, 0x0F05};

// Outputs n = 0..26 at 0x5CF4 + 5n + instance, in this order.
inline constexpr std::size_t PWH_NUM_OUTPUTS = 27;
enum PwhOutputIndex : std::size_t {
  PWH_V = 0,             // V1 to V3
  PWH_I = 3,             // I1 to I3
  PWH_KW = 6,            // kW1 to kW3, kW tot
  PWH_KVAR = 10,         // kVAR1 to kVAR3, kVAR tot
  PWH_KVA = 14,          // kVA1 to kVA3, kVA tot
  PWH_V_ANGLE = 18,      // V1 to V3 Angle
  PWH_I_ANGLE = 21,      // I1 to I3 Angle
  PWH_PHASE_ANGLE = 24,  // Phase Angle 1 to 3
};

extern std::array<std::array<AnyData, PWH_NUM_INSTANCES>, PWH_NUM_OUTPUTS> PWH_Output;
extern std::array<AnyData, PWH_NUM_INSTANCES> PWH_HarmonicNumber;
MODHELP_DECLARE_STATE(PWH, PWH_NUM_INSTANCES, PWH_NUM_INPUTS);

extern const ModuleRegisters PWH_registers;
extern const ModuleType PWH_Type;

// Factory: the Source links, Enable unlinked, offline, not created.
// Power-up: links checked, outputs not available.
void PWH_Factory_Init();
void PWH_PowerUp_Init();
void PWH_Set_Outputs_To_Not_Available(uint16_t instance);
// fmod 360 folded into -180..180.
float PWH_Normalize_Angle_Degrees(float degrees);
// 1 when instance j is created and online.
int PWH_Is_Created_And_Online(uint16_t instance);
void PWH_Operate(uint16_t instance);

// Model layer (modules/pwh_JZxx.cpp): the phasor of a channel's order, the
// channel's scale and calibration factor, a magnitude, a phase, the sampling
// delay correction of an order and whether the wiring is delta.
const Complex& PWH_Get_Harmonic_Pointer(uint16_t channel, uint16_t order);
float PWH_Get_Scale(uint16_t channel);
float PWH_Get_Calibration_Factor(uint16_t channel);
float PWH_Get_Mag(uint16_t channel, float scale, float factor, uint16_t order);
float PWH_Complex_To_Phase_Radians(const Complex& phasor);
float PWH_Complex_To_Phase_Degrees(const Complex& phasor);
float PWH_Calculate_Phase_Shift(uint16_t order, uint16_t channel);
int PWH_IsVmode_DELTA();
