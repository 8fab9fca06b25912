// The power-up check of a module class's input links (see err.h).
#include "framework/err.h"

#include "framework/common.h"
#include "framework/evr.h"
#include "framework/logreg.h"
#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "host/time_ravo.h"

namespace {

// Compares the value pointers a module has stored for its inputs with those the linked objects
// give now. ERR_check_module_inputs walks the class table and the input records side by side, and
// check_input judges each record whose class is covered. A changed pointer is replaced; a link
// that gives no pointer, or a stray value without a link, is cleared and the module is taken out
// of execution. The objects are questioned through Map2.
constexpr uint16_t CLASS_BOOLEAN = 21;
constexpr uint16_t CLASS_ENUMERATED = 22;
constexpr uint16_t CLASS_BOUNDED_NUMERIC = 24;
constexpr uint16_t CLASS_NUMERIC = 25;
constexpr uint16_t CLASS_PULSE = 26;

// Compares addresses, not contents: a register that merely holds the same value as a constant does
// not count.
bool is_shared_constant(const AnyData* value) {
  return value == BV_always_on_ptr || value == BV_always_off_ptr || value == DT_never_a_pulse_ptr ||
         value == NV_always_zero_ptr;
}

// The value pointer of a linked object (method 30000, requester 0), or null
// when it gives none.
const AnyData* value_pointer(uint16_t handle) {
  AnyBuffer<16> buffer{};
  AnyData d = AnyData_MakeBuffer(buffer.data());
  d.type = ADT_PTR_PTR;
  // Preset to null, so an object that reports success without filling in a pointer still counts as
  // giving none.
  AnyData_Set_VoidPointer_Point(&d, nullptr);
  if (Map2(handle, VYN_INT_VALUE_POINTER, &d, REQUESTER_INTERNAL) == 0 || d.type != ADT_PTR_PTR) return nullptr;
  return static_cast<const AnyData*>(AnyData_CastTo_VoidPtr(&d));
}

bool answers_class(uint16_t handle) {
  AnyBuffer<16> buffer{};
  AnyData d = AnyData_MakeBuffer(buffer.data());
  d.type = ADT_UINT32_PTR;
  AnyData_Set_UINT32_POINT(&d, 0);
  // Only whether the object answers matters; the class number it returns is not used.
  return Map2(handle, VYN_READ_CLASS, &d, REQUESTER_INTERNAL) != 0;
}

// Takes the module out of the execution sequences (update rate 1).
void stop_module(uint16_t module_handle) {
  AnyBuffer<16> buffer{};
  AnyData rate = AnyData_MakeBuffer(buffer.data());
  rate.type = ADT_UINT16_PTR;
  AnyData_Set_UINT16_POINT(&rate, SQR_SPEED_NOT_EXECUTED);
  // The sequence is completed only when the build step accepted the new rate.
  if (SQR_build_sequence(module_handle, &rate) != 0) SQR_complete_sequence();
}

// Judges one record; true when its link is sound (or was repaired with a
// fresh pointer).
bool check_input(uint16_t module_handle, ModuleInput& input) {
  TimeStamp now{};
  TimeGet(&now);
  if (input.handle == 0) {
    if (input.value == nullptr || is_shared_constant(input.value)) return true;
    EVR_write_event(&now, 255, 0, RTD_DIAGNOSTICS_HANDLE, &AnyStr_Internal, module_handle, &AnyStr_NoHandle);
    stop_module(module_handle);
    input.value = nullptr;
    return false;
  }
  const AnyData* fresh = value_pointer(input.handle);
  if (fresh == nullptr) {
    EVR_write_event(&now, 255, 0, input.handle, &AnyStr_Internal, module_handle, &AnyStr_NoPoint);
    stop_module(module_handle);
    input.handle = 0;
    input.value = nullptr;
    return false;
  }
  // A linked input whose stored value is null also lands here, since any fresh pointer differs
  // from null.
  if (fresh != input.value) {
    EVR_write_event(&now, 255, 0, input.handle, &AnyStr_Internal, module_handle, &AnyStr_Reinit);
    input.value = fresh;
    return true;
  }
  if (!answers_class(input.handle)) {
    EVR_write_event(&now, 30, 0, RTD_DIAGNOSTICS_HANDLE, &AnyStr_Warning, input.handle, &AnyStr_ModuleDestroyed);
    return false;
  }
  return true;
}

}  // namespace

const AnyData* ERR_value_pointer(uint16_t handle) { return value_pointer(handle); }

void ERR_check_module_inputs(uint16_t module_handle, std::span<ModuleInput> inputs,
                             std::span<const uint16_t> input_classes) {
  if (input_classes.empty()) return;
  const uint16_t groups = input_classes[0];
  std::size_t word = 1;
  std::size_t record = 0;
  // For the table {2, 1,2,2,0,21, 1,1,1,0,26} the first group starts at word 1 and covers records
  // 0 and 1 as booleans; the second starts at word 6 and covers record 2 as a pulse.
  for (uint16_t g = 0; g < groups; ++g) {
    // {n classes; inputs to walk; inputs; check flag; n classes}
    if (word + 4 > input_classes.size()) return;
    const uint16_t n_classes = input_classes[word];
    const uint16_t walk = input_classes[word + 1];
    if (word + 4 + n_classes > input_classes.size()) return;
    // A group without classes gets 0, which is not a checked class, so its records are passed
    // over.
    const uint16_t first_class = n_classes > 0 ? input_classes[word + 4] : 0;
    word += 4u + n_classes;

    const bool checked = first_class == CLASS_BOOLEAN || first_class == CLASS_ENUMERATED ||
                         first_class == CLASS_BOUNDED_NUMERIC || first_class == CLASS_NUMERIC ||
                         first_class == CLASS_PULSE;
    // The record index runs on across groups and also advances for skipped inputs; otherwise later
    // groups would judge the wrong records.
    for (uint16_t k = 0; k < walk; ++k, ++record) {
      if (record >= inputs.size()) return;
      ModuleInput& input = inputs[record];
      if (!checked || LOG_is_handle_a_data_recorder_log(input.handle)) continue;
      const bool sound = check_input(module_handle, input);
      // The null test is needed because an unlinked input with no value also counts as sound.
      if (sound && first_class == CLASS_PULSE && input.value != nullptr) input.last_count = input.value->v.u16;
    }
  }
}
