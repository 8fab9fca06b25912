// The module helper (see modhelp.h).
#include "framework/modhelp.h"

#include <cstring>

#include "framework/elc.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/sqr.h"
#include "framework/str_texts.h"
#include "storage/dmm.h"

namespace {

// The constant 0 result is the failure answer of a method, so a caller can write the exception and
// leave in one return statement.
int fail(AnyData* a, uint16_t code, const char* text, int32_t value = 0) {
  AnyData_Set_ExtExcept(a, code, value, text);
  return 0;
}

// A pointer-tagged value with storage behind it gets the 1 written through the pointer, into the
// caller's own cell. A null pointer or a plain tag gets an inline boolean instead, so nothing is
// written through null.
int reply_true(AnyData* a) {
  if (AnyData_IsPointerTag(a->type) && a->v.ptr != nullptr)
    AnyData_Set_Boolean_Point(a, 1);
  else
    AnyData_Set_Boolean(a, 1);
  return 1;
}

std::size_t input_count(const ModuleType& t) { return t.unlinked.size(); }

// The handle base COM_create_module and COM_destroy_module take: the second
// block's for instances from 128 on.
uint16_t handle_base(const ModuleType& t, uint16_t i) {
  // Instance 127 still takes the first block and instance 128 the second. Callers pass the full
  // instance number next to this base, not one reduced by 128.
  return i >= 128 ? t.registers->second_block : t.registers->first_handle;
}

void unlink_all(const ModuleType& t, uint16_t i) {
  // For a type without input records the span is empty and the loop does nothing. Otherwise each
  // record gets handle 0, count 0 and the pointer to its own unlinked value, so a step can go on
  // reading it.
  const std::span<ModuleInput> inputs = MODHELP_inputs(t, i);
  for (std::size_t k = 0; k < inputs.size(); ++k) inputs[k] = ModuleInput{0, 0, t.unlinked[k]};
}

// 1000: tag 38 {inputs; their handles}.
int read_input_handles(const ModuleType& t, uint16_t i, AnyData* a) {
  const std::span<ModuleInput> inputs = MODHELP_inputs(t, i);
  a->type = ADT_HANDLE_LIST;
  // Element 0 is the count and the handles follow from element 1, hence `k + 1` below. Two inputs
  // give {2, first handle, second handle}, with 0 standing for an unlinked input.
  AnyData_Set_UINT16_ARRAY_Element(a, static_cast<uint16_t>(inputs.size()), 0);
  for (uint32_t k = 0; k < inputs.size(); ++k) AnyData_Set_UINT16_ARRAY_Element(a, inputs[k].handle, k + 1);
  return 1;
}

// 1001: the new links go into scratch copies and reach the records only when
// every handle is accepted.
int write_input_handles(const ModuleType& t, uint16_t i, AnyData* a, uint16_t requester) {
  const std::span<ModuleInput> inputs = MODHELP_inputs(t, i);
  std::array<uint16_t, MODHELP_MAX_INPUTS> handles{};
  std::array<const AnyData*, MODHELP_MAX_INPUTS> values{};
  // The scratch arrays start as copies of the present links, so an entry the call below does not
  // write keeps its link when the arrays are copied back.
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    handles[k] = inputs[k].handle;
    values[k] = inputs[k].value;
  }
  const uint16_t module = MODHELP_module_handle(t, i);
  if (!COM_Write_InputHandles(module, a, t.input_classes, handles.data(), values.data())) return 0;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    inputs[k].handle = handles[k];
    // The handle decides, not the scratch pointer: an input given handle 0 goes to its unlinked
    // value even if `values[k]` still holds the pointer of the former link.
    inputs[k].value = handles[k] == 0 ? t.unlinked[k] : values[k];
  }
  t.setup_count[i] += 1;
  EVR_writeEventWithCurrentTime(10, 0, requester, &AnyStr_ChangedSetup, module, &AnyStr_InputsChanged);
  if (t.hooks.after_link != nullptr) t.hooks.after_link(i);
  return reply_true(a);
}

// The sequencer's refusal, copied from the build argument into the caller's.
int pass_refusal(const AnyData& argument, AnyData* a) {
  ExtException e{};
  if (AnyData_Get_ExtExcept(&argument, &e)) return fail(a, e.code, e.text, e.value);
  return fail(a, EXC_INTERNAL, Str_Internal);  // the configuration lock could not be had
}

int go_offline(const ModuleType& t, uint16_t i, AnyData* a) {
  if (t.hooks.may_go_offline != nullptr && !t.hooks.may_go_offline(i, a)) return 0;
  // The instance leaves its sequence before its state turns 0. The setup-change check in `answer`
  // goes by that state, so clearing it earlier would admit changes while a step could still run. A
  // refused build returns with counter and state as they were.
  if (t.sequenced) {
    AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
    AnyData rate = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_UINT16_POINT(&rate, SQR_SPEED_NOT_EXECUTED);
    SqrBuildGuard build(MODHELP_module_handle(t, i), &rate, SqrGuardEnd::Complete);
    if (!build.ok()) return pass_refusal(rate, a);
    build.complete();
  }
  t.setup_count[i] += 1;
  t.state[i] = 0;
  if (t.hooks.went_offline != nullptr) t.hooks.went_offline(i);
  return reply_true(a);
}

// Expects the exception to be in the caller's value already. It only runs the hook and returns 0,
// so the hook sees an instance whose state is still 0.
int refuse_online(const ModuleType& t, uint16_t i) {
  if (t.hooks.online_refused != nullptr) t.hooks.online_refused(i);
  return 0;
}

// The two checks and the sequencer build all come before the counter and state change, so each
// refusal can simply return. The plain text check runs first, and `may_go_online` is asked only
// when it finds nothing.
int go_online(const ModuleType& t, uint16_t i, AnyData* a) {
  if (t.hooks.online_check != nullptr)
    if (const char* refusal = t.hooks.online_check(i)) {
      fail(a, EXC_BAD_ARGUMENT, refusal);
      return refuse_online(t, i);
    }
  if (t.hooks.may_go_online != nullptr && !t.hooks.may_go_online(i, a)) return refuse_online(t, i);
  if (!t.sequenced) {
    if (t.hooks.went_online != nullptr) t.hooks.went_online(i);
    t.setup_count[i] += 1;
    t.state[i] = 1;
    return reply_true(a);
  }
  // The build argument: the input-handle list, or the update rate the type
  // asks for.
  alignas(8) std::array<uint16_t, MODHELP_MAX_INPUTS + 2> list{};
  // The buffer has 98 + 2 = 100 words: the count, up to 98 input handles and one extra handle.
  // After a failed build the same argument is read for the sequencer's exception.
  AnyData argument = AnyData_MakeBuffer(list.data());
  // Without the hook the rate is 0, which selects the handle list. A rate other than 0 replaces
  // the list, so `sequence_extra` is then not asked, as there is nothing to append to.
  const uint8_t rate = t.hooks.online_rate != nullptr ? t.hooks.online_rate(i) : 0;
  if (rate != 0)
    AnyData_Set_UINT16_POINT(&argument, rate);
  else
    read_input_handles(t, i, &argument);
  if (rate == 0 && t.hooks.sequence_extra != nullptr)
    if (const uint16_t extra = t.hooks.sequence_extra(i); extra != 0) {
      // With three inputs n is 3: the extra handle goes into element 4 and the count in element 0
      // becomes 4.
      const uint16_t n = AnyData_Get_UINT16_ARRAY_Element(&argument, 0);
      AnyData_Set_UINT16_ARRAY_Element(&argument, extra, n + 1u);
      AnyData_Set_UINT16_ARRAY_Element(&argument, static_cast<uint16_t>(n + 1), 0);
    }
  SqrBuildGuard build(MODHELP_module_handle(t, i), &argument);
  if (!build.ok()) {
    pass_refusal(argument, a);
    return refuse_online(t, i);
  }
  // The hook prepares outputs and working state while the build is still open. Completing the
  // sequence comes last, so that the first step finds these, the counter and the online state in
  // place.
  if (t.hooks.went_online != nullptr) t.hooks.went_online(i);
  t.setup_count[i] += 1;
  t.state[i] = 1;
  build.complete();
  return reply_true(a);
}

// 1031.
int write_state(const ModuleType& t, uint16_t i, AnyData* a) {
  // The number is read before the tag is checked but used only after it. Being unsigned, it needs
  // just the one comparison to leave 0 and 1.
  const uint32_t wanted = AnyData_CastTo_UINT32(a);
  if (a->type != ADT_BOOLEAN_PTR || wanted > 1) return fail(a, EXC_BAD_ARGUMENT, Str_WrongDataType);
  // Asking for the present state is a success that runs no hook, builds nothing and leaves the
  // setup counter alone.
  if (wanted == t.state[i]) return reply_true(a);
  return wanted == 1 ? go_online(t, i, a) : go_offline(t, i, a);
}

// 30002: the name of one of the instance's own registers.
int register_name(const ModuleType& t, uint16_t i, AnyData* a, uint16_t register_handle) {
  const ModuleRegisters& m = *t.registers;
  // Outputs, setups and the unlisted registers are searched in turn. The instance must match too,
  // so a register of a sister instance is refused, with this module's handle as the exception's
  // value.
  for (std::span<const RegisterDecl> regs : {m.outputs, m.setups, m.others}) {
    std::size_t which = 0;
    uint16_t instance = 0;
    if (COM_Find_Register(register_handle, regs, &which, &instance) && instance == i)
      return COM_Read_ModuleRegisterName(a, m, register_handle);
  }
  return fail(a, EXC_NOT_AVAILABLE, Str_BadHandle, MODHELP_module_handle(t, i));
}

// The instance's registers in neither list (named, listed by no method)
// made or taken down with it: the common create and destroy reach only the
// output and setup lists.
void send_to_others(const ModuleType& t, uint16_t i, uint16_t method, uint16_t requester) {
  for (const RegisterDecl& decl : t.registers->others) {
    const uint16_t h = REGCAT_handle_of(decl, i);
    // Handle 0 means that this instance has no such register. Each call gets a fresh buffer, so
    // one register's answer cannot reach the next call, and the results are not looked at.
    if (h == 0) continue;
    AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
    AnyData d = AnyData_MakeBuffer(buffer.data());
    d.type = ADT_BOOLEAN_PTR;
    Map2(h, method, &d, requester);
  }
}

// The helper's own clean-up of a destroyed instance, then the type's.
void cleanup(const ModuleType& t, uint16_t i) {
  // The type's hook runs last and finds the links, counter and state already reset. The create
  // flag is written without a null check, so this is only for types that have one; `answer` keeps
  // fixed objects away from create and destroy.
  unlink_all(t, i);
  t.setup_count[i] = 0;
  t.state[i] = 0;
  t.not_created[i] = 1;
  if (t.hooks.destroy != nullptr) t.hooks.destroy(i);
}

int destroy(const ModuleType& t, uint16_t i, AnyData* a, uint16_t requester) {
  // A refusal here ends the destroy before the unlisted registers or the instance's own state are
  // touched.
  if (!COM_destroy_module(handle_base(t, i), i, a, nullptr, requester)) return 0;
  send_to_others(t, i, VYN_INT_DESTROY, requester);
  cleanup(t, i);
  return 1;
}

// 30011.
int create(const ModuleType& t, uint16_t i, AnyData* a, uint16_t requester) {
  if (t.not_created[i] == 0) return fail(a, EXC_BAD_ARGUMENT, Str_AlreadyExists);
  // This hook runs before any register exists, so its refusal needs no undo. A refusal by
  // `create_values` further down does, because by then the registers are made.
  if (t.hooks.create != nullptr && !t.hooks.create(i, a)) return 0;
  COM_create_module(handle_base(t, i), i, a, &t.not_created[i], requester);
  send_to_others(t, i, VYN_INT_CREATE, requester);
  if (t.hooks.create_values != nullptr && !t.hooks.create_values(i, a)) {
    // The internal error is the default for a hook that returned 0 without leaving an exception.
    // The undo works in its own buffer, and the hook's refusal is what the caller gets in the end.
    ExtException refusal{EXC_INTERNAL, 0, Str_Internal};
    AnyData_Get_ExtExcept(a, &refusal);
    AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
    AnyData undo = AnyData_MakeBuffer(buffer.data());
    // A successful `destroy` has already run `cleanup`, and a refused one has not. Either way the
    // clean-up runs once, which matters because the type's destroy hook gives back what `create`
    // took, such as buffered memory.
    if (!destroy(t, i, &undo, REQUESTER_INTERNAL)) cleanup(t, i);
    return fail(a, refusal.code, refusal.text, refusal.value);
  }
  return reply_true(a);
}

void put(std::vector<uint8_t>& data, const void* p, std::size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  data.insert(data.end(), b, b + n);
}

// 30029: the online states, setup counters, links and setup values of every
// instance, and the type's own data.
int check_sanity(const ModuleType& t, AnyData* a) {
  // Everything is strung together in one byte buffer for a single check. The bytes must come in
  // the same order on each call, or an unchanged setup would give a different result.
  std::vector<uint8_t> data;
  const ModuleRegisters& m = *t.registers;
  for (uint16_t i = 0; i < m.instances; ++i) {
    put(data, &t.state[i], sizeof t.state[i]);
    put(data, &t.setup_count[i], sizeof t.setup_count[i]);
    // Only the handle is covered. The value pointer follows from it, and the last pulse count
    // moves in normal running without any setup change.
    for (const ModuleInput& input : MODHELP_inputs(t, i)) put(data, &input.handle, sizeof input.handle);
    for (const RegisterDecl& decl : m.setups) {
      const AnyData* cell = decl.cells.at(i);
      if (cell == nullptr) continue;
      data.push_back(cell->type);
      if (decl.cls == RegClass::String) {
        const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(cell));
        // The length is capped at the declared buffer size, so a text without a NUL is not read
        // past its end. Bytes after the NUL do not count, and a null text adds only the cell's
        // tag.
        if (text != nullptr) put(data, text, strnlen(text, decl.text_size));
      } else {
        put(data, &cell->v.u32, sizeof cell->v.u32);
      }
    }
  }
  if (t.hooks.sanity_data != nullptr) t.hooks.sanity_data(data);
  return COM_CheckSanity(data.data(), data.size(), t.prev_crc, t.setup_flag, t.recalc_flag, t.manager, a);
}

int answer(const ModuleType& t, uint16_t i, uint16_t method, AnyData* a, uint16_t requester) {
  const ModuleRegisters& m = *t.registers;
  const uint16_t handle = MODHELP_module_handle(t, i);
  const bool has_inputs = !t.input_classes.empty();
  // A type without create flags is a fixed object: 30011 and 30012 leave the switch for it and end
  // in the invalid-request answer at the bottom.
  const bool fixed = t.not_created == nullptr;
  switch (method) {
    case VYN_READ_CLASS: return COM_Module_Read_Class(a, m.class_id);
    case VYN_READ_NAME: return COM_Module_Read_Name(i, a, m.class_id);
    case VYN_READ_LABEL: return COM_Module_Read_Label(i, a, m.class_id, handle);
    case VYN_WRITE_LABEL: return LABELS_Write_Label(a, handle, LABEL_KIND_LABEL, requester);
    case VYN_READ_SECURITY_LEVEL: return COM_Read_SecurityLevel(a, t.security);
    case VYN_READ_ALL_SECURITY_LEVELS: return COM_Read_AllSecurityLevels(a, t.security);
    case VYN_READ_PARENT: return COM_Read_ParentHandle(a, t.manager);
    case VYN_READ_OWNERS: return COM_Read_Owners(a, handle);
    case VYN_IS_A: return COM_IsA(a, m.class_id);
    case VYN_READ_SETUP_COUNT: return COM_Module_Read_SetupCount(a, t.setup_count[i]);
    case VYN_WRITE_SETUP_COUNT: return COM_write_setup_count(a, &t.setup_count[i]);
    case VYN_METHOD_81:
    case VYN_METHOD_1006: return fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    case VYN_READ_INPUT_HANDLES:
      return has_inputs ? read_input_handles(t, i, a) : fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    case VYN_WRITE_INPUT_HANDLES:
      return has_inputs ? write_input_handles(t, i, a, requester) : fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    case VYN_READ_INPUT_CLASSES:
      return has_inputs ? COM_Read_InputClasses(a, t.input_classes) : fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    case VYN_READ_INPUT_NAMES:
      if (!has_inputs) return fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
      return COM_Read_InputNames(m.class_id, a, t.input_names.data(), static_cast<uint16_t>(t.input_names.size()));
    case VYN_READ_OUTPUT_HANDLES: return COM_Read_Output_Handles(i, a, m.outputs);
    case VYN_READ_SETUP_HANDLES:
      return m.setups.empty() ? fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone) : COM_Read_Setup_Handles(i, a, m.setups);
    case VYN_READ_UPDATE_PERIOD:
      if (t.update_period == 0) return COM_Module_Read_UpdatePeriod(handle, a);
      AnyData_Set_UpdateRate_POINT(a, t.update_period);
      return 1;
    case VYN_READ_STATE: return COM_Read_State(i, a, t.state);
    case VYN_WRITE_STATE: return write_state(t, i, a);
    // For this method the requester argument carries the handle of the register whose name is
    // wanted, not a caller. The setup-change question below uses it the same way for the register
    // about to change.
    case VYN_INT_REGISTER_NAME: return register_name(t, i, a, requester);
    case VYN_INT_MAY_SETUP_CHANGE:
      // The online refusal comes before the hook, so `may_change` is asked only while the instance
      // is offline. Without a hook the change is accepted.
      if (t.state[i] != 0) return fail(a, EXC_BAD_ARGUMENT, Str_NoSetupChanges);
      return t.hooks.may_change != nullptr ? t.hooks.may_change(i, a, requester) : 1;
    case VYN_INT_SETUP_CHANGED: t.setup_count[i] += 1; return 1;
    case VYN_INT_CREATE:
      if (fixed) break;
      return create(t, i, a, requester);
    case VYN_INT_DESTROY:
      if (fixed) break;
      return destroy(t, i, a, requester);
    case VYN_INT_SANITY_CHECK: return check_sanity(t, a);
    default: break;
  }
  return fail(a, EXC_INVALID_REQUEST, Str_GetLost);
}

}  // namespace

int MODHELP_map(const ModuleType& t, uint16_t i, uint16_t method, AnyData* a, uint16_t requester) {
  // This test must stay first, because the index goes straight into the per-instance arrays on the
  // next lines.
  if (i >= t.registers->instances) return MAP2_object_does_not_exist(a);
  const uint32_t not_created = t.not_created != nullptr ? t.not_created[i] : 0;
  if (!COM_check_module_method(t.registers->first_handle, i, method, a, not_created, t.state[i])) return 0;
  // MODHELP_PASS is -1 and would count as success in the last test, so it has to be replaced by
  // the helper's answer before that. A hook that answers 1 itself still gets the update after the
  // method.
  int ok = MODHELP_PASS;
  if (t.hooks.method != nullptr) ok = t.hooks.method(i, method, a, requester);
  if (ok == MODHELP_PASS) ok = answer(t, i, method, a, requester);
  if (ok) COM_update_after_method(method, t.setup_flag);
  return ok;
}

void MODHELP_factory_init(const ModuleType& t) {
  *t.setup_flag = 0;
  *t.recalc_flag = 1;
  for (uint16_t i = 0; i < t.registers->instances; ++i) {
    t.state[i] = 0;
    // Fixed objects have no such array and count as existing from the start.
    if (t.not_created != nullptr) t.not_created[i] = 1;
    t.setup_count[i] = 0;
    unlink_all(t, i);
  }
}

void MODHELP_powerup_init(const ModuleType& t) {
  if (t.input_classes.empty()) return;
  for (uint16_t i = 0; i < t.registers->instances; ++i) {
    const std::span<ModuleInput> inputs = MODHELP_inputs(t, i);
    ERR_check_module_inputs(MODHELP_module_handle(t, i), inputs, t.input_classes);
    // A link the check cleared reads the input's unlinked value, so that no
    // step ever reads through a null pointer (the instance may go online
    // again).
    for (std::size_t k = 0; k < inputs.size(); ++k)
      if (inputs[k].handle == 0 && inputs[k].value == nullptr) inputs[k].value = t.unlinked[k];
  }
}

uint16_t MODHELP_module_handle(const ModuleType& t, uint16_t instance) {
  return REGCAT_module_handle(*t.registers, instance);
}

bool MODHELP_instance_of(const ModuleType& t, uint16_t module_handle, uint16_t* instance) {
  const ModuleRegisters& m = *t.registers;
  uint32_t i = 0;
  // The first block is tested at its full width of 128 handles, even for a type with fewer
  // instances; the check against `instances` below rejects the rest. The third handle of the
  // second block gives 128 + 2 = 130. `instance` is written only on success.
  if (module_handle >= m.first_handle && module_handle < m.first_handle + 128u)
    i = module_handle - m.first_handle;
  else if (m.second_block != 0 && module_handle >= m.second_block)
    i = 128u + (module_handle - m.second_block);
  else
    return false;
  if (i >= m.instances) return false;
  *instance = static_cast<uint16_t>(i);
  return true;
}

std::span<ModuleInput> MODHELP_inputs(const ModuleType& t, uint16_t instance) {
  // The records of all instances lie in one flat array. With three inputs per instance, instance 2
  // has records 6 to 8. The instance is not range-checked here; a type without records gives an
  // empty span, which the loops over it simply skip.
  if (t.inputs == nullptr) return {};
  const std::size_t n = input_count(t);
  return {t.inputs + n * instance, n};
}

bool MODHELP_link(const ModuleType& t, uint16_t instance, std::size_t input, uint16_t handle) {
  // `input` must be below the type's input count; it is not checked here.
  ModuleInput& in = MODHELP_inputs(t, instance)[input];
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData d = AnyData_MakeBuffer(buffer.data());
  d.type = ADT_PTR_PTR;
  // The pointer starts as null, so a call that succeeds without supplying one counts as no value,
  // just like a failed call or a changed tag.
  AnyData_Set_VoidPointer_Point(&d, nullptr);
  const void* value = nullptr;
  if (Map2(handle, VYN_INT_VALUE_POINTER, &d, MODHELP_module_handle(t, instance)) && d.type == ADT_PTR_PTR)
    value = AnyData_CastTo_VoidPtr(&d);
  if (value == nullptr) {
    in = ModuleInput{0, 0, t.unlinked[input]};
    return false;
  }
  in.handle = handle;
  in.value = static_cast<const AnyData*>(value);
  // The register may have counted long before this link. Taking its present count as the start
  // makes those earlier pulses invisible to `MODHELP_pulses`.
  MODHELP_forget_pulses(in);
  return true;
}

int MODHELP_keep_fixed_links(const ModuleType& t, uint16_t instance, uint16_t method, AnyData* a, std::size_t first,
                             std::size_t count) {
  const std::span<ModuleInput> inputs = MODHELP_inputs(t, instance);
  // A list of another length is passed on unjudged, since its entries cannot be matched to the
  // inputs one by one. The null test comes before the first element is read.
  if (method != VYN_WRITE_INPUT_HANDLES || a->type != ADT_HANDLE_LIST || a->v.ptr == nullptr ||
      AnyData_Get_UINT16_ARRAY_Element(a, 0) != inputs.size())
    return MODHELP_PASS;
  for (std::size_t k = first; k < first + count && k < inputs.size(); ++k)
    if (AnyData_Get_UINT16_ARRAY_Element(a, static_cast<uint32_t>(k + 1)) != inputs[k].handle)
      return fail(a, EXC_BAD_ARGUMENT, Str_BadHandle);
  return MODHELP_PASS;
}

bool MODHELP_any_linked(const ModuleType& t, uint16_t instance, std::size_t first, std::size_t count) {
  const std::span<ModuleInput> inputs = MODHELP_inputs(t, instance);
  // The second bound cuts a range that reaches past the last input, so a too large `count` is
  // harmless.
  for (std::size_t k = first; k < first + count && k < inputs.size(); ++k)
    if (inputs[k].handle != 0) return true;
  return false;
}

uint16_t MODHELP_pulses(ModuleInput& input) {
  if (input.value == nullptr) return 0;
  const uint16_t count = input.value->v.u16;
  // The cast brings the difference back to 16 bits, which carries it over a counter wrap: from
  // 65534 to 3 is -65531 as an int and 5 after the cast. This holds for fewer than 65536 pulses
  // between two looks.
  const auto pulses = static_cast<uint16_t>(count - input.last_count);
  input.last_count = count;
  return pulses;
}

void MODHELP_forget_pulses(ModuleInput& input) {
  if (input.value != nullptr) input.last_count = input.value->v.u16;
}

int MODHELP_does_not_exist_map(uint16_t, uint16_t, AnyData* a, uint16_t) { return MAP2_object_does_not_exist(a); }

void MODHELP_log_event(const EventRecord& record) { ELC_write_log_alarm(&record); }

void MODHELP_reset_event(const TimeStamp& now, uint16_t reset_handle, uint16_t module_handle) {
  EventRecord r;
  r.time = now;
  r.priority = 5;
  r.state = 0;
  r.cause_handle = reset_handle;
  r.cause_value = AnyStr_Pulsed;
  r.effect_handle = module_handle;
  r.effect_value = AnyStr_Reset;
  MODHELP_log_event(r);
}

int MODHELP_take_buffered_memory(uint32_t bytes, AnyData* a) {
  // On a refusal the memory outputs are not republished, since nothing was taken.
  if (DMM_takeAvailableBufferedMemory(bytes) == 0) return fail(a, EXC_BAD_ARGUMENT, Str_NotEnoughMemory);
  DMM_updateAvailableMemoryOutputs();
  return 1;
}

// Must get the same byte count that was taken for the instance, or the available total drifts with
// each create and destroy.
void MODHELP_give_back_buffered_memory(uint32_t bytes) {
  DMM_increaseAvailableBufferedMemory(bytes);
  DMM_updateAvailableMemoryOutputs();
}
