// The Setpoint module's type description and method handler.
#include "framework/shared_constants.h"
#include "host/time_ravo.h"
#include "modules/set.h"

namespace {

// Describes the Setpoint to the module framework and prepares an instance for its step when it
// goes online. went_online turns the two mode settings into comparison functions and limit
// pointers in the working record, so that SET_Operate can run one sequence for all modes. It also
// reports an operated Setpoint whose state is being dropped.
constexpr auto SET_MethodSecurity = MODHELP_security<SECF_WITH_134>();

// Source (numeric or boolean), Enable (boolean).
constexpr InputClassTable SET_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Numeric, InputClass::Boolean}},
    {1, {InputClass::Boolean}},
});
constexpr std::array<uint16_t, 2> SET_InputNames = {0, 1};
constexpr std::array<const AnyData*, SET_NUM_INPUTS> SET_Unlinked = {NV_always_zero_ptr, BV_always_on_ptr};

// 30012: idle.
void destroy_cleanup(uint16_t i) { SET_Internal[i].idle = 1; }

// 1031 true: Status not available (a "SetupChanged" alarm when it was
// operated), the comparisons and limits of the modes, idle.
void went_online(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  SetInternal& w = SET_Internal[i];
  // Cleared before the event is written, so the event carries the Status as not available.
  MODHELP_not_available(&SET_BVReg[i]);
  const auto priority = static_cast<uint8_t>(AnyData_CastTo_UINT32(&SET_EvPri[i]));
  if (w.idle == 0 && priority != 0)
    EVR_write_event(&now, priority, 2, MODHELP_module_handle(SET_Type, i), &AnyStr_SetupChanged,
                    REGCAT_handle_of(SET_registers.outputs[0], i), &SET_BVReg[i]);

  const bool absolute = AnyData_CastTo_UINT16(&SET_InMode[i]) == SET_ABSOLUTE;
  const bool greater = AnyData_CastTo_UINT16(&SET_EvalMode[i]) == SET_GREATER_THAN;
  const SetCompare above = absolute ? AnyData_GreaterAbs : AnyData_Greater;
  const SetCompare below = absolute ? AnyData_LessAbs : AnyData_Less;
  // GreaterThan operates above the High Limit and releases below the Low Limit; LessThan swaps
  // both. With limits 100 and 90, GreaterThan operates at 101 and releases at 89, while 95 changes
  // nothing.
  w.operate = greater ? above : below;
  w.release = greater ? below : above;
  // The record points at the limit cells instead of copying their values. The modes, by contrast,
  // are read only here.
  w.operate_limit = greater ? &SET_HiLim[i] : &SET_LoLim[i];
  w.release_limit = greater ? &SET_LoLim[i] : &SET_HiLim[i];
  // A boolean source: operate when on (GreaterThan) or off (LessThan).
  AnyBuffer<16> buffer{};
  AnyData cls = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_UINT32_POINT(&cls, 0);
  const uint16_t source = SET_Input[i][SET_SOURCE].handle;
  if (source != 0 && Map2(source, VYN_READ_CLASS, &cls, REQUESTER_INTERNAL) && AnyData_CastTo_UINT32(&cls) == 21) {
    // The constants stand in for the limits so the same comparisons work: with GreaterThan, on is
    // above off and operates, and off is below on and releases.
    w.operate_limit = greater ? BV_always_off_ptr : BV_always_on_ptr;
    w.release_limit = greater ? BV_always_on_ptr : BV_always_off_ptr;
  }
  // Must follow the event above, which relies on the old idle value.
  SET_idle(i);
}

}  // namespace

constinit const ModuleType SET_Type{
    .registers = &SET_registers,
    .manager = SET_MANAGER_HANDLE,
    .security = SET_MethodSecurity,
    .input_classes = SET_InputClasses,
    .input_names = SET_InputNames,
    .unlinked = SET_Unlinked,
    MODHELP_STATE(SET),
    .hooks = {.went_online = went_online, .destroy = destroy_cleanup},
    .sequencer = {.row = 31,
                  .dependencies = 2,
                  .speed_source = 0,
                  .forced_speed = SQR_FORCED_BASIC,
                  .step = SET_Operate,
                  .costs = MODHELP_costs(60, 7600)},
    .factory = MODHELP_INIT(21, SET_Factory_Init),
    .powerup = MODHELP_INIT(19, SET_PowerUp_Init),
};
MODHELP_REGISTER(SET_Type);
