// The DNP Slave Export module's type description and method handler.
#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "host/dnp_ravo.h"
#include "netmods/dse.h"

namespace {

constexpr auto DSE_MethodSecurity = MODHELP_security<SECF_TYPICAL>();
constexpr uint16_t kModbusMasterImportClass = 548;
constexpr uint32_t kBooleanClass = 21;

// Source 1 to 4 (numeric or boolean), Freeze (pulse).
constexpr InputClassTable DSE_InputClasses = MODHELP_input_classes({
    {DSE_NUM_SOURCES, {InputClass::Numeric, InputClass::Boolean}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 2> DSE_InputNames = {0, 1};
// One entry for each input, in input order: four sources, then Freeze at index DSE_FREEZE. An
// unlinked source reads as zero and an unlinked Freeze never pulses.
constexpr std::array<const AnyData*, DSE_NUM_INPUTS> DSE_Unlinked = {
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, DT_never_a_pulse_ptr};

uint16_t setup_u16(uint16_t i, DseSetup k) { return AnyData_CastTo_UINT16(&DSE_Setup[i][k]); }
uint32_t base_point(uint16_t i) { return AnyData_CastTo_UINT32(&DSE_Setup[i][DSE_BASE_POINT]); }
bool enabled(uint16_t i, DseSetup k) { return setup_u16(i, k) == DSE_ENABLED; }
bool linked(uint16_t i, std::size_t k) { return DSE_Input[i][k].handle != 0; }
bool online(uint16_t j) { return DSE_CreateFlag[j] == 0 && DSE_State[j] != 0; }

// Counts links, not a span of numbers: with sources 1 and 3 linked the instance exports two
// points, BasePoint and BasePoint + 2.
uint32_t linked_sources(uint16_t i) {
  uint32_t n = 0;
  for (std::size_t k = 0; k < DSE_NUM_SOURCES; ++k) n += linked(i, k) ? 1 : 0;
  return n;
}

// The class of a register's owner, 0 when it cannot be read.
uint32_t class_of(uint16_t handle) {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  // Handle 0 is ruled out before Map2 is called, so a source whose owner cannot be read gets class
  // 0 and is never marked in went_online.
  return handle != 0 && Map2(handle, VYN_READ_CLASS, &a, REQUESTER_INTERNAL) == 1 ? AnyData_CastTo_UINT32(&a) : 0;
}

// The buffer carries the class asked about into Map2 and the boolean answer back. A register that
// does not answer counts as numeric, so online_check refuses it for a Binary Input type.
bool is_boolean(uint16_t handle) {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_UINT32_POINT(&a, kBooleanClass);
  return Map2(handle, VYN_IS_A, &a, REQUESTER_INTERNAL) == 1 && AnyData_CastTo_Boolean(&a) != 0;
}

// Points counted over this instance and every online one, and a point of
// this instance taken by another online instance of the same static type.
const char* point_check(uint16_t i) {
  // This instance's links count whatever its own state. Twenty-five instances with four links each
  // make exactly 100 and pass; one more link is refused.
  uint32_t total = linked_sources(i);
  for (uint16_t j = 0; j < DSE_NUM_INSTANCES; ++j)
    if (j != i && online(j)) total += linked_sources(j);
  if (total > DSE_MAX_POINTS) return "Too many DNP points configured in DSE modules.";
  const uint16_t type = setup_u16(i, DSE_STATIC_OBJ);
  // DNP3 numbers binary inputs, counters and analog inputs separately, so only equal static types
  // can collide. Linked sources are compared one by one: BasePoint 10 with source 3 linked takes
  // point 12 and collides with source 1 of an instance at BasePoint 12; with source 3 unlinked, 12
  // stays free.
  for (uint16_t j = 0; j < DSE_NUM_INSTANCES; ++j) {
    if (j == i || !online(j) || setup_u16(j, DSE_STATIC_OBJ) != type) continue;
    for (std::size_t k = 0; k < DSE_NUM_SOURCES; ++k)
      for (std::size_t m = 0; linked(i, k) && m < DSE_NUM_SOURCES; ++m)
        if (linked(j, m) && base_point(i) + k == base_point(j) + m)
          return "One or more DNP points overlap with other DSE modules.";
  }
  return nullptr;
}

// Returns the text of the first rule broken, or nullptr when the instance may go online.
const char* online_check(uint16_t i) {
  if (linked_sources(i) == 0) return "at least one Source input must be linked";
  if (const char* refusal = point_check(i)) return refusal;
  // Both kinds are noted because the types need opposite links: one numeric source rules out a
  // Binary Input, one boolean source rules out the other two.
  bool any_boolean = false, any_numeric = false;
  for (std::size_t k = 0; k < DSE_NUM_SOURCES; ++k)
    if (linked(i, k)) (is_boolean(DSE_Input[i][k].handle) ? any_boolean : any_numeric) = true;
  const bool statics = enabled(i, DSE_FROZ_STA_OBJ), events = enabled(i, DSE_FROZ_EVT_OBJ);
  const bool freeze_linked = linked(i, DSE_FREEZE);
  const uint16_t type = setup_u16(i, DSE_STATIC_OBJ);
  if (type == DSE_BINARY_INPUT) {
    if (statics || events) return "Frozen events and Frozen statics cannot be enabled for a Binary Input static type.";
    if (freeze_linked) return "Freeze input cannot be linked for a Binary Input static type.";
    if (any_numeric) return "Source input links must be to Boolean registers for a Binary Input static type.";
    if (setup_u16(i, DSE_SCALING) == DSE_SCALING_ON) return "Scaling cannot be enabled for a Binary Input static type.";
    return nullptr;
  }
  if (freeze_linked && !statics && !events)
    return "Frozen Static or Frozen Events must be enabled when the Freeze input is linked";
  if (any_boolean) return "Source input links must be to numeric registers for Analog Input and Counter static types.";
  // With a dead-band of 0, report_change would find even an unchanged value far enough from the
  // last one, and each step would queue an event for it on every port.
  if (enabled(i, DSE_EVENT_OBJ) && AnyData_CastTo_UINT32(&DSE_Setup[i][DSE_DEADBAND]) == 0)
    return "Deadband must be non-zero when Event Objects are enabled";
  // Counts go to the engine unsigned, so the lower end of the scaling must not be negative. This
  // is tested even while scaling is off.
  if (type == DSE_BINARY_COUNTER && AnyData_CastTo_INT32(&DSE_Setup[i][DSE_DNP_ZERO]) < 0)
    return "DNPZero setting must be >= 0 for binary counters";
  return nullptr;
}

void went_online(uint16_t i) {
  // Pulses from before this moment are dropped, so the first step does not freeze on an old one.
  MODHELP_forget_pulses(DSE_Input[i][DSE_FREEZE]);
  // Sources 1 and 3 owned by import modules give marks 0b0101. They are stored before the points
  // are registered, so a read of a registered point already finds them.
  uint8_t marks = 0;
  for (uint16_t k = 0; k < DSE_NUM_SOURCES; ++k)
    if (linked(i, k) && class_of(DSE_getInputParentHandle(i, k)) == kModbusMasterImportClass)
      marks = static_cast<uint8_t>(marks | (1u << k));
  DSE_commLossHandleType[i] = marks;
  DSE_updateDnpPointMap(i);
}

void went_offline(uint16_t i) {
  // The points leave the engine before the records are cleared. The marks may stay, because
  // went_online works them out afresh.
  DNP_dbasDeleteExportPntsOwnedByModule(i);
  DSE_deleteCleanup(i);
}

void DSE_destroy_cleanup(uint16_t i) {
  DNP_dbasDeleteExportPntsOwnedByModule(i);
  DSE_deleteCleanup(i);
  DSE_commLossHandleType[i] = 0;
}

}  // namespace

constinit const ModuleType DSE_Type{
    .registers = &DSE_registers,
    .manager = DSE_MANAGER_HANDLE,
    .security = DSE_MethodSecurity,
    .input_classes = DSE_InputClasses,
    .input_names = DSE_InputNames,
    .unlinked = DSE_Unlinked,
    MODHELP_STATE(DSE),
    .hooks = {.online_check = online_check,
              .went_online = went_online,
              .went_offline = went_offline,
              .destroy = DSE_destroy_cleanup},
    .sequencer = {.row = 46,
                  .dependencies = 5,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = DSE_Operate,
                  .costs = MODHELP_one_second_cost(1350)},
    .factory = MODHELP_INIT(53, DSE_Factory_Init),
    .powerup = MODHELP_INIT(40, DSE_PowerUp_Init),
};
MODHELP_REGISTER(DSE_Type);
