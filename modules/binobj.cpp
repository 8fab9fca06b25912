// The Bin module's state, registers, initialisation and step.
#include "framework/elc.h"
#include "framework/evr.h"
#include "host/time_ravo.h"
#include "modules/bin.h"

// Holds the Bin state, declares its registers and counts, at each Evaluate pulse, how often each
// rule was true. The rule texts are the stored form, and BIN_Rule_Data is derived from them at
// power-up, at the online check and after a changed setup. BIN_Operate reads the two effective
// inputs once, tests each record against them and increments the matching bins, logging an event
// if a priority is set.
std::array<std::array<std::array<char, BIN_RULE_TEXT_SIZE>, BIN_NUM_INSTANCES>, BIN_NUM_RULES> BIN_Setup_Registers{};
std::array<std::array<AnyData, BIN_NUM_INSTANCES>, BIN_NUM_RULES> BIN_Rule{};
std::array<std::array<AnyData, BIN_NUM_INSTANCES>, BIN_NUM_RULES> BIN_Output{};
std::array<std::array<TimeStamp, BIN_NUM_INSTANCES>, BIN_NUM_RULES> BIN_Timestamp{};
// Indexed by instance and then rule, the reverse of the register arrays above, so that one
// instance's records can be cleared or searched as a single array.
std::array<std::array<BinRule, BIN_NUM_RULES>, BIN_NUM_INSTANCES> BIN_Rule_Data{};
std::array<AnyData, BIN_NUM_INSTANCES> BIN_EvalModeA{}, BIN_EvalModeB{}, BIN_EvPriority{};
MODHELP_DEFINE_STATE(BIN, BIN_NUM_INSTANCES, BIN_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 12> BIN_Register_Names = {"Source A",    "Source B",    "Nominal A",  "Nominal B",
                                                            "Evaluate",    "Enable",      "Reset",      "Rule",
                                                            "Eval Mode A", "Eval Mode B", "EvPriority", "Bin"};
// Positions in BIN_Register_Names; both must change together. The seven names before these belong
// to the inputs.
constexpr uint16_t NAME_RULE = 7, NAME_EVAL_MODE_A = 8, NAME_EVAL_MODE_B = 9, NAME_EV_PRIORITY = 10, NAME_BIN = 11;

constexpr std::array<EnumEntry, 2> BIN_Eval_Mode_Entries = {{{0, "Value"}, {1, "Percentage"}}};
constexpr EnumList BIN_Eval_Mode_Enums{BIN_Eval_Mode_Entries.data(), 2};
// The upper bound of 255 lets BIN_Operate narrow the priority to 8 bits without loss.
constexpr NBBounds BIN_Event_Priority_Bounds{ADT_UINT32, 0, 0, 255, ADT_UINT32};

// Outputs: Bin 1 to 25. Setups: Rule 1 to 25, Eval Mode A, Eval Mode B,
// EvPriority.
constexpr std::array<RegisterDecl, BIN_NUM_RULES> make_bins() {
  std::array<RegisterDecl, BIN_NUM_RULES> bins{};
  // The handle runs of successive rules start 15 apart, so Bin 3 starts at BIN_BIN_HANDLE + 30.
  // Runs stay apart only while there are at most 15 instances.
  for (uint16_t r = 0; r < BIN_NUM_RULES; ++r)
    bins[r] = MODHELP_numbered(
        MODHELP_numeric(NAME_BIN, MODHELP_run(static_cast<uint16_t>(BIN_BIN_HANDLE + 15 * r), BIN_NUM_INSTANCES),
                        BIN_Output[r], BIN_Timestamp[r]),
        static_cast<uint16_t>(r + 1));
  return bins;
}
constexpr std::array<RegisterDecl, BIN_NUM_RULES + 3> make_setups() {
  std::array<RegisterDecl, BIN_NUM_RULES + 3> setups{};
  // The rules must stay first: other code takes setup r to be rule r. The text of instance i lies
  // i times BIN_RULE_TEXT_SIZE after that of instance 0.
  for (uint16_t r = 0; r < BIN_NUM_RULES; ++r)
    setups[r] = MODHELP_numbered(
        MODHELP_string(NAME_RULE, MODHELP_run(static_cast<uint16_t>(BIN_RULE_HANDLE + 15 * r), BIN_NUM_INSTANCES),
                       BIN_Rule[r], BIN_RULE_TEXT_SIZE, "",
                       Strided<char>{BIN_Setup_Registers[r][0].data(), BIN_RULE_TEXT_SIZE}),
        static_cast<uint16_t>(r + 1));
  setups[BIN_NUM_RULES] = MODHELP_enumerated(NAME_EVAL_MODE_A, MODHELP_run(BIN_EVAL_MODE_A_HANDLE, BIN_NUM_INSTANCES),
                                             BIN_EvalModeA, &BIN_Eval_Mode_Enums);
  setups[BIN_NUM_RULES + 1] = MODHELP_enumerated(
      NAME_EVAL_MODE_B, MODHELP_run(BIN_EVAL_MODE_B_HANDLE, BIN_NUM_INSTANCES), BIN_EvalModeB, &BIN_Eval_Mode_Enums);
  setups[BIN_NUM_RULES + 2] = MODHELP_bounded(NAME_EV_PRIORITY, MODHELP_run(BIN_EV_PRIORITY_HANDLE, BIN_NUM_INSTANCES),
                                              BIN_EvPriority, &BIN_Event_Priority_Bounds);
  return setups;
}
constexpr std::array<RegisterDecl, BIN_NUM_RULES> BIN_Outputs = make_bins();
constexpr std::array<RegisterDecl, BIN_NUM_RULES + 3> BIN_Setups = make_setups();

const char* rule_text(uint16_t i, std::size_t r) { return BIN_Setup_Registers[r][i].data(); }

// Every accepted text with at least one token names an input in its first clause, so 0 means an
// empty or refused rule.
bool rule_empty(const BinRule& rule) { return rule.clause1_input == 0; }

void zero_bins(uint16_t i, const TimeStamp& now) {
  for (std::size_t r = 0; r < BIN_NUM_RULES; ++r) {
    AnyData_Set_UINT32(&BIN_Output[r][i], 0);
    BIN_Timestamp[r][i] = now;
  }
}

}  // namespace

void BIN_zero_bins_now(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  zero_bins(i, now);
}

constinit const ModuleRegisters BIN_registers{BIN_CLASS_ID, BIN_FIRST_HANDLE, 0,  BIN_NUM_INSTANCES,
                                              BIN_Outputs,  BIN_Setups,       {}, BIN_Register_Names};

// Stops at the first text that does not parse. The records before it are then new, its own is
// empty and the later ones keep their old content; failing is written only in this case.
int BIN_ParseAllRules(uint16_t i, std::size_t* failing) {
  for (std::size_t r = 0; r < BIN_NUM_RULES; ++r) {
    if (!BIN_ParseRule(rule_text(i, r), &BIN_Rule_Data[i][r])) {
      *failing = r;
      return 0;
    }
  }
  return 1;
}

// In Percentage mode a source of 30 with a nominal of 120 gives 25. A code that is neither input
// gives 0.
float BIN_GetEffectiveInputValue(uint16_t i, int32_t input) {
  if (input != BIN_TOKEN_A && input != BIN_TOKEN_B) return 0.0f;
  const bool a = input == BIN_TOKEN_A;
  const ModuleInput& source = BIN_Input[i][a ? BIN_SOURCE_A : BIN_SOURCE_B];
  const float value = AnyData_CastTo_Float(source.value);
  const AnyData& mode = a ? BIN_EvalModeA[i] : BIN_EvalModeB[i];
  if (AnyData_CastTo_UINT16(&mode) != BIN_EVAL_PERCENTAGE) return value;
  const ModuleInput& nominal = BIN_Input[i][a ? BIN_NOMINAL_A : BIN_NOMINAL_B];
  // A nominal of 0 gives an IEEE infinity (or not-a-number for a value of 0).
  return static_cast<float>(static_cast<double>(value) / AnyData_CastTo_Float(nominal.value) * 100.0);
}

int BIN_EvaluateRule(uint16_t i, const BinRule& record) {
  return BIN_RuleHolds(record, BIN_GetEffectiveInputValue(i, BIN_TOKEN_A), BIN_GetEffectiveInputValue(i, BIN_TOKEN_B))
             ? 1
             : 0;
}

// Searches the parsed records, so the texts must have been parsed first. Empty records hold 0 and
// match neither input.
int BIN_IsInputReferenced(uint16_t i, int32_t input) {
  for (const BinRule& r : BIN_Rule_Data[i])
    if (r.clause1_input == input || r.clause2_input == input) return 1;
  return 0;
}

void BIN_Factory_Init() {
  MODHELP_factory_init(BIN_Type);
  for (uint16_t i = 0; i < BIN_NUM_INSTANCES; ++i) {
    BIN_Rule_Data[i].fill(BinRule{});
    BIN_zero_bins_now(i);
  }
}

void BIN_PowerUp_Init() {
  MODHELP_powerup_init(BIN_Type);
  for (auto& rules : BIN_Rule_Data) rules.fill(BinRule{});
  for (uint16_t i = 0; i < BIN_NUM_INSTANCES; ++i) {
    std::size_t failing = 0;
    // Parsing ends at an instance's first bad rule, so at most one event is logged for it and its
    // later rules stay empty. The other instances are still parsed.
    if (BIN_ParseAllRules(i, &failing)) continue;
    const uint16_t rule = REGCAT_handle_of(BIN_Setups[failing], i);
    EVR_writeEventWithCurrentTime(255, 0, RTD_DIAGNOSTICS_HANDLE, &AnyStr_Internal, rule, &AnyStr_InvalidRule);
  }
}

void BIN_setup_changed(uint16_t i, uint16_t register_handle) {
  // A handle that belongs to no rule changes nothing. A text that does not parse leaves an empty
  // record, which never counts.
  for (std::size_t r = 0; r < BIN_NUM_RULES; ++r)
    if (REGCAT_handle_of(BIN_Setups[r], i) == register_handle) BIN_ParseRule(rule_text(i, r), &BIN_Rule_Data[i][r]);
}

void BIN_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  auto& inputs = BIN_Input[i];
  // Reset comes first and does not depend on Enable. When Reset and Evaluate pulse in the same
  // step, the bins are zeroed and then counted, so a rule that holds ends at 1.
  if (MODHELP_pulses(inputs[BIN_RESET]) != 0) zero_bins(i, now);
  // Several pulses since the last step make one evaluation, since only their presence is tested.
  const bool evaluate = MODHELP_pulses(inputs[BIN_EVALUATE]) != 0;
  if (AnyData_CastTo_Boolean(inputs[BIN_ENABLE].value) == 0 || !evaluate) return;

  // Read once, so that all rules are judged on the same values.
  const float a = BIN_GetEffectiveInputValue(i, BIN_TOKEN_A);
  const float b = BIN_GetEffectiveInputValue(i, BIN_TOKEN_B);
  const auto priority = static_cast<uint8_t>(AnyData_CastTo_UINT32(&BIN_EvPriority[i]));
  for (std::size_t r = 0; r < BIN_NUM_RULES; ++r) {
    const BinRule& rule = BIN_Rule_Data[i][r];
    AnyData& bin = BIN_Output[r][i];
    // The timestamp marks the last evaluation, not the last increment, so it moves even if the
    // rule is false. An unavailable bin starts from 0 only if it has a rule; without one it stays
    // unavailable.
    if (MODHELP_is_available(&bin)) {
      BIN_Timestamp[r][i] = now;
    } else if (!rule_empty(rule)) {
      AnyData_Set_UINT32(&bin, 0);
      BIN_Timestamp[r][i] = now;
    }
    if (!BIN_RuleHolds(rule, a, b)) continue;
    AnyData_Set_UINT32(&bin, AnyData_CastTo_UINT32(&bin) + 1);
    // Priority 0 counts without logging.
    if (priority == 0) continue;
    EventRecord e;
    e.time = now;
    e.priority = priority;
    e.state = 0;
    e.cause_handle = REGCAT_handle_of(BIN_Setups[r], i);
    e.cause_value = AnyStr_RuleTrue;
    e.effect_handle = REGCAT_handle_of(BIN_Outputs[r], i);
    e.effect_value = AnyStr_Incremented;
    MODHELP_log_event(e);
  }
}
