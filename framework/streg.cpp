// String registers (class 47).
#include "framework/streg.h"

#include <array>
#include <cstring>

#include "framework/evr.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/regclass.h"
#include "framework/str_texts.h"
#include "host/ravo_interfaces.h"

AnyData unused_streg{1, ADT_UINT8_ARRAY, {0}};
uint16_t ST_Setup_Flag = 0;

namespace {

constexpr std::array<MethodSecurity, 12> ST_MethodSecurity_ReadWrite = {{
    {1, 16},
    {2, 16},
    {3, 16},
    {128, 32},
    {129, 16},
    {130, 16},
    {131, 16},
    {132, 16},
    {133, 16},
    {20, 1},
    {21, 16},
    {22, 32},
}};
constexpr std::array<MethodSecurity, 12> ST_MethodSecurity_ReadOnly = {{
    {1, 16},
    {2, 16},
    {3, 16},
    {128, 32},
    {129, 16},
    {130, 16},
    {131, 16},
    {132, 16},
    {133, 16},
    {20, 1},
    {21, 16},
    {22, 1},
}};

constexpr const char ST_Str_TooLong[] = "String is too long";

// Texts only the meter itself sets: the Factory module's identity texts
// (device type, compliance, options, revision, serial number), the factory
// default template, the metering firmware revision, the feature set and the
// network hardware address, and a range this model leaves empty.
struct HandleRange {
  uint16_t first;
  uint16_t last;
};
constexpr HandleRange ST_READ_ONLY[] = {
    {4864, 4868}, {4990, 4990}, {22508, 22509}, {39580, 39580}, {21930, 21938},
};

// Texts a partial factory initialisation keeps: the Ethernet IP address,
// subnet mask and gateway, the SMTP server, the COM2 modem initialisation
// string and answer hours, the default web page, the serial number, the
// device namespace and the device name.
constexpr HandleRange ST_KEPT[] = {
    {4936, 4938}, {4991, 4991}, {20561, 20561}, {20654, 20654}, {22501, 22501}, {4868, 4868}, {22339, 22340},
};
// The Modbus Master Options module's IP addresses: kept, and re-pointed at
// their buffers.
constexpr HandleRange ST_MASTER_ADDRESSES = {39540, 39549};

bool in_ranges(uint16_t handle, std::span<const HandleRange> ranges) {
  for (const HandleRange& r : ranges)
    if (handle >= r.first && handle <= r.last) return true;
  return false;
}

const RegisterRow* st_row(uint16_t number) { return REGCAT_table(RegClass::String).find(number); }

const RegisterRow* st_row_of_handle(uint16_t handle) {
  const uint16_t number = REGCAT_handle_to_number(RegClass::String, handle);
  return number == REGCAT_NO_NUMBER ? nullptr : st_row(number);
}

char* st_buffer(const RegisterRow& row) { return row.decl->text_buffers.at(row.instance); }

const char* st_text(const RegisterRow& row) { return static_cast<const char*>(AnyData_CastTo_VoidPtr(row.value)); }

void st_point_at(const RegisterRow& row, const char* text) {
  AnyData_Set_VoidPtr(row.value, const_cast<char*>(text));
  AnyData_Set_Type(row.value, ADT_UINT8_ARRAY);
}

// Copies at most `size` bytes and ends the text with a NUL within them.
void st_copy(char* destination, const char* source, std::size_t size) {
  if (destination == nullptr || size == 0) return;
  const std::size_t n = source != nullptr ? strnlen(source, size - 1) : 0;
  if (n != 0) std::memcpy(destination, source, n);
  destination[n] = 0;
}

// Where a new text goes: the register's own buffer, or for a copy-into
// register the text its value points at. A register whose value is a
// constant text (a constant cell, or one pointing at its default) has no
// place for a new text and is never written.
char* st_destination(const RegisterRow& row) {
  switch (row.decl->text_kind) {
    case ST_BUFFER: return st_buffer(row);
    case ST_COPY_INTO: return static_cast<char*>(AnyData_CastTo_VoidPtr(row.value));
    default: return nullptr;
  }
}

bool st_read_only(const RegisterRow& row) {
  return (row.decl->flags & REG_READ_ONLY) != 0 || in_ranges(row.handle, ST_READ_ONLY) ||
         (row.decl->text_kind != ST_BUFFER && row.decl->text_kind != ST_COPY_INTO);
}

std::span<const MethodSecurity> st_security(const RegisterRow& row) {
  if (st_read_only(row)) return ST_MethodSecurity_ReadOnly;
  return ST_MethodSecurity_ReadWrite;
}

// Stores a text that is known to fit.
void st_store(const RegisterRow& row, const char* text) {
  char* destination = st_destination(row);
  st_copy(destination, text, row.decl->text_size);
  if (row.decl->text_kind == ST_BUFFER) st_point_at(row, destination);
}

void st_initialize(const RegisterRow& row) {
  switch (row.decl->text_kind) {
    case ST_BUFFER:
      st_copy(st_buffer(row), row.decl->text_default, row.decl->text_size);
      st_point_at(row, st_buffer(row));
      row.value->flag = REGCAT_factory_create_flag(row);
      break;
    case ST_DEFAULT:
      st_point_at(row, row.decl->text_default);
      row.value->flag = REGCAT_factory_create_flag(row);
      break;
    case ST_COPY_INTO:
      st_copy(static_cast<char*>(AnyData_CastTo_VoidPtr(row.value)), row.decl->text_default, row.decl->text_size);
      break;
    default:  // a constant cell
      break;
  }
}

bool st_is_master_address(uint16_t handle) {
  return handle >= ST_MASTER_ADDRESSES.first && handle <= ST_MASTER_ADDRESSES.last;
}

bool st_requires_partial_init(const RegisterRow& row) {
  if (st_is_master_address(row.handle)) return row.value->type != ADT_UINT8_ARRAY;
  return (row.decl->flags & REG_KEEP) == 0 && !in_ranges(row.handle, ST_KEPT);
}

int st_write(const RegisterRow& row, AnyData* a, uint16_t requester) {
  if (st_read_only(row)) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_LowSecurity);
  const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(a));
  if (a->type != ADT_UINT8_ARRAY || text == nullptr) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);

  if (!REGCLASS_ask_parent(row.parent, VYN_INT_MAY_SETUP_CHANGE, a, row.handle)) return 0;
  if (strnlen(text, row.decl->text_size) >= row.decl->text_size)
    return REGCLASS_fail(a, EXC_BAD_ARGUMENT, ST_Str_TooLong);

  if (requester != 0)
    EVR_writeEventWithCurrentTime(10, 0, requester, &AnyStr_ChangedSetup, row.handle, &AnyStr_ValueChanged);

  st_store(row, text);
  if (!REGCLASS_ask_parent(row.parent, VYN_INT_SETUP_CHANGED, a, row.handle)) return 0;
  return REGCLASS_reply_true(a);
}

int st_map(uint16_t number, uint16_t method, AnyData* a, uint16_t requester) {
  const RegisterRow* row = st_row(number);
  if (int done = REGCLASS_open(row, &unused_streg, method, a, st_initialize, REGCLASS_reply_true); done >= 0)
    return done;

  if (int done = REGCLASS_common_method(*row, ST_CLASS_ID, st_security(*row), method, a, requester); done >= 0)
    return done;

  switch (method) {
    case VYN_READ_TIMESTAMP: return REGCLASS_fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    case VYN_READ_VALUE: {
      const char* text = st_text(*row);
      return REGCLASS_reply_text(a, text != nullptr ? text : "");
    }
    case VYN_WRITE_VALUE: return st_write(*row, a, requester);
    case VYN_INT_DESTROY: return REGCLASS_destroy(*row, a, st_initialize, REGCLASS_reply_true);
    default: return REGCLASS_fail(a, EXC_INVALID_REQUEST, Str_GetLost);
  }
}

}  // namespace

int ST_Map(uint16_t number, uint16_t method, AnyData* a, uint16_t requester) {
  return st_map(number, method, a, requester);
}

void ST_Factory_Init(int mode) {
  ST_Setup_Flag = 1;
  const RegisterTable& table = REGCAT_table(RegClass::String);
  if (mode != 2) {
    for (const RegisterRow& row : table.rows) st_initialize(row);
    return;
  }
  for (const RegisterRow& row : table.rows) {
    if (st_requires_partial_init(row)) {
      st_initialize(row);
    } else if (st_is_master_address(row.handle)) {
      if (row.decl->text_kind == ST_BUFFER) st_point_at(row, st_buffer(row));
      row.value->flag = REGCAT_factory_create_flag(row);
      VYNStore_Trigger_Backup();
    }
  }
}

void ST_Factory_Initialize(uint16_t number) {
  if (const RegisterRow* row = st_row(number)) st_initialize(*row);
}

int ST_Does_Register_Require_Initialization_On_Partial_Factory_Init(uint16_t number) {
  const RegisterRow* row = st_row(number);
  return row != nullptr && st_requires_partial_init(*row) ? 1 : 0;
}

void ST_RTCString_Initialize() {}

void ST_PowerUp_Init() {
  for (const RegisterRow& row : REGCAT_table(RegClass::String).rows)
    if (row.decl->text_kind == ST_BUFFER) st_point_at(row, st_buffer(row));
}

const char* ST_Get_Value(uint16_t handle) {
  const RegisterRow* row = st_row_of_handle(handle);
  return row != nullptr ? st_text(*row) : nullptr;
}

int ST_Set_Value(uint16_t handle, const char* text) {
  const RegisterRow* row = st_row_of_handle(handle);
  if (row == nullptr || text == nullptr || st_destination(*row) == nullptr) return 0;
  if (strnlen(text, row->decl->text_size) >= row->decl->text_size) return 0;
  st_store(*row, text);
  return 1;
}

int ST_Set_CreateFlag(uint16_t handle, uint8_t flag) {
  return REGCLASS_set_create_flag(st_row_of_handle(handle), flag);
}

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(9, ST_RTCString_Initialize));
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(10, ST_Factory_Init));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(9, ST_PowerUp_Init));
