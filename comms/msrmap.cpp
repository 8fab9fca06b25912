// The Modbus Slave module's method handler.
#include <array>
#include <cstring>
#include <vector>

#include "comms/modslv.h"
#include "comms/msr.h"
#include "framework/class_handlers.h"
#include "framework/common.h"
#include "framework/evr.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "framework/str_texts.h"

const std::array<MethodSecurity, 21> MSR_MethodSecurity = {{
    {1, SEC_READ},     {2, SEC_READ},     {3, SEC_READ},     {80, SEC_READ},    {129, SEC_READ},   {130, SEC_READ},
    {131, SEC_READ},   {132, SEC_READ},   {133, SEC_READ},   {1000, SEC_READ},  {1002, SEC_READ},  {1003, SEC_READ},
    {1004, SEC_READ},  {1005, SEC_READ},  {1007, SEC_READ},  {1030, SEC_READ},  {128, SEC_SETUP},  {1001, SEC_SETUP},
    {1031, SEC_SETUP}, {81, SEC_NEVER},   {1006, SEC_NEVER},
}};

namespace {

int fail(AnyData* a, uint16_t code, int32_t value, const char* text) {
  AnyData_Set_ExtExcept(a, code, value, text);
  return 0;
}

uint16_t module_handle(uint16_t i) { return static_cast<uint16_t>(MSR_MODULE_HANDLE + i); }

// 1000: the 16 linked handles.
int read_inputs(uint16_t i, AnyData* a) {
  std::array<uint16_t, MSR_NUM_INPUTS> handles{};
  for (uint16_t n = 0; n < MSR_NUM_INPUTS; ++n) handles[n] = MSR_Input[i][n].handle;
  if (!AnyData_IsPointerTag(a->type)) a->v.raw = 0;
  a->type = ADT_HANDLE_LIST;
  AnyData_Set_UINT16_ARRAY_Element(a, MSR_NUM_INPUTS, 0);
  for (uint16_t n = 0; n < MSR_NUM_INPUTS; ++n) AnyData_Set_UINT16_ARRAY_Element(a, handles[n], n + 1u);
  return 1;
}

// 1001: a handle list of exactly 16; each linked handle of class 21 or 25
// with a value pointer. Nothing changes unless the whole list is accepted.
int write_inputs(uint16_t i, AnyData* a, uint16_t requester) {
  if (a->type != ADT_HANDLE_LIST || a->v.ptr == nullptr || AnyData_Get_UINT16_ARRAY_Element(a, 0) != MSR_NUM_INPUTS)
    return fail(a, EXC_BAD_ARGUMENT, 3, Str_BadHandle);
  std::array<ModuleInput, MSR_NUM_INPUTS> links{};
  uint16_t linked = 0;
  for (uint16_t n = 0; n < MSR_NUM_INPUTS; ++n) {
    const uint16_t h = AnyData_Get_UINT16_ARRAY_Element(a, n + 1u);
    if (h == 0) {
      links[n] = ModuleInput{0, 0, NV_always_zero_ptr};
      continue;
    }
    AnyBuffer<64> buffer;
    AnyData q = AnyData_MakeBuffer(buffer.data());
    if (!Map2(h, VYN_READ_CLASS, &q, module_handle(i))) return fail(a, EXC_BAD_ARGUMENT, 2, Str_BadHandle);
    const uint32_t cls = AnyData_CastTo_UINT32(&q);
    if (cls != 21 && cls != 25) return fail(a, EXC_BAD_ARGUMENT, 1, Str_BadHandle);
    q = AnyData_MakeBuffer(buffer.data());
    if (!Map2(h, VYN_INT_VALUE_POINTER, &q, module_handle(i)) || AnyData_CastTo_VoidPtr(&q) == nullptr)
      return fail(a, EXC_INTERNAL, 1, Str_Internal);
    links[n] = ModuleInput{h, 0, static_cast<const AnyData*>(AnyData_CastTo_VoidPtr(&q))};
    linked = static_cast<uint16_t>(n + 1);
  }
  MSR_Input[i] = links;
  MSR_LinkedCount[i] = linked;
  MSR_SetupCount[i] += 1;
  EVR_writeEventWithCurrentTime(10, 0, requester, &AnyStr_ChangedSetup, module_handle(i), &AnyStr_InputsChanged);
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

// The sequencer argument of going online: the input-handle list, or for the
// client-written format an update rate of one second.
struct Schedule {
  AnyBuffer<(MSR_NUM_INPUTS + 2) * 2> buffer;
  AnyData value;
};

void schedule_of(uint16_t i, uint16_t format, Schedule* s) {
  s->value = AnyData_MakeBuffer(s->buffer.data());
  if (format == MSR_FORMAT_INPUT_MODE) {
    AnyData_Set_UINT16_POINT(&s->value, SQR_SPEED_ONE_SECOND);
    return;
  }
  read_inputs(i, &s->value);
}

int go_online(uint16_t i, AnyData* a) {
  int32_t value = 0;
  if (const char* error = MSR_setup_error(i, &value)) return fail(a, EXC_BAD_ARGUMENT, value, error);
  const uint16_t format = AnyData_CastTo_UINT16(&MSR_Format[i]);
  Schedule schedule;
  schedule_of(i, format, &schedule);
  SqrBuildGuard build(module_handle(i), &schedule.value);
  if (!build.ok()) {
    ExtException e{};
    if (AnyData_Get_ExtExcept(&schedule.value, &e)) return fail(a, e.code, e.value, e.text);
    return fail(a, EXC_INTERNAL, 0, Str_Internal);
  }
  const uint32_t base = AnyData_CastTo_UINT32(&MSR_BaseAddr[i]);
  AnyData_Set_UINT32(&MSR_ModBase[i], base);
  AnyData_Set_UINT32(&MSR_ModLink[i], base + MSR_registers_used(format, MSR_LinkedCount[i]));
  MSR_Conversion[i] = MSR_conversion_of(i);
  for (AnyData& out : MSR_ModVal[i]) AnyData_Set_Exception(&out, 0);
  MSR_SetupCount[i] += 1;
  MSR_State[i] = 1;
  mbmiRefreshRegisterMap();
  build.complete();
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

int go_offline(uint16_t i, AnyData* a) {
  AnyBuffer<16> buffer;
  AnyData rate = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_UINT16_POINT(&rate, SQR_SPEED_NOT_EXECUTED);
  SqrBuildGuard build(module_handle(i), &rate, SqrGuardEnd::Complete);
  MSR_SetupCount[i] += 1;
  MSR_State[i] = 0;
  build.complete();
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

int write_state(uint16_t i, AnyData* a) {
  const uint32_t state = AnyData_CastTo_UINT32(a);
  if (a->type != ADT_BOOLEAN_PTR || state > 1) return fail(a, EXC_BAD_ARGUMENT, 0, Str_WrongDataType);
  if (state == MSR_State[i]) {
    AnyData_Set_Boolean_Point(a, 1);
    return 1;
  }
  return state == 1 ? go_online(i, a) : go_offline(i, a);
}

int may_setup_change(uint16_t i, AnyData* a) {
  if (MSR_State[i] != 0) return fail(a, EXC_BAD_ARGUMENT, 0, Str_NoSetupChanges);
  return 1;
}

// The class's setup data in a fixed form: per instance its state, create
// flag and each setup's tag and 32-bit value.
int check_sanity(AnyData* a) {
  std::vector<uint8_t> data;
  for (uint16_t i = 0; i < MSR_NUM_MODULES; ++i) {
    data.push_back(MSR_State[i]);
    data.push_back(MSR_CreateFlag[i]);
    for (const RegisterDecl& decl : MSR_registers.setups) {
      const AnyData* cell = decl.cells.at(i);
      const uint32_t bits = cell->v.u32;
      const auto* bytes = reinterpret_cast<const uint8_t*>(&bits);
      data.push_back(cell->type);
      data.insert(data.end(), bytes, bytes + sizeof bits);
    }
  }
  return COM_CheckSanity(data.data(), data.size(), &MSR_Prev_CRC, &MSR_Setup_Flag, &MSR_Recalc_Flag,
                         MSR_MANAGER_HANDLE, a);
}

}  // namespace

int MSR_Map(uint16_t i, uint16_t method, AnyData* a, uint16_t requester) {
  if (i >= MSR_NUM_MODULES) return MAP2_object_does_not_exist(a);
  if (COM_check_module_method(MSR_MODULE_HANDLE, i, method, a, MSR_CreateFlag[i], MSR_State[i]) == 0) return 0;
  const uint16_t handle = module_handle(i);
  int ok = 0;
  switch (method) {
    case VYN_READ_CLASS: ok = COM_Module_Read_Class(a, MSR_CLASS_ID); break;
    case VYN_READ_NAME: ok = COM_Module_Read_Name(i, a, MSR_CLASS_ID); break;
    case VYN_READ_LABEL: ok = COM_Module_Read_Label(i, a, MSR_CLASS_ID, handle); break;
    case VYN_READ_SETUP_COUNT: ok = COM_Module_Read_SetupCount(a, MSR_SetupCount[i]); break;
    case VYN_WRITE_LABEL: ok = LABELS_Write_Label(a, handle, LABEL_KIND_LABEL, requester); break;
    case VYN_READ_SECURITY_LEVEL: ok = COM_Read_SecurityLevel(a, MSR_MethodSecurity); break;
    case VYN_READ_ALL_SECURITY_LEVELS: ok = COM_Read_AllSecurityLevels(a, MSR_MethodSecurity); break;
    case VYN_READ_PARENT: ok = COM_Read_ParentHandle(a, MSR_MANAGER_HANDLE); break;
    case VYN_READ_OWNERS: ok = COM_Read_Owners(a, handle); break;
    case VYN_IS_A: ok = COM_IsA(a, MSR_CLASS_ID); break;
    case VYN_READ_INPUT_HANDLES: ok = read_inputs(i, a); break;
    case VYN_WRITE_INPUT_HANDLES: ok = write_inputs(i, a, requester); break;
    case VYN_READ_INPUT_CLASSES: ok = COM_Read_InputClasses(a, MSR_InputClasses); break;
    case VYN_READ_OUTPUT_HANDLES: ok = COM_Read_Output_Handles(i, a, MSR_registers.outputs); break;
    case VYN_READ_SETUP_HANDLES: ok = COM_Read_Setup_Handles(i, a, MSR_registers.setups); break;
    case VYN_READ_UPDATE_PERIOD: ok = COM_Module_Read_UpdatePeriod(handle, a); break;
    case VYN_READ_INPUT_NAMES: {
      const uint16_t column = 0;
      ok = COM_Read_InputNames(MSR_CLASS_ID, a, &column, 1);
      break;
    }
    case VYN_WRITE_SETUP_COUNT: ok = COM_write_setup_count(a, &MSR_SetupCount[i]); break;
    case VYN_READ_STATE: ok = COM_Read_State(i, a, MSR_State.data()); break;
    case VYN_WRITE_STATE: ok = write_state(i, a); break;
    case VYN_INT_REGISTER_NAME: ok = COM_Read_ModuleRegisterName(a, MSR_registers, requester); break;
    case VYN_INT_MAY_SETUP_CHANGE: ok = may_setup_change(i, a); break;
    case VYN_INT_SETUP_CHANGED:
      MSR_SetupCount[i] += 1;
      ok = 1;
      break;
    case VYN_INT_CREATE: ok = COM_create_module(MSR_MODULE_HANDLE, i, a, &MSR_CreateFlag[i], requester); break;
    case VYN_INT_DESTROY: ok = COM_destroy_module(MSR_MODULE_HANDLE, i, a, MSR_destroy_cleanup, requester); break;
    case VYN_INT_SANITY_CHECK: ok = check_sanity(a); break;
    case VYN_METHOD_81:
    case VYN_METHOD_1006: ok = fail(a, EXC_NOT_IMPLEMENTED, 0, Str_ToBeDone); break;
    default: ok = fail(a, EXC_INVALID_REQUEST, 0, Str_GetLost); break;
  }
  if (ok) COM_update_after_method(method, &MSR_Setup_Flag);
  return ok;
}
