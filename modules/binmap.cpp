// The Bin module's type description, checks and method handler.
#include <array>
#include <string_view>

#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "framework/str_texts.h"
#include "modules/bin.h"

namespace {

// Ties the Bin module to the framework: the tables describe its inputs, and the hooks prepare the
// state that the step BIN_Operate works on. A changed rule text is tried in may_change before it
// is stored, and method then has its record in BIN_Rule_Data rebuilt from the stored text. The
// online check parses the stored texts again once its link checks have passed, so the step works
// from parsed records and never from text. The bins start from zero when an instance goes online.
constexpr auto BIN_MethodSecurity = MODHELP_security<SECF_TYPICAL>();

// Source A, Source B, Nominal A, Nominal B (numeric or bounded numeric),
// Evaluate (pulse), Enable (boolean), Reset (pulse).
constexpr InputClassTable BIN_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Numeric, InputClass::BoundedNumeric}},  // Source A
    {1, {InputClass::Numeric, InputClass::BoundedNumeric}},  // Source B
    {1, {InputClass::Numeric, InputClass::BoundedNumeric}},  // Nominal A
    {1, {InputClass::Numeric, InputClass::BoundedNumeric}},  // Nominal B
    {1, {InputClass::Pulse}},                                // Evaluate
    {1, {InputClass::Boolean}},                              // Enable
    {1, {InputClass::Pulse}},                                // Reset
});
constexpr std::array<uint16_t, BIN_NUM_INPUTS> BIN_InputNames = {0, 1, 2, 3, 4, 5, 6};
// In the order of BIN_InputClasses. An unlinked Enable reads as on and an unlinked Reset never
// pulses, which is why online_check asks for neither.
constexpr std::array<const AnyData*, BIN_NUM_INPUTS> BIN_Unlinked = {
    NV_always_zero_ptr,   NV_always_zero_ptr, NV_always_zero_ptr,  NV_always_zero_ptr,
    DT_never_a_pulse_ptr, BV_always_on_ptr,   DT_never_a_pulse_ptr};

// The text of the fifth online check, one per rule, so that no buffer is
// shared between callers.
constexpr auto BIN_Syntax_Error_Texts = [] {
  // Zero-filled, so each text is terminated: 38 prefix characters and at most two digits take 40
  // of the 48 places.
  std::array<std::array<char, 48>, BIN_NUM_RULES> texts{};
  constexpr std::string_view prefix = "BIN Setup Error: Syntax error in Rule ";
  for (std::size_t r = 0; r < BIN_NUM_RULES; ++r) {
    std::size_t n = 0;
    for (char c : prefix) texts[r][n++] = c;
    const std::size_t number = r + 1;
    // Index 8 writes the single digit 9, index 9 writes 1 and then 0. Two digits are enough for up
    // to 99 rules.
    if (number >= 10) texts[r][n++] = static_cast<char>('0' + number / 10);
    texts[r][n++] = static_cast<char>('0' + number % 10);
  }
  return texts;
}();

bool linked(uint16_t i, std::size_t input) { return BIN_Input[i][input].handle != 0; }
bool percentage(const AnyData& mode) { return AnyData_CastTo_UINT16(&mode) == BIN_EVAL_PERCENTAGE; }

void destroy_cleanup(uint16_t i) { BIN_Rule_Data[i].fill(BinRule{}); }

void went_online(uint16_t i) {
  BIN_zero_bins_now(i);
  // Pulses from before the instance went online must not count as an evaluation or a reset in its
  // first step.
  MODHELP_forget_pulses(BIN_Input[i][BIN_EVALUATE]);
  MODHELP_forget_pulses(BIN_Input[i][BIN_RESET]);
}

// The refused check may already have rebuilt some rule records; only the bins are reset here.
void online_refused(uint16_t i) { BIN_zero_bins_now(i); }

const char* online_check(uint16_t i) {
  if (!linked(i, BIN_SOURCE_A) && !linked(i, BIN_SOURCE_B))
    return "BIN Setup Error: At Least One Source Input Must Be Linked";
  if (!linked(i, BIN_EVALUATE)) return "BIN Setup Error: Evaluate Input Must Be Linked";
  // In Percentage mode the source is divided by its Nominal, and an unlinked Nominal reads as
  // zero.
  if (percentage(BIN_EvalModeA[i]) && !linked(i, BIN_NOMINAL_A))
    return "BIN Setup Error: Nominal A must be linked when Eval Mode A is Percentage";
  if (percentage(BIN_EvalModeB[i]) && !linked(i, BIN_NOMINAL_B))
    return "BIN Setup Error: Nominal B must be linked when Eval Mode B is Percentage";
  std::size_t failing = 0;
  // This fills BIN_Rule_Data, so it must come before the two reference checks below, which search
  // those records and not the texts. The failing index is counted from 0, and its text names the
  // rule counted from 1.
  if (!BIN_ParseAllRules(i, &failing)) return BIN_Syntax_Error_Texts[failing].data();
  if (!linked(i, BIN_SOURCE_A) && BIN_IsInputReferenced(i, BIN_TOKEN_A))
    return "BIN Setup Error: Source A input is not linked but is referenced in at least one Rule";
  if (!linked(i, BIN_SOURCE_B) && BIN_IsInputReferenced(i, BIN_TOKEN_B))
    return "BIN Setup Error: Source B input is not linked but is referenced in at least one Rule";
  return nullptr;
}

// A rule text is parsed before it is stored; a text that is no rule is
// refused.
int may_change(uint16_t i, AnyData* a, uint16_t register_handle) {
  // The rules are the first BIN_NUM_RULES setups, so position r is rule r. The eval modes and the
  // priority match no handle here and are accepted.
  for (std::size_t r = 0; r < BIN_NUM_RULES; ++r) {
    if (REGCAT_handle_of(BIN_registers.setups[r], i) != register_handle) continue;
    // A scratch record: the live one stays as it is until the new text has been stored. An empty
    // text parses, so a rule can be cleared.
    BinRule parsed{};
    if (BIN_ParseRule(static_cast<const char*>(AnyData_CastTo_VoidPtr(a)), &parsed)) return 1;
    AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, "Syntax Error in Rule");
    return 0;
  }
  return 1;
}

// 30004 of a rule register: its record follows the stored text.
int method(uint16_t i, uint16_t method, AnyData*, uint16_t requester) {
  if (method == VYN_INT_SETUP_CHANGED) BIN_setup_changed(i, requester);
  return MODHELP_PASS;
}

}  // namespace

constinit const ModuleType BIN_Type{
    .registers = &BIN_registers,
    .manager = BIN_MANAGER_HANDLE,
    .security = BIN_MethodSecurity,
    .input_classes = BIN_InputClasses,
    .input_names = BIN_InputNames,
    .unlinked = BIN_Unlinked,
    MODHELP_STATE(BIN),
    .hooks = {.online_check = online_check,
              .went_online = went_online,
              .online_refused = online_refused,
              .destroy = destroy_cleanup,
              .may_change = may_change,
              .method = method},
    .sequencer = {.row = 56,
                  .dependencies = 7,
                  .speed_source = 4,
                  .forced_speed = SQR_FORCED_BASIC,
                  .step = BIN_Operate,
                  .costs = MODHELP_costs(100, 12600)},
    .factory = MODHELP_INIT(67, BIN_Factory_Init),
    .powerup = MODHELP_INIT(54, BIN_PowerUp_Init),
};
MODHELP_REGISTER(BIN_Type);
