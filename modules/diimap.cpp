// The Digital Input module's type description and method handler.
#include "framework/common.h"
#include "host/time_ravo.h"
#include "modules/dii.h"

namespace {

constexpr auto DII_MethodSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE | SECF_NO_INPUTS>();

uint8_t DII_online_rate(uint16_t i) { return DII_update_rate(i); }

// Without a port the State is not known; with one the Trigger counts.
void DII_went_online(uint16_t i) {
  if (DII_update_rate(i) == 1)
    MODHELP_not_available(&DII_BVReg[i]);
  else
    AnyData_Set_Type(&DII_DTReg[i], ADT_DELTA);
}

int DII_may_change(uint16_t i, AnyData*, uint16_t) {
  DII_Saved_Polarity = AnyData_CastTo_UINT16(&DII_Polarity[i]);
  return 1;
}

// 1005 from the setup; 30004 inverts the State when the Polarity changed.
int DII_method(uint16_t i, uint16_t method, AnyData* a, uint16_t) {
  if (method == VYN_READ_UPDATE_PERIOD) {
    AnyData_Set_UpdateRate_POINT(a, DII_update_rate(i));
    return 1;
  }
  if (method != VYN_INT_SETUP_CHANGED) return MODHELP_PASS;
  DII_SetupCount[i] += 1;
  if (AnyData_CastTo_UINT16(&DII_Polarity[i]) != DII_Saved_Polarity && MODHELP_is_available(&DII_BVReg[i])) {
    AnyData_Set_Boolean(&DII_BVReg[i], DII_BVReg[i].v.u32 != 0 ? 0 : 1);
    TimeGet(&DII_UpdateTime[i]);
  }
  return 1;
}

}  // namespace

constinit const ModuleType DII_Type{
    .registers = &DII_registers,
    .manager = DII_MANAGER_HANDLE,
    .security = DII_MethodSecurity,
    MODHELP_STATE(DII),
    .hooks = {.online_rate = DII_online_rate,
              .went_online = DII_went_online,
              .may_change = DII_may_change,
              .method = DII_method},
    .sequencer = {.row = 45, .dependencies = 1, .speed_source = 0},
    .factory = MODHELP_INIT(28, DII_Factory_Init),
    .powerup = MODHELP_INIT(26, DII_Powerup_Init),
};
MODHELP_REGISTER(DII_Type);
