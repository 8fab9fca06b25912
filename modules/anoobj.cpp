// The Analog Output module's state, registers, initialisation and step.
#include <algorithm>
#include <cmath>

#include "framework/regdecl.h"
#include "host/ioclass.h"
#include "host/ravo_interfaces.h"
#include "modules/ano.h"

// Scales a numeric source between two setup values onto a 12-bit port code and publishes the
// matching fraction from 0 to 1. The step writes the port and the output together, and only when
// the code differs from ANO_Old. Power-up puts an impossible code there, so the first step with a
// usable source writes.
std::array<AnyData, ANO_NUM_INSTANCES> ANO_Normalized{};
std::array<AnyData, ANO_NUM_INSTANCES> ANO_Zero{}, ANO_Full{}, ANO_Port{};
std::array<uint16_t, ANO_NUM_INSTANCES> ANO_Old{};
MODHELP_DEFINE_STATE(ANO, ANO_NUM_INSTANCES, ANO_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 6> ANO_Register_Names = {"Source", "Zero Scale", "Full Scale",
                                                           "Port",   "Normalized", "Event"};

constexpr NBBounds ANO_ZeroBounds{ADT_FLOAT, regdecl::f32(-1000000000.0f), regdecl::f32(0.0f),
                                  regdecl::f32(1000000000.0f), ADT_FLOAT};
constexpr NBBounds ANO_FullBounds{ADT_FLOAT, regdecl::f32(-1000000000.0f), regdecl::f32(1.0f),
                                  regdecl::f32(1000000000.0f), ADT_FLOAT};

constexpr std::array<RegisterDecl, 1> ANO_Outputs = {
    MODHELP_numeric(4, MODHELP_run(0x5862, ANO_NUM_INSTANCES), ANO_Normalized)};
constexpr std::array<RegisterDecl, 3> ANO_Setups = {
    MODHELP_bounded(1, MODHELP_run(0x702A, ANO_NUM_INSTANCES), ANO_Zero, &ANO_ZeroBounds),
    MODHELP_bounded(2, MODHELP_run(0x7048, ANO_NUM_INSTANCES), ANO_Full, &ANO_FullBounds),
    MODHELP_enumerated(3, MODHELP_run(0x799F, ANO_NUM_INSTANCES), ANO_Port, &IO_Port_Enums),
};

uint16_t port(uint16_t i) { return AnyData_CastTo_UINT16(&ANO_Port[i]); }

}  // namespace

constinit const ModuleRegisters ANO_registers{ANO_CLASS_ID, ANO_FIRST_HANDLE, 0,  ANO_NUM_INSTANCES,
                                              ANO_Outputs,  ANO_Setups,       {}, ANO_Register_Names};

void ANO_Factory_Init() {
  MODHELP_factory_init(ANO_Type);
  for (uint16_t i = 0; i < ANO_NUM_INSTANCES; ++i) {
    MODHELP_not_available(&ANO_Normalized[i]);
    ANO_Old[i] = 0;
  }
}

void ANO_PowerUp_Init() {
  MODHELP_powerup_init(ANO_Type);
  for (uint16_t i = 0; i < ANO_NUM_INSTANCES; ++i) {
    ANO_Old[i] = ANO_NO_CODE;
    if (port(i) != IO_PORT_NOT_USED)
      AnyData_Set_Float(&ANO_Normalized[i], 0.0f);
    else
      MODHELP_not_available(&ANO_Normalized[i]);
  }
}

void ANO_Operate(uint16_t i) {
  const AnyData* source = ANO_Input[i][0].value;
  // Without a usable source the port and Normalized keep their last values.
  if (!MODHELP_is_available(source)) return;
  const float v = AnyData_CastTo_Float(source);
  if (std::isnan(v)) return;  // a NaN counts as not available
  const float z = AnyData_CastTo_Float(&ANO_Zero[i]);
  const float f = AnyData_CastTo_Float(&ANO_Full[i]);
  uint16_t code = 0;
  float normalized = 0.0f;
  // Testing full scale first keeps the division below sound: it is reached only when z < v < f, so
  // f - z is positive. If Full Scale is not above Zero Scale, the output simply switches at Full
  // Scale.
  if (v >= f) {
    code = ANO_FULL_CODE;
    normalized = 1.0f;
  } else if (v > z) {
    normalized = (v - z) / (f - z);
    AnyData scaled{};
    // With scales 4 and 20, a source of 12 gives 0.5 and a product of 2047.995. The clamp keeps
    // the code within 4095 even if the conversion rounds a value near full scale up to 4096.
    AnyData_Set_Float(&scaled, normalized * 4095.99f);
    code = static_cast<uint16_t>(std::clamp<int32_t>(AnyData_CastTo_INT32(&scaled), 0, ANO_FULL_CODE));
  }
  // A source change too small to move the code leaves Normalized unchanged as well.
  if (code == ANO_Old[i]) return;
  // The port is not checked here; ANO_online_rate keeps instances without one out of the step
  // sequence.
  ANO_Set_Port(port(i), code);
  AnyData_Set_Float(&ANO_Normalized[i], normalized);
  ANO_Old[i] = code;
}
