// The Calibration Pulser module's type description and method handler.
#include "framework/ioclass.h"
#include "framework/output.h"
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "modules/cap.h"

namespace {

constexpr auto CAP_MethodSecurity = MODHELP_security<SECF_TYPICAL>();

// Source (numeric), Enable (boolean).
constexpr InputClassTable CAP_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Numeric}},
    {1, {InputClass::Boolean}},
});
constexpr std::array<uint16_t, 2> CAP_InputNames = {0, 1};
constexpr std::array<const AnyData*, CAP_NUM_INPUTS> CAP_Unlinked = {NV_always_zero_ptr, BV_always_on_ptr};

uint16_t port(uint16_t i) { return AnyData_CastTo_UINT16(&CAP_Port[i]); }

const char* CAP_online_check(uint16_t i) {
  return CAP_Input[i][CAP_SOURCE].handle == 0 ? "Calibration Pulser setup error: Source input must be linked" : nullptr;
}

// With a port the module follows its Source in the one-second sequence;
// without one it is online in no sequence, and the module-execution thread
// steps it (CAP_step_portless_instances).
uint8_t CAP_online_rate(uint16_t i) { return port(i) == IO_PORT_NOT_USED ? SQR_SPEED_NOT_EXECUTED : 0; }

void CAP_went_online(uint16_t i) {
  CAP_reinitialize(i);
  OUTPUT_clearPowerdownOutputState(port(i));
}

void CAP_destroy_cleanup(uint16_t i) {
  CAP_stop_queue_timer(i);
  OUTPUT_clearPowerdownOutputState(port(i));
}

}  // namespace

constinit const ModuleType CAP_Type{
    .registers = &CAP_registers,
    .manager = CAP_MANAGER_HANDLE,
    .security = CAP_MethodSecurity,
    .input_classes = CAP_InputClasses,
    .input_names = CAP_InputNames,
    .unlinked = CAP_Unlinked,
    MODHELP_STATE(CAP),
    .hooks = {.online_check = CAP_online_check,
              .online_rate = CAP_online_rate,
              .went_online = CAP_went_online,
              .went_offline = CAP_stop_queue_timer,
              .destroy = CAP_destroy_cleanup},
    .sequencer = {.row = 54,
                  .dependencies = 2,
                  .speed_source = 0,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = CAP_Operate,
                  .costs = MODHELP_one_second_cost(100)},
    .factory = MODHELP_INIT(63, CAP_Factory_Init),
    .powerup = MODHELP_INIT(50, CAP_PowerUp_Init),
};
MODHELP_REGISTER(CAP_Type);
