// The Thermal Demand module's state, registers, initialisation and step.
#include <cmath>

#include "framework/regdecl.h"
#include "host/time_ravo.h"
#include "modules/tmd.h"

std::array<AnyData, TMD_NUM_INSTANCES> TMD_NVReg{};
std::array<AnyData, TMD_NUM_INSTANCES> TMD_Period{}, TMD_Percentage{};
std::array<float, TMD_NUM_INSTANCES> TMD_PredBase{};
MODHELP_DEFINE_STATE(TMD, TMD_NUM_INSTANCES, TMD_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 7> TMD_Register_Names = {"Source",     "Enable",     "Reset", "Interval",
                                                           "Time Const", "ThrmDemand", "Event"};

constexpr NBBounds TMD_PerBounds{ADT_UINT32, 60, 1800, 5940, ADT_UINT32};
// Both ends matter to k: 99 keeps 1 - t / 100 above 0, so the logarithm stays finite, and 1 keeps
// k above 0, so TMD_Operate can divide by it.
constexpr NBBounds TMD_TCBounds{ADT_FLOAT, regdecl::f32(1.0f), regdecl::f32(90.0f), regdecl::f32(99.0f), ADT_FLOAT};

constexpr ModuleRuns runs(uint16_t a, uint16_t b, uint16_t c) {
  // The registers of the instances lie in three blocks of 16, 34 and 20, which together must cover
  // 1 to 70.
  return MODHELP_runs({{1, 16, a}, {17, 50, b}, {51, 70, c}});
}

constexpr std::array<RegisterDecl, 1> TMD_Outputs = {MODHELP_numeric(5, runs(0x58A0, 0x5FDB, 0x4B3E), TMD_NVReg)};
constexpr std::array<RegisterDecl, 2> TMD_Setups = {
    MODHELP_bounded(3, runs(0x70E4, 0x772F, 0x403C), TMD_Period, &TMD_PerBounds),
    MODHELP_bounded(4, runs(0x70F4, 0x7751, 0x4050), TMD_Percentage, &TMD_TCBounds),
};

}  // namespace

constinit const ModuleRegisters TMD_registers{TMD_CLASS_ID, TMD_FIRST_HANDLE, 0,  TMD_NUM_INSTANCES,
                                              TMD_Outputs,  TMD_Setups,       {}, TMD_Register_Names};

void TMD_compute_coefficient(uint16_t i) {
  const double t = AnyData_CastTo_Double(&TMD_Percentage[i]);
  // Time Const 90 gives -ln(0.1) = 2.303.
  TMD_PredBase[i] = static_cast<float>(-std::log(1.0 - t / 100.0));
}

void TMD_Factory_Init() {
  MODHELP_factory_init(TMD_Type);
  for (uint16_t i = 0; i < TMD_NUM_INSTANCES; ++i) {
    TMD_PredBase[i] = 1.0f;
    MODHELP_not_available(&TMD_NVReg[i]);
  }
}

void TMD_PowerUp_Init() {
  MODHELP_powerup_init(TMD_Type);
  for (uint16_t i = 0; i < TMD_NUM_INSTANCES; ++i) {
    TMD_compute_coefficient(i);
    MODHELP_not_available(&TMD_NVReg[i]);
  }
}

void TMD_Operate(uint16_t i) {
  ModuleInput* in = TMD_Input[i].data();
  // Done before the source check, so a Reset is logged as an event even while Source has no value.
  if (MODHELP_pulses(in[TMD_RESET]) != 0) {
    AnyData_Set_Float(&TMD_NVReg[i], 0.0f);
    TimeStamp now{};
    TimeGet(&now);
    MODHELP_reset_event(now, in[TMD_RESET].handle, REGCAT_module_handle(TMD_registers, i));
  }
  const AnyData* source = in[TMD_SOURCE].value;
  if (!MODHELP_is_available(source)) {
    MODHELP_not_available(&TMD_NVReg[i]);
    MODHELP_forget_pulses(in[TMD_RESET]);
    return;
  }
  // After going online, a power-up or a gap in Source, the old output is not available and counts
  // as 0.
  const float y = MODHELP_is_available(&TMD_NVReg[i]) ? AnyData_CastTo_Float(&TMD_NVReg[i]) : 0.0f;
  const float x = AnyData_CastTo_Boolean(in[TMD_ENABLE].value) != 0 ? AnyData_CastTo_Float(source) : 0.0f;
  // n is the time constant of the lag in steps. Interval 1800 and Time Const 90 give 1800 / 2.303
  // = 782: a step moves the output 1/782 of the way to x, so after 1800 one-second steps about 10
  // percent of a change is left.
  const float n = AnyData_CastTo_Float(&TMD_Period[i]) / TMD_PredBase[i];
  AnyData_Set_Float(&TMD_NVReg[i], ((n - 1.0f) * y + x) / n);
}
