// The Analog Output module's type description and method handler.
#include "framework/ioclass.h"
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "host/ravo_interfaces.h"
#include "modules/ano.h"

namespace {

constexpr auto ANO_MethodSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();

// Source (numeric).
constexpr InputClassTable ANO_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Numeric}},
});
constexpr std::array<uint16_t, 1> ANO_InputNames = {0};
constexpr std::array<const AnyData*, ANO_NUM_INPUTS> ANO_Unlinked = {NV_always_zero_ptr};

// With a port the module follows its Source; without one it is online in no
// sequence.
uint8_t ANO_online_rate(uint16_t i) {
  return AnyData_CastTo_UINT16(&ANO_Port[i]) == IO_PORT_NOT_USED ? SQR_SPEED_NOT_EXECUTED : 0;
}

// 1031 true: with a port, code 0 and Normalized 0.0; the next step writes.
void went_online(uint16_t i) {
  const uint16_t port = AnyData_CastTo_UINT16(&ANO_Port[i]);
  if (port != IO_PORT_NOT_USED) {
    ANO_Set_Port(port, 0);
    AnyData_Set_Float(&ANO_Normalized[i], 0.0f);
  } else {
    MODHELP_not_available(&ANO_Normalized[i]);
  }
  ANO_Old[i] = ANO_NO_CODE;
}

void destroy_cleanup(uint16_t i) {
  MODHELP_not_available(&ANO_Normalized[i]);
  ANO_Old[i] = 0;
}

}  // namespace

constinit const ModuleType ANO_Type{
    .registers = &ANO_registers,
    .manager = ANO_MANAGER_HANDLE,
    .security = ANO_MethodSecurity,
    .input_classes = ANO_InputClasses,
    .input_names = ANO_InputNames,
    .unlinked = ANO_Unlinked,
    MODHELP_STATE(ANO),
    .hooks = {.online_rate = ANO_online_rate, .went_online = went_online, .destroy = destroy_cleanup},
    .sequencer =
        {.row = 44, .dependencies = 1, .speed_source = 0, .step = ANO_Operate, .costs = MODHELP_one_second_cost(200)},
    .factory = MODHELP_INIT(64, ANO_Factory_Init),
    .powerup = MODHELP_INIT(51, ANO_PowerUp_Init),
};
MODHELP_REGISTER(ANO_Type);
