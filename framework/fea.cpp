// The Feature Manager (see fea.h).
#include "framework/fea.h"

#include <cstring>

#include "framework/class_handlers.h"
#include "framework/dia_shared.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/str_texts.h"
#include "framework/vynnames.h"

constexpr FeatureManagerElement FEA_Element = {0, MAN_CLASS_ID, MAN_FIRST_HANDLE, static_cast<uint8_t>(MAN_NUM_MANAGERS)};

uint32_t FEA_aggregate_setup_count = 0;
uint16_t FEA_setup_change_flag = 1;

uint16_t FEA_Get_BaseHandle() { return FEA_Element.first_manager; }
uint16_t FEA_Get_NumberOf_Modules() { return FEA_Element.number_of_managers; }

void FEA_Factory_Init() {
  FEA_aggregate_setup_count = 0;
  FEA_setup_change_flag = 1;
}

void FEA_PowerUp_Init() { FEA_setup_change_flag = 1; }

void FEA_Set_Aggregate_SetupCount(uint32_t count) { FEA_aggregate_setup_count = count; }

void FEA_Set_Setup_Change_Flag() { FEA_setup_change_flag = 1; }

namespace {

int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

bool has_buffer(const AnyData* a) {
  return a->v.ptr != nullptr && (AnyData_IsPointerTag(a->type) || a->type == ADT_VOID);
}

int reply_uint32(AnyData* a, uint32_t value) {
  if (has_buffer(a))
    AnyData_Set_UINT32_POINT(a, value);
  else
    AnyData_Set_UINT32(a, value);
  return 1;
}

int reply_boolean(AnyData* a, uint32_t value) {
  if (has_buffer(a))
    AnyData_Set_Boolean_Point(a, value);
  else
    AnyData_Set_Boolean(a, value);
  return 1;
}

// One call of a manager through Map2 over a local buffer.
struct ManagerCall {
  AnyBuffer<32> buffer{};
  AnyData d{};
  int call(uint16_t row, uint16_t method, uint8_t tag) {
    d = AnyData_MakeBuffer(buffer.data());
    d.type = tag;
    return Map2(static_cast<uint16_t>(FEA_Element.first_manager + row), method, &d, REQUESTER_INTERNAL);
  }
};

int read_aggregate(AnyData* a) {
  if (FEA_setup_change_flag) {
    uint32_t sum = FEA_OWN_SETUP_COUNT;
    for (uint16_t row = 0; row < FEA_Element.number_of_managers; ++row) {
      ManagerCall c;
      if (c.call(row, MAN_READ_AGGREGATE, ADT_UINT32_PTR)) sum += AnyData_CastTo_UINT32(&c.d);
    }
    FEA_aggregate_setup_count = sum;
    FEA_setup_change_flag = 0;
    DIA_setSetupCount(sum);
  }
  return reply_uint32(a, FEA_aggregate_setup_count);
}

int read_managers(AnyData* a) {
  a->type = ADT_HANDLE_LIST;
  uint32_t n = 0;
  for (uint16_t row = 0; row < FEA_Element.number_of_managers; ++row)
    if (MAN_is_mgr_supported(row))
      AnyData_Set_UINT16_ARRAY_Element(a, static_cast<uint16_t>(FEA_Element.first_manager + row), ++n);
  AnyData_Set_UINT16_ARRAY_Element(a, static_cast<uint16_t>(n), 0);
  return 1;
}

int all_online(AnyData* a) {
  uint32_t online = 1;
  for (uint16_t row = 0; row < FEA_Element.number_of_managers; ++row) {
    ManagerCall c;
    if (c.call(row, MAN_ALL_ONLINE, ADT_BOOLEAN_PTR) && AnyData_CastTo_Boolean(&c.d) == 0) online = 0;
  }
  return reply_boolean(a, online);
}

// Method 30029 on every manager in order (each passes it to its class);
// every class is checked even after one has failed.
int sanity_sweep(AnyData* a) {
  int result = 1;
  for (uint16_t row = 0; row < FEA_Element.number_of_managers; ++row) {
    ManagerCall c;
    if (!c.call(row, VYN_INT_SANITY_CHECK, ADT_BOOLEAN_PTR)) result = 0;
  }
  if (result == 0) return fail(a, EXC_INTERNAL, Str_Internal);
  return reply_boolean(a, 1);
}

int read_label(AnyData* a) {
  const AnyData caller = *a;
  if (LABELS_Read_Label(a, HANDLE_FEATURE_MANAGER, LABEL_KIND_LABEL)) return 1;
  *a = caller;
  return FEA_Read_Name(a);
}

}  // namespace

int FEA_Read_Name(AnyData* a) {
  char name[COM_NAME_SIZE];
  if (get_manager_name(name, sizeof name, MAN_CLASS_ID) == nullptr) return fail(a, EXC_INTERNAL, Str_Internal);
  if (has_buffer(a))
    AnyData_Set_UINT8_ARRAY(a, reinterpret_cast<const uint8_t*>(name), static_cast<uint32_t>(std::strlen(name) + 1));
  else
    a->type = ADT_UINT8_ARRAY;
  return 1;
}

int FEA_Map(uint16_t, uint16_t method, AnyData* a, uint16_t) {
  switch (method) {
    case VYN_READ_CLASS: return COM_Module_Read_Class(a, MAN_CLASS_ID);
    case VYN_READ_NAME: return FEA_Read_Name(a);
    case VYN_READ_LABEL: return read_label(a);
    case VYN_READ_SETUP_COUNT: return reply_uint32(a, FEA_OWN_SETUP_COUNT);
    case MAN_READ_AGGREGATE: return read_aggregate(a);
    case VYN_READ_SECURITY_LEVEL: return COM_Read_SecurityLevel(a, FEA_MethodSecurity);
    case VYN_READ_ALL_SECURITY_LEVELS: return COM_Read_AllSecurityLevels(a, FEA_MethodSecurity);
    case VYN_READ_OWNERS: return COM_Read_Owners(a, HANDLE_FEATURE_MANAGER);
    case VYN_IS_A: return COM_IsA(a, static_cast<int32_t>(MAN_CLASS_ID));
    case VYN_READ_SETUP_HANDLES: return read_managers(a);
    case VYN_READ_STATE: return reply_boolean(a, 1);
    case MAN_READ_MANAGED_CLASS: return reply_uint32(a, MAN_CLASS_ID);
    case MAN_ALL_ONLINE: return all_online(a);
    case MAN_INT_SETUP_NOTICE:
      FEA_setup_change_flag = 1;
      return reply_boolean(a, 1);
    case VYN_INT_SANITY_CHECK: return sanity_sweep(a);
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
