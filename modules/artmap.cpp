// The Arithmetic module's description and method handler.
#include <cstring>

#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"
#include "modules/art.h"

namespace {

// Connects the Arithmetic instances to the module framework through one constant description,
// ART_Type, which names the hooks, the step and the initialisers. The hooks keep three things in
// step: the formula registers, the parsed trees that ART_Operate evaluates, and the buffered
// memory claimed for each instance. A formula text is checked and parsed in may_change, so a bad
// one is refused when it is written and not when it is evaluated. Going online and destroying an
// instance both clear the engine's history.
constexpr auto kSecurity = MODHELP_security<SECF_TYPICAL>();
// The groups follow the order of the input records, 8 + 1 + 1 + 1 = 11, and kUnlinked must list
// its values in the same order.
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {8, {InputClass::Numeric, InputClass::Boolean, InputClass::BoundedNumeric}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 4> kInputNames = {0, 1, 2, 3};
// What an unlinked input reads. Enable reads as on, so an instance without an Enable link still
// runs, and the pulse inputs never fire. The zeros of the sources do not count as data, because
// ART_Operate gives a source with handle 0 the status not available.
constexpr std::array<const AnyData*, ART_INPUT_RECORDS> kUnlinked = {
    NV_always_zero_ptr, NV_always_zero_ptr,   NV_always_zero_ptr,  NV_always_zero_ptr,
    NV_always_zero_ptr, NV_always_zero_ptr,   NV_always_zero_ptr,  NV_always_zero_ptr,
    BV_always_on_ptr,   DT_never_a_pulse_ptr, DT_never_a_pulse_ptr};

void engine_reset(uint16_t i) { ART_Engine_Reset(&ART_Previous_Inputs[i], &ART_Previous_Results[i]); }

const char* online_check(uint16_t i) {
  if (!MODHELP_any_linked(ART_Type, i, ART_IN_SOURCE_1, ART_INPUTS))
    return "ART Setup Error: At Least One Source Input Must Be Linked";
  return nullptr;
}

void online_refused(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  ART_Set_Result_Outputs_To_Not_Available(i, now);
}

// The history is cleared so that Pn(k) and PRn cannot reach back into an earlier online period,
// and pending pulses are dropped so that the first step does not act on them.
void went_online(uint16_t i) {
  online_refused(i);
  engine_reset(i);
  MODHELP_forget_pulses(ART_Input[i][ART_IN_RESET]);
  MODHELP_forget_pulses(ART_Input[i][ART_IN_CALC_NOW]);
}

int create(uint16_t i, AnyData* a) {
  // The memory is claimed before anything is touched, so a refusal leaves the trees as they were.
  // ART_memory_needed gives the amount here, in destroy_cleanup and at power-up; the three must
  // agree or the memory account drifts.
  if (!MODHELP_take_buffered_memory(ART_memory_needed(), a)) return 0;
  for (ArtTree& tree : ART_astStorage[i]) initialize_AST(&tree);
  return 1;
}

int create_values(uint16_t i, AnyData* a) {
  // The default formulas "S1" to "S8", written as a client would write them.
  for (int k = 0; k < ART_FORMULAS; ++k) {
    // Zero-initialised, so the two characters set below are already followed by a terminator.
    AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> text{};
    text.bytes[0] = 'S';
    text.bytes[1] = static_cast<unsigned char>('1' + k);
    AnyData value = AnyData_MakeBuffer(text.data());
    AnyData_Set_Type(&value, ADT_UINT8_ARRAY);
    if (Map2(REGCAT_handle_of(ART_registers.setups[k], i), VYN_WRITE_VALUE, &value, 0) == 0) {
      // Starts as an internal error, then takes the exception that the failed write left in
      // `value`, so the caller of create sees the reason for the refusal.
      ExtException e{EXC_INTERNAL, 0, Str_Internal};
      AnyData_Get_ExtExcept(&value, &e);
      AnyData_Set_ExtExcept(a, e.code, e.value, e.text);
      return 0;
    }
  }
  return 1;
}

void destroy_cleanup(uint16_t i) {
  MODHELP_give_back_buffered_memory(ART_memory_needed());
  engine_reset(i);
}

// 30003 of a Formula register: the new text checked and parsed into its
// tree; refused with "Formula Is Too Long" or the parser's text.
int may_change(uint16_t i, AnyData* a, uint16_t register_handle) {
  std::size_t k = 0;
  uint16_t instance = 0;
  // A handle that is no Formula register of this instance meets no objection here.
  if (!COM_Find_Register(register_handle, ART_registers.setups, &k, &instance) || instance != i) return 1;
  const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(a));
  if (text == nullptr) return 1;  // the register refuses what is no text
  // The bounded length never looks past ART_MAX_FORMULA characters, even in a text without a
  // terminator. The longest text accepted has ART_MAX_FORMULA - 1 characters.
  if (strnlen(text, ART_MAX_FORMULA) >= ART_MAX_FORMULA) {
    AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_FormulaTooLong);
    return 0;
  }
  // Parses straight into the tree that ART_Operate evaluates. The parser's message lands in a
  // static buffer of the instance, so the pointer put into the exception below stays valid after
  // this call.
  if (ART_AST_parse(text, &ART_astStorage[i][k], ART_Exception_String[i], static_cast<int>(k)) == 0) {
    AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, ART_Exception_String[i].data());
    return 0;
  }
  return 1;
}

void sanity_data(std::vector<uint8_t>& data) {
  for (uint16_t i = 0; i < ART_NUM_INSTANCES; ++i) {
    // The whole text buffer goes in, including what follows the terminator, so each instance adds
    // the same number of bytes whatever its message.
    const auto& e = ART_Exception_String[i];
    data.insert(data.end(), e.begin(), e.end());
    data.push_back(ART_CreateFlag[i]);
  }
}

}  // namespace

constinit const ModuleType ART_Type{.registers = &ART_registers,
                                    .manager = ART_MANAGER_HANDLE,
                                    .security = kSecurity,
                                    .input_classes = kInputClasses,
                                    .input_names = kInputNames,
                                    .unlinked = kUnlinked,
                                    MODHELP_STATE(ART),
                                    .hooks = {.online_check = online_check,
                                              .went_online = went_online,
                                              .online_refused = online_refused,
                                              .create = create,
                                              .create_values = create_values,
                                              .destroy = destroy_cleanup,
                                              .may_change = may_change,
                                              .sanity_data = sanity_data},
                                    .sequencer = {.row = 26,
                                                  .dependencies = 11,
                                                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                                                  .forced_speed = SQR_SPEED_ONE_SECOND,
                                                  .step = ART_Operate,
                                                  .costs = MODHELP_one_second_cost(1000)},
                                    .factory = MODHELP_INIT(46, ART_Factory_Init),
                                    .powerup = MODHELP_INIT(33, ART_PowerUp_Init)};
MODHELP_REGISTER(ART_Type);
