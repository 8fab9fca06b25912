// The Diagnostics module's method handler: a fixed type of the module
// helper.
#include <array>
#include <cstring>

#include "framework/common.h"
#include "framework/dia.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/str_texts.h"

// The module has neither inputs nor setup registers: those methods are
// never allowed.
const std::array<MethodSecurity, 21> DIA_MethodSecurity =
    MODHELP_security<SECF_NO_SETUP_COUNT_WRITE | SECF_NO_INPUTS | SECF_NO_SETUPS>();

namespace {

constexpr uint8_t DIA_UPDATE_RATE_EVERY_CYCLE = 7;

int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

int register_name(AnyData* a, uint16_t register_handle) {
  for (const DiaOutput& o : DIA_Outputs) {
    if (o.handle != register_handle) continue;
    AnyData_Set_UINT8_ARRAY(a, reinterpret_cast<const uint8_t*>(o.name),
                            static_cast<uint32_t>(std::strlen(o.name) + 1));
    return 1;
  }
  return fail(a, EXC_NOT_AVAILABLE, Str_BadHandle);
}

// The methods of the Diagnostics module's own; with no setup registers,
// 30003 and 30004 are not implemented.
int dia_method(uint16_t, uint16_t method, AnyData* a, uint16_t requester) {
  switch (method) {
    case VYN_INT_MAY_SETUP_CHANGE:
    case VYN_INT_SETUP_CHANGED: return fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    case VYN_INT_REGISTER_NAME: return register_name(a, requester);
    case VYN_INT_OUTPUT_WRITTEN: return DIA_reset_battery_counters(a);
    default: return MODHELP_PASS;
  }
}

// The Diagnostics module runs at high speed.
constexpr std::array<uint8_t, 1> kFixedSpeed = {SQR_SPEED_HIGH};

constinit const ModuleType DIA_Type{
    .registers = &DIA_registers,
    .manager = DIA_MANAGER_HANDLE,
    .security = DIA_MethodSecurity,
    .sequenced = false,
    .update_period = DIA_UPDATE_RATE_EVERY_CYCLE,
    .state = &DIA_State,
    .setup_count = &DIA_SetupCount,
    .setup_flag = &DIA_Setup_Flag,
    .recalc_flag = &DIA_Recalc_Flag,
    .prev_crc = &DIA_Prev_CRC,
    .hooks = {.method = dia_method},
    .sequencer = {.row = 10, .fixed_speeds = kFixedSpeed},
    .factory = MODHELP_INIT(34, DIA_Factory_Init),
    .powerup = MODHELP_INIT(75, DIA_PowerUp_Init),
};
MODHELP_REGISTER(DIA_Type);
// Its power-up init runs a second time, after the IEC 61850 logical nodes.
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(85, DIA_PowerUp_Init));

}  // namespace
