// Numeric registers (class 25).
#include "framework/nvreg.h"

#include <array>

#include "framework/evr.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/numreg_util.h"
#include "framework/regclass.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"

AnyData unused_nvreg{1, ADT_EXCEPTION, {0}};
constinit ProvidedList<NvClientOutputs, 8> NV_ClientOutputs{"the numeric outputs clients write"};

namespace {

// clang-format off
constexpr std::array<MethodSecurity, 12> NV_MethodSecurity_ReadWrite = {{
    {1, 16},   {2, 16},   {3, 16},  {128, 32}, {129, 16}, {130, 16},
    {131, 16}, {132, 16}, {133, 16}, {20, 16},  {21, 16},  {22, 32},
}};
constexpr std::array<MethodSecurity, 12> NV_MethodSecurity_ReadOnly = {{
    {1, 16},   {2, 16},   {3, 16},  {128, 32}, {129, 16}, {130, 16},
    {131, 16}, {132, 16}, {133, 16}, {20, 16},  {21, 16},  {22, 1},
}};
// Client outputs kept from label writes.
constexpr std::array<MethodSecurity, 12> NV_MethodSecurity_Block_VYN_write_label_Method = {{
    {1, 16},   {2, 16},   {3, 16},  {128, 1}, {129, 16}, {130, 16},
    {131, 16}, {132, 16}, {133, 16}, {20, 16}, {21, 16},  {22, 32},
}};
// clang-format on

constexpr char Str_NoLabelWrite[] = "This nv_register does not support VYN_write_label method.";

const RegisterRow* nv_row(uint16_t number) { return numreg::row_of_number(RegClass::Numeric, number); }

enum class NvAccess { ReadOnly, ReadWrite, NoLabel };

// The entry whose client output the register is; null for none.
const NvClientOutputs* nv_client_outputs(const RegisterRow& row) {
  for (const NvClientOutputs* outputs : NV_ClientOutputs.all())
    if (outputs->is_one(row.handle) != 0) return outputs;
  return nullptr;
}

NvAccess nv_access(const RegisterRow& row) {
  if ((row.decl->flags & REG_WRITABLE) != 0) return NvAccess::ReadWrite;
  if (const NvClientOutputs* outputs = nv_client_outputs(row))
    return outputs->no_label ? NvAccess::NoLabel : NvAccess::ReadWrite;
  return NvAccess::ReadOnly;
}

std::span<const MethodSecurity> nv_security(NvAccess access) {
  switch (access) {
    case NvAccess::ReadWrite: return NV_MethodSecurity_ReadWrite;
    case NvAccess::NoLabel: return NV_MethodSecurity_Block_VYN_write_label_Method;
    case NvAccess::ReadOnly: break;
  }
  return NV_MethodSecurity_ReadOnly;
}

void nv_set_not_available(AnyData* cell) { AnyData_Set_Exception(cell, 0); }
bool nv_not_available(const AnyData* cell) { return cell->type == ADT_EXCEPTION; }
// A register's value when it is created or destroyed.
void nv_reset(const RegisterRow& row) { nv_set_not_available(row.value); }

// Method 3: the label, else the default label the module gives, else the
// name. A failed read leaves its exception where the next answer goes, so
// each step starts from the caller's AnyData as it came.
int nv_read_label(const RegisterRow& row, AnyData* a) {
  const AnyData caller = *a;
  if (LABELS_Read_Label(a, row.handle, LABEL_KIND_LABEL)) return 1;
  *a = caller;
  if (COM_Read_DefaultLabel(a, row.handle)) return 1;
  *a = caller;
  return COM_Read_Name(a, row.handle);
}

int nv_read_timestamp(const RegisterRow& row, AnyData* a) {
  TimeStamp now{};
  const TimeStamp* stamp = row.decl->stamps.at(row.instance);
  if (stamp == nullptr) {
    TimeGet(&now);
    stamp = &now;
  }
  if (!AnyData_IsPointerTag(a->type)) a->v.raw = 0;  // no buffer: nothing is written through the slot
  AnyData_Set_Timestamp_Point(a, stamp);
  return 1;
}

// Method 22.
int nv_write(const RegisterRow& row, NvAccess access, AnyData* a, uint16_t requester) {
  if (access == NvAccess::ReadOnly) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_LowSecurity);
  if (a->type == ADT_MAKE_NOT_AVAILABLE) {
    nv_set_not_available(row.value);
  } else {
    // Only a value with a plain numeric form can become the register's
    // value; an array or text argument would leave a pointer into the
    // caller's buffer behind.
    AnyData q{};
    if (!AnyData_CheckNumeric(a) || !numreg::fetch_plain(a, &q)) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_GetLost);
    const NvClientOutputs* outputs = nv_client_outputs(row);
    if (outputs != nullptr && outputs->write != nullptr) {
      if (outputs->write(row, a, q, requester) == 0) return 0;
    } else {
      AnyData_Copy(&q, row.value);
    }
  }
  // The module learns of the client's write; its answer does not change the
  // write, so it gets a copy of the argument and cannot disturb the reply.
  AnyData told = *a;
  Map2(row.parent, VYN_INT_OUTPUT_WRITTEN, &told, requester);
  if (TimeStamp* stamp = row.decl->stamps.at(row.instance)) TimeGet(stamp);
  return numreg::reply_true(a);
}

int nv_method(uint16_t number, uint16_t method, AnyData* a, uint16_t requester) {
  const RegisterRow* row = nv_row(number);
  if (int done = REGCLASS_open(row, &unused_nvreg, method, a, nv_reset, numreg::reply_true); done >= 0) return done;
  AnyData* cell = row->value;

  // The value read, the most frequent call, needs no access class.
  if (method == VYN_READ_VALUE) {
    if (nv_not_available(cell)) return REGCLASS_fail(a, EXC_NOT_AVAILABLE, Str_NotAvailable);
    numreg::reply_value(a, cell);
    return 1;
  }
  const NvAccess access = nv_access(*row);
  switch (method) {
    case VYN_READ_LABEL: return nv_read_label(*row, a);
    case VYN_WRITE_LABEL:
      if (access == NvAccess::NoLabel) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_NoLabelWrite);
      break;
    default: break;
  }
  if (int done = REGCLASS_common_method(*row, NV_CLASS_ID, nv_security(access), method, a, requester); done >= 0)
    return done;

  switch (method) {
    case VYN_READ_TIMESTAMP: return nv_read_timestamp(*row, a);
    case VYN_WRITE_VALUE: return nv_write(*row, access, a, requester);
    case VYN_INT_DESTROY: return REGCLASS_destroy(*row, a, nv_reset, numreg::reply_true);
    default: return REGCLASS_fail(a, EXC_INVALID_REQUEST, Str_GetLost);
  }
}

}  // namespace

int NV_Map(uint16_t number, uint16_t method, AnyData* a, uint16_t requester) {
  return nv_method(number, method, a, requester);
}

uint16_t NV_convert_index_to_handle(uint16_t number) { return REGCLASS_number_to_handle(RegClass::Numeric, number); }

uint16_t NV_convert_handle_to_index(uint16_t handle) { return REGCLASS_handle_to_number(RegClass::Numeric, handle); }

void NV_Factory_Init() { REGCLASS_factory_init(RegClass::Numeric, nv_reset); }

void NV_PowerUp_Init() {
  for (const RegisterRow& row : REGCAT_table(RegClass::Numeric).rows) {
    if (!AnyData_CheckSimpleNumeric(row.value)) {
      nv_set_not_available(row.value);
      EVR_writeEventWithCurrentTime(255, 0, 0, &AnyStr_Internal, row.handle, &AnyStr_Reinit);
    }
    row.value->flag = numreg::parent_exists(row.parent) ? 0 : 1;
  }
}

std::span<const MethodSecurity> NV_Get_SecurityPtr(uint16_t handle) {
  const RegisterRow* row = numreg::row_of_handle(RegClass::Numeric, handle);
  if (row == nullptr) return NV_MethodSecurity_ReadOnly;
  return nv_security(nv_access(*row));
}

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(3, NV_Factory_Init));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(86, NV_PowerUp_Init));
