// The power-up check of a module class's input links.
#pragma once
#include <cstdint>
#include <span>

#include "framework/anydata.h"

// One module input as a module class keeps it: the handle it is linked to
// (0 unlinked), the value it reads (the linked register's value, a shared
// constant register, or nothing) and, for pulse inputs, the pulse count it
// saw last. A class keeps one record per input, in the order of its
// input-class table (`XYZ_InputClasses`).
struct ModuleInput {
  uint16_t handle = 0;
  uint16_t last_count = 0;  // pulse inputs (class 26) only
  const AnyData* value = nullptr;
};

// Checks an instance's input records against the linked objects, walking the
// groups of the input-class table (per group its second count is the number
// of inputs to walk; the group's first allowed class decides the check):
//   - classes 29 and 30, inputs linked to a data-recorder log, and groups
//     of any class other than 21, 22, 24, 25 and 26 are passed over;
//   - unlinked: the value must be null or one of the four shared constant
//     registers; else event {255, 0, Diagnostics 3456 "Internal Error",
//     the module "No Handle"}, the module stops (update rate 1) and the
//     value is cleared;
//   - linked, and the object gives no value pointer (30000): event {255, 0,
//     the linked handle "Internal Error", the module "No Pointer"}, the
//     module stops, handle and value are cleared;
//   - linked, and the pointer differs from the stored one: event {255, 0,
//     the linked handle "Internal Error", the module "Re-initialize"}, the
//     fresh pointer is stored;
//   - linked, same pointer, but the object does not answer method 1: event
//     {30, 0, Diagnostics "Warning", the linked handle "Module Destroyed"},
//     the record is left as it is.
// A pulse input whose link is sound (or was re-initialised) and that has a
// value takes the linked register's current count as the count it saw
// last, so no pulse is seen at the first step after power-up.
// Records beyond `inputs` are never touched, however many the table names.
void ERR_check_module_inputs(uint16_t module_handle, std::span<ModuleInput> inputs,
                             std::span<const uint16_t> input_classes);

// The value cell a register gives for linking (method 30000, requester 0);
// null when it gives none.
const AnyData* ERR_value_pointer(uint16_t handle);
