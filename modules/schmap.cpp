// The Scheduler module's description and method handler.
#include <cstdio>
#include <cstring>

#include "framework/shared_constants.h"
#include "modules/sch.h"

namespace {

// Describes the Scheduler to the module framework and supplies its lifecycle hooks. SCH_Type ties
// the shared state and registers to the step, the initialisers and the four hooks below. Creating
// an instance takes calendar memory and destroying it gives the same amount back. Going online
// reports a changed calendar and rearms the step, using the requester that sch_method noted when
// the state write passed through.
constexpr auto kSecurity = MODHELP_security<SECF_TYPICAL>();
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {1, {InputClass::Boolean}},
    {1, {InputClass::Numeric}},
});
constexpr std::array<uint16_t, 2> kInputNames = {0, 1};
constexpr std::array<const AnyData*, SCH_INPUTS> kUnlinked = {BV_always_on_ptr, NV_always_zero_ptr};

// The requester of the last 1031 of each instance.
std::array<uint16_t, SCH_NUM_INSTANCES> online_requester{};

// The calendar register is the one setup (1004) and has its own name
// (30002); the requester of 1031 names the cause of the calendar event.
int sch_method(uint16_t i, uint16_t method, AnyData* a, uint16_t requester) {
  const auto calendar = static_cast<uint16_t>(CAL_FIRST_HANDLE + i);
  switch (method) {
    case VYN_READ_SETUP_HANDLES:
      a->type = ADT_HANDLE_LIST;
      AnyData_Set_UINT16_ARRAY_Element(a, 1, 0);
      AnyData_Set_UINT16_ARRAY_Element(a, calendar, 1);
      return 1;
    case VYN_INT_REGISTER_NAME: {
      // Only this instance's own calendar register gets the special name; a name request for
      // another register is passed on.
      if (requester != calendar) return MODHELP_PASS;
      char name[COM_NAME_SIZE];
      std::snprintf(name, sizeof name, "SCH%d Calendar", i + 1);
      std::memcpy(AnyData_CastTo_VoidPtr(a), name, std::strlen(name) + 1);
      AnyData_Set_Type(a, ADT_UINT8_ARRAY);
      return 1;
    }
    // Notes the requester and still passes the write on. went_online reads it to name the cause of
    // the calendar event.
    case VYN_WRITE_STATE: online_requester[i] = requester; return MODHELP_PASS;
    default: return MODHELP_PASS;
  }
}

int create(uint16_t i, AnyData* a) {
  // Memory comes first: when it is refused, the create fails before the calendar has been touched.
  if (!MODHELP_take_buffered_memory(SCH_memory_needed(), a)) return 0;
  CAL_Initialize_Calendar(i);
  return 1;
}

void destroy_cleanup(uint16_t i) {
  SCH_link_time(i);
  CAL_Factory_Initialize(i);
  MODHELP_give_back_buffered_memory(SCH_memory_needed());
}

void went_online(uint16_t i) {
  // Clearing the flag after the event makes one calendar change give one event, however often the
  // instance goes online afterwards.
  if (CAL_Get_Setup_Changed(i)) {
    EVR_writeEventWithCurrentTime(10, 0, online_requester[i], &AnyStr_ChangedSetup,
                                  static_cast<uint16_t>(CAL_FIRST_HANDLE + i), &AnyStr_ValueChanged);
    CAL_Set_Setup_Changed(i, 0);
  }
  // Forgets the last Time value, so the first available one counts as new and SCH_Operate does not
  // skip it.
  SCH_PrevTime[i] = SCH_NO_TIME;
}

}  // namespace

constinit const ModuleType SCH_Type{
    .registers = &SCH_registers,
    .manager = SCH_MANAGER_HANDLE,
    .security = kSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(SCH),
    .hooks = {.went_online = went_online, .create = create, .destroy = destroy_cleanup, .method = sch_method},
    .sequencer =
        {.row = 25, .dependencies = 2, .speed_source = 1, .step = SCH_Operate, .costs = MODHELP_one_second_cost(700)},
    .factory = MODHELP_INIT(45, SCH_Factory_Init),
    .powerup = MODHELP_INIT(32, SCH_PowerUp_Init)};
MODHELP_REGISTER(SCH_Type);
