// Diagnostic events and the diagnostic loop.
#pragma once
#include <cstdint>

// Diagnostic codes.
inline constexpr uint32_t RTD_CODE_SETUP_CHANGED =
    500;  // a class's setup data changed unexpectedly (effect: its manager)
inline constexpr uint32_t RTD_CODE_LABELS_CHANGED = 501;  // the label table changed unexpectedly (effect: handle 0)

// An event with the current time, priority 255, state 0, cause the
// Diagnostics module (3456) with the code as uint32, effect the given
// handle with "Internal Event".
void RTD_generate_event(uint16_t effect_handle, uint32_t code);

// The diagnostic loop: forever, the Feature Manager's sanity sweep over all
// classes (method 30029 on handle 2) and the label table's check. It has no
// pause of its own and the program starts no thread for it.
[[noreturn]] void Diagnostic_Task();
