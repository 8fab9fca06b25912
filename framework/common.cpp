// The method handlers that most classes share (see common.h).
#include "framework/common.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/crc.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/map2_dispatch.h"
#include "framework/rtdiag.h"
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "framework/str_texts.h"
#include "framework/vynnames.h"

namespace {

// A handle list as the framework reads one from an object: the count word,
// then up to COM_MAX_HANDLE_LIST handles.
struct HandleList {
  alignas(8) std::array<uint16_t, COM_MAX_HANDLE_LIST + 1> words{};
  // The count word is filled in by another handler, so it is capped to what the array holds. at()
  // does no check of its own and needs i below count().
  uint16_t count() const { return std::min<uint16_t>(words[0], static_cast<uint16_t>(COM_MAX_HANDLE_LIST)); }
  uint16_t at(uint16_t i) const { return words[1u + i]; }
};

// Method `method` of `handle` into `list` (tag 38); false on failure.
bool com_read_list(uint16_t handle, uint16_t method, HandleList& list, uint16_t requester = REQUESTER_INTERNAL) {
  // Cleared first, so that a callee that writes nothing leaves an empty list behind.
  list.words[0] = 0;
  AnyData d{0, ADT_HANDLE_LIST, {}};
  AnyData_Set_UINT16_ARRAY_Pointer(&d, list.words.data());
  // A callee may return success and still have changed the tag, so both the result and the tag
  // count.
  return Map2(handle, method, &d, requester) != 0 && d.type == ADT_HANDLE_LIST;
}

bool com_list_holds(const HandleList& list, uint16_t handle) {
  for (uint16_t i = 0; i < list.count(); ++i)
    if (list.at(i) == handle) return true;
  return false;
}

// True when the AnyData carries a pointer the reply can be written through.
bool com_has_buffer(const AnyData* a) { return AnyData_IsPointerTag(a->type) && a->v.ptr != nullptr; }

// Replies of one value: through the caller's pointer when there is one,
// else in place (an argument given in place holds no pointer to write
// through).
void com_reply_boolean(AnyData* a, uint32_t value) {
  if (com_has_buffer(a))
    AnyData_Set_Boolean_Point(a, value);
  else
    AnyData_Set_Boolean(a, value);
}

void com_reply_uint32(AnyData* a, uint32_t value) {
  if (com_has_buffer(a))
    AnyData_Set_UINT32_POINT(a, value);
  else
    AnyData_Set_UINT32(a, value);
}

// A text reply (tag 28) into the caller's buffer.
void com_reply_text(AnyData* a, const char* text) {
  // Text beyond COM_NAME_SIZE - 1 characters is cut. The local copy makes sure that the cut text
  // also ends in a zero, which n + 1 then sends along.
  const std::size_t n = strnlen(text, COM_NAME_SIZE - 1);
  char copy[COM_NAME_SIZE];
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  if (com_has_buffer(a)) {
    AnyData_Set_UINT8_ARRAY(a, reinterpret_cast<const uint8_t*>(copy), static_cast<uint32_t>(n + 1));
  } else {
    a->type = ADT_UINT8_ARRAY;  // no buffer to hold the text
    a->v.raw = 0;
  }
}

// A call passed on to another handler failed: when it left no exception,
// the caller's argument would stand in the AnyData as if it were the
// answer, so the refusal gets one of its own.
int com_refused(AnyData* a, uint16_t code, const char* text) {
  if (a->type != ADT_EXT_EXCEPTION) AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

// An AnyData over a local buffer for one call through Map2.
template <std::size_t N>
AnyData com_local(AnyBuffer<N>& buffer, uint8_t tag) {
  // The AnyData points into the caller's buffer, so the buffer must outlive it.
  AnyData d = AnyData_MakeBuffer(buffer.data());
  d.type = tag;
  return d;
}

uint16_t com_read_parent(uint16_t handle, bool* ok) {
  AnyBuffer<16> buffer{};
  AnyData d = com_local(buffer, ADT_UINT16_PTR);
  AnyData_Set_UINT16_POINT(&d, 0);
  *ok = Map2(handle, VYN_READ_PARENT, &d, REQUESTER_INTERNAL) != 0;
  return *ok ? AnyData_CastTo_UINT16(&d) : 0;
}

// A text reply of another object into `out` (COM_NAME_SIZE bytes).
bool com_read_text(uint16_t handle, uint16_t method, uint16_t requester, char* out) {
  AnyBuffer<COM_NAME_SIZE + 24> buffer{};
  AnyData d = com_local(buffer, ADT_UINT8_ARRAY);
  // A text tag alone is not enough: com_reply_text gives that tag with a null pointer when it has
  // no buffer.
  if (!Map2(handle, method, &d, requester) || d.type != ADT_UINT8_ARRAY || d.v.ptr == nullptr) return false;
  const char* text = static_cast<const char*>(d.v.ptr);
  const std::size_t n = strnlen(text, COM_NAME_SIZE - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
  return true;
}

int32_t com_read_class(uint16_t handle, uint16_t requester, bool* ok) {
  AnyBuffer<16> buffer{};
  AnyData d = com_local(buffer, ADT_UINT32_PTR);
  AnyData_Set_UINT32_POINT(&d, 0);
  *ok = Map2(handle, VYN_READ_CLASS, &d, requester) != 0;
  return *ok ? AnyData_CastTo_INT32(&d) : 0;
}

// The registers of a module's output and setup lists (holes and the event
// register left out), each sent `method` with the requester.
void com_send_to_registers(uint16_t module, uint16_t method, uint16_t requester) {
  for (uint16_t list_method : {VYN_READ_OUTPUT_HANDLES, VYN_READ_SETUP_HANDLES}) {
    HandleList list;
    if (!com_read_list(module, list_method, list)) continue;
    for (uint16_t i = 0; i < list.count(); ++i) {
      const uint16_t h = list.at(i);
      if (h == 0 || h == HANDLE_EVENT_REGISTER) continue;
      // Each register gets a fresh buffer, so no answer reaches the next one. The results are
      // dropped: one refusal does not stop the rest.
      AnyBuffer<16> buffer{};
      AnyData d = com_local(buffer, ADT_BOOLEAN_PTR);
      Map2(h, method, &d, requester);
    }
  }
}

// Owners search: the objects below `object` whose lists hold `handle`.
constexpr int kMaxOwnerDepth = 8;

bool com_add_owner(HandleList& owners, uint16_t owner) {
  // COM_MAX_OWNERS must not exceed COM_MAX_HANDLE_LIST, the room in the list.
  if (owners.words[0] >= COM_MAX_OWNERS) return false;  // checked before every append
  owners.words[1u + owners.words[0]] = owner;
  ++owners.words[0];
  return true;
}

// Searches depth first. False means just one thing, that the owners list is full, and ends the
// whole search; an object that cannot be read or lies too deep counts as searched and gives true.
bool com_search_owners(uint16_t object, uint16_t handle, HandleList& owners, int depth) {
  // The root is depth 0, so objects down to depth 8 are looked at. The limit also ends the walk
  // when managers list each other in a ring.
  if (depth > kMaxOwnerDepth) return true;
  bool ok = false;
  const int32_t cls = com_read_class(object, REQUESTER_INTERNAL, &ok);
  if (!ok) return true;
  // A manager lists its children through the setup-handle method. It is the owner of a direct
  // child; other children are searched in turn. A manager that lists itself is not entered again.
  if (cls == CLASS_MANAGER) {
    HandleList children;
    if (!com_read_list(object, VYN_READ_SETUP_HANDLES, children)) return true;
    for (uint16_t i = 0; i < children.count(); ++i) {
      const uint16_t child = children.at(i);
      if (child == 0) continue;
      if (child == handle) {
        if (!com_add_owner(owners, object)) return false;
      } else if (child != object && !com_search_owners(child, handle, owners, depth + 1)) {
        return false;
      }
    }
    return true;
  }
  // An object that holds the handle in two of its lists is entered twice, as com_add_owner does
  // not look for duplicates.
  for (uint16_t method : {VYN_READ_INPUT_HANDLES, VYN_READ_OUTPUT_HANDLES, VYN_READ_SETUP_HANDLES}) {
    HandleList list;
    if (com_read_list(object, method, list) && com_list_holds(list, handle) && !com_add_owner(owners, object))
      return false;
  }
  return true;
}

bool com_group_allows(std::span<const uint16_t> classes, int32_t cls) {
  return std::find(classes.begin(), classes.end(), static_cast<uint16_t>(cls)) != classes.end();
}

// The shared constant an unlinked input of a group reads.
const AnyData* com_unlinked_value(uint16_t first_class) {
  switch (first_class) {
    case 21: return BV_always_on_ptr;
    case 26: return DT_never_a_pulse_ptr;
    default: return NV_always_zero_ptr;  // 22, 24, 25, and every class without a constant of its own
  }
}

}  // namespace

// ---- handle arithmetic -------------------------------------------------------

uint16_t COM_Get_Register_Handle(uint16_t instance, const RegisterDecl& reg) { return REGCAT_handle_of(reg, instance); }

int COM_getRegisterIndex(uint16_t handle, const RegisterDecl& reg, uint16_t* instance) {
  return REGCAT_instance_of(reg, handle, instance) ? 1 : 0;
}

int COM_Is_Handle_Register(uint16_t handle, const RegisterDecl& reg) {
  return REGCAT_instance_of(reg, handle, nullptr) ? 1 : 0;
}

int COM_Is_Handle_Register(uint16_t handle, std::span<const RegisterDecl> regs) {
  std::size_t which = 0;
  uint16_t instance = 0;
  return COM_Find_Register(handle, regs, &which, &instance);
}

// The first declaration that covers the handle wins. Either result pointer may be null, and on
// failure both targets keep their old values.
int COM_Find_Register(uint16_t handle, std::span<const RegisterDecl> regs, std::size_t* which, uint16_t* instance) {
  for (std::size_t i = 0; i < regs.size(); ++i) {
    uint16_t n = 0;
    if (REGCAT_instance_of(regs[i], handle, &n)) {
      if (which != nullptr) *which = i;
      if (instance != nullptr) *instance = n;
      return 1;
    }
  }
  return 0;
}

uint16_t COM_Get_Number_Of_Handle_Blocks(const RegisterDecl& reg) {
  uint16_t n = 0;
  for (const HandleRun& run : reg.runs)
    if (run.count != 0) ++n;
  return n;
}

const HandleRun* COM_Get_Handle_Block_Pointer(const RegisterDecl& reg) { return reg.runs.data(); }

uint16_t COM_Get_Handle_Block_Start(const RegisterDecl& reg, uint16_t block) {
  // A block number past the end gives 0 instead of reading outside the runs.
  return block < reg.runs.size() ? reg.runs[block].first : 0;
}

uint16_t COM_Get_Handle_Block_Size(const RegisterDecl& reg, uint16_t block) {
  return block < reg.runs.size() ? reg.runs[block].count : 0;
}

uint16_t COM_Module_Handle(uint16_t handle_base, uint16_t instance) {
  // Instances from 128 on share the handles of those from 0 on: with base 1000, both 2 and 130
  // give 1002.
  return static_cast<uint16_t>(instance >= 128 ? handle_base + instance - 128 : handle_base + instance);
}

namespace {
// Sum of the groups' input counts; false for a table that is cut short.
bool com_count_inputs(std::span<const uint16_t> t, uint32_t* total) {
  *total = 0;
  if (t.empty()) return false;
  // The table holds the number of groups, then for each group a four-word header and its classes.
  // The header's first word is the class count, its third the input count, its fourth the checked
  // flag that COM_Write_InputHandles reads. For {1, 2, 0, 3, 1, 21, 22} the total is 3 and p goes
  // from 1 to 7, the table's size, which is just allowed.
  std::size_t p = 1;
  for (uint16_t g = 0; g < t[0]; ++g) {
    if (p + 4 > t.size()) return false;
    const uint16_t n_classes = t[p];
    *total += t[p + 2];
    p += 4u + n_classes;
    if (p > t.size()) return false;
  }
  return true;
}
}  // namespace

uint16_t COM_Count_Inputs(std::span<const uint16_t> t) {
  uint32_t total = 0;
  return com_count_inputs(t, &total) ? static_cast<uint16_t>(total) : 0;
}

// ---- replies -----------------------------------------------------------------

int COM_Read_Output_Handles(uint16_t instance, AnyData* a, std::span<const RegisterDecl> outputs) {
  a->type = ADT_HANDLE_LIST;
  const auto n = static_cast<uint32_t>(outputs.size());
  // The count includes the event register at the end, so the caller's buffer needs n + 2 words: 15
  // outputs give a count of 16 in 17 words.
  AnyData_Set_UINT16_ARRAY_Element(a, static_cast<uint16_t>(n + 1), 0);
  for (uint32_t i = 0; i < n; ++i)
    AnyData_Set_UINT16_ARRAY_Element(a, COM_Get_Register_Handle(instance, outputs[i]), i + 1);
  AnyData_Set_UINT16_ARRAY_Element(a, HANDLE_EVENT_REGISTER, n + 1);
  return 1;
}

int COM_Read_Setup_Handles(uint16_t instance, AnyData* a, std::span<const RegisterDecl> setups) {
  a->type = ADT_HANDLE_LIST;
  const auto n = static_cast<uint32_t>(setups.size());
  AnyData_Set_UINT16_ARRAY_Element(a, static_cast<uint16_t>(n), 0);
  for (uint32_t i = 0; i < n; ++i)
    AnyData_Set_UINT16_ARRAY_Element(a, COM_Get_Register_Handle(instance, setups[i]), i + 1);
  return 1;
}

int COM_Read_InputClasses(AnyData* a, std::span<const uint16_t> input_classes) {
  a->type = ADT_INPUT_CLASSES;
  const auto n = static_cast<uint32_t>(input_classes.size());
  AnyData_Set_UINT16_ARRAY_Element(a, static_cast<uint16_t>(n), 0);
  for (uint32_t i = 0; i < n; ++i) AnyData_Set_UINT16_ARRAY_Element(a, input_classes[i], i + 1);
  return 1;
}

int COM_Read_InputNames(uint32_t class_id, AnyData* a, const uint16_t* columns, uint16_t n) {
  // Looked up before the tag changes, because com_has_buffer goes by the tag.
  unsigned char* buffer = com_has_buffer(a) ? static_cast<unsigned char*>(a->v.ptr) : nullptr;
  a->type = ADT_STRING_LIST;
  if (buffer == nullptr) return 1;
  // A pointer-wide count (its low 32 bits the int32 count), n text pointers,
  // then the n texts.
  const uintptr_t count = n;
  std::memcpy(buffer, &count, sizeof count);
  // The texts begin after n + 1 pointer-size slots; with 8-byte pointers and n = 3 that is byte
  // 32. The buffer needs that much plus n * COM_NAME_SIZE bytes, and since the stored pointers
  // lead into it, its contents cannot simply be moved elsewhere.
  unsigned char* texts = buffer + sizeof(void*) * (std::size_t{n} + 1);
  for (uint16_t i = 0; i < n; ++i) {
    char* text = reinterpret_cast<char*>(texts + COM_NAME_SIZE * i);
    // A column without a name becomes an empty text, so its pointer stays usable.
    if (get_register_name(text, COM_NAME_SIZE, class_id, 0, columns[i], 0) == nullptr) text[0] = '\0';
    const char* p = text;
    std::memcpy(buffer + sizeof(void*) * (std::size_t{i} + 1), &p, sizeof p);
  }
  return 1;
}

int COM_Read_SecurityLevel(AnyData* a, std::span<const MethodSecurity> table) {
  if (a->type != ADT_UINT16_PTR || a->v.ptr == nullptr) {
    AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_WrongDataType);
    return 0;
  }
  // The argument carries the method number in and the level out through the same pointer, so the
  // number is read before anything is written.
  const uint16_t method = AnyData_CastTo_UINT16(a);
  for (const MethodSecurity& pair : table) {
    if (pair.method == method) {
      AnyData_Set_Security_POINT(a, pair.level);
      return 1;
    }
  }
  AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_InvalidMethod);
  return 0;
}

int COM_Read_AllSecurityLevels(AnyData* a, std::span<const MethodSecurity> table) {
  a->type = ADT_SECURITY_PAIRS;
  // Counts words and not pairs: a table of 21 methods gives 42.
  AnyData_Set_UINT16_ARRAY_Element(a, static_cast<uint16_t>(2 * table.size()), 0);
  uint32_t i = 1;
  for (const MethodSecurity& pair : table) {
    AnyData_Set_UINT16_ARRAY_Element(a, pair.method, i++);
    AnyData_Set_UINT16_ARRAY_Element(a, pair.level, i++);
  }
  return 1;
}

int COM_Read_ParentHandle(AnyData* a, uint16_t parent) {
  if (com_has_buffer(a))
    AnyData_Set_Handle_POINT(a, parent);
  else
    AnyData_Set_UINT16(a, parent);
  return 1;
}

int COM_IsA(AnyData* a, int32_t own_class) {
  const int32_t cls = AnyData_CastTo_INT32(a);
  com_reply_boolean(a, static_cast<uint32_t>(pic_is_a(own_class, cls)));
  return 1;
}

int COM_write_setup_count(AnyData* a, uint32_t* counter) {
  *counter = AnyData_CastTo_UINT32(a);
  com_reply_boolean(a, 1);
  return 1;
}

int COM_Read_State(uint16_t instance, AnyData* a, const uint8_t* state) {
  com_reply_boolean(a, state[instance]);
  return 1;
}

int COM_Read_State(uint16_t instance, AnyData* a, const uint16_t* state) {
  com_reply_boolean(a, state[instance]);
  return 1;
}

int COM_Module_Read_Name(uint16_t instance, AnyData* a, uint32_t class_id) {
  char name[COM_NAME_SIZE];
  if (get_module_name(name, sizeof name, class_id, static_cast<uint32_t>(instance) + 1) == nullptr) {
    AnyData_Set_ExtExcept(a, EXC_INTERNAL, 0, Str_Internal);  // a class without a name row
    return 0;
  }
  com_reply_text(a, name);
  return 1;
}

int COM_Reply_Text(AnyData* a, const char* text) {
  com_reply_text(a, text);
  return 1;
}

int COM_Module_Read_Class(AnyData* a, uint32_t class_id) {
  com_reply_uint32(a, class_id);
  return 1;
}

int COM_Module_Read_SetupCount(AnyData* a, uint32_t count) {
  com_reply_uint32(a, count);
  return 1;
}

int COM_Module_Read_UpdatePeriod(uint16_t module_handle, AnyData* a) {
  if (SQR_query_update_period(module_handle, a)) return 1;
  return com_refused(a, EXC_INTERNAL, Str_Internal);
}

int COM_Get_RegNameWithCustomModulePrefix(AnyData* a, const char* prefix, uint32_t class_id, uint16_t column,
                                          uint16_t index) {
  char name[COM_NAME_SIZE];
  if (get_register_name(name, sizeof name, class_id, 0, column, index) == nullptr) {
    AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, Str_BadHandle);
    return 0;
  }
  if (prefix == nullptr || prefix[0] == '\0') {
    com_reply_text(a, name);
    return 1;
  }
  // Room for a prefix and a name of full length, the space between them and the final zero.
  char text[2 * COM_NAME_SIZE + 2];
  std::snprintf(text, sizeof text, "%s %s", prefix, name);
  com_reply_text(a, text);  // cut to COM_NAME_SIZE - 1 characters
  return 1;
}

int COM_Read_ModuleRegisterName(AnyData* a, const ModuleRegisters& module, uint16_t register_handle) {
  for (std::span<const RegisterDecl> regs : {module.outputs, module.setups, module.others}) {
    std::size_t which = 0;
    uint16_t instance = 0;
    // Outputs come first, then setups, then the others; the first list that knows the handle
    // decides. When that register has no name, the search ends with the same refusal as for an
    // unknown handle.
    if (!COM_Find_Register(register_handle, regs, &which, &instance)) continue;
    char name[COM_NAME_SIZE];
    if (get_register_name(name, sizeof name, module.class_id, static_cast<uint32_t>(instance) + 1,
                          regs[which].name_index, regs[which].name_number) == nullptr)
      break;
    com_reply_text(a, name);
    return 1;
  }
  AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, Str_BadHandle);
  return 0;
}

int COM_Module_Read_Label(uint16_t instance, AnyData* a, uint32_t class_id, uint16_t module_handle) {
  // A failed label lookup may leave an exception in the AnyData, and the caller's buffer pointer
  // would then be gone. Restoring the copy lets the default name go where the caller wants it.
  const AnyData caller = *a;
  if (LABELS_Read_Label(a, module_handle, LABEL_KIND_LABEL)) return 1;
  *a = caller;
  return COM_Module_Read_Name(instance, a, class_id);
}

int COM_Read_Label(AnyData* a, uint16_t register_handle) {
  const AnyData caller = *a;
  if (LABELS_Read_Label(a, register_handle, LABEL_KIND_LABEL)) return 1;
  *a = caller;
  return COM_Read_Name(a, register_handle);
}

int COM_Read_DefaultLabel(AnyData* a, uint16_t register_handle) {
  bool ok = false;
  const uint16_t parent = com_read_parent(register_handle, &ok);
  if (!ok || parent == 0) {
    AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, Str_NotAvailable);
    return 0;
  }
  // The parent makes the label, and learns which register is meant from the requester argument.
  if (Map2(parent, VYN_INT_DEFAULT_LABEL, a, register_handle)) return 1;
  return com_refused(a, EXC_NOT_AVAILABLE, Str_NotAvailable);
}

int COM_Read_Name(AnyData* a, uint16_t register_handle) {
  char name[COM_NAME_SIZE];
  bool ok = false;
  uint16_t parent = com_read_parent(register_handle, &ok);
  // Three tries: the parent's own name for the register, then "Register of" with the parent's
  // name, then "Unknown". The function therefore returns 1 in every case.
  if (ok && com_read_text(parent, VYN_INT_REGISTER_NAME, register_handle, name)) {
    com_reply_text(a, name);
    return 1;
  }
  parent = com_read_parent(register_handle, &ok);
  char module_name[COM_NAME_SIZE];
  if (ok && parent != 0 && com_read_text(parent, VYN_READ_NAME, REQUESTER_INTERNAL, module_name)) {
    char text[COM_NAME_SIZE + 16];
    std::snprintf(text, sizeof text, "Register of %s", module_name);
    com_reply_text(a, text);  // cut to COM_NAME_SIZE - 1 characters
    return 1;
  }
  com_reply_text(a, "Unknown");
  return 1;
}

int COM_Read_Owners(AnyData* a, uint16_t handle) {
  HandleList owners;
  // Handle 0 marks an empty place in a list, so it is not searched and gets an empty owner list.
  if (handle != 0 && !com_search_owners(HANDLE_FEATURE_MANAGER, handle, owners, 0)) {
    AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, Str_TooManyOwners);
    return 0;
  }
  a->type = ADT_HANDLE_LIST;
  const uint16_t n = owners.words[0];
  for (uint32_t i = 0; i <= n; ++i) AnyData_Set_UINT16_ARRAY_Element(a, owners.words[i], i);
  return 1;
}

// Walks the groups of the table and the caller's handles side by side. Each handle is stored as it
// is reached, so after a refusal inside the walk the arrays hold the new inputs up to that point.
int COM_Write_InputHandles(uint16_t module_handle, AnyData* a, std::span<const uint16_t> t, uint16_t* handles,
                           const AnyData** values) {
  uint32_t total = 0;
  // The table is proved whole here, so the walk below needs no bounds tests on it. The order of
  // the tests matters: the list's count is read once its tag and pointer have been checked.
  if (!com_count_inputs(t, &total) || a->type != ADT_HANDLE_LIST || a->v.ptr == nullptr ||
      AnyData_Get_UINT16_ARRAY_Element(a, 0) != total) {
    AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_BadArray);
    return 0;
  }
  std::size_t p = 1;
  uint16_t input = 0;
  for (uint16_t g = 0; g < t[0]; ++g) {
    const uint16_t n_classes = t[p];
    const uint16_t inputs = t[p + 2];
    const bool checked = t[p + 3] != 0;
    const std::span<const uint16_t> classes = t.subspan(p + 4, n_classes);
    p += 4u + n_classes;
    for (uint16_t k = 0; k < inputs; ++k, ++input) {
      // The input number runs on across groups, and the list has its count in word 0: after a
      // first group of 3, the second group's first input is 3 and its handle is word 4.
      const uint16_t h = AnyData_Get_UINT16_ARRAY_Element(a, input + 1u);
      handles[input] = h;
      // An unchecked group takes any handle as it is, and its entries in values stay untouched.
      if (!checked) continue;
      if (h == 0) {
        values[input] = com_unlinked_value(n_classes != 0 ? classes[0] : 0);
        continue;
      }
      bool ok = false;
      const int32_t cls = com_read_class(h, module_handle, &ok);
      bool accepted = ok && com_group_allows(classes, cls);
      // Handles of classes 29 and 30 are accepted by class alone: no value pointer is asked for
      // and values keeps its old entry.
      if (accepted && cls != 29 && cls != 30) {
        AnyBuffer<16> buffer{};
        AnyData d = com_local(buffer, ADT_PTR_PTR);
        AnyData_Set_VoidPointer_Point(&d, nullptr);
        const void* value = nullptr;
        if (Map2(h, VYN_INT_VALUE_POINTER, &d, module_handle) && d.type == ADT_PTR_PTR)
          value = AnyData_CastTo_VoidPtr(&d);
        // An object that gives no value to point at cannot be linked, even when its class fits.
        accepted = value != nullptr;
        if (accepted) values[input] = static_cast<const AnyData*>(value);
      }
      if (!accepted) {
        AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_BadHandle);
        return 0;
      }
    }
  }
  return 1;
}

int COM_create_module(uint16_t handle_base, uint16_t instance, AnyData* a, uint8_t* create_flag, uint16_t requester) {
  const uint16_t module = COM_Module_Handle(handle_base, instance);
  *create_flag = 0;
  // The answers of the registers are not looked at, so creation reports success whatever they say.
  com_send_to_registers(module, VYN_INT_CREATE, requester);
  com_reply_boolean(a, 1);
  return 1;
}

int COM_destroy_module(uint16_t handle_base, uint16_t instance, AnyData* a, void (*cleanup)(uint16_t instance),
                       uint16_t requester) {
  const uint16_t module = COM_Module_Handle(handle_base, instance);
  {
    // Out of the execution sequences first (update rate 1). The module is
    // torn down only once that build has succeeded and completed, which
    // waits for its step to end.
    AnyBuffer<16> buffer{};
    AnyData rate = com_local(buffer, ADT_UINT16_PTR);
    AnyData_Set_UINT16_POINT(&rate, SQR_SPEED_NOT_EXECUTED);
    SqrBuildGuard build(module, &rate, SqrGuardEnd::Complete);
    if (!build.ok()) {
      AnyData_Set_ExtExcept(a, EXC_INTERNAL, 0, Str_Internal);
      return 0;
    }
    // Completed before the registers are told to go, as a step that is still running may use them.
    build.complete();
  }
  // com_send_to_registers reads the handle lists from the module itself, so this comes before
  // cleanup. Cleanup gets the instance, not the handle, and may be null.
  com_send_to_registers(module, VYN_INT_DESTROY, requester);
  LABELS_Destroy_Label(module);
  if (cleanup != nullptr) cleanup(instance);
  com_reply_boolean(a, 1);
  return 1;
}

int COM_check_module_method(uint16_t, uint16_t, uint16_t method, AnyData* a, uint32_t not_created, uint32_t online) {
  // The order matters: the sanity check passes in every state, then a module not yet created lets
  // just VYN_INT_CREATE through, and a created one is tested for being online. A 1 lets the method
  // go ahead.
  if (method == VYN_INT_SANITY_CHECK) return 1;
  if (not_created) {
    if (method == VYN_INT_CREATE) return 1;
    AnyData_Set_ExtExcept(a, EXC_DOES_NOT_EXIST, 0, Str_DoesNotExist);
    return 0;
  }
  if (online && method == VYN_WRITE_INPUT_HANDLES) {
    AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_NoSetupChanges);
    return 0;
  }
  return 1;
}

void COM_update_after_method(uint16_t method, uint16_t* changed_flag) {
  // Methods that may alter setup data on purpose. With the same flag given to COM_CheckSanity, the
  // new data is taken over instead of being reported; a new method that writes setup data belongs
  // in this list.
  switch (method) {
    case VYN_WRITE_INPUT_HANDLES:
    case VYN_WRITE_SETUP_COUNT:
    case VYN_WRITE_STATE:
    case VYN_INT_SETUP_CHANGED:
    case VYN_INT_CREATE:
    case VYN_INT_DESTROY: *changed_flag = 1; break;
    default: break;
  }
}

int COM_CheckSanity(const void* data, std::size_t length, uint16_t* stored_crc, uint16_t* changed_flag,
                    uint16_t* recompute_flag, uint16_t effect_handle, AnyData* a) {
  for (;;) {
    // The checksum is taken before the flag is tested, so a change flagged during the pass leads
    // to another pass. An intended change takes two rounds: the first clears changed_flag and sets
    // recompute_flag, the second stores the new checksum and ends with success.
    const uint16_t crc = crc16(length, data);
    if (*changed_flag) {
      *changed_flag = 0;  // changed since the last check (or during this pass): take the new data
      *recompute_flag = 1;
      continue;
    }
    if (*recompute_flag) {
      *stored_crc = crc;
      *recompute_flag = 0;
      break;
    }
    if (crc == *stored_crc) break;
    // The data changed without either flag being set. The new checksum is stored after the event,
    // so the same change is reported once and the next check passes.
    RTD_generate_event(effect_handle, RTD_CODE_SETUP_CHANGED);
    *stored_crc = crc;
    if (a != nullptr) AnyData_Set_ExtExcept(a, EXC_INTERNAL, 0, Str_Internal);
    return 0;
  }
  if (a != nullptr) com_reply_boolean(a, 1);
  return 1;
}
