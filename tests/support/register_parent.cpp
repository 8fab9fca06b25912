#include "support/register_parent.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include "framework/common.h"
#include "framework/elc.h"
#include "framework/evl.h"
#include "framework/str_texts.h"
#include "storage/dmm.h"

namespace regtest {
namespace {

// A row spans 128 handles: 0x0E00 >> 7 = 28, and the low seven bits select the instance.
constexpr std::size_t PARENT_ROW = PARENT_FIRST_HANDLE >> 7;

ParentModule* g_active = nullptr;
const ModuleRegisters* g_registers = nullptr;
// 1 means not created, 0 created; creation gets a pointer to the entry.
std::array<uint8_t, PARENT_MAX_INSTANCES> g_not_created{};
std::array<uint32_t, PARENT_MAX_INSTANCES> g_setup_count{};

// Only RefuseWithException touches the argument.
int answer(Answer how, AnyData* a) {
  switch (how) {
    case Answer::Accept: return 1;
    case Answer::RefuseWithException: AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_NoSetupChanges); return 0;
    case Answer::RefuseSilently: return 0;
  }
  return 0;
}

// Runs before the answer is formed, so the log holds the argument as it arrived, not an exception
// written over it. A null text pointer leaves text empty.
void record(uint16_t instance, uint16_t method, const AnyData* a, uint16_t requester) {
  Call call{instance, method, requester, a->type, {}, 0};
  if (a->type == ADT_UINT8_ARRAY) {
    if (const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(a))) call.text = text;
  } else {
    call.number = AnyData_CastTo_UINT32(a);
  }
  g_active->calls.push_back(call);
}

// The index goes straight into the fixed arrays, so the registers may declare at most
// PARENT_MAX_INSTANCES instances.
int parent_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  if (g_active == nullptr || index >= g_registers->instances) return MAP2_object_does_not_exist(a);
  if (!COM_check_module_method(PARENT_FIRST_HANDLE, index, method, a, g_not_created[index], 0)) return 0;
  switch (method) {
    case VYN_READ_CLASS: return COM_Module_Read_Class(a, PARENT_CLASS_ID);
    case VYN_READ_NAME: return COM_Module_Read_Name(index, a, PARENT_CLASS_ID);
    case VYN_READ_PARENT: return COM_Read_ParentHandle(a, 0);
    case VYN_READ_SETUP_COUNT: return COM_Module_Read_SetupCount(a, g_setup_count[index]);
    case VYN_WRITE_SETUP_COUNT: return COM_write_setup_count(a, &g_setup_count[index]);
    case VYN_READ_OUTPUT_HANDLES: return COM_Read_Output_Handles(index, a, g_registers->outputs);
    case VYN_READ_SETUP_HANDLES: return COM_Read_Setup_Handles(index, a, g_registers->setups);
    case VYN_INT_REGISTER_NAME: return COM_Read_ModuleRegisterName(a, *g_registers, requester);
    case VYN_INT_MAY_SETUP_CHANGE: record(index, method, a, requester); return answer(g_active->may_change, a);
    case VYN_INT_SETUP_CHANGED:
      record(index, method, a, requester);
      // A refused change is still logged but leaves the setup count alone.
      if (g_active->changed == Answer::Accept) ++g_setup_count[index];
      return answer(g_active->changed, a);
    case VYN_INT_OUTPUT_WRITTEN: record(index, method, a, requester); return 1;
    case VYN_INT_CREATE: return COM_create_module(PARENT_FIRST_HANDLE, index, a, &g_not_created[index], requester);
    default: AnyData_Set_ExtExcept(a, EXC_INVALID_REQUEST, 0, Str_GetLost); return 0;
  }
}

}  // namespace

// Keeps a pointer to registers, which must outlive this object. The row is set last, when the
// state parent_map reads is ready.
ParentModule::ParentModule(fixture::Map2Override& map2, const ModuleRegisters& registers,
                           std::vector<const ModuleRegisters*> more) {
  g_active = this;
  g_registers = &registers;
  g_not_created.fill(1);
  g_setup_count.fill(0);
  more.insert(more.begin(), &registers);
  catalogue_ = std::make_unique<fixture::CatalogueExtra>(std::move(more));
  map2.set_row(PARENT_ROW, parent_map, registers.instances);
}

// With g_active null, a call that still reaches parent_map is told the object does not exist.
ParentModule::~ParentModule() {
  catalogue_.reset();
  g_active = nullptr;
  g_registers = nullptr;
}

int ParentModule::create(uint16_t instance) {
  AnyBuffer<64> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  return Map2(handle(instance), VYN_INT_CREATE, &a, 0);
}

bool ParentModule::created(uint16_t instance) const { return g_not_created[instance] == 0; }

// The text and its terminator must fit the 512-byte buffer. Like the other setters, it rebuilds
// the AnyData, dropping the type an earlier reply left, and returns itself for use directly in
// call.
Value& Value::text(const char* t) {
  std::memset(buffer.bytes, 0, sizeof buffer.bytes);
  std::memcpy(buffer.bytes, t, std::strlen(t) + 1);
  a = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_Type(&a, ADT_UINT8_ARRAY);
  return *this;
}

Value& Value::u16(uint16_t v) {
  a = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_UINT16_POINT(&a, v);
  return *this;
}

Value& Value::boolean(uint32_t v) {
  a = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_Boolean_Point(&a, v);
  return *this;
}

Value& Value::tag(uint8_t t) {
  a = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_Type(&a, t);
  return *this;
}

const char* Value::reply_text() const { return reinterpret_cast<const char*>(buffer.bytes); }

uint32_t Value::reply_u32() const {
  uint32_t v;
  std::memcpy(&v, buffer.bytes, sizeof v);
  return v;
}

ExtException Value::exception() const {
  ExtException rec{};
  if (!AnyData_Get_ExtExcept(&a, &rec)) rec = ExtException{0, 0, nullptr};
  return rec;
}

AtFixedHandles::AtFixedHandles(uint16_t class_id, uint16_t module_handle, std::vector<RegisterDecl> decls) {
  // Looks up just the first handle of the first run, so each declaration needs a run. Build this
  // before the ParentModule that adds it, or its own handles would be found as taken.
  for (const RegisterDecl& d : decls)
    if (REGCAT_find_handle(d.runs[0].first) == nullptr) decls_.push_back(d);
  module_ = {class_id, module_handle, 0, 1, {}, {}, decls_, {}};
}

const RegisterRow& AtFixedHandles::row(uint16_t handle) {
  const RegisterRow* r = REGCAT_find_handle(handle);
  EXPECT_NE(r, nullptr) << "handle " << handle << " has no register";
  // EXPECT_NE records the failure but carries on; the throw prevents a null dereference.
  if (r == nullptr) throw std::runtime_error("no register at a fixed handle");
  return *r;
}

int call(uint16_t handle, uint16_t method, Value& v, uint16_t requester) {
  return Map2(handle, method, &v.a, requester);
}

// With 0x0E12 used and 0x0E11 free, the range 0x0E10 to 0x0E12 gives 0x0E11.
uint16_t free_between(uint16_t first, uint16_t last) {
  for (uint32_t h = last; h >= first; --h)
    if (REGCAT_find_handle(static_cast<uint16_t>(h)) == nullptr) return static_cast<uint16_t>(h);
  return 0;
}

}  // namespace regtest
