// Small questions to an object through Map2 (see vynutil.h).
#include "framework/vynutil.h"

#include <cstring>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/map2.h"

namespace {

// A local AnyData of a pointer form over a local buffer.
template <std::size_t N>
AnyData vynutil_local(AnyBuffer<N>& buffer, uint8_t tag) {
  // The result refers to the caller's buffer rather than to a copy, so the buffer must outlive
  // every use of it. The tag is set last and says which pointer form the called object finds.
  AnyData d = AnyData_MakeBuffer(buffer.data());
  d.type = tag;
  return d;
}

int vynutil_read_list(uint16_t handle, uint16_t method, uint16_t* list) {
  // A null list is refused before any call, so each public list reader built on this answers 0 for
  // it.
  if (list == nullptr) return 0;
  AnyData d{0, ADT_HANDLE_LIST, {}};
  AnyData_Set_UINT16_ARRAY_Pointer(&d, list);
  return Map2(handle, method, &d, REQUESTER_INTERNAL) != 0 ? 1 : 0;
}

}  // namespace

// 0 goes in before the call, and a failed call also answers 0, so 0 stands for "no parent known"
// either way.
uint16_t VYNUTIL_GetParentHandle(uint16_t handle) {
  AnyBuffer<16> buffer{};
  AnyData d = vynutil_local(buffer, ADT_UINT16_PTR);
  AnyData_Set_UINT16_POINT(&d, 0);
  if (!Map2(handle, VYN_READ_PARENT, &d, REQUESTER_INTERNAL)) return 0;
  return AnyData_CastTo_UINT16(&d);
}

int VYNUTIL_IsARegister(uint16_t handle) {
  AnyBuffer<16> buffer{};
  AnyData d = vynutil_local(buffer, ADT_UINT32_PTR);
  // The AnyData carries both question and answer: class 20 goes in, and the reply is read back
  // from the same place.
  AnyData_Set_UINT32_POINT(&d, 20);
  if (!Map2(handle, VYN_IS_A, &d, REQUESTER_INTERNAL)) return 0;
  return AnyData_CastTo_Boolean(&d) != 0 ? 1 : 0;
}

uint32_t VYNUTIL_VYNReadClass(uint16_t handle) {
  AnyBuffer<16> buffer{};
  AnyData d = vynutil_local(buffer, ADT_UINT32_PTR);
  AnyData_Set_UINT32_POINT(&d, 0);
  if (!Map2(handle, VYN_READ_CLASS, &d, REQUESTER_INTERNAL)) return 0;
  return AnyData_CastTo_UINT32(&d);
}

int VYNUTIL_WriteLabel(uint16_t handle, const char* text, uint16_t method) {
  if (method != VYN_WRITE_LABEL && method != VYN_WRITE_ON_LABEL && method != VYN_WRITE_OFF_LABEL) return 0;
  if (text == nullptr) return 0;
  constexpr std::size_t kMaxText = 16;
  // The scan stops after 17 characters, so a longer text is never read to its end. A text of 16
  // gives 16 and passes; one of 17 or more gives 17 and is refused.
  const std::size_t n = strnlen(text, kMaxText + 1);
  if (n > kMaxText) return 0;
  AnyBuffer<32> buffer{};
  AnyData d{};
  if (n == 0) {
    d.type = ADT_VOID;  // erases the label
  } else {
    // n + 1 takes the NUL along, at most 17 bytes, which fit the 32-byte buffer.
    std::memcpy(buffer.bytes, text, n + 1);
    d = vynutil_local(buffer, ADT_UINT8_ARRAY);
  }
  return Map2(handle, method, &d, REQUESTER_INTERNAL) != 0 ? 1 : 0;
}

uint32_t VYNUTIL_ModuleReadManagedClass(uint16_t handle) {
  AnyBuffer<16> buffer{};
  AnyData d = vynutil_local(buffer, ADT_UINT32_PTR);
  AnyData_Set_UINT32_POINT(&d, 0);
  if (!Map2(handle, VYN_MANAGER_READ_CLASS, &d, REQUESTER_INTERNAL)) return 0;
  return AnyData_CastTo_UINT32(&d);
}

int VYNUTIL_ModuleReadOutputHandles(uint16_t handle, uint16_t* list) {
  return vynutil_read_list(handle, VYN_READ_OUTPUT_HANDLES, list);
}

int VYNUTIL_ModuleReadSetupHandles(uint16_t handle, uint16_t* list) {
  return vynutil_read_list(handle, VYN_READ_SETUP_HANDLES, list);
}

int VYNUTIL_ModuleReadCompactedOutputHandles(uint16_t handle, uint16_t* list) {
  // Only a successful read is compacted, because after a failure the count in element 0 cannot be
  // relied on.
  if (!VYNUTIL_ModuleReadOutputHandles(handle, list)) return 0;
  VYNUTIL_CompactHandles(list);
  return 1;
}

int VYNUTIL_ModuleReadCompactedSetupHandles(uint16_t handle, uint16_t* list) {
  if (!VYNUTIL_ModuleReadSetupHandles(handle, list)) return 0;
  VYNUTIL_CompactHandles(list);
  return 1;
}

// The write position never passes the read position, so no entry is overwritten before it is read.
// With {3; 0, 7, 8}, 7 moves to element 1 and 8 to element 2, and the count becomes 2. Entries
// past the new count keep their old values.
void VYNUTIL_CompactHandles(uint16_t* list) {
  if (list == nullptr) return;
  const uint16_t n = list[0];
  uint16_t kept = 0;
  for (uint16_t i = 1; i <= n; ++i)
    if (list[i] != 0) list[++kept] = list[i];
  list[0] = kept;
}

// The state travels in the caller's buffer, which must stay valid for the whole call; null is
// refused.
int VYNUTIL_ModuleWriteState(uint16_t handle, uint32_t state, void* buffer) {
  if (buffer == nullptr) return 0;
  AnyData d = AnyData_MakeBuffer(buffer);
  AnyData_Set_Boolean_Point(&d, state);
  return Map2(handle, VYN_WRITE_STATE, &d, REQUESTER_INTERNAL) != 0 ? 1 : 0;
}

int VYNUTIL_VYNReadSecurityLevel(uint16_t handle, uint16_t method, uint16_t* level) {
  AnyBuffer<16> buffer{};
  AnyData d = vynutil_local(buffer, ADT_UINT16_PTR);
  // The method number asked about goes in, and its level comes back through the same 16-bit value.
  AnyData_Set_UINT16_POINT(&d, method);
  if (!Map2(handle, VYN_READ_SECURITY_LEVEL, &d, REQUESTER_INTERNAL)) return 0;
  // A caller that needs only the success may pass null. On failure the caller's level is left
  // untouched.
  if (level != nullptr) *level = AnyData_CastTo_UINT16(&d);
  return 1;
}
