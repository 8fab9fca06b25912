// The COMTRADE module's type description and method handler. Variants B and
// C have no COMTRADE: there every request answers exception 9.
#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "framework/str_texts.h"
#include "storage/cmt.h"
#include "storage/recorder.h"
#include "variant.h"

namespace {

// Ties the module into the framework by one constant type record: requests reach the method hook,
// life-cycle changes reach the other hooks, and the sequencer calls the step. The hooks hold
// little logic themselves and hand over to the functions that own the ring and the registers. This
// method number must appear both in the security table and in the switch of the method handler.
constexpr uint16_t CMT_READ_MEMORY_RESERVED = 1033;

// The typical table with 134, and the memory read.
constexpr std::array<MethodSecurity, 26> CMT_MethodSecurity = [] {
  std::array<MethodSecurity, 26> table{};
  const auto base = MODHELP_security<SECF_WITH_134>();
  for (std::size_t k = 0; k < base.size(); ++k) table[k] = base[k];
  // The extra row goes straight after the copied ones. The table is built at compile time, so a
  // base of more than 25 rows stops the build instead of writing past the end.
  table[base.size()] = {CMT_READ_MEMORY_RESERVED, SEC_READ};
  return table;
}();

// Seven pulse inputs: the Record Complete outputs of six recorders and the
// delete-all-files trigger.
constexpr InputClassTable CMT_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
});
// These are indexes into CMT_Register_Names: 7 is "Input 1", 12 is "Input 6" and 13 is "Delete
// Files". Inserting a register name before them shifts all seven.
constexpr std::array<uint16_t, CMT_NUM_INPUTS> CMT_InputNames = {7, 8, 9, 10, 11, 12, 13};
// An input without a link points at a constant that never pulses, so the step can examine all
// inputs without testing for a link first.
constexpr std::array<const AnyData*, CMT_NUM_INPUTS> CMT_Unlinked = {
    DT_never_a_pulse_ptr, DT_never_a_pulse_ptr, DT_never_a_pulse_ptr, DT_never_a_pulse_ptr,
    DT_never_a_pulse_ptr, DT_never_a_pulse_ptr, DT_never_a_pulse_ptr};

// A caller that supplied a pointer gets the value stored through it; otherwise, or when that
// pointer is null, the value is put into the AnyData itself.
int reply_uint32(AnyData* a, uint32_t value) {
  if (AnyData_IsPointerTag(a->type) && a->v.ptr != nullptr)
    AnyData_Set_UINT32_POINT(a, value);
  else
    AnyData_Set_UINT32(a, value);
  return 1;
}

// Returns 1 when the answer is in a, 0 when an exception is in a, and MODHELP_PASS when the
// request is not finished here.
int method(uint16_t i, uint16_t method, AnyData* a, uint16_t) {
  switch (method) {
    case 134:
    case VYN_WRITE_SETUP_COUNT + 1:  // 1021
    case VYN_WRITE_SETUP_COUNT + 2:  // 1022
      AnyData_Set_ExtExcept(a, EXC_NOT_IMPLEMENTED, 0, Str_ToBeDone);
      return 0;
    case CMT_READ_MEMORY_RESERVED: return reply_uint32(a, cmt_dmmBlocksAllocated[i]);
    // Clearing the flag makes CMTOBJ_getHalfCycleDestLocation return null, so recorders get no new
    // buffer address while the instance is being destroyed. Going online, factory initialisation
    // and power-up set it again.
    case VYN_INT_DESTROY: CMT_setCopyWfFlag(i, 0); return MODHELP_PASS;
    default: break;
  }
  if (REC_is_online_request(CMT_Type, i, method, a)) return cmt_goOnline(i, a);
  return MODHELP_PASS;
}

void went_offline(uint16_t i) { cmt_prepModuleForOfflineState(i); }

int create_values(uint16_t i, AnyData*) {
  CMTOBJ_resetOutputRegisters(i);
  return 1;
}

// The builds without COMTRADE recording keep the class's place, but it has
// no objects, no inits and no registers, and its cost is the table's.
constexpr bool kBuilt = variant::kHasComtrade;

}  // namespace

// Where kBuilt is false, the map hook, both initialisers and the cost routine are swapped out
// together, so no request or start-up step reaches the ring.
constinit const ModuleType CMT_Type{.registers = &CMT_registers,
                                    .manager = CMT_MANAGER_HANDLE,
                                    .security = CMT_MethodSecurity,
                                    .input_classes = CMT_InputClasses,
                                    .input_names = CMT_InputNames,
                                    .unlinked = CMT_Unlinked,
                                    MODHELP_STATE(CMT),
                                    .hooks = {.went_offline = went_offline,
                                              .create_values = create_values,
                                              .destroy = CMTOBJ_destroyCleanup,
                                              .method = method},
                                    .map = kBuilt ? nullptr : MODHELP_does_not_exist_map,
                                    .sequencer = {.row = 79,
                                                  .dependencies = 7,
                                                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                                                  .forced_speed = SQR_SPEED_HIGH,
                                                  .step = CMTOBJ_operate,
                                                  .costs = {SQR_COST_UNSUPPORTED, SQR_COST_UNSUPPORTED, 37700, 25600},
                                                  .cost_routine = kBuilt ? CMT_getProcessingPower : nullptr},
                                    .factory = kBuilt ? MODHELP_INIT(29, CMTOBJ_factoryInit) : ModuleInit{},
                                    .powerup = kBuilt ? MODHELP_INIT(23, CMTOBJ_powerUpInit) : ModuleInit{},
                                    .catalogued = kBuilt};
MODHELP_REGISTER(CMT_Type);
