// Boolean registers (class 21).
#include "framework/bvreg.h"

#include <array>

#include "framework/evr.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/regclass.h"
#include "framework/str_texts.h"
#include "framework/vynutil.h"
#include "host/time_ravo.h"

// Answers method calls on boolean registers by finding the catalogue row for a number, passing the
// call through the shared register-class steps, and handling what is left in one switch. The row
// leads to the value cell, the declared texts, the optional time stamp and the parent module.
// Reads, writes, create, destroy and both start-up passes work on that same cell, so a value
// change shows at once in the text replies. Label lookups come before the declared texts, which in
// turn come before the built-in ON and OFF.
AnyData unused_bvreg{1, ADT_EXCEPTION, {0}};

namespace {

// clang-format off
constexpr std::array<MethodSecurity, 19> BV_MethodSecurity_ReadWrite = {{
    {1, 16},  {2, 16},  {3, 16},  {128, 32}, {129, 16}, {130, 16}, {131, 16}, {132, 16}, {133, 16},  {20, 16},
    {21, 16}, {22, 32}, {28, 16}, {29, 16},  {30, 16},  {31, 16},  {32, 16},  {500, 32}, {501, 32},
}};
// Differs from the read-write table only in the entry for method 22, which has 1 in place of 32. A
// method added to one table belongs in the other as well.
constexpr std::array<MethodSecurity, 19> BV_MethodSecurity_ReadOnly = {{
    {1, 16},  {2, 16}, {3, 16},  {128, 32}, {129, 16}, {130, 16}, {131, 16}, {132, 16}, {133, 16},  {20, 16},
    {21, 16}, {22, 1}, {28, 16}, {29, 16},  {30, 16},  {31, 16},  {32, 16},  {500, 32}, {501, 32},
}};
// clang-format on

constexpr const char BV_DEFAULT_ON[] = "ON";
constexpr const char BV_DEFAULT_OFF[] = "OFF";

const RegisterRow* bv_row(uint16_t number) { return REGCAT_table(RegClass::Boolean).find(number); }

const RegisterRow* bv_row_of_handle(uint16_t handle) {
  // A handle that does not belong to this class ends here as a null row, so the marker number is
  // not looked up in the table.
  const uint16_t number = REGCAT_handle_to_number(RegClass::Boolean, handle);
  return number == REGCAT_NO_NUMBER ? nullptr : bv_row(number);
}

// Only the registers declared writable (the External Boolean outputs) take
// client writes.
bool bv_writable(const RegisterRow& row) { return (row.decl->flags & REG_WRITABLE) != 0; }

// Tests the same flag as bv_write, so the table chosen here and the check made at the write agree.
std::span<const MethodSecurity> bv_security(const RegisterRow& row) {
  if (bv_writable(row)) return BV_MethodSecurity_ReadWrite;
  return BV_MethodSecurity_ReadOnly;
}

const char* bv_on_text(const RegisterRow& row) {
  return row.decl->on_text != nullptr ? row.decl->on_text : BV_DEFAULT_ON;
}
const char* bv_off_text(const RegisterRow& row) {
  return row.decl->off_text != nullptr ? row.decl->off_text : BV_DEFAULT_OFF;
}

void bv_set_not_available(AnyData* cell) { AnyData_Set_Exception(cell, 0); }

bool bv_not_available(const AnyData* cell) { return cell->type == ADT_EXCEPTION; }

// A register's value when it is created or destroyed.
void bv_reset(const RegisterRow& row) { bv_set_not_available(row.value); }

int bv_not_available_reply(AnyData* a) { return REGCLASS_fail(a, EXC_NOT_AVAILABLE, Str_NotAvailable); }

// The label of the given kind, else the default text, as a text reply.
int bv_label_or_text(const RegisterRow& row, uint16_t kind, const char* text, AnyData* a) {
  // The label read works on the caller's own argument and may alter it even when it finds nothing.
  // The copy puts the argument back so the fallback text reply starts from what the caller passed.
  const AnyData caller = *a;
  if (LABELS_Read_Label(a, row.handle, kind)) return 1;
  *a = caller;
  return REGCLASS_reply_text(a, text);
}

// The on or off text the display shows: the label when programmed, else the
// default text.
const char* bv_current_text(const RegisterRow& row, uint16_t kind) {
  const char* text = nullptr;
  if (LABLES_Get_Label_Pointer(row.handle, kind, &text) && text != nullptr) return text;
  return kind == LABEL_KIND_ON ? bv_on_text(row) : bv_off_text(row);
}

// The order is permission, argument type, cell, parent module, time stamp. A refused write returns
// before the cell is touched, so neither the module nor the stamp sees it.
int bv_write(const RegisterRow& row, AnyData* a, uint16_t requester) {
  if (!bv_writable(row)) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_LowSecurity);
  if (a->type == ADT_BOOLEAN_PTR) {
    // Any nonzero argument is stored as 1. Method 32 compares with 1 and the power-up check
    // accepts only 0 or 1, so the cell must hold no other number.
    AnyData_Set_Boolean(row.value, AnyData_CastTo_Boolean(a) != 0 ? 1 : 0);
  } else if (a->type == ADT_MAKE_NOT_AVAILABLE) {
    bv_set_not_available(row.value);
  } else {
    return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_GetLost);
  }
  // The module learns of the client's write; its answer does not change the
  // write, so it gets a copy of the argument and cannot disturb the reply.
  AnyData told = *a;
  Map2(row.parent, VYN_INT_OUTPUT_WRITTEN, &told, requester);
  if (TimeStamp* stamp = row.decl->stamps.at(row.instance)) TimeGet(stamp);
  return REGCLASS_reply_true(a);
}

}  // namespace

int BV_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  const RegisterRow* row = bv_row(index);
  // A result of 0 or more is the finished answer; a negative one means carry on. The row is
  // dereferenced from here on, so a number without a row has to be answered by this call.
  if (int done = REGCLASS_open(row, &unused_bvreg, method, a, bv_reset, REGCLASS_reply_true); done >= 0) return done;
  AnyData* cell = row->value;

  if (int done = REGCLASS_common_method(*row, BV_CLASS_ID, bv_security(*row), method, a, requester); done >= 0)
    return done;

  switch (method) {
    case VYN_READ_TIMESTAMP: {
      TimeStamp now{};
      const TimeStamp* stamp = row->decl->stamps.at(row->instance);
      // A register declared without a stamp answers with the current time.
      if (stamp == nullptr) {
        TimeGet(&now);
        stamp = &now;
      }
      AnyData_Set_Timestamp_Point(a, stamp);
      return 1;
    }
    case VYN_READ_VALUE:
      // Tested before the cast, so a missing value is reported as such and not as a boolean.
      if (bv_not_available(cell)) return bv_not_available_reply(a);
      AnyData_Set_Boolean_Point(a, AnyData_CastTo_Boolean(cell) != 0 ? 1 : 0);
      return 1;
    case VYN_WRITE_VALUE: return bv_write(*row, a, requester);
    case 28: return REGCLASS_reply_text(a, bv_on_text(*row));
    case 29: return REGCLASS_reply_text(a, bv_off_text(*row));
    case 30: return bv_label_or_text(*row, LABEL_KIND_ON, bv_on_text(*row), a);
    case 31: return bv_label_or_text(*row, LABEL_KIND_OFF, bv_off_text(*row), a);
    // Picks the text by the present value: with no label and no declared texts, a cell holding 1
    // answers "ON" and one holding 0 answers "OFF".
    case 32:
      if (bv_not_available(cell)) return bv_not_available_reply(a);
      if (AnyData_CastTo_Boolean(cell) == 1) return bv_label_or_text(*row, LABEL_KIND_ON, bv_on_text(*row), a);
      return bv_label_or_text(*row, LABEL_KIND_OFF, bv_off_text(*row), a);
    case VYN_WRITE_ON_LABEL: return LABELS_Write_Label(a, row->handle, LABEL_KIND_ON, requester);
    case VYN_WRITE_OFF_LABEL: return LABELS_Write_Label(a, row->handle, LABEL_KIND_OFF, requester);
    // Hands out a pointer to the text itself. The cast only fits it to the void pointer argument;
    // the text can be a string literal, so it must not be written through.
    case 30008: AnyData_Set_VoidPointer_Point(a, const_cast<char*>(bv_current_text(*row, LABEL_KIND_ON))); return 1;
    case 30009: AnyData_Set_VoidPointer_Point(a, const_cast<char*>(bv_current_text(*row, LABEL_KIND_OFF))); return 1;
    case VYN_INT_DESTROY: return REGCLASS_destroy(*row, a, bv_reset, REGCLASS_reply_true);
    default: return REGCLASS_fail(a, EXC_INVALID_REQUEST, Str_GetLost);
  }
}

void BV_Factory_Init() { REGCLASS_factory_init(RegClass::Boolean, bv_reset); }

void BV_PowerUp_Init() {
  for (const RegisterRow& row : REGCAT_table(RegClass::Boolean).rows) {
    AnyData* cell = row.value;
    // Both type and number must fit: a boolean cell holding 2 is reset and logged, while one
    // already marked not available is kept without an event.
    const bool sound_boolean = cell->type == ADT_BOOLEAN && (cell->v.u32 == 0 || cell->v.u32 == 1);
    if (!sound_boolean && !bv_not_available(cell)) {
      bv_set_not_available(cell);
      EVR_writeEventWithCurrentTime(255, 0, 0, &AnyStr_Internal, row.handle, &AnyStr_Reinit);
    }
    // Recomputed for each row at every power-up, after any repair: a parent whose class reads 0
    // gives flag 1.
    cell->flag = VYNUTIL_VYNReadClass(row.parent) != 0 ? 0 : 1;
  }
}

AnyData* BV_Get_ValuePointer(uint16_t handle) { return REGCLASS_value_pointer(bv_row_of_handle(handle)); }

// Gives the declared or default text and ignores a programmed label, unlike methods 30 and 30008.
const char* BV_Get_OnNamePtr(uint16_t handle) {
  const RegisterRow* row = bv_row_of_handle(handle);
  return row != nullptr ? bv_on_text(*row) : nullptr;
}

const char* BV_Get_OffNamePtr(uint16_t handle) {
  const RegisterRow* row = bv_row_of_handle(handle);
  return row != nullptr ? bv_off_text(*row) : nullptr;
}

int BV_Set_CreateFlag(uint16_t handle, uint8_t flag) {
  return REGCLASS_set_create_flag(bv_row_of_handle(handle), flag);
}

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(4, BV_Factory_Init));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(87, BV_PowerUp_Init));
