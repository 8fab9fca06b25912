// The Power Harmonics module's state, registers, initialisation and step.
#include <cmath>

#include "measure/harmonics.h"
#include "measure/pow.h"
#include "modules/pwh.h"

// Computes magnitudes, angles and powers of one harmonic order for three phases and publishes them
// as output registers. PWH_Operate reads the order from the setup, fetches phasors and scales
// through the model layer, works in radians and local arrays, and writes the outputs at the end.
// PWH_Is_Created_And_Online tells the harmonics calculation which instances to step. Whenever no
// valid result exists, at initialisation or while Enable is off, the whole set of outputs is
// marked not available rather than left at old values.
std::array<std::array<AnyData, PWH_NUM_INSTANCES>, PWH_NUM_OUTPUTS> PWH_Output{};
std::array<AnyData, PWH_NUM_INSTANCES> PWH_HarmonicNumber{};
MODHELP_DEFINE_STATE(PWH, PWH_NUM_INSTANCES, PWH_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 30> PWH_Register_Names = {"Source",
                                                            "Enable",
                                                            "Harmonic Number",
                                                            "V1",
                                                            "V2",
                                                            "V3",
                                                            "I1",
                                                            "I2",
                                                            "I3",
                                                            "kW1",
                                                            "kW2",
                                                            "kW3",
                                                            "kW tot",
                                                            "kVAR1",
                                                            "kVAR2",
                                                            "kVAR3",
                                                            "kVAR tot",
                                                            "kVA1",
                                                            "kVA2",
                                                            "kVA3",
                                                            "kVA tot",
                                                            "V1 Angle",
                                                            "V2 Angle",
                                                            "V3 Angle",
                                                            "I1 Angle",
                                                            "I2 Angle",
                                                            "I3 Angle",
                                                            "Phase Angle 1",
                                                            "Phase Angle 2",
                                                            "Phase Angle 3"};
// Index of "V1" in the names above. Output n takes name 3 + n, so the names must keep the order of
// PwhOutputIndex: PWH_KW is 6 and name 9 is "kW1".
constexpr uint16_t NAME_FIRST_OUTPUT = 3;

constexpr NBBounds PWH_Harmonic_Number_Bounds{ADT_UINT32, 1, 1, 63, ADT_UINT32};

// Gives each output a run of handles, one per instance. The step of 5 matches PWH_NUM_INSTANCES,
// so the runs neither overlap nor leave gaps: output 6 starts at 0x5CF4 + 30 = 0x5D12.
constexpr std::array<RegisterDecl, PWH_NUM_OUTPUTS> make_outputs() {
  std::array<RegisterDecl, PWH_NUM_OUTPUTS> o{};
  for (uint16_t n = 0; n < PWH_NUM_OUTPUTS; ++n)
    o[n] = MODHELP_numeric(static_cast<uint16_t>(NAME_FIRST_OUTPUT + n),
                           MODHELP_run(static_cast<uint16_t>(0x5CF4 + 5 * n), PWH_NUM_INSTANCES), PWH_Output[n]);
  return o;
}
constexpr std::array<RegisterDecl, PWH_NUM_OUTPUTS> PWH_Outputs = make_outputs();
constexpr std::array<RegisterDecl, 1> PWH_Setups = {{
    MODHELP_bounded(2, MODHELP_run(0x743C, PWH_NUM_INSTANCES), PWH_HarmonicNumber, &PWH_Harmonic_Number_Bounds),
}};

// Entry k of this table and of the next belong to the same phase; channel 3 is not used.
constexpr std::array<uint16_t, 3> kVoltageChannels = {0, 1, 2};
constexpr std::array<uint16_t, 3> kCurrentChannels = {4, 5, 6};
constexpr float kDegreesPerRadian = 57.295776f;

void set(uint16_t i, std::size_t n, float value) { AnyData_Set_Float(&PWH_Output[n][i], value); }

// The six links are fixed, so they are written from the table and not taken from a setup.
void set_sources(uint16_t i) {
  for (std::size_t k = 0; k < PWH_NUM_SOURCES; ++k) PWH_Input[i][k].handle = PWH_SourceLinks[k];
}

}  // namespace

constinit const ModuleRegisters PWH_registers{PWH_CLASS_ID, PWH_FIRST_HANDLE, 0,  PWH_NUM_INSTANCES,
                                              PWH_Outputs,  PWH_Setups,       {}, PWH_Register_Names};

void PWH_Set_Outputs_To_Not_Available(uint16_t i) {
  // Clears one instance's cell in each output, leaving the other instances alone.
  for (auto& output : PWH_Output) MODHELP_not_available(&output[i]);
}

float PWH_Normalize_Angle_Degrees(float x) {
  // fmod keeps the sign and stays within one turn, so a single correction is enough: 270 becomes
  // -90, -190 becomes 170 and 540 becomes 180. Both 180 and -180 can come back.
  const auto a = static_cast<float>(std::fmod(x, 360.0f));
  if (a > 180.0f) return a - 360.0f;
  if (a < -180.0f) return a + 360.0f;
  return a;
}

// The range test comes first, since the flags are indexed by i. A create flag of 0 means created.
int PWH_Is_Created_And_Online(uint16_t i) {
  return i < PWH_NUM_INSTANCES && PWH_CreateFlag[i] == 0 && PWH_State[i] == 1 ? 1 : 0;
}

void PWH_Factory_Init() {
  MODHELP_factory_init(PWH_Type);
  for (uint16_t i = 0; i < PWH_NUM_INSTANCES; ++i) {
    // Written after MODHELP_factory_init so that the fixed links are what remains.
    set_sources(i);
    PWH_Set_Outputs_To_Not_Available(i);
  }
}

void PWH_PowerUp_Init() {
  MODHELP_powerup_init(PWH_Type);
  for (uint16_t i = 0; i < PWH_NUM_INSTANCES; ++i) PWH_Set_Outputs_To_Not_Available(i);
}

// Does not check i itself; PWH_Is_Created_And_Online is the test that keeps it in range.
void PWH_Operate(uint16_t i) {
  if (AnyData_CastTo_Boolean(PWH_Input[i][PWH_ENABLE].value) == 0) {
    PWH_Set_Outputs_To_Not_Available(i);
    return;
  }
  // The setup's bounds keep the order within 1 to 63. An order the phasor table lacks yields the
  // zero phasor, and so magnitude 0.
  const auto n = static_cast<uint16_t>(AnyData_CastTo_UINT32(&PWH_HarmonicNumber[i]));
  // Magnitudes and angles (radians, against n times the V1 fundamental).
  const float reference = static_cast<float>(n) * PWH_Complex_To_Phase_Radians(PWH_Get_Harmonic_Pointer(0, 1));
  const auto magnitude = [n](uint16_t channel) {
    return PWH_Get_Mag(channel, PWH_Get_Scale(channel), PWH_Get_Calibration_Factor(channel), n);
  };
  // A shift in time that turns the fundamental by some angle turns order n by n times as much.
  // Subtracting n times the V1 angle therefore makes the result independent of where sampling
  // began.
  const auto angle = [n, reference](uint16_t channel) {
    return PWH_Complex_To_Phase_Radians(PWH_Get_Harmonic_Pointer(channel, n)) - reference -
           PWH_Calculate_Phase_Shift(n, channel);
  };
  std::array<float, 3> v{}, c{}, v_angle{}, c_angle{}, phase{};
  for (std::size_t k = 0; k < 3; ++k) {
    v[k] = magnitude(kVoltageChannels[k]);
    c[k] = magnitude(kCurrentChannels[k]);
    v_angle[k] = angle(kVoltageChannels[k]);
    c_angle[k] = angle(kCurrentChannels[k]);
    // The reference is in both angles and cancels here; what is left is the current's angle
    // against the voltage's.
    phase[k] = c_angle[k] - v_angle[k];
  }
  // Powers per phase and in total.
  std::array<float, 3> kva{}, kw{}, kvar{};
  for (std::size_t k = 0; k < 3; ++k) {
    // Volts times amperes, divided by 1000 for kVA.
    kva[k] = c[k] * v[k] / 1000.0f;
    kw[k] = std::cos(phase[k]) * kva[k];
    // The minus sign makes kVAR positive for a lagging current: 10 kVA at a phase of -30 degrees
    // gives about 8.66 kW and +5 kVAR.
    kvar[k] = std::sin(phase[k]) * -kva[k];
  }
  const bool delta = PWH_IsVmode_DELTA() != 0;
  float kw_tot = 0, kvar_tot = 0, kva_tot = 0;
  // In delta the middle phase is left out of the totals. The third enters kW and kVAR with a minus
  // sign but kVA with a plus.
  if (delta) {
    kw_tot = kw[0] - kw[2];
    kvar_tot = kvar[0] - kvar[2];
    kva_tot = kva[0] + kva[2];
  } else {
    kw_tot = kw[0] + kw[1] + kw[2];
    kvar_tot = kvar[0] + kvar[1] + kvar[2];
    kva_tot = kva[0] + kva[1] + kva[2];
  }
  // Method 0 replaces the sum of the phase kVA by the vector sum: 30 kW and 40 kVAR give 50 kVA.
  // Other methods keep the arithmetic sum from above.
  if (AnyData_CastTo_UINT16(&POW_kVA_tot_Method) == 0) {
    const float sum = kw_tot * kw_tot + kvar_tot * kvar_tot;
    kva_tot = sum > 0.0f ? std::sqrt(sum) : 0.0f;
  }

  for (std::size_t k = 0; k < 3; ++k) {
    set(i, PWH_V + k, v[k]);
    set(i, PWH_I + k, c[k]);
    // Single-phase powers are withheld in delta, while the totals after the loop are still
    // written.
    if (delta) {
      MODHELP_not_available(&PWH_Output[PWH_KW + k][i]);
      MODHELP_not_available(&PWH_Output[PWH_KVAR + k][i]);
      MODHELP_not_available(&PWH_Output[PWH_KVA + k][i]);
    } else {
      set(i, PWH_KW + k, kw[k]);
      set(i, PWH_KVAR + k, kvar[k]);
      set(i, PWH_KVA + k, kva[k]);
    }
    set(i, PWH_V_ANGLE + k, PWH_Normalize_Angle_Degrees(v_angle[k] * kDegreesPerRadian));
    set(i, PWH_I_ANGLE + k, PWH_Normalize_Angle_Degrees(c_angle[k] * kDegreesPerRadian));
    set(i, PWH_PHASE_ANGLE + k, PWH_Normalize_Angle_Degrees(phase[k] * kDegreesPerRadian));
  }
  set(i, PWH_KW + 3, kw_tot);
  set(i, PWH_KVAR + 3, kvar_tot);
  set(i, PWH_KVA + 3, kva_tot);
}
