// Replies shared by the boolean, enumerated and string register classes.
#include "framework/regclass.h"

#include <cstring>

#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/str_texts.h"

// Carries a register call through the steps the classes share. A handler first runs REGCLASS_open,
// which deals with absent and uncreated registers, and may then pass the method to
// REGCLASS_common_method; from both, -1 means not answered yet, while 1 and 0 are final results
// with the reply or exception in the caller's AnyData. Callers must compare with -1, since it also
// counts as true. The create flag in the value cell is the shared state: 0 means created.
int REGCLASS_fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

int REGCLASS_reply_text(AnyData* a, const char* text) {
  AnyData_Set_UINT8_ARRAY(a, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text) + 1));
  return 1;
}

int REGCLASS_reply_true(AnyData* a) {
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

bool REGCLASS_carries_exception(const AnyData* a) { return a->type == ADT_EXT_EXCEPTION || a->type == ADT_EXCEPTION; }

// An exception already present is kept, so the more specific reason reaches the client.
int REGCLASS_refused(AnyData* a) {
  if (!REGCLASS_carries_exception(a)) REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_GetLost);
  return 0;
}

int REGCLASS_parent_refused(AnyData* asked, AnyData* a) {
  ExtException rec{};
  if (AnyData_Get_ExtExcept(asked, &rec)) AnyData_Set_ExtExcept(a, rec.code, rec.value, rec.text);
  return REGCLASS_refused(a);
}

int REGCLASS_ask_parent(uint16_t parent, uint16_t method, AnyData* a, uint16_t register_handle) {
  if (Map2(parent, method, a, register_handle) != 0) return 1;
  return REGCLASS_refused(a);
}

uint16_t REGCLASS_number_to_handle(RegClass cls, uint16_t number) {
  const uint16_t handle = REGCAT_number_to_handle(cls, number);
  return handle == REGCAT_NO_NUMBER ? 0 : handle;
}

// Register numbers start at 0, so a result of 0 does not tell whether the handle was found.
uint16_t REGCLASS_handle_to_number(RegClass cls, uint16_t handle) {
  const uint16_t number = REGCAT_handle_to_number(cls, handle);
  return number == REGCAT_NO_NUMBER ? 0 : number;
}

AnyData* REGCLASS_value_pointer(const RegisterRow* row) { return row != nullptr ? row->value : nullptr; }

int REGCLASS_set_create_flag(const RegisterRow* row, uint8_t flag) {
  if (row == nullptr) return 0;
  row->value->flag = flag;
  return 1;
}

void REGCLASS_factory_init(RegClass cls, void (*reset)(const RegisterRow& row)) {
  for (const RegisterRow& row : REGCAT_table(cls).rows) {
    reset(row);
    // Set after the reset, so the flag holds whatever the reset does to the cell. Flags 0x03
    // include REG_CREATED and give 0, created; flags 0x02 give 1.
    row.value->flag = REGCAT_factory_create_flag(row);
  }
}

int REGCLASS_open(const RegisterRow* row, AnyData* unused, uint16_t method, AnyData* a,
                  void (*create)(const RegisterRow& row), int (*reply_true)(AnyData* a)) {
  // Answered before the existence checks, so the cell of an uncreated register can be reached too;
  // its flag tells the caller the state.
  if (method == VYN_INT_VALUE_POINTER) {
    AnyData* cell = unused;
    if (row != nullptr)
      cell = row->value;
    else
      unused->flag = 1;
    AnyData_Set_VoidPointer_Point(a, cell);
    return 1;
  }
  if (row == nullptr) return MAP2_object_does_not_exist(a);
  if (row->value->flag != 0) {
    if (method != VYN_INT_CREATE) return MAP2_object_does_not_exist(a);
    // The value is prepared before the flag is cleared, so the register does not count as created
    // until it is set up.
    if (create != nullptr) create(*row);
    row->value->flag = 0;
    return reply_true(a);
  }
  return -1;
}

int REGCLASS_destroy(const RegisterRow& row, AnyData* a, void (*reset)(const RegisterRow& row),
                     int (*reply_true)(AnyData* a)) {
  if (reset != nullptr) reset(row);
  row.value->flag = 1;
  // Labels are stored by handle, so one left behind would reappear when the register is created
  // again.
  LABELS_Destroy_Label(row.handle);
  return reply_true(a);
}

int REGCLASS_common_method(const RegisterRow& row, int32_t class_id, std::span<const MethodSecurity> security,
                           uint16_t method, AnyData* a, uint16_t requester) {
  switch (method) {
    case VYN_READ_CLASS: AnyData_Set_UINT32_POINT(a, static_cast<uint32_t>(class_id)); return 1;
    case VYN_READ_NAME: return COM_Read_Name(a, row.handle);
    case VYN_READ_LABEL: {
      // The failed label read leaves its exception where the name goes, so
      // the name is written over the caller's AnyData as it came.
      const AnyData caller = *a;
      if (LABELS_Read_Label(a, row.handle, LABEL_KIND_LABEL)) return 1;
      *a = caller;
      return COM_Read_Name(a, row.handle);
    }
    case VYN_WRITE_LABEL: return LABELS_Write_Label(a, row.handle, LABEL_KIND_LABEL, requester);
    case VYN_READ_SECURITY_LEVEL: return COM_Read_SecurityLevel(a, security);
    case VYN_READ_ALL_SECURITY_LEVELS: return COM_Read_AllSecurityLevels(a, security);
    case VYN_READ_PARENT: return COM_Read_ParentHandle(a, row.parent);
    case VYN_READ_OWNERS: return COM_Read_Owners(a, row.handle);
    case VYN_IS_A: return COM_IsA(a, class_id);
    default: return -1;
  }
}
