// Front-panel register editing: one setup register changed from the panel.
//
// An edit reads the register's class, value, bounds or enumeration texts
// (Map2, requester 3073), lets Up and Down change the value one digit or
// one choice at a time, builds the texts the setup menu draws (the edit
// record), checks the finished value and writes it: the owning module
// offline, the write, the module online, all under the password entered at
// the panel as the display thread's own task password. It also owns the
// eight-digit password entry, the change of the user-0 password and the
// switch that turns password security off.
//
// Handled classes: 22 enumerated, 24 bounded numeric, 47 string (only the
// network addresses 4936, 4937, 4938, 4991 and the MAC address 39580, view
// only), and the pseudo-classes 0xFFFF (the user-0 password, handle 0xFFFF)
// and 0xFFFE (password security on/off, handle 0xFFFE).
//
// No password is ever drawn: in the password entry and the password edit
// every digit but the one under the cursor is '*' in the edit record, the
// password edit starts from eight zeros (from "FAC DEFAULT" while security
// is off), and the factory default is only compared with, never printed.
//
// Everything here runs in the display thread under the framework lock.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/anydata.h"

inline constexpr uint16_t VYN_UP_PASSWORD_HANDLE = 0xFFFF;
inline constexpr uint16_t VYN_UP_SECURITY_HANDLE = 0xFFFE;

inline constexpr int32_t VYN_UP_CLASS_ENUM = 22;
inline constexpr int32_t VYN_UP_CLASS_NUMERIC = 24;
inline constexpr int32_t VYN_UP_CLASS_STRING = 47;
inline constexpr int32_t VYN_UP_CLASS_PASSWORD = 0xFFFF;
inline constexpr int32_t VYN_UP_CLASS_SECURITY = 0xFFFE;

// The network address registers, in this order: IP address, subnet mask,
// gateway, SMTP server, MAC address (view only).
inline constexpr std::array<uint16_t, 5> vyn_up_TcpHandles = {4936, 4937, 4938, 4991, 39580};

// Directions of a step or a cursor move.
inline constexpr uint32_t VYN_UP_DOWN = 0;     // a step down; the cursor one digit right
inline constexpr uint32_t VYN_UP_UP = 1;       // a step up; the cursor one digit left
inline constexpr uint32_t VYN_UP_REFRESH = 2;  // no change, the texts rebuilt

inline constexpr std::size_t VYN_UP_TEXT_SIZE = 45;
inline constexpr uint32_t VYN_UP_PASSWORD_MAX = 99999999;
inline constexpr uint32_t VYN_UP_PASSWORD_DIGITS = 8;

// Results of VYN_UP_CheckRange and VYN_UP_DoVerify.
inline constexpr int VYN_UP_RANGE_BAD = 0;
inline constexpr int VYN_UP_RANGE_OK = 1;
inline constexpr int VYN_UP_RANGE_MASK = 2;
inline constexpr int VYN_UP_RANGE_GATEWAY = 5;
inline constexpr int VYN_UP_VERIFY_OK = 0;
inline constexpr int VYN_UP_VERIFY_WRONG = 1;
inline constexpr int VYN_UP_VERIFY_LOCKED_OUT = 2;

// The edit record the setup menu draws. For a value: text 1 the value,
// text 2 the minimum, text 3 the maximum, `cursor` the character position
// of the cursor counted from the right end of text 1 (0: none). For a
// choice: the previous, current and next choice.
struct VynEditBuffer {
  int32_t regClass;
  int32_t lineCount;  // 1 to 3
  int32_t cursor;
  std::array<char, VYN_UP_TEXT_SIZE> text1;
  std::array<char, VYN_UP_TEXT_SIZE> text2;
  std::array<char, VYN_UP_TEXT_SIZE> text3;
};

extern VynEditBuffer VYNbuffer;

// Starting, stepping and ending an edit.
int VYN_UP_SetupVynEdit(VynEditBuffer* edit, uint16_t handle);
void VYN_UP_EditVynRegister(VynEditBuffer* edit, uint16_t handle, uint32_t direction);
void VYN_UP_ShiftCursor(uint32_t direction);
void VYN_UP_ResetCursor();
void VYN_UP_SelectIPEdit(VynEditBuffer* edit, uint16_t handle);
int VYN_UP_CheckUpdate(uint16_t handle);
int VYN_UP_CheckRange(uint16_t handle);
int VYN_UP_SaveVynRegister(uint16_t handle);

// The text of the enumeration entry now selected ("" outside an
// enumeration edit); for the range hooks of a variant's menu.
const char* VYN_UP_SelectedEnumText();

// Password entry.
int VYN_UP_SetupVerify(VynEditBuffer* edit);
void VYN_UP_EditVerify(VynEditBuffer* edit, uint32_t direction);
void VYN_UP_ShiftVerifyCursor(uint32_t direction);
void VYN_UP_ResetVerifyCursor();
// Clears the entered password (all bits set), as setup mode is entered.
void VYN_UP_ClearVerify();
// Checks the entered password through the login-attempt log (front panel,
// user 0): VYN_UP_VERIFY_OK, _WRONG or _LOCKED_OUT.
int VYN_UP_DoVerify();

// Lower-level operations.
// 10 to the power n - 1 (1 for n <= 1).
uint32_t VYN_UP_PowTen(uint32_t n);
// 1 when the digit at the position (1 = last) of the value is 0 (direction
// 0) or 9 (direction 1).
int VYN_UP_CompensateForRoll(uint32_t position, uint32_t direction, int64_t value);
// Prints a numeric value zero-padded to at least `width` digits; answers
// the cursor's character position from the right.
int VYN_UP_WriteNumericToBuffer(char* text, std::size_t size, const AnyData* value, uint32_t width);
// 1 when the numeric value being edited lies within the register's bounds.
int VYN_UP_CheckNBRange();
// Writes one value: the owning module offline, the write, the module online
// again, under the entered password; 1 only when all three succeeded.
int VYN_UP_WriteVynRegister(uint16_t handle, AnyData* value);
// Element n of a numeric array as a simple AnyData of the element type; 0
// for an array of another kind.
int AnyData_Copy_PointFromArray(const AnyData* array, AnyData* out, uint32_t n);
