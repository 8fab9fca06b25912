// Enumerated registers (class 22).
#include "framework/enreg.h"

#include <array>
#include <cstring>

#include "framework/evr.h"
#include "framework/ioclass.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/regclass.h"
#include "framework/sop.h"
#include "framework/str_texts.h"

// Answers requests to enumerated registers, whose cells hold a number that clients read and write
// as text. A call enters through EN_Map, which finds the catalogue row, lets the shared REGCLASS
// helpers answer what they can, and leaves the value methods to the switch in en_map. Client
// writes end in en_write, which asks the parent module before and after storing, or in the I/O
// layer for port registers. The factory passes and the accessors by handle work on the same
// catalogue cells directly, without asking the parent or logging an event.
AnyData unused_enreg{1, ADT_EXCEPTION, {0}};

namespace {

// clang-format off
constexpr std::array<MethodSecurity, 13> EN_MethodSecurity_ReadWrite = {{
    {1, 16},  {2, 16},  {3, 16},  {128, 32}, {129, 16}, {130, 16}, {131, 16},
    {132, 16}, {133, 16}, {20, 1}, {21, 16},  {22, 32},  {520, 16},
}};
// Differs from the read/write table only in the row of method 22, which holds 1 instead of 32.
constexpr std::array<MethodSecurity, 13> EN_MethodSecurity_ReadOnly = {{
    {1, 16},  {2, 16},  {3, 16}, {128, 32}, {129, 16}, {130, 16}, {131, 16},
    {132, 16}, {133, 16}, {20, 1}, {21, 16}, {22, 1},   {520, 16},
}};
// clang-format on

constexpr const char EN_Str_IntFault[] = "Qrav Int. Fault";
constexpr const char EN_Str_NotUsed[] = "NotUsed";

constexpr uint16_t EN_METHOD_READ_ENUMERATION = 520;
constexpr uint16_t EN_METHOD_TEXT_POINTER = 30010;
constexpr uint16_t EN_METHOD_READ_NUMBER = 30013;
constexpr uint16_t EN_METHOD_WRITE_NUMBER = 30014;

// The on-board I/O port assignment registers.
constexpr uint16_t EN_IO_FIRST = 31117;
// Both bounds are handles, not register numbers, and both are inclusive. Handle 31117 is 0x7800 +
// 397, so it belongs to register number 397.
constexpr uint16_t EN_IO_LAST = 31291;
// The Factory module's nominal frequency, and a range this model leaves
// empty: neither takes client writes.
constexpr uint16_t EN_NOMINAL_FREQUENCY = 31115;
constexpr uint16_t EN_READ_ONLY_FIRST = 32699;
constexpr uint16_t EN_READ_ONLY_LAST = 32707;

// Registers the partial factory initialisation looks at.
constexpr uint16_t EN_SECURITY_USER_FIRST = 9216;  // parents 0x2400 to 0x240F
constexpr uint16_t EN_SECURITY_USER_LAST = 9231;
// This handle lies in the second block: 36812 is 0x8800 + 1996, which gives register number 2048 +
// 1996 = 4044.
constexpr uint16_t EN_MODBUS_MASTER_SERIAL = 36812;
constexpr uint16_t EN_COM1_PROTOCOL = 31311;
constexpr uint16_t EN_COM4_PROTOCOL = 32180;
constexpr uint16_t EN_PROTOCOL_MODBUS_MASTER = 9;
constexpr uint16_t EN_PORT_COM1 = 3072;
constexpr uint16_t EN_PORT_COM4 = 3077;

// Room for the longest enumeration text (50 characters) and its NUL.
constexpr std::size_t EN_TEXT_BUFFER = 64;

const RegisterRow* en_row(uint16_t number) { return REGCAT_table(RegClass::Enumerated).find(number); }

// Null covers a handle outside the class, so callers test the result before they use the row.
const RegisterRow* en_row_of_handle(uint16_t handle) {
  const uint16_t number = REGCAT_handle_to_number(RegClass::Enumerated, handle);
  return number == REGCAT_NO_NUMBER ? nullptr : en_row(number);
}

bool en_is_io_register(uint16_t handle) { return handle >= EN_IO_FIRST && handle <= EN_IO_LAST; }

// Used both for the security table a client can read and for the check at the top of en_write, so
// the reported level and the actual refusal stay in step. A new read-only register belongs here,
// not in one of the two callers.
bool en_read_only(const RegisterRow& row) {
  return (row.decl->flags & REG_READ_ONLY) != 0 || row.handle == EN_NOMINAL_FREQUENCY ||
         (row.handle >= EN_READ_ONLY_FIRST && row.handle <= EN_READ_ONLY_LAST);
}

std::span<const MethodSecurity> en_security(const RegisterRow& row) {
  if (en_read_only(row)) return EN_MethodSecurity_ReadOnly;
  return EN_MethodSecurity_ReadWrite;
}

std::span<const EnumEntry> en_entries(const RegisterRow& row) {
  return {row.decl->enums->entries, row.decl->enums->count};
}

// Values need not be consecutive or start at 0, so the entry is searched for and not indexed. If
// two entries shared a value, the first would win.
const EnumEntry* en_entry_of_value(const RegisterRow& row, uint16_t value) {
  for (const EnumEntry& e : en_entries(row))
    if (e.value == value) return &e;
  return nullptr;
}

// The match is exact, including case and spaces. A null text matches nothing, which keeps strcmp
// from being called on it.
const EnumEntry* en_entry_of_text(const RegisterRow& row, const char* text) {
  if (text == nullptr) return nullptr;
  for (const EnumEntry& e : en_entries(row))
    if (std::strcmp(e.text, text) == 0) return &e;
  return nullptr;
}

// The entry of the register's current value; null when the cell holds no
// uint16 or a value without an entry.
const EnumEntry* en_current_entry(const RegisterRow& row) {
  if (row.value->type != ADT_UINT16) return nullptr;
  return en_entry_of_value(row, row.value->v.u16);
}

// Also restores the uint16 tag, so a cell that held another type is usable again. The shared open,
// destroy and factory helpers receive this function as a callback.
void en_set_default(const RegisterRow& row) { AnyData_Set_UINT16(row.value, row.decl->enum_default); }

int en_write(const RegisterRow& row, uint16_t method, AnyData* a, uint16_t requester) {
  if (en_read_only(row)) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_LowSecurity);

  const EnumEntry* entry = nullptr;
  // Each method accepts one argument type: text for the plain write, a uint16 pointer for the
  // write by number. A number sent with the plain write method is refused as a wrong data type,
  // even when it is a valid enumeration value.
  if (method == VYN_WRITE_VALUE && a->type == ADT_UINT8_ARRAY) {
    entry = en_entry_of_text(row, static_cast<const char*>(AnyData_CastTo_VoidPtr(a)));
    if (entry == nullptr) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_InvalidString);
  } else if (method == EN_METHOD_WRITE_NUMBER && a->type == ADT_UINT16_PTR) {
    entry = en_entry_of_value(row, AnyData_CastTo_UINT16(a));
    if (entry == nullptr) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_OutOfBounds);
  } else {
    return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
  }

  // The module is asked with the entry's text, so that its setup checks
  // compare names. The text goes into a buffer of our own: a write by value
  // hands over a 16-bit argument, and its text never goes there.
  AnyBuffer<EN_TEXT_BUFFER> text_buffer{};
  // At most 63 characters are copied, which leaves the last of the 64 bytes for the NUL.
  const std::size_t n = strnlen(entry->text, EN_TEXT_BUFFER - 1);
  std::memcpy(text_buffer.bytes, entry->text, n);
  text_buffer.bytes[n] = 0;
  AnyData text_value = AnyData_MakeBuffer(text_buffer.data());
  AnyData_Set_Type(&text_value, ADT_UINT8_ARRAY);
  AnyData* asked = &text_value;

  // The parent's veto comes before the cell is touched, so a refusal here leaves the old value in
  // place. The refusal is carried from the local argument back to the caller's.
  if (Map2(row.parent, VYN_INT_MAY_SETUP_CHANGE, asked, row.handle) == 0) return REGCLASS_parent_refused(asked, a);
  // Stored between the two calls, so a parent that reads the register while it handles the change
  // notice finds the new value.
  AnyData_Set_UINT16(row.value, entry->value);
  if (Map2(row.parent, VYN_INT_SETUP_CHANGED, asked, row.handle) == 0) return REGCLASS_parent_refused(asked, a);

  const AnyData number = AnyData_Make(ADT_UINT16, entry->value);
  // Reached only after the parent has accepted both calls. For a security-related parent the event
  // carries a general text in place of the new number, so the setting can't be read from the log.
  EVR_writeEventWithCurrentTime(10, 0, requester, &AnyStr_ChangedSetup, row.handle,
                                SOP_is_module_handle_related_to_security(row.parent) ? &AnyStr_ValueChanged : &number);
  return REGCLASS_reply_true(a);
}

// 520: the string list {count; text pointers} in the caller's buffer.
int en_read_enumeration(const RegisterRow& row, AnyData* a) {
  // A null buffer gets only the type tag. Otherwise the caller must provide room for one
  // pointer-sized slot more than there are entries.
  if (void* p = AnyData_CastTo_VoidPtr(a)) {
    auto* out = static_cast<unsigned char*>(p);
    const std::span<const EnumEntry> entries = en_entries(row);
    // The count is widened to pointer size so that it fills a whole slot. With three entries and
    // 8-byte pointers, the count is at offset 0 and the texts are at 8, 16 and 24, 32 bytes in
    // all.
    const auto count = static_cast<uintptr_t>(entries.size());
    std::memcpy(out, &count, sizeof count);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const char* text = entries[i].text;
      // Here sizeof text is the size of the pointer, not the length of the string. The list refers
      // to the catalogue's own texts, so the receiver must not change or free them.
      std::memcpy(out + (i + 1) * sizeof text, &text, sizeof text);
    }
  }
  AnyData_Set_Type(a, ADT_STRING_LIST);
  return 1;
}

// 30010: the text of a given value, as a pointer.
int en_text_pointer(const RegisterRow& row, AnyData* a) {
  // Looks up the number in the argument, not the register's current value. The event log relies on
  // this to show the text of a value recorded earlier, which the register may no longer hold.
  const EnumEntry* entry = en_entry_of_value(row, AnyData_CastTo_UINT16(a));
  if (entry == nullptr) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, EN_Str_IntFault);
  void* text = const_cast<char*>(entry->text);
  // The tag decides where the answer goes: through the argument's pointer when it has a buffer,
  // else into the slot itself.
  if (AnyData_IsPointerTag(a->type))
    AnyData_Set_VoidPointer_Point(a, text);
  else
    AnyData_Set_VoidPtr(a, text);  // a value in place holds no buffer: the pointer goes in the slot
  return 1;
}

int en_destroy(const RegisterRow& row, AnyData* a, uint16_t requester) {
  if (en_is_io_register(row.handle)) {
    // The port goes back to the pool.
    AnyBuffer<EN_TEXT_BUFFER> text{};
    // The size of the array includes its NUL, so the copied text is terminated.
    std::memcpy(text.bytes, EN_Str_NotUsed, sizeof EN_Str_NotUsed);
    AnyData not_used = AnyData_MakeBuffer(text.data());
    AnyData_Set_Type(&not_used, ADT_UINT8_ARRAY);
    // The result is not looked at: the register is destroyed whether or not the I/O layer accepts
    // the write.
    IO_Write_Value(row.handle, VYN_WRITE_VALUE, &not_used, requester);
  }
  return REGCLASS_destroy(row, a, en_set_default, REGCLASS_reply_true);
}

int en_map(uint16_t number, uint16_t method, AnyData* a, uint16_t requester) {
  const RegisterRow* row = en_row(number);
  // A result of 0 or more is a finished reply; a negative one means the request is still open. The
  // row is dereferenced below, so this call has to stay first.
  if (int done = REGCLASS_open(row, &unused_enreg, method, a, en_set_default, REGCLASS_reply_true); done >= 0)
    return done;
  AnyData* cell = row->value;

  // Methods shared by the register classes are answered here, so the switch below only sees what
  // is left over.
  if (int done = REGCLASS_common_method(*row, EN_CLASS_ID, en_security(*row), method, a, requester); done >= 0)
    return done;

  switch (method) {
    case VYN_READ_TIMESTAMP: return REGCLASS_fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    case VYN_READ_VALUE: {
      const EnumEntry* entry = en_current_entry(*row);
      if (entry == nullptr) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, EN_Str_IntFault);
      return REGCLASS_reply_text(a, entry->text);
    }
    case VYN_WRITE_VALUE:
    case EN_METHOD_WRITE_NUMBER:
      // Port registers branch off before en_write, so its read-only test, enumeration lookup,
      // parent calls and event are not run for them.
      if (en_is_io_register(row->handle)) {
        if (IO_Write_Value(row->handle, method, a, requester)) return 1;
        return REGCLASS_refused(a);
      }
      return en_write(*row, method, a, requester);
    case EN_METHOD_READ_ENUMERATION:
      if (en_is_io_register(row->handle)) {
        if (IO_Read_Enumerations(row->handle, a)) return 1;
        return REGCLASS_refused(a);
      }
      return en_read_enumeration(*row, a);
    case EN_METHOD_TEXT_POINTER: return en_text_pointer(*row, a);
    // Gives the stored number without checking that it has an enumeration entry, unlike the read
    // as text above.
    case EN_METHOD_READ_NUMBER: AnyData_Set_UINT16_POINT(a, AnyData_CastTo_UINT16(cell)); return 1;
    case VYN_INT_DESTROY: return en_destroy(*row, a, requester);
    default: return REGCLASS_fail(a, EXC_INVALID_REQUEST, Str_GetLost);
  }
}

}  // namespace

int EN_Map(uint16_t number, uint16_t method, AnyData* a, uint16_t requester) {
  return en_map(number, method, a, requester);
}

uint16_t EN_convert_index_to_handle(uint16_t number) { return REGCLASS_number_to_handle(RegClass::Enumerated, number); }

uint16_t EN_convert_handle_to_index(uint16_t handle) { return REGCLASS_handle_to_number(RegClass::Enumerated, handle); }

void EN_Factory_Init(int mode) {
  if (mode != 1) {
    ENReg_Partial_Factory_Init();
    return;
  }
  REGCLASS_factory_init(RegClass::Enumerated, en_set_default);
}

void ENReg_Partial_Factory_Init() {
  bool serial_connection_reset = false;
  for (const RegisterRow& row : REGCAT_table(RegClass::Enumerated).rows) {
    // REG_KEEP alone is not enough: a kept register whose cell no longer holds a uint16 also goes
    // back to its default.
    if ((row.decl->flags & REG_KEEP) == 0 || row.value->type != ADT_UINT16) {
      en_set_default(row);
      if (row.handle == EN_MODBUS_MASTER_SERIAL) serial_connection_reset = true;
    }
    // A Security User module that exists keeps its registers.
    if (row.parent < EN_SECURITY_USER_FIRST || row.parent > EN_SECURITY_USER_LAST)
      row.value->flag = REGCAT_factory_create_flag(row);
  }
  // The Modbus master's serial connection follows the port that runs the
  // Modbus master protocol.
  if (serial_connection_reset) {
    // Done after the loop because the protocol registers may themselves have been reset in it, and
    // the choice must follow their final values. COM1 is tested first and wins when both ports run
    // the protocol; when neither does, the default stays.
    const RegisterRow* com1 = en_row_of_handle(EN_COM1_PROTOCOL);
    const RegisterRow* com4 = en_row_of_handle(EN_COM4_PROTOCOL);
    // Needs no null test: the flag is set only when the loop has met a row with this very handle.
    const RegisterRow* serial = en_row_of_handle(EN_MODBUS_MASTER_SERIAL);
    auto runs_modbus_master = [](const RegisterRow* r) {
      return r != nullptr && r->value->type == ADT_UINT16 && r->value->v.u16 == EN_PROTOCOL_MODBUS_MASTER;
    };
    if (runs_modbus_master(com1))
      AnyData_Set_UINT16(serial->value, EN_PORT_COM1);
    else if (runs_modbus_master(com4))
      AnyData_Set_UINT16(serial->value, EN_PORT_COM4);
  }
}

void EN_PowerUp_Init() {}

// A result of 0 is ambiguous, since it can be a stored value or stand for an unknown handle.
uint16_t EN_Get_Value(uint16_t handle) {
  const RegisterRow* row = en_row_of_handle(handle);
  return row != nullptr ? AnyData_CastTo_UINT16(row->value) : 0;
}

// Meant for internal callers: it checks the enumeration but not the read-only rule, and neither
// asks the parent nor writes an event.
int EN_Set_Value(uint16_t handle, uint16_t value) {
  const RegisterRow* row = en_row_of_handle(handle);
  if (row == nullptr || en_entry_of_value(*row, value) == nullptr) return 0;
  AnyData_Set_UINT16(row->value, value);
  return 1;
}

int EN_Set_CreateFlag(uint16_t handle, uint8_t flag) {
  return REGCLASS_set_create_flag(en_row_of_handle(handle), flag);
}

AnyData* EN_Get_ValuePointer(uint16_t handle) { return REGCLASS_value_pointer(en_row_of_handle(handle)); }

int EN_isRegisterSetToFactoryValue(uint16_t handle) {
  const RegisterRow* row = en_row_of_handle(handle);
  if (row == nullptr) return 0;
  // The tag is tested first because the u16 member only has meaning while the cell holds a uint16.
  return row->value->type == ADT_UINT16 && row->value->v.u16 == row->decl->enum_default ? 1 : 0;
}

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(6, EN_Factory_Init));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(7, EN_PowerUp_Init));
