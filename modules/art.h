// The Arithmetic module (class 541, "Arithmetic", prefix "ART"): computes
// eight results from eight sources with formulas written in the formula
// language (modules/art_ast.h), evaluated every step by the engine
// (modules/art_engine.h). An Enable input gates the calculation, a Reset
// pulse clears the history, and a linked CalcNow input makes the module
// calculate only at its pulses.
//
// 80 instances, module handles 0x1500 to 0x154F, manager 158. Inputs Source
// 1 to 8 (numeric, boolean or bounded numeric; unlinked: not available),
// Enable, Reset, CalcNow. Setups Formula 1 to 8 (text, fewer than 50
// characters, "S1" to "S8" when created). Outputs Result 1 to 8 (numeric;
// not available with the status code in the value slot when a formula
// fails). Each created instance takes 3968 bytes (its eight trees), rounded
// to whole pages, of the buffered-memory budget.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "host/timestamp.h"
#include "modules/art_ast.h"
#include "modules/art_engine.h"

inline constexpr uint16_t ART_CLASS_ID = 541;
inline constexpr uint16_t ART_FIRST_HANDLE = 0x1500;
inline constexpr uint16_t ART_NUM_INSTANCES = 80;
inline constexpr uint16_t ART_MANAGER_HANDLE = 158;
inline constexpr std::size_t ART_INPUT_RECORDS = 11;                        // Source 1 to 8, Enable, Reset, CalcNow
inline constexpr std::size_t ART_FORMULA_SIZE = 50;                         // the text and its NUL
inline constexpr uint32_t ART_TREE_BYTES = ART_FORMULAS * sizeof(ArtTree);  // 3968
static_assert(ART_TREE_BYTES == 3968);

MODHELP_DECLARE_STATE(ART, ART_NUM_INSTANCES, ART_INPUT_RECORDS);
// The input records: the eight sources, then Enable, Reset and Calc Now.
enum ArtInput : std::size_t { ART_IN_SOURCE_1 = 0, ART_IN_ENABLE = 8, ART_IN_RESET = 9, ART_IN_CALC_NOW = 10 };
// Formula k's value and text buffer, Result k's value and time stamp.
extern std::array<std::array<AnyData, ART_FORMULAS>, ART_NUM_INSTANCES> ART_Formulas;
extern std::array<std::array<std::array<char, ART_FORMULA_SIZE>, ART_FORMULAS>, ART_NUM_INSTANCES> ART_FormulaText;
extern std::array<std::array<AnyData, ART_FORMULAS>, ART_NUM_INSTANCES> ART_Output;
extern std::array<std::array<TimeStamp, ART_FORMULAS>, ART_NUM_INSTANCES> ART_UpdateTime;
extern std::array<ArtTrees, ART_NUM_INSTANCES> ART_astStorage;
extern std::array<ArtPreviousInputs, ART_NUM_INSTANCES> ART_Previous_Inputs;
extern std::array<ArtPreviousResults, ART_NUM_INSTANCES> ART_Previous_Results;
// The last formula error of each instance; a refused formula's exception
// points at it.
extern std::array<std::array<char, ART_ERROR_TEXT_SIZE>, ART_NUM_INSTANCES> ART_Exception_String;
extern std::array<uint32_t, ART_NUM_INSTANCES> ART_Last_Enable_Value;

extern const ModuleRegisters ART_registers;
extern const ModuleType ART_Type;

// The buffered memory of one instance: its trees rounded to whole pages.
uint32_t ART_memory_needed();

void ART_Factory_Init();
void ART_PowerUp_Init();
// The step, for each instance online at the class's speed.
void ART_Operate(uint16_t instance);
// All eight Results not available (their value slots kept), stamped `now`.
void ART_Set_Result_Outputs_To_Not_Available(uint16_t instance, const TimeStamp& now);
