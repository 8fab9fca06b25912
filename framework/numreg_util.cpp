// Helpers shared by the bounded numeric, numeric and pulse registers.
#include "framework/numreg_util.h"

#include "framework/regclass.h"
#include "framework/vynutil.h"

namespace numreg {

const RegisterRow* row_of_number(RegClass cls, uint16_t number) { return REGCAT_table(cls).find(number); }

// The sentinel is tested before the lookup so that it is never taken for a register number.
// Callers get null both for a foreign handle and for a number without a row.
const RegisterRow* row_of_handle(RegClass cls, uint16_t handle) {
  const uint16_t number = REGCAT_handle_to_number(cls, handle);
  return number == REGCAT_NO_NUMBER ? nullptr : row_of_number(cls, number);
}

// Brings direct and pointer forms to one simple value. On false, q is left cleared.
bool fetch_plain(const AnyData* a, AnyData* q) {
  *q = AnyData{};
  switch (a->type) {
    case ADT_FLOAT:
    case ADT_INT32:
    case ADT_UINT32:
    case ADT_INT16:
    case ADT_UINT16:
    case ADT_INT8:
    case ADT_UINT8:
    case ADT_COMPLEX:
    case ADT_BOOLEAN:
    case ADT_FIXED3:
    case ADT_FIXED6: AnyData_Copy(a, q); return true;
    case ADT_FLOAT_PTR:
    case ADT_INT32_PTR:
    case ADT_UINT32_PTR:
    case ADT_INT16_PTR:
    case ADT_UINT16_PTR:
    case ADT_INT8_PTR:
    case ADT_UINT8_PTR:
    case ADT_COMPLEX_PTR:
    case ADT_BOOLEAN_PTR:
    case ADT_FIXED3_PTR:
    case ADT_FIXED6_PTR: AnyData_Copy_PointToSimple(a, q); return true;
    // Narrowing to float can lose digits: 16777217.0 arrives as 16777216.0.
    case ADT_DOUBLE_PTR: AnyData_Set_Float(q, AnyData_CastTo_Float(a)); return true;
    case ADT_HANDLE_PTR: AnyData_Set_UINT16(q, AnyData_CastTo_UINT16(a)); return true;
    default: return false;
  }
}

// A pointer form receives the value through its pointer; any other argument is itself overwritten
// with the value.
void reply_value(AnyData* a, const AnyData* value) {
  if (AnyData_IsPointerTag(a->type))
    AnyData_Copy_SimpleToPoint(value, a);
  else
    AnyData_Copy(value, a);
}

int reply_true(AnyData* a) {
  // A pointer form with a null pointer has nowhere to store the answer, so the argument itself
  // becomes a boolean.
  if (AnyData_IsPointerTag(a->type) && a->v.ptr != nullptr) return REGCLASS_reply_true(a);
  AnyData_Set_Boolean(a, 1);
  return 1;
}

// Class 0 counts as no module.
bool parent_exists(uint16_t parent) { return VYNUTIL_VYNReadClass(parent) != 0; }

}  // namespace numreg
