// What the two recorder types share (see recorder.h).
#include "storage/recorder.h"

#include <array>

#include "framework/common.h"
#include "framework/sqr.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"

namespace {

// Takes an offline recorder instance online and sets its outputs and time stamps. REC_go_online
// runs the caller's hooks in a fixed order: check, create_log, the sequence build, went_online
// and, if present, completed. A build that fails is followed by destroy_log. Refusals leave
// through this helper, which puts the exception into the caller's AnyData and returns 0, so a
// handler can return its result directly.
int fail(AnyData* a, uint16_t code, const char* text, int32_t value = 0) {
  AnyData_Set_ExtExcept(a, code, value, text);
  return 0;
}

}  // namespace

bool REC_is_online_request(const ModuleType& type, uint16_t instance, uint16_t method, const AnyData* a) {
  return method == VYN_WRITE_STATE && a->type == ADT_BOOLEAN_PTR && AnyData_CastTo_UINT32(a) == 1 &&
         type.state[instance] == 0;
}

int REC_go_online(const ModuleType& type, uint16_t instance, AnyData* a, const RecorderOnline& steps) {
  if (const char* refusal = steps.check(instance)) return fail(a, EXC_BAD_ARGUMENT, refusal);
  if (steps.create_log(instance) == 0) return fail(a, EXC_BAD_ARGUMENT, Str_NotEnoughMemory);

  // The build argument: the input-handle list {n; handles}.
  const std::span<ModuleInput> inputs = MODHELP_inputs(type, instance);
  // Slot 0 holds the count and the handles start at slot 1, hence the extra element: handles 7 and
  // 9 give {2, 7, 9}.
  alignas(8) std::array<uint16_t, MODHELP_MAX_INPUTS + 1> list{};
  AnyData argument = AnyData_MakeBuffer(list.data());
  argument.type = ADT_HANDLE_LIST;
  AnyData_Set_UINT16_ARRAY_Element(&argument, static_cast<uint16_t>(inputs.size()), 0);
  for (uint32_t k = 0; k < inputs.size(); ++k) AnyData_Set_UINT16_ARRAY_Element(&argument, inputs[k].handle, k + 1);

  SqrBuildGuard build(MODHELP_module_handle(type, instance), &argument);
  if (!build.ok()) {
    steps.destroy_log(instance);
    ExtException e{};
    // The argument is local, so an exception the build left in it has to be copied into the
    // caller's AnyData.
    if (AnyData_Get_ExtExcept(&argument, &e)) return fail(a, e.code, e.text, e.value);
    return fail(a, EXC_INTERNAL, Str_Internal);  // the configuration lock could not be had
  }
  // The outputs are prepared while the state still reads offline; the state becomes 1 before the
  // build is completed.
  steps.went_online(instance);
  type.setup_count[instance] += 1;
  type.state[instance] = 1;
  build.complete();
  if (steps.completed != nullptr) steps.completed(instance);
  return REC_reply_true(a);
}

int REC_reply_true(AnyData* a) {
  if (AnyData_IsPointerTag(a->type) && a->v.ptr != nullptr)
    AnyData_Set_Boolean_Point(a, 1);
  else
    AnyData_Set_Boolean(a, 1);
  return 1;
}

uint16_t REC_pulse_count(const ModuleInput& input) { return input.value != nullptr ? input.value->v.u16 : 0; }

// Tests for a difference, not for a larger count, so a step from 65535 to 0 still reads as a new
// pulse.
bool REC_new_pulse(const ModuleInput& input) { return REC_pulse_count(input) != input.last_count; }

void REC_set_boolean(AnyData* cell, TimeStamp* stamp, uint32_t value) {
  AnyData_Set_Boolean(cell, value != 0 ? 1 : 0);
  TimeGet(stamp);
}

void REC_set_records_left(AnyData* cell, TimeStamp* stamp, int32_t value) {
  AnyData_Set_INT32(cell, value);
  TimeGet(stamp);
}

void REC_not_available(AnyData* cell, TimeStamp* stamp) {
  MODHELP_not_available(cell);
  TimeGet(stamp);
}
