// Pulse registers (class 26).
#include "framework/dtreg.h"

#include <array>

#include "framework/common.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/numreg_util.h"
#include "framework/regclass.h"
#include "framework/str_texts.h"

// Answers method calls on pulse registers and steps their 16-bit counters. DT_Map hands a call to
// dt_method, which looks up the catalogue row and lets the shared open and common-method steps
// answer first; value reads, writes and destroys come after them. An accepted client pulse goes
// through DT_GenPulse, the same function modules use, so both advance one counter. The start-up
// functions zero the counters and set the create flags by whether the parent module exists.
AnyData unused_dtreg{1, ADT_EXCEPTION, {0}};

namespace {

// clang-format off
constexpr std::array<MethodSecurity, 12> DT_MethodSecurity_ReadWrite = {{
    {1, 16},   {2, 16},   {3, 16},  {128, 32}, {129, 16}, {130, 16},
    {131, 16}, {132, 16}, {133, 16}, {20, 1},   {21, 16},  {22, 32},
}};
// Differs from the table above only in method 22, which has 1 here and 32 there; keep the other
// rows alike.
constexpr std::array<MethodSecurity, 12> DT_MethodSecurity_ReadOnly = {{
    {1, 16},   {2, 16},   {3, 16},  {128, 32}, {129, 16}, {130, 16},
    {131, 16}, {132, 16}, {133, 16}, {20, 1},   {21, 16},  {22, 1},
}};
// clang-format on

const RegisterRow* dt_row(uint16_t number) { return numreg::row_of_number(RegClass::Pulse, number); }

// Only the registers declared writable (the External Pulse outputs) take
// client pulses.
bool dt_writable(const RegisterRow& row) { return (row.decl->flags & REG_WRITABLE) != 0; }

std::span<const MethodSecurity> dt_security(const RegisterRow& row) {
  if (dt_writable(row)) return DT_MethodSecurity_ReadWrite;
  return DT_MethodSecurity_ReadOnly;
}

// Not available keeps the count in the slot, so the next pulse steps on from
// the count consumers saw last and is never mistaken for no pulse.
void dt_set_not_available(AnyData* cell) { AnyData_Set_Type(cell, ADT_EXCEPTION); }
// The type alone decides, since the slot still holds the old count.
bool dt_not_available(const AnyData* cell) { return cell->type == ADT_EXCEPTION; }

int dt_write(const RegisterRow& row, AnyData* a, uint16_t requester) {
  if (!dt_writable(row)) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_LowSecurity);
  if (a->type == ADT_MAKE_NOT_AVAILABLE)
    dt_set_not_available(row.value);
  else
    DT_GenPulse(row.value);
  // The module learns of the client's pulse on a copy of the argument, so
  // its answer cannot disturb the reply.
  AnyData told = *a;
  // The cell has already changed by now, and the module's result is ignored, so its answer cannot
  // undo the pulse.
  Map2(row.parent, VYN_INT_OUTPUT_WRITTEN, &told, requester);
  return numreg::reply_true(a);
}

int dt_method(uint16_t number, uint16_t method, AnyData* a, uint16_t requester) {
  const RegisterRow* row = dt_row(number);
  // A result of 0 or 1 is final and a negative one means carry on. It must come first, because the
  // code below uses the row without a null test.
  if (int done = REGCLASS_open(row, &unused_dtreg, method, a, nullptr, numreg::reply_true); done >= 0) return done;
  AnyData* cell = row->value;

  if (int done = REGCLASS_common_method(*row, DT_CLASS_ID, dt_security(*row), method, a, requester); done >= 0)
    return done;

  switch (method) {
    case VYN_READ_TIMESTAMP: return REGCLASS_fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    case VYN_READ_VALUE: {
      // Without this test the count kept in the slot would be reported as a current value.
      if (dt_not_available(cell)) return REGCLASS_fail(a, EXC_NOT_AVAILABLE, Str_NotAvailable);
      // Clients get a plain uint16, not the pulse tag: a cell at count 7 is answered as the number
      // 7.
      const AnyData count = AnyData_Make(ADT_UINT16, cell->v.u16);
      numreg::reply_value(a, &count);
      return 1;
    }
    case VYN_WRITE_VALUE: return dt_write(*row, a, requester);
    case VYN_INT_DESTROY: return REGCLASS_destroy(*row, a, nullptr, numreg::reply_true);
    default: return REGCLASS_fail(a, EXC_INVALID_REQUEST, Str_GetLost);
  }
}

}  // namespace

int DT_Map(uint16_t number, uint16_t method, AnyData* a, uint16_t requester) {
  return dt_method(number, method, a, requester);
}

uint16_t DT_GenPulse(AnyData* value) {
  const uint16_t count = static_cast<uint16_t>(value->v.u16 + 1u);
  // Setting the tag also ends a not-available state: a cell that kept count 7 becomes a valid 8.
  AnyData_Set_Delta(value, count);
  return count;
}

void DT_Factory_Init() {
  for (const RegisterRow& row : REGCAT_table(RegClass::Pulse).rows) {
    AnyData_Set_Delta(row.value, 0);
    row.value->flag = 1;
  }
}

void DT_Factory_Init_Create_Flags() {
  // Flags are only cleared here; rows without a parent keep the 1 from DT_Factory_Init.
  for (const RegisterRow& row : REGCAT_table(RegClass::Pulse).rows)
    if (numreg::parent_exists(row.parent)) row.value->flag = 0;
}

void DT_PowerUp_Init() {
  for (const RegisterRow& row : REGCAT_table(RegClass::Pulse).rows) {
    AnyData_Set_Delta(row.value, 0);
    row.value->flag = numreg::parent_exists(row.parent) ? 0 : 1;
  }
}

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(7, DT_Factory_Init));
// Place 96 lies after the modules' own factory steps, such as 22 and 34, whereas place 7 lies
// before them.
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(96, DT_Factory_Init_Create_Flags));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(5, DT_PowerUp_Init));
