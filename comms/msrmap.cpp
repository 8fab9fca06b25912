// The Modbus Slave module's type description and method handler.
#include <array>

#include "comms/modslv.h"
#include "comms/msr.h"
#include "framework/map2.h"
#include "framework/nvreg.h"
#include "framework/regclass.h"
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "framework/str_texts.h"

namespace {

// clang-format off
constexpr std::array<MethodSecurity, 21> MSR_MethodSecurity = {{
    {1, SEC_READ},     {2, SEC_READ},     {3, SEC_READ},     {80, SEC_READ},    {129, SEC_READ},   {130, SEC_READ},
    {131, SEC_READ},   {132, SEC_READ},   {133, SEC_READ},   {1000, SEC_READ},  {1002, SEC_READ},  {1003, SEC_READ},
    {1004, SEC_READ},  {1005, SEC_READ},  {1007, SEC_READ},  {1030, SEC_READ},  {128, SEC_SETUP},  {1001, SEC_SETUP},
    {1031, SEC_SETUP}, {81, SEC_NEVER},   {1006, SEC_NEVER},
}};
// clang-format on

// One group of 16 inputs, boolean or numeric, checked; one name, "Source".
constexpr InputClassTable MSR_InputClasses = MODHELP_input_classes({
    {MSR_NUM_INPUTS, {InputClass::Boolean, InputClass::Numeric}},
});
constexpr std::array<uint16_t, 1> MSR_InputNames = {0};
// An unlinked source reads always zero.
constexpr std::array<const AnyData*, MSR_NUM_INPUTS> MSR_Unlinked = [] {
  std::array<const AnyData*, MSR_NUM_INPUTS> u{};
  u.fill(NV_always_zero_ptr);
  return u;
}();

// A client's write of an output, taken while the module allows writes.
int write_output(const RegisterRow& row, AnyData* a, const AnyData& value, uint16_t) {
  if (MSR_are_writes_allowed(row.parent) == 0) return REGCLASS_fail(a, EXC_BAD_ARGUMENT, Str_GetLost);
  AnyData_Copy(&value, row.value);
  return 1;
}

int fail(AnyData* a, uint16_t code, int32_t value, const char* text) {
  AnyData_Set_ExtExcept(a, code, value, text);
  return 0;
}

// 1001 with the module's own refusals: a handle list of exactly 16, each
// linked handle of a readable class 21 or 25 with a value pointer. An
// accepted list is linked by the helper.
int check_links(uint16_t i, AnyData* a) {
  if (a->type != ADT_HANDLE_LIST || a->v.ptr == nullptr || AnyData_Get_UINT16_ARRAY_Element(a, 0) != MSR_NUM_INPUTS)
    return fail(a, EXC_BAD_ARGUMENT, 3, Str_BadHandle);
  const uint16_t module = MODHELP_module_handle(MSR_Type, i);
  for (uint16_t n = 0; n < MSR_NUM_INPUTS; ++n) {
    const uint16_t h = AnyData_Get_UINT16_ARRAY_Element(a, n + 1u);
    if (h == 0) continue;
    AnyBuffer<64> buffer;
    AnyData q = AnyData_MakeBuffer(buffer.data());
    if (!Map2(h, VYN_READ_CLASS, &q, module)) return fail(a, EXC_BAD_ARGUMENT, 2, Str_BadHandle);
    const uint32_t cls = AnyData_CastTo_UINT32(&q);
    if (cls != 21 && cls != 25) return fail(a, EXC_BAD_ARGUMENT, 1, Str_BadHandle);
    q = AnyData_MakeBuffer(buffer.data());
    if (!Map2(h, VYN_INT_VALUE_POINTER, &q, module) || AnyData_CastTo_VoidPtr(&q) == nullptr)
      return fail(a, EXC_INTERNAL, 1, Str_Internal);
  }
  return MODHELP_PASS;
}

int msr_method(uint16_t i, uint16_t method, AnyData* a, uint16_t) {
  return method == VYN_WRITE_INPUT_HANDLES ? check_links(i, a) : MODHELP_PASS;
}

// The setup checks of going online, with the exception value of each.
int may_go_online(uint16_t i, AnyData* a) {
  int32_t value = 0;
  if (const char* error = MSR_setup_error(i, &value)) return fail(a, EXC_BAD_ARGUMENT, value, error);
  return 1;
}

// The client-written format has no inputs: online at one second.
uint8_t online_rate(uint16_t i) {
  return AnyData_CastTo_UINT16(&MSR_Format[i]) == MSR_FORMAT_INPUT_MODE ? SQR_SPEED_ONE_SECOND : 0;
}

void destroy_cleanup(uint16_t i) {
  MSR_LinkedCount[i] = 0;
  AnyData_Set_Exception(&MSR_ModBase[i], 0);
  AnyData_Set_Exception(&MSR_ModLink[i], 0);
  mbmiRefreshRegisterMap();
}

void went_online(uint16_t i) {
  const uint16_t format = AnyData_CastTo_UINT16(&MSR_Format[i]);
  const uint32_t base = AnyData_CastTo_UINT32(&MSR_BaseAddr[i]);
  AnyData_Set_UINT32(&MSR_ModBase[i], base);
  AnyData_Set_UINT32(&MSR_ModLink[i], base + MSR_registers_used(format, MSR_LinkedCount[i]));
  MSR_Conversion[i] = MSR_conversion_of(i);
  for (AnyData& out : MSR_ModVal[i]) AnyData_Set_Exception(&out, 0);
  mbmiRefreshRegisterMap();
}

}  // namespace

constinit const ModuleType MSR_Type{
    .registers = &MSR_registers,
    .manager = MSR_MANAGER_HANDLE,
    .security = MSR_MethodSecurity,
    .input_classes = MSR_InputClasses,
    .input_names = MSR_InputNames,
    .unlinked = MSR_Unlinked,
    MODHELP_STATE(MSR),
    .hooks = {.may_go_online = may_go_online,
              .online_rate = online_rate,
              .went_online = went_online,
              .after_link = MSR_count_linked,
              .destroy = destroy_cleanup,
              .method = msr_method},
    .sequencer = {.row = 37,
                  .dependencies = 16,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_FORCED_BASIC,
                  .step = MSR_Operate,
                  .costs = MODHELP_costs(250, 31500)},
    .factory = MODHELP_INIT(48, MSR_Factory_Init),
    .powerup = MODHELP_INIT(35, MSR_PowerUp_Init),
};
MODHELP_REGISTER(MSR_Type);

constinit const NvClientOutputs MSR_ClientOutputs{.is_one = MSR_is_register_a_write_output_register,
                                                  .write = write_output};
PROVIDE(NV_ClientOutputs, MSR_ClientOutputs);
