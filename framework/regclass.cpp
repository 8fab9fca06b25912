// Replies shared by the boolean, enumerated and string register classes.
#include "framework/regclass.h"

#include <cstring>

#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/str_texts.h"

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

bool REGCLASS_carries_exception(const AnyData* a) {
  return a->type == ADT_EXT_EXCEPTION || a->type == ADT_EXCEPTION;
}

int REGCLASS_refused(AnyData* a) {
  if (!REGCLASS_carries_exception(a)) REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_GetLost);
  return 0;
}

int REGCLASS_ask_parent(uint16_t parent, uint16_t method, AnyData* a, uint16_t register_handle) {
  if (Map2(parent, method, a, register_handle) != 0) return 1;
  return REGCLASS_refused(a);
}

int REGCLASS_common_method(const RegisterRow& row, int32_t class_id, std::span<const MethodSecurity> security,
                           uint16_t method, AnyData* a, uint16_t requester) {
  switch (method) {
    case VYN_READ_CLASS:
      AnyData_Set_UINT32_POINT(a, static_cast<uint32_t>(class_id));
      return 1;
    case VYN_READ_NAME:
      return COM_Read_Name(a, row.handle);
    case VYN_READ_LABEL: {
      // The failed label read leaves its exception where the name goes, so
      // the name is written over the caller's AnyData as it came.
      const AnyData caller = *a;
      if (LABELS_Read_Label(a, row.handle, LABEL_KIND_LABEL)) return 1;
      *a = caller;
      return COM_Read_Name(a, row.handle);
    }
    case VYN_WRITE_LABEL:
      return LABELS_Write_Label(a, row.handle, LABEL_KIND_LABEL, requester);
    case VYN_READ_SECURITY_LEVEL:
      return COM_Read_SecurityLevel(a, security);
    case VYN_READ_ALL_SECURITY_LEVELS:
      return COM_Read_AllSecurityLevels(a, security);
    case VYN_READ_PARENT:
      return COM_Read_ParentHandle(a, row.parent);
    case VYN_READ_OWNERS:
      return COM_Read_Owners(a, row.handle);
    case VYN_IS_A:
      return COM_IsA(a, class_id);
    default:
      return -1;
  }
}
