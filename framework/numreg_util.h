// What the bounded numeric, numeric and pulse register classes share on top
// of framework/regclass.h: the register a handler call addresses (its row),
// the fetch of a written value into a plain value, and replies that suit
// both pointer and in-place arguments.
#pragma once
#include <cstdint>

#include "framework/anydata.h"
#include "framework/regcat.h"

namespace numreg {

// The row of a register number of the class, null for a number without one.
const RegisterRow* row_of_number(RegClass cls, uint16_t number);
// The row of a register handle of the class, null when the handle lies
// outside the class's blocks or names no register.
const RegisterRow* row_of_handle(RegClass cls, uint16_t handle);

// Fetches a numeric argument into a plain (in-place) value: simple numeric
// forms as they are, numeric pointer forms read through their pointer (a
// double pointer as float, a handle pointer as uint16). False for any other
// form (arrays, texts, exceptions, void), which has no plain value.
bool fetch_plain(const AnyData* a, AnyData* q);

// A simple value as the reply: through the caller's pointer form
// (AnyData_Copy_SimpleToPoint) when the caller gave one, else in place.
void reply_value(AnyData* a, const AnyData* value);
// The reply "true" of a write: the boolean pointer form through the
// caller's buffer, or an in-place boolean when the argument held no pointer
// (a "make not available" argument).
int reply_true(AnyData* a);

// The existence of a register's module (its class can be read).
bool parent_exists(uint16_t parent);

}  // namespace numreg
