// The IEC 61850 logical-node modules' shared routines.
#include "netmods/iec61850.h"

#include <cmath>
#include <cstring>

#include "framework/common.h"
#include "framework/map2.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"
#include "netmods/iec61850glue.h"

namespace {

// Tolerance for float rounding in the deadband comparison, so that a move of just about the
// deadband still counts.
constexpr float kSlack = 0.0001f;

// Of the time stamp only the seconds are zeroed, which is what IEC61850_updateIndicationLeaves
// tests; IEC61850_resetOutputs clears the whole stamp.
void not_available(AnyData* output, TimeStamp* time) {
  MODHELP_not_available(output);
  time->seconds = 0;
}

// The input's value when it is linked and available.
const AnyData* input_value(const ModuleInput& input) {
  // Null stands for three cases: no link, no value pointer, or a value that is not available. The
  // pointer is tested before MODHELP_is_available gets to see it.
  if (input.handle == 0 || input.value == nullptr || !MODHELP_is_available(input.value)) return nullptr;
  return input.value;
}

}  // namespace

// Asks the linked register for its time stamp and falls back to the present time when the request
// fails, returns another type or gives a null pointer. The stamp is returned by value, so the
// caller holds nothing that refers to the local buffer.
TimeStamp IEC61850_inputTime(uint16_t handle) {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer;
  AnyData a = AnyData_MakeBuffer(buffer.data());
  if (Map2(handle, VYN_READ_TIMESTAMP, &a, REQUESTER_INTERNAL) == 1 && a.type == ADT_TIMESTAMP_PTR &&
      a.v.ptr != nullptr)
    return *static_cast<const TimeStamp*>(a.v.ptr);
  TimeStamp now{};
  TimeGet(&now);
  return now;
}

bool IEC61850_deadbandMoved(float x, float deadbanded, float deadband) {
  return std::fabs(x - deadbanded) >= std::fabs(deadband) - kSlack;
}

// Zeroing the remembered state makes the next running step of IEC61850_operateAnalogNode load the
// deadbands again.
void IEC61850_resetDeadbands(float* deadbands, std::size_t count, uint32_t* remembered_state) {
  for (std::size_t k = 0; k < count; ++k) deadbands[k] = IEC61850_NO_DEADBAND;
  *remembered_state = 0;
}

void IEC61850_updateDeadbands(std::span<const Iec61850AnalogLeaf> leaves, float* deadbands, const char* logical_node) {
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    const uint32_t v = IEC61850GLUE_iec61850DeadbandLookUp(leaves[k].reference, logical_node);
    // The marker for no deadband is tested before scaling, since multiplied by the range it could
    // no longer be recognised. Otherwise a looked-up 3 with a range of 0.5 becomes a deadband of
    // 1.5.
    deadbands[k] = v == IEC61850GLUE_NO_DEADBAND ? IEC61850_NO_DEADBAND
                                                 : static_cast<float>(static_cast<double>(v) * leaves[k].range);
  }
}

void IEC61850_updateModuleOutputs(const Iec61850AnalogLeaf& leaf, float deadband) {
  const AnyData* value = input_value(*leaf.input);
  // A leaf without a deadband shows nothing at all: even the instantaneous value is withheld,
  // although the input may be good.
  if (value == nullptr || deadband == IEC61850_NO_DEADBAND) {
    not_available(leaf.instantaneous, leaf.instantaneous_time);
    not_available(leaf.deadbanded, leaf.deadbanded_time);
    return;
  }
  const float x = AnyData_CastTo_Float(value);
  AnyData_Set_Float(leaf.instantaneous, x);
  // Read once, so that both outputs carry the same stamp when the deadbanded value moves too.
  const TimeStamp t = IEC61850_inputTime(leaf.input->handle);
  *leaf.instantaneous_time = t;
  // A deadbanded output that is not available takes the value at once; the test comes first so
  // that no comparison is made with a missing value. When the move is too small, the old value and
  // its old time both stay.
  if (!MODHELP_is_available(leaf.deadbanded) ||
      IEC61850_deadbandMoved(x, AnyData_CastTo_Float(leaf.deadbanded), deadband)) {
    AnyData_Set_Float(leaf.deadbanded, x);
    *leaf.deadbanded_time = t;
  }
}

// The time is that of the input rather than of this step, unless the input can give none. A
// missing input makes the output not available instead of false.
void IEC61850_updateModuleBooleanOutputs(ModuleInput& input, AnyData* output, TimeStamp* time) {
  const AnyData* value = input_value(input);
  if (value == nullptr) return not_available(output, time);
  AnyData_Set_Boolean(output, AnyData_CastTo_Boolean(value));
  *time = IEC61850_inputTime(input.handle);
}

void IEC61850_updateModuleIntegerOutputs(ModuleInput& input, AnyData* output, TimeStamp* time) {
  const AnyData* value = input_value(input);
  if (value == nullptr) return not_available(output, time);
  AnyData_Set_INT32(output, AnyData_CastTo_INT32(value));
  *time = IEC61850_inputTime(input.handle);
}

void IEC61850_updateModuleControlOutputs(const Iec61850StatusLeaf& leaf) {
  IEC61850_updateModuleBooleanOutputs(*leaf.input, leaf.output, leaf.time);
}

// The two spans are walked separately, so they need not have the same length.
void IEC61850_resetOutputs(std::span<AnyData> outputs, std::span<TimeStamp> times) {
  for (AnyData& o : outputs) MODHELP_not_available(&o);
  for (TimeStamp& t : times) t = TimeStamp{};
}

// One step of an analog node. The deadbands must be loaded before the leaves are updated, and both
// remembered states are written last because the tests above compare with the values of the step
// before.
void IEC61850_operateAnalogNode(const Iec61850AnalogNode& node) {
  const int32_t s = IEC61850GLUE_getIec61850StackState();
  if (s != IEC61850GLUE_RUNNING) {
    // Deadbands are dropped together with the outputs, so values from before the stop cannot
    // decide what counts as a move after a restart.
    if (*node.previous_stack_state == IEC61850GLUE_RUNNING) {
      IEC61850_resetOutputs(node.outputs, node.times);
      IEC61850_resetDeadbands(node.deadbands, node.leaves.size(), node.previous_deadband_state);
    }
    *node.previous_stack_state = s;
    return;
  }
  const uint32_t d = IEC61850GLUE_getIec61850DeadbandState();
  // Loads on state 1 or when the remembered state is 0, as after a reset. Clearing the outputs
  // then makes the deadbanded values start afresh under the new deadbands. If d itself is 0, the
  // next running step loads again.
  if (d == 1 || *node.previous_deadband_state == 0) {
    IEC61850_updateDeadbands(node.leaves, node.deadbands, node.logical_node);
    IEC61850_resetOutputs(node.outputs, node.times);
  }
  for (std::size_t k = 0; k < node.leaves.size(); ++k) IEC61850_updateModuleOutputs(node.leaves[k], node.deadbands[k]);
  *node.previous_deadband_state = d;
  *node.previous_stack_state = IEC61850GLUE_RUNNING;
}

// The counterpart of IEC61850_operateAnalogNode without deadbands; update decides how a leaf is
// copied. The leaves are expected to point into outputs and times, since the reset works on those
// spans and not on the leaves.
void IEC61850_operateStatusNode(std::span<const Iec61850StatusLeaf> leaves, int32_t* previous_stack_state,
                                std::span<AnyData> outputs, std::span<TimeStamp> times,
                                void (*update)(const Iec61850StatusLeaf& leaf)) {
  const int32_t s = IEC61850GLUE_getIec61850StackState();
  if (s != IEC61850GLUE_RUNNING) {
    if (*previous_stack_state == IEC61850GLUE_RUNNING) IEC61850_resetOutputs(outputs, times);
    *previous_stack_state = s;
    return;
  }
  for (const Iec61850StatusLeaf& leaf : leaves) update(leaf);
  *previous_stack_state = IEC61850GLUE_RUNNING;
}

namespace {

// The data object a control reference names ("SPCSO3" of
// "CO$SPCSO3$Oper$ctlVal").
bool names_object(const char* reference, const char* text) {
  // Skips the three characters of "CO$", so a reference has to be at least that long.
  const char* object = reference + 3;
  const std::size_t length = std::strlen(text);
  // The dollar sign must follow directly, so "SPCSO" does not match SPCSO1, while "SPCSO3" and
  // also "SPCSO3$Oper" match their control. An empty text is refused. object[length] is read only
  // after length characters have matched, which keeps it within the string.
  return length > 0 && std::strncmp(object, text, length) == 0 && object[length] == '$';
}

}  // namespace

int IEC61850_isControlModeSelected(std::span<const Iec61850ControlLeaf> leaves, const char* text) {
  // Null is caught here because both comparisons below read the text.
  if (text == nullptr || text[0] == '\0') return 0;
  for (const Iec61850ControlLeaf& leaf : leaves)
    if (std::strcmp(leaf.reference, text) == 0 || names_object(leaf.reference, text))
      return AnyData_CastTo_UINT32(leaf.mode) == IEC61850_MODE_CONTROL ? 1 : 0;
  return 0;
}

// An empty span gives false. Modes are compared as unsigned integers, whatever type the value is
// stored in.
bool IEC61850_anyControlMode(std::span<const AnyData> modes) {
  for (const AnyData& mode : modes)
    if (AnyData_CastTo_UINT32(&mode) == IEC61850_MODE_CONTROL) return true;
  return false;
}

void IEC61850_updateControlLeaves(std::span<const Iec61850ControlLeaf> leaves, const char* logical_node) {
  for (const Iec61850ControlLeaf& leaf : leaves) {
    // The mode is read anew on each call, so a changed setup takes effect at the next running
    // step.
    switch (AnyData_CastTo_UINT32(leaf.mode)) {
      case IEC61850_MODE_CONTROL:
        AnyData_Set_Boolean(leaf.output, IEC61850GLUE_iec61850BooleanCtlValLookUp(leaf.reference, logical_node));
        // A value from the stack has no input to take a time from, so it is stamped with the
        // present.
        TimeGet(leaf.time);
        break;
      case IEC61850_MODE_INPUT: IEC61850_updateModuleBooleanOutputs(*leaf.input, leaf.output, leaf.time); break;
      // An unknown mode shows no value rather than falling back to the input.
      default: not_available(leaf.output, leaf.time); break;
    }
  }
}

void IEC61850_updateIndicationLeaves(std::span<const Iec61850StatusLeaf> leaves) {
  for (const Iec61850StatusLeaf& leaf : leaves) {
    IEC61850_updateModuleBooleanOutputs(*leaf.input, leaf.output, leaf.time);
    // Stricter than the controls: an indication whose input reports a time of zero seconds is
    // withdrawn, even though its value was just written.
    if (leaf.time->seconds == 0) MODHELP_not_available(leaf.output);
  }
}

// Returns MODHELP_PASS for what the node does not handle itself, and 0 once an exception has been
// put in a. A node with setups refuses three methods, one without refuses five.
int IEC61850_nodeMethod(uint16_t method, AnyData* a, bool has_setups) {
  switch (method) {
    case 134:
    case 1021:
    case 1022: AnyData_Set_ExtExcept(a, EXC_NOT_IMPLEMENTED, 0, Str_ToBeDone); return 0;
    case VYN_READ_SETUP_HANDLES:
      if (has_setups) return MODHELP_PASS;
      AnyData_Set_ExtExcept(a, EXC_NOT_IMPLEMENTED, 0, Str_ToBeDone);
      return 0;
    // Also depends on the setups, but the refusal is an invalid request, not the not-implemented
    // exception of the cases above.
    case 30029:
      if (has_setups) return MODHELP_PASS;
      AnyData_Set_ExtExcept(a, EXC_INVALID_REQUEST, 0, Str_GetLost);
      return 0;
    default: return MODHELP_PASS;
  }
}
