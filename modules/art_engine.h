// The Arithmetic module's evaluation engine: evaluates the eight parsed
// formulas of one module (modules/art_ast.h) against its eight inputs and
// keeps the two histories the formulas may read, the inputs of the ten most
// recent evaluations (Pn(k)) and the results of the previous one (PRn).
//
// Operands are taken as stored in the nodes (single precision), every
// operation is computed in double and its result stored in single
// precision; a range check compares the stored value with its bound rounded
// to single precision. Nothing allocates and nothing short-circuits.
#pragma once
#include <array>
#include <cstdint>

#include "modules/art_ast.h"

// Evaluation status codes.
enum ArtStatus : uint8_t {
  ART_VALID = 0,
  ART_NOT_AVAILABLE = 1,
  ART_DIVISION_BY_ZERO = 2,
  ART_ARCSIN_DOMAIN = 3,
  ART_ARCCOS_DOMAIN = 4,
  ART_SQRT_DOMAIN = 5,
  ART_LOG10_DOMAIN = 6,
  ART_LN_DOMAIN = 7,
  ART_POWER_UNDEFINED = 8,
  ART_TAN_UNDEFINED = 9,
  ART_TEMPERATURE_RANGE = 11,
};

// A value with its status; the value is 0 whenever the status is not 0.
#pragma pack(push, 1)
struct ArtValue {
  float value;
  uint8_t status;
};
#pragma pack(pop)
static_assert(sizeof(ArtValue) == 5);

inline constexpr int ART_INPUTS = 8;
inline constexpr int ART_HISTORY_DEPTH = 10;

using ArtInputs = std::array<ArtValue, ART_INPUTS>;
using ArtResults = std::array<ArtValue, ART_FORMULAS>;
using ArtTrees = std::array<ArtTree, ART_FORMULAS>;

// The inputs of the ten most recent evaluations: the entry written k
// evaluations ago (k = 1 to 10) is at (write_index - k) mod 10.
struct ArtPreviousInputs {
  uint16_t write_index;
  std::array<std::array<ArtValue, ART_HISTORY_DEPTH>, ART_INPUTS> entries;
};

// The results of the previous evaluation, 0 for a result that was not valid.
using ArtPreviousResults = std::array<float, ART_FORMULAS>;

// Formulas 1 to 8 in order into `results` (a blank formula gives {0, 1}),
// then the previous results and the input history.
void ART_Engine(const ArtInputs& inputs, ArtResults* results, ArtPreviousInputs* history, ArtPreviousResults* previous,
                ArtTrees* trees);
// Write index 0, every history entry {0, 1}, every previous result 0.
void ART_Engine_Reset(ArtPreviousInputs* history, ArtPreviousResults* previous);

// One evaluation step over a tree: the chain of siblings from `node`, each
// after its operands.
struct ArtEvaluation {
  const ArtInputs& inputs;
  const ArtResults& results;
  const ArtPreviousInputs& history;
  const ArtPreviousResults& previous;
  ArtTree& tree;
};
void ART_AST_Node_Evaluate(const ArtEvaluation& e, uint8_t node);
// Executes one node whose operands are evaluated; stores its value and
// answers its status.
uint8_t ART_Execute_Operator(const ArtEvaluation& e, uint8_t node);

// Operator classes: 0 one operand (2-22), 1 binary (23-37), 2 if (38),
// 3 list (39-46), 4 input (47-54), 5 previous input (55-62), 6 result
// (63-69), 7 previous result (70-77); any other type 0.
int ART_Get_Operator_Type(uint8_t type);

// History access.
ArtValue ART_Engine_Get_Previous_Entry(const ArtPreviousInputs& history, int input, int level);
void ART_Engine_Set_Previous_Entry(const ArtValue& value, ArtPreviousInputs* history, int input, int slot);
void ART_Engine_Update_Previous_Structure(const ArtInputs& inputs, ArtPreviousInputs* history);
uint16_t ART_Get_Least_Previous_Index(const ArtPreviousInputs& history);
void ART_Set_Least_Previous_Index(ArtPreviousInputs* history, uint16_t index);
void ART_Increment_Least_Previous_Index(ArtPreviousInputs* history);
