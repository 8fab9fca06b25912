// The Feature Manager (see fea.h).
#include "framework/fea.h"

#include "framework/dia_shared.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/str_texts.h"

// Answers the methods of the tree's root, mostly by calling the same kind of method on each
// manager in handle order and combining the replies. The sum of setup counts is cached: the change
// flag marks it stale, and the next aggregate read repeats the sweep, stores the sum, clears the
// flag and passes the sum to DIA_setSetupCount. The manager list, the online test and the sanity
// sweep are worked out afresh on each request. FEA_Map is the entry point that picks among them.
constexpr FeatureManagerElement FEA_Element = {0, MAN_CLASS_ID, MAN_FIRST_HANDLE,
                                               static_cast<uint8_t>(MAN_NUM_MANAGERS)};

// Current only while FEA_setup_change_flag is 0; read it through MAN_READ_AGGREGATE to get a fresh
// sum.
uint32_t FEA_aggregate_setup_count = 0;
uint16_t FEA_setup_change_flag = 1;

uint16_t FEA_Get_BaseHandle() { return FEA_Element.first_manager; }
uint16_t FEA_Get_NumberOf_Modules() { return FEA_Element.number_of_managers; }

void FEA_Factory_Init() {
  FEA_aggregate_setup_count = 0;
  FEA_setup_change_flag = 1;
}

// Keeps the old sum but has it recomputed on the first read, since the managers' counts may differ
// after a restart.
void FEA_PowerUp_Init() { FEA_setup_change_flag = 1; }

// Does not clear the change flag, so while that is set the next aggregate read replaces the value
// given here.
void FEA_Set_Aggregate_SetupCount(uint32_t count) { FEA_aggregate_setup_count = count; }

void FEA_Set_Setup_Change_Flag() { FEA_setup_change_flag = 1; }

namespace {

// Returns 0, the failure result of a method, so a handler can fill in the exception and leave in
// one statement.
int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

// Handles are consecutive: with the first manager at 128, row 3 is handle 131.
uint16_t manager_handle(uint16_t row) { return static_cast<uint16_t>(FEA_Element.first_manager + row); }

int read_aggregate(AnyData* a) {
  if (FEA_setup_change_flag) {
    // The sum starts from this object's own count: with 79 here and two managers answering 5 and
    // 7, the result is 91. A manager whose call fails adds nothing.
    uint32_t sum = FEA_OWN_SETUP_COUNT;
    for (uint16_t row = 0; row < FEA_Element.number_of_managers; ++row) {
      ManLocalCall c(ADT_UINT32_PTR);
      if (c.call(manager_handle(row), MAN_READ_AGGREGATE)) sum += AnyData_CastTo_UINT32(&c.d);
    }
    FEA_aggregate_setup_count = sum;
    FEA_setup_change_flag = 0;
    DIA_setSetupCount(sum);
  }
  return MAN_Reply_UINT32(a, FEA_aggregate_setup_count);
}

// Element 0 holds the count and the handles follow from element 1. If only rows 0 and 2 are
// supported, the list is 2, 128, 130. With every manager supported, 80 elements are written.
int read_managers(AnyData* a) {
  a->type = ADT_HANDLE_LIST;
  uint32_t n = 0;
  for (uint16_t row = 0; row < FEA_Element.number_of_managers; ++row)
    if (MAN_is_mgr_supported(row)) AnyData_Set_UINT16_ARRAY_Element(a, manager_handle(row), ++n);
  // Written last, because the count is known only once the unsupported rows have been skipped.
  AnyData_Set_UINT16_ARRAY_Element(a, static_cast<uint16_t>(n), 0);
  return 1;
}

int all_online(AnyData* a) {
  uint32_t online = 1;
  for (uint16_t row = 0; row < FEA_Element.number_of_managers; ++row) {
    ManLocalCall c(ADT_BOOLEAN_PTR);
    // Only a manager that answers false counts as offline; one whose call fails does not change
    // the result.
    if (c.call(manager_handle(row), MAN_ALL_ONLINE) && AnyData_CastTo_Boolean(&c.d) == 0) online = 0;
  }
  return MAN_Reply_Boolean(a, online);
}

// Method 30029 on every manager in order (each passes it to its class);
// every class is checked even after one has failed.
int sanity_sweep(AnyData* a) {
  int result = 1;
  for (uint16_t row = 0; row < FEA_Element.number_of_managers; ++row) {
    ManLocalCall c(ADT_BOOLEAN_PTR);
    // Success of the call is what counts; the Boolean in the reply is not examined.
    if (!c.call(manager_handle(row), VYN_INT_SANITY_CHECK)) result = 0;
  }
  if (result == 0) return fail(a, EXC_INTERNAL, Str_Internal);
  return MAN_Reply_Boolean(a, 1);
}

}  // namespace

int FEA_Read_Name(AnyData* a) { return MAN_Reply_ManagerName(a, MAN_CLASS_ID); }

int FEA_Map(uint16_t, uint16_t method, AnyData* a, uint16_t) {
  switch (method) {
    case VYN_READ_CLASS: return COM_Module_Read_Class(a, MAN_CLASS_ID);
    case VYN_READ_NAME: return FEA_Read_Name(a);
    case VYN_READ_LABEL: return MAN_Reply_LabelOrName(a, HANDLE_FEATURE_MANAGER, MAN_CLASS_ID);
    case VYN_READ_SETUP_COUNT: return MAN_Reply_UINT32(a, FEA_OWN_SETUP_COUNT);
    case MAN_READ_AGGREGATE: return read_aggregate(a);
    case VYN_READ_SECURITY_LEVEL: return COM_Read_SecurityLevel(a, FEA_MethodSecurity);
    case VYN_READ_ALL_SECURITY_LEVELS: return COM_Read_AllSecurityLevels(a, FEA_MethodSecurity);
    case VYN_READ_OWNERS: return COM_Read_Owners(a, HANDLE_FEATURE_MANAGER);
    case VYN_IS_A: return COM_IsA(a, static_cast<int32_t>(MAN_CLASS_ID));
    case VYN_READ_SETUP_HANDLES: return read_managers(a);
    case VYN_READ_STATE: return MAN_Reply_Boolean(a, 1);
    case MAN_READ_MANAGED_CLASS: return MAN_Reply_UINT32(a, MAN_CLASS_ID);
    case MAN_ALL_ONLINE: return all_online(a);
    // Only marks the sum as stale, so many notices in a row cost one sweep at the next read.
    case MAN_INT_SETUP_NOTICE: FEA_setup_change_flag = 1; return MAN_Reply_Boolean(a, 1);
    case VYN_INT_SANITY_CHECK: return sanity_sweep(a);
    // These methods are recognised but answered as not implemented, which a client can tell from
    // the invalid request given for an unknown number.
    case VYN_METHOD_81:
    case 101:
    case VYN_WRITE_LABEL:
    case VYN_READ_PARENT:
    case 134:
    case VYN_READ_INPUT_HANDLES:
    case VYN_WRITE_INPUT_HANDLES:
    case VYN_READ_INPUT_CLASSES:
    case VYN_READ_OUTPUT_HANDLES:
    case VYN_READ_UPDATE_PERIOD:
    case VYN_METHOD_1006:
    case VYN_READ_INPUT_NAMES:
    case VYN_WRITE_SETUP_COUNT:
    case 1021:
    case 1022:
    case VYN_WRITE_STATE:
    case MAN_CREATE_MODULE:
    case MAN_DESTROY_MODULE:
    case MAN_WRITE_AGGREGATE:
    case 1504:
    case MAN_READ_MAX_INSTANCES: return fail(a, EXC_NOT_IMPLEMENTED, Str_GetLost);
    default: return fail(a, EXC_INVALID_REQUEST, Str_GetLost);
  }
}

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(18, FEA_Factory_Init));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(16, FEA_PowerUp_Init));
