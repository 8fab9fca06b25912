// The Bin module (class 577, "Bin", prefix "BIN"; 15 instances, handles
// 0x2000 to 0x200E, manager 0xB1): counts how often two quantities fall into
// classes given by rule texts. Each instance holds 25 rules; at every pulse
// on its Evaluate input each rule is evaluated against Source A and Source B
// (raw, or as a percentage of Nominal A and Nominal B) and the counter ("Bin")
// of every rule that holds goes up by one, with an event at EvPriority (0:
// none). Rules are parsed when written, at power-up and when going online.
//
// Rule language: empty, a clause, or two clauses joined by "&"; a clause is
// "X op N", "N op X" or "N op X op N" with X "A" or "B", op one of "==",
// "<", ">", "<=", ">=", and N a number of decimal digits with at most one
// "." (no sign, no exponent). Tokens are separated by blanks, tabs or new
// lines; letters count in upper case; only the first 50 characters are read.
// Examples: "A < 1", "180 <= A", "110 < A <= 120 & 1 <= B < 60".
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t BIN_CLASS_ID = 577;
inline constexpr uint16_t BIN_FIRST_HANDLE = 0x2000;
inline constexpr uint16_t BIN_NUM_INSTANCES = 15;
inline constexpr uint16_t BIN_MANAGER_HANDLE = 0xB1;
inline constexpr std::size_t BIN_NUM_RULES = 25;
inline constexpr std::size_t BIN_RULE_MAX_LENGTH = 50;
inline constexpr std::size_t BIN_RULE_TEXT_SIZE = BIN_RULE_MAX_LENGTH + 1;
inline constexpr std::size_t BIN_NUM_INPUTS = 7;
enum BinInputIndex : std::size_t {
  BIN_SOURCE_A = 0,
  BIN_SOURCE_B = 1,
  BIN_NOMINAL_A = 2,
  BIN_NOMINAL_B = 3,
  BIN_EVALUATE = 4,
  BIN_ENABLE = 5,
  BIN_RESET = 6,
};

// Register handles of instance i and rule r (0-based).
inline constexpr uint16_t BIN_RULE_HANDLE = 0x5371;  // + 15 r + i
inline constexpr uint16_t BIN_BIN_HANDLE = 0x4D4C;   // + 15 r + i
inline constexpr uint16_t BIN_EVAL_MODE_A_HANDLE = 0x7DB7;
inline constexpr uint16_t BIN_EVAL_MODE_B_HANDLE = 0x7DC6;
inline constexpr uint16_t BIN_EV_PRIORITY_HANDLE = 0x40A4;
inline constexpr uint16_t BIN_EVAL_PERCENTAGE = 1;  // Eval Mode 0 "Value", 1 "Percentage"

// Token codes (`BIN_TokenList`); a number is 9, anything else 0.
enum BinToken : int32_t {
  BIN_TOKEN_OTHER = 0,
  BIN_TOKEN_A = 1,
  BIN_TOKEN_B = 2,
  BIN_TOKEN_EQ = 3,
  BIN_TOKEN_LT = 4,
  BIN_TOKEN_GT = 5,
  BIN_TOKEN_LE = 6,
  BIN_TOKEN_GE = 7,
  BIN_TOKEN_AND = 8,
  BIN_TOKEN_NUMBER = 9,
};

// A parsed rule. Inputs: 0 none, 1 A, 2 B; operators: 0 none, else the token
// code of the operator between the leading number and the input (leading)
// or after the input (trailing).
struct BinRule {
  int32_t clause1_input = 0;
  int32_t clause1_leading_op = 0;
  int32_t clause1_trailing_op = 0;
  int32_t clause2_input = 0;
  int32_t clause2_leading_op = 0;
  int32_t clause2_trailing_op = 0;
  float clause1_leading = 0.0f;
  float clause1_trailing = 0.0f;
  float clause2_leading = 0.0f;
  float clause2_trailing = 0.0f;
  bool operator==(const BinRule&) const = default;
};

// Per rule r and instance i: the rule text (51 bytes, the rule register's
// buffer) and its register cell, the Bin counter with its time; per
// instance and rule the parsed rule; the other setup values.
extern std::array<std::array<std::array<char, BIN_RULE_TEXT_SIZE>, BIN_NUM_INSTANCES>, BIN_NUM_RULES>
    BIN_Setup_Registers;
extern std::array<std::array<AnyData, BIN_NUM_INSTANCES>, BIN_NUM_RULES> BIN_Rule;
extern std::array<std::array<AnyData, BIN_NUM_INSTANCES>, BIN_NUM_RULES> BIN_Output;
extern std::array<std::array<TimeStamp, BIN_NUM_INSTANCES>, BIN_NUM_RULES> BIN_Timestamp;
extern std::array<std::array<BinRule, BIN_NUM_RULES>, BIN_NUM_INSTANCES> BIN_Rule_Data;
extern std::array<AnyData, BIN_NUM_INSTANCES> BIN_EvalModeA, BIN_EvalModeB, BIN_EvPriority;
MODHELP_DECLARE_STATE(BIN, BIN_NUM_INSTANCES, BIN_NUM_INPUTS);

extern const ModuleRegisters BIN_registers;
extern const ModuleType BIN_Type;

// ---- the rule language (modules/binrule.cpp) --------------------------------
// 1 when the text (its first 50 characters) is a valid rule, which `record`
// then holds; else 0 with `record` all zeros.
int BIN_ParseRule(const char* text, BinRule* record);
// Whether a parsed rule holds for the values of inputs A and B. An empty
// rule never holds; "==" is exact float equality.
bool BIN_RuleHolds(const BinRule& record, float a, float b);

// ---- the module (modules/binobj.cpp) ----------------------------------------
// The 25 rule texts of an instance into its records, in order: 1, or 0 at
// the first invalid rule with its 0-based index in `failing` (later records
// are left as they were).
int BIN_ParseAllRules(uint16_t instance, std::size_t* failing);
// 1 when the rule holds for the instance's current input values.
int BIN_EvaluateRule(uint16_t instance, const BinRule& record);
// The value rules compare: input 1 Source A, 2 Source B, each as a float (not
// available reads 0), divided by its nominal and times 100 in Eval Mode
// "Percentage"; any other input 0.
float BIN_GetEffectiveInputValue(uint16_t instance, int32_t input);
// 1 when any of the instance's 25 parsed rules names input 1 (A) or 2 (B).
int BIN_IsInputReferenced(uint16_t instance, int32_t input);

// Factory: every instance unlinked, offline, not created, all bins 0.
void BIN_Factory_Init();
// Power-up: links checked; every instance's rules parsed again (an invalid
// one writes an event {255, Diagnostics "Internal Error", the rule "Invalid
// Rule"} and leaves the later rules empty).
void BIN_PowerUp_Init();
// A rule text changed (30004): the rule parsed again.
void BIN_setup_changed(uint16_t instance, uint16_t register_handle);

// Every bin 0, stamped now.
void BIN_zero_bins_now(uint16_t instance);
// The step, for each instance online at the class's speed.
void BIN_Operate(uint16_t instance);
