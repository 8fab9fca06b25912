// The Arithmetic module's state, registers, initialisation and step.
#include <cstring>

#include "framework/map2.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"
#include "modules/art.h"
#include "storage/dmm.h"

// Holds the state of the Arithmetic instances, describes their registers, initialises them and
// runs their step. A step copies the eight sources with a status each, lets ART_Engine evaluate
// the instance's trees against them and its history, and writes eight results with one common
// time. The formula texts are the source from which the trees are derived, so power-up parses them
// again. The history is cleared by the factory and power-up initialisers, by a Reset pulse and
// when Enable turns off.
MODHELP_DEFINE_STATE(ART, ART_NUM_INSTANCES, ART_INPUT_RECORDS);
std::array<std::array<AnyData, ART_FORMULAS>, ART_NUM_INSTANCES> ART_Formulas{};
// The character buffers behind the cells of ART_Formulas; kSetups ties each pair together.
std::array<std::array<std::array<char, ART_FORMULA_SIZE>, ART_FORMULAS>, ART_NUM_INSTANCES> ART_FormulaText{};
std::array<std::array<AnyData, ART_FORMULAS>, ART_NUM_INSTANCES> ART_Output{};
std::array<std::array<TimeStamp, ART_FORMULAS>, ART_NUM_INSTANCES> ART_UpdateTime{};
std::array<ArtTrees, ART_NUM_INSTANCES> ART_astStorage{};
std::array<ArtPreviousInputs, ART_NUM_INSTANCES> ART_Previous_Inputs{};
std::array<ArtPreviousResults, ART_NUM_INSTANCES> ART_Previous_Results{};
std::array<std::array<char, ART_ERROR_TEXT_SIZE>, ART_NUM_INSTANCES> ART_Exception_String{};
std::array<uint32_t, ART_NUM_INSTANCES> ART_Last_Enable_Value{};

namespace {

constexpr std::array<const char*, 7> kRegisterNames = {"Source",  "Enable", "Reset", "CalcNow",
                                                       "Formula", "Result", "Event"};

// Register k (0-based) of the five instance blocks 1-8, 9-12, 13-30, 31-70
// and 71-80, from each block's first handle for register 1.
constexpr std::array<HandleRun, REGCAT_MAX_RUNS> runs_of(const std::array<uint16_t, 5>& first, int k) {
  // The step per register equals the number of instances in the block. Result 3 (k = 2) of
  // instance 9, for example, is at 0x488C + 4 * 2 = 0x4894.
  auto at = [k](uint16_t base, int per_register) { return static_cast<uint16_t>(base + per_register * k); };
  return MODHELP_runs({{1, 8, at(first[0], 8)},
                       {9, 12, at(first[1], 4)},
                       {13, 30, at(first[2], 18)},
                       {31, 70, at(first[3], 40)},
                       {71, 80, at(first[4], 10)}});
}
constexpr std::array<uint16_t, 5> kResultBlocks = {0x5B3C, 0x488C, 0x4A72, 0x4BFC, 0xB54D};
constexpr std::array<uint16_t, 5> kFormulaBlocks = {0x1305, 0x5052, 0x519F, 0x5231, 0x9A9D};

constexpr std::array<RegisterDecl, ART_FORMULAS> kOutputs = [] {
  std::array<RegisterDecl, ART_FORMULAS> d{};
  // The state is stored by instance first, so each register is given a column: entry k of every
  // instance. Register numbers count from 1, hence k + 1.
  for (int k = 0; k < ART_FORMULAS; ++k)
    d[k] = MODHELP_numbered(
        MODHELP_numeric(5, runs_of(kResultBlocks, k), MODHELP_column(ART_Output, k), MODHELP_column(ART_UpdateTime, k)),
        static_cast<uint16_t>(k + 1));
  return d;
}();
constexpr std::array<RegisterDecl, ART_FORMULAS> kSetups = [] {
  std::array<RegisterDecl, ART_FORMULAS> d{};
  for (int k = 0; k < ART_FORMULAS; ++k)
    d[k] = MODHELP_numbered(MODHELP_string(4, runs_of(kFormulaBlocks, k), MODHELP_column(ART_Formulas, k),
                                           ART_FORMULA_SIZE, "", MODHELP_text_column(ART_FormulaText, k)),
                            static_cast<uint16_t>(k + 1));
  return d;
}();

ModuleInput& input(uint16_t i, std::size_t which) { return ART_Input[i][which]; }

void engine_reset(uint16_t i) { ART_Engine_Reset(&ART_Previous_Inputs[i], &ART_Previous_Results[i]); }

// Each tree rebuilt from its stored text; a text that no longer parses
// leaves its formula blank.
void rebuild_trees(uint16_t i) {
  for (int k = 0; k < ART_FORMULAS; ++k) {
    ArtTree& tree = ART_astStorage[i][k];
    // Blanked first, so a formula whose cell holds no text ends up blank and does not keep an old
    // tree.
    initialize_AST(&tree);
    const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(&ART_Formulas[i][k]));
    if (text != nullptr) ART_AST_parse(text, &tree, ART_Exception_String[i], k);
  }
}

}  // namespace

constinit const ModuleRegisters ART_registers{ART_CLASS_ID, ART_FIRST_HANDLE, 0,  ART_NUM_INSTANCES,
                                              kOutputs,     kSetups,          {}, kRegisterNames};

uint32_t ART_memory_needed() { return DMM_roundMemoryUpToNearestPageSize(ART_TREE_BYTES); }

void ART_Factory_Init() {
  MODHELP_factory_init(ART_Type);
  for (uint16_t i = 0; i < ART_NUM_INSTANCES; ++i) {
    for (int k = 0; k < ART_FORMULAS; ++k) {
      // The factory value is a plain 0 with time {0, 0}; ART_PowerUp_Init is what marks the
      // results not available.
      AnyData_Set_Float(&ART_Output[i][k], 0.0f);
      ART_UpdateTime[i][k] = TimeStamp{0, 0};
      initialize_AST(&ART_astStorage[i][k]);
    }
    engine_reset(i);
    ART_Last_Enable_Value[i] = 0;
  }
}

void ART_PowerUp_Init() {
  MODHELP_powerup_init(ART_Type);
  TimeStamp now{};
  TimeGet(&now);
  for (uint16_t i = 0; i < ART_NUM_INSTANCES; ++i) {
    ART_Set_Result_Outputs_To_Not_Available(i, now);
    // Flag 0 selects the instances that hold memory. Their share is taken off the available amount
    // again, matching what create claimed, and their trees are rebuilt.
    if (ART_CreateFlag[i] == 0) {
      DMM_decreaseAvailableBufferedMemory(ART_memory_needed());
      rebuild_trees(i);
    }
    engine_reset(i);
  }
  // Once after the loop, when the shares of all instances have been taken off.
  DMM_updateAvailableMemoryOutputs();
}

void ART_Set_Result_Outputs_To_Not_Available(uint16_t i, const TimeStamp& now) {
  for (int k = 0; k < ART_FORMULAS; ++k) {
    MODHELP_not_available(&ART_Output[i][k]);
    ART_UpdateTime[i][k] = now;
  }
}

void ART_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  // Both pulse inputs are read at every step, before Enable is looked at.
  const bool reset = MODHELP_pulses(input(i, ART_IN_RESET)) != 0;
  const bool calc_now = MODHELP_pulses(input(i, ART_IN_CALC_NOW)) != 0;
  // Reset works even while Enable is off. It comes before the evaluation, so a step that does both
  // starts from an empty history and then replaces the not available results with new ones.
  if (reset) {
    engine_reset(i);
    ART_Set_Result_Outputs_To_Not_Available(i, now);
    MODHELP_reset_event(now, input(i, ART_IN_RESET).handle, MODHELP_module_handle(ART_Type, i));
  }
  const ModuleInput& enable_input = input(i, ART_IN_ENABLE);
  const uint32_t enable = enable_input.value != nullptr ? AnyData_CastTo_Boolean(enable_input.value) : 0;
  // With CalcNow unlinked (handle 0) every enabled step evaluates; once it is linked, only steps
  // with a pulse do.
  if (enable != 0 && (calc_now || input(i, ART_IN_CALC_NOW).handle == 0)) {
    ArtInputs sources{};
    for (int n = 0; n < ART_INPUTS; ++n) {
      const ModuleInput& s = input(i, ART_IN_SOURCE_1 + n);
      // The null test must stay ahead of MODHELP_is_available. An unlinked source counts as
      // missing even if its value reads as a proper 0.
      const bool missing = s.handle == 0 || s.value == nullptr || !MODHELP_is_available(s.value);
      sources[n] = ArtValue{s.value != nullptr ? AnyData_CastTo_Float(s.value) : 0.0f,
                            static_cast<uint8_t>(missing ? ART_NOT_AVAILABLE : ART_VALID)};
    }
    ArtResults results{};
    // This call also advances the history. Steps held back by Enable or CalcNow never get here, so
    // Pn(k) counts evaluations and not seconds.
    ART_Engine(sources, &results, &ART_Previous_Inputs[i], &ART_Previous_Results[i], &ART_astStorage[i]);
    for (int k = 0; k < ART_FORMULAS; ++k) {
      AnyData& out = ART_Output[i][k];
      const ArtValue r = results[k];
      if (r.status == ART_VALID) {
        AnyData_Set_Float(&out, r.value);
      } else {
        // The status is stored as the number and the result is then marked not available: a
        // division by zero stores 2.0 first. The order matters, since setting a float is also how
        // the valid branch makes a result available again.
        AnyData_Set_Float(&out, static_cast<float>(r.status));
        MODHELP_not_available(&out);
      }
      ART_UpdateTime[i][k] = now;
    }
  }
  // Acts only on the step where Enable goes from on to off. The history is cleared, while the
  // results keep their last values.
  if (enable == 0 && ART_Last_Enable_Value[i] != 0) engine_reset(i);
  ART_Last_Enable_Value[i] = enable;
}
