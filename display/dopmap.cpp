// The Display Options module's type description and method handler.
#include "display/dis_tsk.h"
#include "display/dop.h"

namespace {

constexpr auto DOP_MethodSecurity = MODHELP_security<SECF_NO_INPUTS>();

void announce(uint32_t flags) { sendDisplayMessage(DOP_HANDLE, flags); }

void went_online(uint16_t) {
  // The bits must be sent before they are cleared, or the display task would see 0x2 alone.
  announce(DOP_ModuleChanges | 0x2);
  DOP_ModuleChanges = 0;
}

void went_offline(uint16_t) { announce(0x1); }

// Accepts every change. A handle without a change bit adds 0, so it is let through but leaves
// nothing in the next message.
int may_change(uint16_t, AnyData*, uint16_t handle) {
  DOP_ModuleChanges |= DOP_change_bit(handle);
  return 1;
}

}  // namespace

// There is no step and no online check here, only the three hooks.
constinit const ModuleType DOP_Type{
    .registers = &DOP_registers,
    .manager = DOP_MANAGER_HANDLE,
    .security = DOP_MethodSecurity,
    .sequenced = false,
    .update_period = 3,
    MODHELP_FIXED_STATE(DOP),
    .hooks = {.went_online = went_online, .went_offline = went_offline, .may_change = may_change},
    .sequencer = {.row = 15},
    .factory = MODHELP_INIT(51, DOP_Factory_Init),
    .powerup = MODHELP_INIT(38, DOP_PowerUp_Init)};
MODHELP_REGISTER(DOP_Type);
