// The Power Harmonics module's type description and method handler.
#include "framework/shared_constants.h"
#include "measure/harmonics.h"
#include "modules/pwh.h"

namespace {

// The typical table with 134 never allowed and 81 at read access.
constexpr auto PWH_MethodSecurity = [] {
  auto table = MODHELP_security<SECF_WITH_134>();
  for (MethodSecurity& pair : table)
    if (pair.method == 81) pair.level = SEC_READ;
  return table;
}();

// Source (six channel references, fixed), Enable (boolean).
constexpr InputClassTable PWH_InputClasses = MODHELP_input_classes({
    {6, {InputClass::ChannelReference}, false},
    {1, {InputClass::Boolean}},
});
constexpr std::array<uint16_t, 2> PWH_InputNames = {0, 1};
constexpr std::array<const AnyData*, PWH_NUM_INPUTS> PWH_Unlinked = {nullptr, nullptr, nullptr,         nullptr,
                                                                     nullptr, nullptr, BV_always_on_ptr};

// 1001: a list that changes a Source link is refused.
int PWH_method(uint16_t i, uint16_t method, AnyData* a, uint16_t) {
  return MODHELP_keep_fixed_links(PWH_Type, i, method, a, 0, PWH_NUM_SOURCES);
}

// 30012: the fixed Source links made again.
void destroy_cleanup(uint16_t i) {
  for (std::size_t k = 0; k < PWH_NUM_SOURCES; ++k) PWH_Input[i][k].handle = PWH_SourceLinks[k];
}

}  // namespace

constinit const ModuleType PWH_Type{
    .registers = &PWH_registers,
    .manager = PWH_MANAGER_HANDLE,
    .security = PWH_MethodSecurity,
    .input_classes = PWH_InputClasses,
    .input_names = PWH_InputNames,
    .unlinked = PWH_Unlinked,
    .sequenced = false,
    MODHELP_STATE(PWH),
    .hooks = {.went_online = PWH_Set_Outputs_To_Not_Available, .destroy = destroy_cleanup, .method = PWH_method},
    .sequencer = {.row = 14},
    .factory = MODHELP_INIT(57, PWH_Factory_Init),
    .powerup = MODHELP_INIT(44, PWH_PowerUp_Init),
};
MODHELP_REGISTER(PWH_Type);

constinit const HarmPowerModules PWH_HarmonicsClient{PWH_Is_Created_And_Online, PWH_Operate};
PROVIDE(HARM_PowerModules, PWH_HarmonicsClient);
