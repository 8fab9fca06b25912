// The Power Quality Aggregator's description and method handler.
#include "framework/shared_constants.h"
#include "framework/str_texts.h"
#include "measure/measmods.h"
#include "modules/pqa.h"
#include "modules/sag.h"

namespace {

// Named here rather than with the shared method codes; pqa_method tests it and answers with an
// exception.
constexpr uint16_t kMethod1021 = 1021;  // not offered: "Not implemented"
constexpr auto PQA_MethodSecurity = MODHELP_security<SECF_WITH_134>();

// The runs add up to 13 inputs (6 + 1 + 1 + 3 + 1 + 1) and must keep the order of PQA_input, since
// a class is matched to its input only by position.
constexpr InputClassTable PQA_InputClasses = MODHELP_input_classes({
    {6, {InputClass::Numeric}},                              // VLN1 .. VLL31: numeric
    {1, {InputClass::Enumerated}},                           // VoltsMode: enumerated
    {1, {InputClass::Numeric, InputClass::BoundedNumeric}},  // NomVolts: numeric or bounded numeric
    {3, {InputClass::Numeric}},                              // I1 .. I3: numeric
    {1, {InputClass::Enumerated}},                           // NomFreq: enumerated
    {1, {InputClass::Boolean}},                              // Enable: boolean
});
// Input k uses string k of PQA_Register_Names, whose first 13 entries are the input names.
constexpr std::array<uint16_t, PQA_NUM_INPUTS> PQA_InputNames = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// Enable alone stands at a constant on; the 12 entries before it stand at a constant zero.
constexpr std::array<const AnyData*, PQA_NUM_INPUTS> PQA_Unlinked = {
    &_NV_always_zero, &_NV_always_zero, &_NV_always_zero, &_NV_always_zero, &_NV_always_zero,
    &_NV_always_zero, &_NV_always_zero, &_NV_always_zero, &_NV_always_zero, &_NV_always_zero,
    &_NV_always_zero, &_NV_always_zero, &_BV_always_on,
};

// No setup-changed flag of its own: the helper's raises this one, which
// nothing reads.
uint16_t PQA_Unused_Flag = 0, PQA_Unused_Recalc = 1, PQA_Unused_CRC = 0;

// The exception overwrites the argument, so the request object also carries the reply. Returning 0
// instead of MODHELP_PASS marks the method as answered here.
int refuse(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

// 1001: only NomVolts and Enable may change; a list that moves any other
// link is refused as a whole.
int relink_fixed(AnyData* a) {
  // Element 0 holds the count and the handles follow, so input k sits at element k + 1. An
  // argument of another type or length is passed on unjudged.
  if (a->type != ADT_HANDLE_LIST || AnyData_Get_UINT16_ARRAY_Element(a, 0) != PQA_NUM_INPUTS) return MODHELP_PASS;
  for (uint16_t k = 0; k < PQA_NUM_INPUTS; ++k) {
    if (k == PQA_IN_NOM_VOLTS || k == PQA_IN_ENABLE) continue;
    if (AnyData_Get_UINT16_ARRAY_Element(a, k + 1u) != PQA_input[k].handle)
      return refuse(a, EXC_BAD_ARGUMENT, Str_BadHandle);
  }
  // Passing only permits the change; no link is stored in this function.
  return MODHELP_PASS;
}

int pqa_method(uint16_t, uint16_t method, AnyData* a, uint16_t) {
  switch (method) {
    case VYN_WRITE_INPUT_HANDLES: return relink_fixed(a);
    case VYN_READ_SETUP_HANDLES: return MEAS_reply_handles(a, {});
    case kMethod1021: return refuse(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    case VYN_INT_SANITY_CHECK: return refuse(a, EXC_INVALID_REQUEST, Str_GetLost);
    default: return MODHELP_PASS;
  }
}

// Handle 0 means not linked. NomVolts is the one link required, and nullptr means no objection.
const char* online_check(uint16_t) {
  return PQA_input[PQA_IN_NOM_VOLTS].handle == 0 ? "PQA setup error: Nominal Voltage must be linked" : nullptr;
}

// Sums and states left from an earlier online period are dropped, and the numeric outputs read not
// available until new results are published.
void went_online(uint16_t) {
  PQA_initInternals();
  PQA_initOutputRegisters();
}

int create_values(uint16_t, AnyData*) {
  // One handle per input in input order. Enable, the last input, is left out and gets no link
  // here.
  constexpr uint16_t links[PQA_NUM_INPUTS - 1] = {
      0x5828, 0x5829, 0x582A, 0x582C, 0x582D, 0x582E, 0x7800, SAG_NOM_VOLTS_HANDLE, 0x5830, 0x5831, 0x5832, 0x798B};
  // An input whose handle yields no value pointer keeps its previous entry.
  for (uint16_t k = 0; k < PQA_NUM_INPUTS - 1; ++k)
    if (const AnyData* value = ERR_value_pointer(links[k])) PQA_input[k] = ModuleInput{links[k], 0, value};
  return 1;
}

}  // namespace

// Only addresses of objects defined in pqaobj.cpp are used, so the initialiser stays constant, as
// constinit demands, and does not depend on the initialisation order of the two files.
constinit const ModuleType PQA_Type{
    .registers = &PQA_registers,
    .manager = PQA_MANAGER_HANDLE,
    .security = PQA_MethodSecurity,
    .input_classes = PQA_InputClasses,
    .input_names = PQA_InputNames,
    .unlinked = PQA_Unlinked,
    .state = PQA_state.data(),
    .not_created = PQA_createFlag.data(),
    .setup_count = PQA_setupCount.data(),
    .inputs = PQA_input.data(),
    .setup_flag = &PQA_Unused_Flag,
    .recalc_flag = &PQA_Unused_Recalc,
    .prev_crc = &PQA_Unused_CRC,
    .hooks = {.online_check = online_check,
              .went_online = went_online,
              .create_values = create_values,
              .method = pqa_method},
    .sequencer = {.row = 69,
                  .dependencies = 12,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_SPEED_HIGH,
                  .step = PQA_operate,
                  .costs = MODHELP_costs(400, 50400)},
    .factory = MODHELP_INIT(44, PQA_factoryInit),
    .powerup = MODHELP_INIT(31, PQA_powerUpInit),
};
MODHELP_REGISTER(PQA_Type);
