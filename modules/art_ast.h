// The Arithmetic module's formula language: scanner, parser, range expansion
// and the parse trees the evaluation engine (modules/art_engine.h) runs.
//
// A formula of at most 50 characters is parsed into a tree of at most 61
// nodes. The working state of a parse (scratch tree, node count, scanner and
// error positions, formula number) lives in a context of each call, so
// parses in several threads never meet.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

// One node of a parse tree, fields in this order.
struct ArtNode {
  uint8_t child;    // first operand, ART_NO_NODE for none
  uint8_t sibling;  // next operand of the same parent, ART_NO_NODE for none
  uint8_t type;     // ArtNodeType, ART_EMPTY for an unused node
  uint8_t status;   // the engine's evaluation status, 0 = valid
  float value;      // a number's value; after evaluation the node's result
};
static_assert(sizeof(ArtNode) == 8);

inline constexpr std::size_t ART_TREE_NODES = 62;  // 496 bytes
inline constexpr uint8_t ART_NO_NODE = 255;
inline constexpr std::size_t ART_MAX_FORMULA = 50;       // longest formula the parser takes
inline constexpr std::size_t ART_ERROR_TEXT_SIZE = 100;  // error buffer of the caller
inline constexpr int ART_FORMULAS = 8;

using ArtTree = std::array<ArtNode, ART_TREE_NODES>;
static_assert(sizeof(ArtTree) == 496);

// Node types.
enum ArtNodeType : uint8_t {
  ART_EMPTY = 0,
  ART_NUMBER = 1,
  ART_ARCCOS = 2,
  ART_ARCSIN = 3,
  ART_ARCTAN = 4,
  ART_COS = 5,
  ART_LN = 6,
  ART_LOG10 = 7,
  ART_NOT = 8,
  ART_SIN = 9,
  ART_SQRT = 10,
  ART_TAN = 11,
  ART_UNARY_MINUS = 12,
  ART_ABS = 13,
  ART_TYPE_J = 14,
  ART_TYPE_K = 15,
  ART_TYPE_R = 16,
  ART_TYPE_T = 17,
  ART_TYPE_RTD = 18,
  ART_F_TO_C = 19,
  ART_C_TO_F = 20,
  ART_CEILING = 21,
  ART_FLOOR = 22,
  ART_ADDRESS_RANGE = 23,
  ART_PREVIOUS_RANGE = 24,
  ART_EQ = 25,
  ART_DIVIDE = 26,
  ART_GT = 27,
  ART_GE = 28,
  ART_LT = 29,
  ART_LE = 30,
  ART_MINUS = 31,
  ART_TIMES = 32,
  ART_NE = 33,
  ART_PLUS = 34,
  ART_POWER = 35,
  ART_DIV = 36,
  ART_MOD = 37,
  ART_IF = 38,
  ART_AND = 39,
  ART_AVG = 40,
  ART_MAX = 41,
  ART_MIN = 42,
  ART_OR = 43,
  ART_RMS = 44,
  ART_SUM = 45,
  ART_SUMSQ = 46,
  ART_INPUT_1 = 47,            // S1 .. S8: 47 .. 54 (46 + n)
  ART_PREVIOUS_1 = 55,         // P1 .. P8: 55 .. 62 (54 + n)
  ART_RESULT_1 = 63,           // R1 .. R7: 63 .. 69 (62 + n)
  ART_PREVIOUS_RESULT_1 = 70,  // PR1 .. PR8: 70 .. 77 (69 + n)
  ART_LAST_TYPE = 77,
};

// Parses `formula` (NUL-terminated) as formula number `formula_number`
// (0 to 7: formula 1 is 0; it decides which Rn may be used). 1: the formula
// is valid and its tree was copied to `destination` (a blank formula leaves
// node 0 empty). 0: the error text is in `error` (always terminated, at
// most 99 characters) and `destination` is untouched. Characters with a
// code of 128 or more are written to standard output and skipped.
int ART_AST_parse(const char* formula, ArtTree* destination, std::span<char, ART_ERROR_TEXT_SIZE> error,
                  int formula_number);

// Every node: child and sibling none, type 0, status 0, value 0.
void initialize_AST(ArtTree* tree);
void copy_AST(ArtTree* destination, const ArtTree& source);

// Names of the node types 2 to 46 as a tree is printed ("arccos" ...
// "sum square"); null for any other type.
const char* operator_string(uint8_t type);
// 1 number, 2 operators (types 2-46), 3 inputs, 4 previous inputs, 5
// results, 6 previous results, 0 anything else.
int get_subtype(uint8_t type);

// Diagnostic dumps (not used by the module): the tree in operand-first
// order, one line per node ("Float: %f", "Operator: %s", "Address: %d",
// "Previous: %d").
void print_AST(const ArtTree& tree, std::FILE* out = stdout);
void print_traverse_AST(const ArtTree& tree, uint8_t node, std::FILE* out = stdout);
void print_node(const ArtNode& node, std::FILE* out = stdout);
// The first `count` nodes as a table: "(node, child, sibling) type value".
void debug_linear_print_AST(const ArtTree& tree, std::size_t count, std::FILE* out = stdout);
void debug_print_AST(const ArtTree& tree, std::FILE* out = stdout);
// A reduced trial evaluation from node 0 that knows only numbers, sine,
// negation, "=" and the four arithmetic operators (anything else is 0).
float debug_evaluate(const ArtTree& tree);
float debug_evaluate_tree(const ArtTree& tree, uint8_t node);
