// Bounded numeric registers (class 24).
#include "framework/nbreg.h"

#include <array>
#include <cmath>

#include "framework/evr.h"
#include "framework/fac.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/numreg_util.h"
#include "framework/regclass.h"
#include "framework/str_texts.h"

// Constant initialisation puts the list in its starting state before the dynamic initialisers of
// other source files run, so they can already use it. NB_Factory_Init walks it to let each owner
// set the data types of its own cells.
constinit ProvidedList<NbCellOwner, 4> NB_CellOwners{"the owners of bounded registers' cells"};

AnyData unused_nbreg{1, ADT_EXCEPTION, {0}};

namespace {

// clang-format off
constexpr std::array<MethodSecurity, 14> NB_MethodSecurity_ReadWrite = {{
    {1, 16},   {2, 16},   {3, 16}, {128, 32}, {129, 16}, {130, 16}, {131, 16},
    {132, 16}, {133, 16}, {20, 1}, {21, 16},  {22, 32},  {540, 16}, {541, 1},
}};
// Differs from the read-write table only in the entry for method 22, which has 1 here and 32
// there. A change to any other entry belongs in both tables, or the two kinds of register will
// disagree on it.
constexpr std::array<MethodSecurity, 14> NB_MethodSecurity_ReadOnly = {{
    {1, 16},   {2, 16},   {3, 16}, {128, 32}, {129, 16}, {130, 16}, {131, 16},
    {132, 16}, {133, 16}, {20, 1}, {21, 16},  {22, 1},   {540, 16}, {541, 1},
}};
// clang-format on

constexpr uint16_t NB_METHOD_READ_BOUNDS = 540;
constexpr uint16_t NB_METHOD_541 = 541;

const RegisterRow* nb_row(uint16_t number) { return numreg::row_of_number(RegClass::BoundedNumeric, number); }
const RegisterRow* nb_row_of_handle(uint16_t handle) { return numreg::row_of_handle(RegClass::BoundedNumeric, handle); }

bool nb_read_only(const RegisterRow& row) { return (row.decl->flags & REG_READ_ONLY) != 0; }

std::span<const MethodSecurity> nb_security(const RegisterRow& row) {
  if (nb_read_only(row)) return NB_MethodSecurity_ReadOnly;
  return NB_MethodSecurity_ReadWrite;
}

// Dereferences without a test, so every row of this class needs a bounds record in its
// declaration.
const NBBounds& nb_bounds(const RegisterRow& row) { return *row.decl->bounds; }

// Sets the tag together with the value, which undoes any conversion made by an earlier write. The
// create flag is left alone and has to be set separately.
void nb_set_default(const RegisterRow& row) {
  const NBBounds& b = nb_bounds(row);
  AnyData_Set_Simple_Type_and_Value(row.value, b.tag, b.def);
}

// A float that holds a whole number int32 can carry exactly.
bool whole_int32(float f) { return std::trunc(f) == f && f >= -2147483648.0f && f < 2147483648.0f; }

// The parent's refusal of a change: its exception, written into the
// caller's argument, or "Invalid request" when it gave none.
int nb_refused_by_parent(AnyData* a, const AnyData* parent_answer) {
  // The module answers in the buffer that carried the proposed value, so an exception is looked
  // for there and not in the caller's argument.
  ExtException e{};
  if (AnyData_Get_ExtExcept(parent_answer, &e)) {
    AnyData_Set_ExtExcept(a, e.code, e.value, e.text);
    return 0;
  }
  return REGCLASS_refused(a);
}

// Method 22. The caller's argument is rewritten with the stored value only
// once the module has accepted the change, so a refused write leaves it as
// it was (or carrying the refusal).
int nb_write(const RegisterRow& row, AnyData* a, uint16_t requester) {
  if (nb_read_only(row)) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_LowSecurity);
  // The checks and conversions work on this private copy, which keeps the caller's argument intact
  // while the write can still be refused.
  AnyData q{};
  if (!AnyData_CheckPointNumeric(a) || !numreg::fetch_plain(a, &q))
    return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);

  const NBBounds& b = nb_bounds(row);
  // Both bounds are inclusive: with low 1 and high 10, the values 1 and 10 pass. The test comes
  // before the conversion, so it judges the value as the caller sent it.
  const AnyData low = AnyData_Make(b.tag, b.low);
  const AnyData high = AnyData_Make(b.tag, b.high);
  if (!AnyData_LessEqual(&low, &q) || !AnyData_LessEqual(&q, &high))
    return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_OutOfBounds);

  // Without a conversion tag, a float 60.0 is stored as int32 60 while 60.5 stays a float. The
  // cell's tag can therefore differ from the tag of the bounds.
  if (b.convert != 0)
    AnyData_ConvertTo(&q, b.convert);
  else if (q.type == ADT_FLOAT && whole_int32(q.v.f))
    AnyData_ConvertTo(&q, ADT_INT32);

  // The module judges the value as it would be stored, in a buffer of our
  // own.
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer;
  AnyData proposed = AnyData_MakeBuffer(buffer.data());
  AnyData_Copy_SimpleToPoint(&q, &proposed);
  // Nothing has been stored yet, so a refusal here needs no undoing.
  if (Map2(row.parent, VYN_INT_MAY_SETUP_CHANGE, &proposed, row.handle) == 0) return nb_refused_by_parent(a, &proposed);

  AnyData_Copy_SimpleToPoint(&q, a);
  // The old cell is kept because the module is notified after the store: a module that reads the
  // register during the call sees the new value. If it answers 0, the old value goes back.
  const AnyData old = *row.value;
  AnyData_Copy(&q, row.value);
  if (Map2(row.parent, VYN_INT_SETUP_CHANGED, a, row.handle) == 0) {
    AnyData_Copy(&old, row.value);
    return REGCLASS_refused(a);
  }

  // Reached only when both calls to the module succeeded, so refused writes leave no event. The
  // event carries the converted value, not the one the caller sent.
  EVR_writeEventWithCurrentTime(10, 0, requester, &AnyStr_ChangedSetup, row.handle, &q);
  return numreg::reply_true(a);
}

// Method 540: {2; low; high} as an array of the bounds' kind (float for the
// float and fixed-point kinds), in the caller's buffer.
int nb_read_bounds(const RegisterRow& row, AnyData* a) {
  const NBBounds& b = nb_bounds(row);
  const AnyData low = AnyData_Make(b.tag, b.low);
  const AnyData high = AnyData_Make(b.tag, b.high);
  const AnyData count = AnyData_Make(ADT_INT32, 2);
  if (!AnyData_IsPointerTag(a->type)) a->v.raw = 0;  // no buffer: nothing is written through the slot
  // Both bounds share one tag, so the low bound alone decides the array type. The count goes into
  // the same array although it is made as an int32.
  a->type = AnyData_Get_ArrayTypeEquiv(&low);
  AnyData_Copy_ToArray(&count, a, 0);
  AnyData_Copy_ToArray(&low, a, 1);
  AnyData_Copy_ToArray(&high, a, 2);
  return 1;
}

int nb_method(uint16_t number, uint16_t method, AnyData* a, uint16_t requester) {
  const RegisterRow* row = nb_row(number);
  // A result of 0 or more means the call is already answered; a negative one lets it continue. The
  // row is dereferenced right below, so a number without a row must be answered here.
  if (int done = REGCLASS_open(row, &unused_nbreg, method, a, nb_set_default, numreg::reply_true); done >= 0)
    return done;
  AnyData* cell = row->value;

  // The shared methods are tried before the switch, so a case added below for a method answered
  // here would never run.
  if (int done = REGCLASS_common_method(*row, NB_CLASS_ID, nb_security(*row), method, a, requester); done >= 0)
    return done;

  switch (method) {
    case VYN_READ_TIMESTAMP:
    case NB_METHOD_541: return REGCLASS_fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    case VYN_READ_VALUE: numreg::reply_value(a, cell); return 1;
    case VYN_WRITE_VALUE: return nb_write(*row, a, requester);
    case NB_METHOD_READ_BOUNDS: return nb_read_bounds(*row, a);
    case VYN_INT_DESTROY: return REGCLASS_destroy(*row, a, nb_set_default, numreg::reply_true);
    default: return REGCLASS_fail(a, EXC_INVALID_REQUEST, Str_GetLost);
  }
}

}  // namespace

int NB_Map(uint16_t number, uint16_t method, AnyData* a, uint16_t requester) {
  return nb_method(number, method, a, requester);
}

uint16_t NB_convert_index_to_handle(uint16_t number) {
  return REGCLASS_number_to_handle(RegClass::BoundedNumeric, number);
}

uint16_t NB_convert_handle_to_index(uint16_t handle) {
  return REGCLASS_handle_to_number(RegClass::BoundedNumeric, handle);
}

void NB_Factory_Init(int mode) {
  if (mode == 1) {
    REGCLASS_factory_init(RegClass::BoundedNumeric, nb_set_default);
  } else {
    NBReg_Partial_Factory_Init();
  }
  // Must follow the defaults in both modes: nb_set_default writes the tag of the bounds and would
  // overwrite the types set here.
  for (const NbCellOwner* owner : NB_CellOwners.all()) owner->set_data_types();
  NB_Set_FAC_DataTypes();
}

void NBReg_Partial_Factory_Init() {
  for (const RegisterRow& row : REGCAT_table(RegClass::BoundedNumeric).rows) {
    if ((row.decl->flags & REG_KEEP) == 0) nb_set_default(row);
    row.value->flag = REGCAT_factory_create_flag(row);
  }
}

void NB_PowerUp_Init() {}

// Bypasses the steps of nb_write: the owning module is neither asked nor told, and no event is
// logged. The bits are taken as they are, so 1.0 with a float tag is passed as 0x3F800000.
int NB_Set_Value(uint16_t number, uint8_t tag, uint32_t bits) {
  const RegisterRow* row = nb_row(number);
  if (row == nullptr) return 0;
  AnyData_Set_Simple_Type_and_Value(row->value, tag, bits);
  return 1;
}

int NB_Get_LowBound(uint16_t number, AnyData* out) {
  const RegisterRow* row = nb_row(number);
  if (row == nullptr) return 0;
  AnyData_Set_Simple_Type_and_Value(out, nb_bounds(*row).tag, nb_bounds(*row).low);
  return 1;
}

int NB_Get_HighBound(uint16_t number, AnyData* out) {
  const RegisterRow* row = nb_row(number);
  if (row == nullptr) return 0;
  AnyData_Set_Simple_Type_and_Value(out, nb_bounds(*row).tag, nb_bounds(*row).high);
  return 1;
}

int NB_isRegisterSetToFactoryValue(uint16_t handle) {
  const RegisterRow* row = nb_row_of_handle(handle);
  if (row == nullptr) return 0;
  const NBBounds& b = nb_bounds(*row);
  // Compares the tag and the raw bits, not the numeric value. If the default is float 60.0 and a
  // write stored int32 60, the tags differ and the answer is 0.
  return row->value->type == b.tag && row->value->v.u32 == b.def ? 1 : 0;
}

AnyData* NB_Get_ValuePointer(uint16_t handle) { return REGCLASS_value_pointer(nb_row_of_handle(handle)); }

int NB_Set_CreateFlag(uint16_t handle, uint8_t flag) {
  return REGCLASS_set_create_flag(nb_row_of_handle(handle), flag);
}

std::span<const MethodSecurity> NB_Get_SecurityPtr(uint16_t handle) {
  const RegisterRow* row = nb_row_of_handle(handle);
  if (row == nullptr) return NB_MethodSecurity_ReadOnly;
  return nb_security(*row);
}

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(5, NB_Factory_Init));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(6, NB_PowerUp_Init));
