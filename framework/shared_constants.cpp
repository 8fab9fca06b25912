// The shared constant registers (see shared_constants.h). Constant
// initialisation of const objects places them in read-only storage.
#include "framework/shared_constants.h"

constinit const AnyData _BV_always_on = {0, ADT_BOOLEAN, {.u32 = 1}};
constinit const AnyData _BV_always_off = {0, ADT_BOOLEAN, {.u32 = 0}};
constinit const AnyData _DT_never_a_pulse = {0, ADT_DELTA, {.u32 = 0}};
constinit const AnyData _NV_always_zero = {0, ADT_UINT32, {.u32 = 0}};
