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
// A refusal the module wrote into the value it was asked with (a value of
// the register's own), moved into the caller's AnyData; then as
// REGCLASS_refused. Returns 0.
int REGCLASS_parent_refused(AnyData* asked, AnyData* a);
// Asks the register's module (30003 may it change, 30004 it changed) with
// the register as requester: 1, or 0 with an exception in the AnyData.
int REGCLASS_ask_parent(uint16_t parent, uint16_t method, AnyData* a, uint16_t register_handle);

// The number-handle conversions of a class (REGCAT_NO_NUMBER becomes 0).
uint16_t REGCLASS_number_to_handle(RegClass cls, uint16_t number);
uint16_t REGCLASS_handle_to_number(RegClass cls, uint16_t handle);
// A register's value cell, null for no register.
AnyData* REGCLASS_value_pointer(const RegisterRow* row);
// Sets a register's create flag: 1, or 0 for no register.
int REGCLASS_set_create_flag(const RegisterRow* row, uint8_t flag);

// Full factory initialisation of a class: `reset` on every register, whose
// create flag then says whether it exists from factory initialisation on.
void REGCLASS_factory_init(RegClass cls, void (*reset)(const RegisterRow& row));

// The start every register handler shares, before its own methods: 30000
// answers the pointer to the register's value cell, or to the class's
// `unused` cell (its create flag kept at 1) for a number without register;
// any other method to such a number answers exception 9 "VYN Object Does
// Not Exist". A register not created accepts only 30011, which runs
// `create` on it (null: nothing to set), clears its create flag and answers
// with the class's `reply_true`. Returns -1 when the register exists and is
// created: the class answers the method.
int REGCLASS_open(const RegisterRow* row, AnyData* unused, uint16_t method, AnyData* a,
                  void (*create)(const RegisterRow& row), int (*reply_true)(AnyData* a));

// 30012 of a register: `reset` (null: nothing to set) puts its value back,
// its create flag is set and its labels are erased; the class's
// `reply_true`.
int REGCLASS_destroy(const RegisterRow& row, AnyData* a, void (*reset)(const RegisterRow& row),
                     int (*reply_true)(AnyData* a));

// Methods 1, 2, 3, 128, 129, 130, 131, 132 and 133 of an existing register:
// the reply as the method's result (1 or 0). Returns -1 for any other
// method, which the class answers itself.
int REGCLASS_common_method(const RegisterRow& row, int32_t class_id, std::span<const MethodSecurity> security,
                           uint16_t method, AnyData* a, uint16_t requester);
