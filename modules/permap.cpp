// The Periodic Timer module's description and method handler.
#include "framework/class_handlers.h"
#include "framework/shared_constants.h"
#include "modules/per.h"

namespace {

constexpr auto kSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();
constexpr std::array<uint16_t, 11> kInputClasses = {2, 1, 1, 1, 1, 21, 1, 1, 1, 1, 26};
constexpr std::array<uint16_t, 2> kInputNames = {0, 1};
constexpr std::array<const AnyData*, PER_INPUTS> kUnlinked = {BV_always_on_ptr, DT_never_a_pulse_ptr};

}  // namespace

constinit const ModuleType PER_Type{.registers = &PER_registers,
                                    .manager = PER_MANAGER_HANDLE,
                                    .security = kSecurity,
                                    .input_classes = kInputClasses,
                                    .input_names = kInputNames,
                                    .unlinked = kUnlinked,
                                    .state = PER_State.data(),
                                    .not_created = PER_CreateFlag.data(),
                                    .setup_count = PER_SetupCount.data(),
                                    .inputs = PER_Input.data(),
                                    .setup_flag = &PER_Setup_Flag,
                                    .recalc_flag = &PER_Recalc_Flag,
                                    .prev_crc = &PER_Prev_CRC,
                                    .hooks = {.online_rate = PER_online_rate,
                                              .went_online = PER_went_online,
                                              .destroy = PER_destroy_cleanup}};

int PER_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(PER_Type, index, method, a, requester);
}
