// What the boolean, enumerated and string register classes share: the
// replies of the methods every register answers alike, the answers of a
// refused call, and the questions a register asks its module.
#pragma once
#include <cstdint>
#include <span>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/regcat.h"

// Writes the extended exception (value 0) and returns 0.
int REGCLASS_fail(AnyData* a, uint16_t code, const char* text);
// A text reply (tag 28): the text with its NUL copied into the buffer the
// AnyData points at; 1.
int REGCLASS_reply_text(AnyData* a, const char* text);
// The boolean pointer reply true (tag 21); 1.
int REGCLASS_reply_true(AnyData* a);
// 1 when the AnyData carries an exception (tag 31, or tag 12).
bool REGCLASS_carries_exception(const AnyData* a);
// The answer of a call that was refused: when the refusal left no exception
// in the AnyData (the caller's argument still stands there), exception 3
// "Invalid request" is written, so that a failure always says so. Returns 0.
int REGCLASS_refused(AnyData* a);
// Asks the register's module (30003 may it change, 30004 it changed) with
// the register as requester: 1, or 0 with an exception in the AnyData.
int REGCLASS_ask_parent(uint16_t parent, uint16_t method, AnyData* a, uint16_t register_handle);

// Methods 1, 2, 3, 128, 129, 130, 131, 132 and 133 of an existing register:
// the reply as the method's result (1 or 0). Returns -1 for any other
// method, which the class answers itself.
int REGCLASS_common_method(const RegisterRow& row, int32_t class_id, std::span<const MethodSecurity> security,
                           uint16_t method, AnyData* a, uint16_t requester);
