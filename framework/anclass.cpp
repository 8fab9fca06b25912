// AN registers (class 29): name and label only (see anclass.h).
#include "framework/anclass.h"

#include "framework/common.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/str_texts.h"

namespace {
// Built at compile time from a zero-filled array, so each index no loop touches (6, 13 to 21, 28
// to 33) keeps parent 0, which AN_Map reads as "no such register".
constexpr std::array<uint16_t, AN_NUM_REGISTERS> make_an_elements() {
  std::array<uint16_t, AN_NUM_REGISTERS> parents{};
  for (uint16_t i = 0; i <= 5; ++i) parents[i] = static_cast<uint16_t>(0x0700 + i);           // FFT modules
  for (uint16_t i = 7; i <= 12; ++i) parents[i] = 0x0C80;                                     // Data Acquisition
  // The offset restarts at 0 for this group: index 22 gets 0x2800 and index 27 gets 0x2805.
  for (uint16_t i = 22; i <= 27; ++i) parents[i] = static_cast<uint16_t>(0x2800 + (i - 22));  // ITC modules
  return parents;
}
}  // namespace

// The extern declaration in the header gives this constexpr array external linkage; without it the
// name would be local to this file.
constexpr std::array<uint16_t, AN_NUM_REGISTERS> AN_Element = make_an_elements();

// clang-format off
constexpr std::array<MethodSecurity, 14> ALL_ANReg_MethodSecurity = {{
    {1, 16}, {2, 16}, {3, 16}, {128, 32}, {129, 16}, {130, 16}, {131, 16},
    {132, 16}, {133, 16}, {20, 1}, {21, 1}, {22, 1}, {35, 1}, {36, 1},
}};
// clang-format on

void AN_Factory_Init() {}
void AN_PowerUp_Init() {}

int AN_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  // The size test must come first, as it keeps the table lookup within bounds for an index of 34
  // or more.
  if (index >= AN_Element.size() || AN_Element[index] == 0) return MAP2_object_does_not_exist(a);
  const uint16_t handle = static_cast<uint16_t>(AN_FIRST_HANDLE + index);
  switch (method) {
    case VYN_READ_CLASS: return COM_Module_Read_Class(a, AN_CLASS_ID);
    case VYN_READ_NAME: return COM_Read_Name(a, handle);
    case VYN_READ_LABEL: return COM_Read_Label(a, handle);
    case 20:
    case 21:
    case 22:
    case 35:
    // These five methods have entries in the security table, yet answer "not implemented", while a
    // method unknown here gets "invalid request" below; both return 0.
    case 36: AnyData_Set_ExtExcept(a, EXC_NOT_IMPLEMENTED, 0, Str_GetLost); return 0;
    case VYN_WRITE_LABEL: return LABELS_Write_Label(a, handle, LABEL_KIND_LABEL, requester);
    case VYN_READ_SECURITY_LEVEL: return COM_Read_SecurityLevel(a, ALL_ANReg_MethodSecurity);
    case VYN_READ_ALL_SECURITY_LEVELS: return COM_Read_AllSecurityLevels(a, ALL_ANReg_MethodSecurity);
    case VYN_READ_PARENT: return COM_Read_ParentHandle(a, AN_Element[index]);
    case VYN_READ_OWNERS: return COM_Read_Owners(a, handle);
    case VYN_IS_A: return COM_IsA(a, AN_CLASS_ID);
    default: AnyData_Set_ExtExcept(a, EXC_INVALID_REQUEST, 0, Str_GetLost); return 0;
  }
}
