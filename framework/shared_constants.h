// The shared constant registers: the values at which every unlinked module
// input points. An unlinked boolean input reads "always on", an unlinked
// numeric input "always zero", an unlinked pulse input "never a pulse"
// (a delta counter that is never stepped, so no consumer ever sees a pulse).
// "Always off" serves the inputs whose unlinked state must read off.
//
// The four cells are `const` objects with constant initialisation, so they
// live in read-only storage: no code can write them (the pointers are
// pointers to const, and a write forced through a cast would fault instead
// of changing the value every unlinked input reads). Input records that may
// point at them therefore hold `const AnyData*`.
#pragma once
#include "framework/anydata.h"

extern const AnyData _BV_always_on;      // boolean (tag 10) 1
extern const AnyData _BV_always_off;     // boolean (tag 10) 0
extern const AnyData _DT_never_a_pulse;  // delta (tag 9), counter 0
extern const AnyData _NV_always_zero;    // uint32 (tag 3) 0

// The constant pointers at them, as the input records take them.
inline constexpr const AnyData* _BV_always_on_ptr = &_BV_always_on;
inline constexpr const AnyData* _BV_always_off_ptr = &_BV_always_off;
inline constexpr const AnyData* _DT_never_a_pulse_ptr = &_DT_never_a_pulse;
inline constexpr const AnyData* _NV_always_zero_ptr = &_NV_always_zero;
// The same pointers under the names the module input code uses.
inline constexpr const AnyData* BV_always_on_ptr = _BV_always_on_ptr;
inline constexpr const AnyData* BV_always_off_ptr = _BV_always_off_ptr;
inline constexpr const AnyData* DT_never_a_pulse_ptr = _DT_never_a_pulse_ptr;
inline constexpr const AnyData* NV_always_zero_ptr = _NV_always_zero_ptr;
