// The evaluation engine (see art_engine.h).
#include "modules/art_engine.h"

#include <cmath>

#include "framework/saturate.h"

namespace {

constexpr ArtValue kNotAvailable{0.0f, ART_NOT_AVAILABLE};

// The value and status of node `i`, or not available for a node the tree
// does not hold.
ArtValue operand(const ArtTree& tree, uint8_t i) {
  // The bound check covers ART_NO_NODE (255) too, so a missing operand turns into a status that
  // the caller passes on rather than a read past the tree.
  if (i >= ART_TREE_NODES) return kNotAvailable;
  return ArtValue{tree[i].value, tree[i].status};
}

uint8_t sibling_of(const ArtTree& tree, uint8_t i) { return i < ART_TREE_NODES ? tree[i].sibling : ART_NO_NODE; }

// Stores a node's outcome: its value, or 0 with a status.
uint8_t store(ArtNode& n, double value, uint8_t status = ART_VALID) {
  // Only the value is written here. The status goes back through the return value, and
  // ART_AST_Node_Evaluate puts it into the node. The forced 0 keeps a result from an earlier pass
  // from staying in a failed node.
  n.value = status == ART_VALID ? static_cast<float>(value) : 0.0f;
  return status;
}

// ---- temperature conversions -------------------------------------------------------

struct Thermocouple {
  // scale and offset turn the operand into the sensor value; low and high bound that converted
  // value, not the operand.
  double scale;
  double offset;
  double low;
  double high;
  const double* coefficients;  // from the constant term up
  // Must equal the length of the coefficients array, because the polynomial loop in temperature
  // starts at index count - 1.
  int count;
};

constexpr double kTypeJ[] = {-0.048868252, 19873.14503, -218614.5353, 11569199.78, -264917531.4, 2018441314.0};
constexpr double kTypeK[] = {0.226584602,   24152.109,        67233.4248,       2210340.682,      -860963914.9,
                             48350600000.0, -1184520000000.0, 13869000000000.0, -63370800000000.0};
constexpr double kTypeR[] = {0.263632917,       179075.491,  -48840341.37, 19000200000.0, -4827040000000.0,
                             762091000000000.0, -7.20026e16, 3.71496e18,   -8.03104e19};
constexpr double kTypeT[] = {0.10086091,    25727.94369,    -767345.8295,      78025595.81,
                             -9247486589.0, 697688000000.0, -26619200000000.0, 394078000000000.0};

// Rows must stay in the order J, K, R, T of the node types 14 to 17, since temperature indexes by
// type - ART_TYPE_J. Limits apply after the offset: for K an operand of 0 gives -0.00355363, below
// -0.00001, so it is out of range, while for J it gives 0 and passes.
constexpr Thermocouple kThermocouples[] = {
    {0.0391318, 0.0, -0.00001, 0.0429286, kTypeJ, 6},
    {0.04183673, -0.00355363, -0.00001, 0.0548286, kTypeK, 9},
    {0.00998019, 0.0, -0.00001, 0.01051596, kTypeR, 9},
    {0.01618266, -0.00560296, -0.0048754, 0.020882, kTypeT, 8},
};

// The sensor value v, rounded to single precision, and whether it lies in
// the range (bounds rounded the same way).
bool sensor_value(double x, double scale, double offset, double low, double high, float* v) {
  *v = static_cast<float>(scale * x + offset);
  // Both bounds are inclusive. Rounding them like *v lets a reading that lands on a limit compare
  // equal to it.
  return !(*v < static_cast<float>(low) || *v > static_cast<float>(high));
}

uint8_t temperature(ArtNode& n, uint8_t type, double x) {
  float v = 0.0f;
  // RTD has no row in kThermocouples and must be handled before the table lookup, where its index
  // would be 4. It solves a quadratic in closed form: operand 0 gives v = 80.31 and a result of
  // about -50, operand 1 gives v = 229.67 and about 349.9.
  if (type == ART_TYPE_RTD) {
    if (!sensor_value(x, 149.36, 80.31, 80.3, 229.68, &v)) return store(n, 0.0, ART_TEMPERATURE_RANGE);
    return store(n, (1.0149 - std::sqrt(1.03 - 0.001548 * (static_cast<double>(v) - 100.0))) / 0.000298);
  }
  const Thermocouple& t = kThermocouples[type - ART_TYPE_J];
  if (!sensor_value(x, t.scale, t.offset, t.low, t.high, &v)) return store(n, 0.0, ART_TEMPERATURE_RANGE);
  double r = 0.0;
  // Horner's scheme, from the highest power down, so no powers of v are computed separately. With
  // v = 0 just the constant term is left, for type J -0.048868252.
  for (int i = t.count - 1; i >= 0; --i) r = r * v + t.coefficients[i];
  return store(n, r);
}

// ---- operator classes ----------------------------------------------------------------

uint8_t one_operand(ArtNode& n, const ArtValue& a) {
  // An operand's failure is handed up unchanged, so the root of the tree reports the original
  // cause and not a follow-up error.
  if (a.status != ART_VALID) return store(n, 0.0, a.status);
  const double x = a.value;
  switch (n.type) {
    case ART_ARCCOS: return x < -1.0 || x > 1.0 ? store(n, 0.0, ART_ARCCOS_DOMAIN) : store(n, std::acos(x));
    case ART_ARCSIN: return x < -1.0 || x > 1.0 ? store(n, 0.0, ART_ARCSIN_DOMAIN) : store(n, std::asin(x));
    case ART_ARCTAN: return store(n, std::atan(x));
    case ART_COS: return store(n, std::cos(x));
    case ART_SIN: return store(n, std::sin(x));
    case ART_TAN: return std::cos(x) == 0.0 ? store(n, 0.0, ART_TAN_UNDEFINED) : store(n, std::tan(x));
    case ART_LN: return x <= 0.0 ? store(n, 0.0, ART_LN_DOMAIN) : store(n, std::log(x));
    case ART_LOG10: return x <= 0.0 ? store(n, 0.0, ART_LOG10_DOMAIN) : store(n, std::log10(x));
    case ART_SQRT: return x < 0.0 ? store(n, 0.0, ART_SQRT_DOMAIN) : store(n, std::sqrt(x));
    case ART_NOT: return store(n, x == 0.0 ? 1.0 : 0.0);
    case ART_UNARY_MINUS: return store(n, -x);
    case ART_ABS: return store(n, std::fabs(x));
    case ART_CEILING: return store(n, std::ceil(x));
    case ART_FLOOR: return store(n, std::floor(x));
    case ART_F_TO_C:
      // The limit is rounded to single precision because the operand is. In the Celsius case
      // below, -273.15 is held as about -273.149994, which would pass a comparison with the double
      // constant although it stands for the limit itself.
      return a.value <= static_cast<float>(-459.67) ? store(n, 0.0, ART_TEMPERATURE_RANGE)
                                                    : store(n, (x - 32.0) * 0.5555555555555556);
    case ART_C_TO_F:
      return a.value <= static_cast<float>(-273.15) ? store(n, 0.0, ART_TEMPERATURE_RANGE) : store(n, x * 1.8 + 32.0);
    case ART_TYPE_J:
    case ART_TYPE_K:
    case ART_TYPE_R:
    case ART_TYPE_T:
    case ART_TYPE_RTD: return temperature(n, n.type, x);
    default: return store(n, 0.0, ART_NOT_AVAILABLE);
  }
}

uint8_t binary(ArtNode& n, const ArtValue& first, const ArtValue& second) {
  // When both operands failed, the first one's status wins.
  if (first.status != ART_VALID) return store(n, 0.0, first.status);
  if (second.status != ART_VALID) return store(n, 0.0, second.status);
  const double a = first.value;
  const double b = second.value;
  switch (n.type) {
    case ART_EQ: return store(n, a == b ? 1.0 : 0.0);
    case ART_NE: return store(n, a == b ? 0.0 : 1.0);
    case ART_GT: return store(n, a > b ? 1.0 : 0.0);
    case ART_GE: return store(n, a >= b ? 1.0 : 0.0);
    case ART_LT: return store(n, a < b ? 1.0 : 0.0);
    case ART_LE: return store(n, a <= b ? 1.0 : 0.0);
    case ART_PLUS: return store(n, a + b);
    case ART_MINUS: return store(n, a - b);
    case ART_TIMES: return store(n, a * b);
    case ART_DIVIDE: return b == 0.0 ? store(n, 0.0, ART_DIVISION_BY_ZERO) : store(n, a / b);
    case ART_POWER:
      // Rejects the cases without a finite real result: 0 to the power 0 or -1, and a negative
      // base with a fractional exponent such as -8 to the power 0.5. A negative base with a whole
      // exponent is allowed: -2 to the power 3 gives -8.
      if ((a == 0.0 && b <= 0.0) || (a < 0.0 && std::fmod(b, 1.0) != 0.0)) return store(n, 0.0, ART_POWER_UNDEFINED);
      return store(n, std::pow(a, b));
    case ART_DIV: {
      if (b == 0.0) return store(n, 0.0, ART_DIVISION_BY_ZERO);
      const double q = a / b;
      // Rounds toward zero on both sides: 7 DIV 2 is 3, and -7 DIV 2 is -3, where floor alone
      // would give -4.
      return store(n, q > 0.0 ? std::floor(q) : std::ceil(q));
    }
    case ART_MOD:
      if (b == 0.0) return store(n, 0.0, ART_DIVISION_BY_ZERO);
      // Truncation matches ART_DIV, so the remainder takes the sign of the first operand: -7 MOD 2
      // is -7 - 2 * (-3) = -1.
      return store(n, a - b * std::trunc(a / b));
    default: return store(n, 0.0, ART_NOT_AVAILABLE);  // a range node is never evaluated
  }
}

// Gathers all the aggregates in one walk along the sibling chain and picks the one needed at the
// end. The first operand seeds them, so largest and smallest need no artificial start value.
uint8_t list(ArtNode& n, const ArtTree& tree) {
  const ArtValue first = operand(tree, n.child);
  if (first.status != ART_VALID) return store(n, 0.0, first.status);
  double acc = first.value;
  double sum = acc;
  double squares = acc * acc;
  double largest = acc;
  double smallest = acc;
  int count = 1;
  // The count limit ends the walk even if the sibling links form a loop, as a tree cannot hold
  // more operands than nodes.
  for (uint8_t i = sibling_of(tree, n.child); i != ART_NO_NODE && count < static_cast<int>(ART_TREE_NODES);
       i = sibling_of(tree, i)) {
    const ArtValue v = operand(tree, i);
    // The walk does not stop early once AND or OR is decided, so a failed operand anywhere in the
    // list makes the whole result fail.
    if (v.status != ART_VALID) return store(n, 0.0, v.status);
    const double x = v.value;
    if (n.type == ART_AND) acc = (acc != 0.0 && x != 0.0) ? 1.0 : 0.0;
    if (n.type == ART_OR) acc = (acc != 0.0 || x != 0.0) ? 1.0 : 0.0;
    sum += x;
    squares += x * x;
    largest = x > largest ? x : largest;
    smallest = x < smallest ? x : smallest;
    ++count;
  }
  switch (n.type) {
    case ART_AND:
    case ART_OR: return store(n, acc);
    // count starts at 1 for the first operand, so the division is always defined. Operands 3 and 4
    // give an average of 3.5 and, from squares = 25, a root mean square of about 3.54.
    case ART_AVG: return store(n, sum / count);
    case ART_MAX: return store(n, largest);
    case ART_MIN: return store(n, smallest);
    case ART_RMS: return store(n, std::sqrt(squares / count));
    case ART_SUM: return store(n, sum);
    case ART_SUMSQ: return store(n, squares);
    default: return store(n, 0.0, ART_NOT_AVAILABLE);
  }
}

uint8_t take(ArtNode& n, const ArtValue& v) { return store(n, v.value, v.status); }

}  // namespace

// Sorts types into classes by comparing ranges, which relies on the numeric order of ArtNodeType;
// a new type must be placed inside the range of its class. Numbers and unknown types also return
// 0, the class of one-operand operators.
int ART_Get_Operator_Type(uint8_t type) {
  if (type >= ART_ARCCOS && type <= ART_FLOOR) return 0;
  if (type >= ART_ADDRESS_RANGE && type <= ART_MOD) return 1;
  if (type == ART_IF) return 2;
  if (type >= ART_AND && type <= ART_SUMSQ) return 3;
  if (type >= ART_INPUT_1 && type < ART_PREVIOUS_1) return 4;
  if (type >= ART_PREVIOUS_1 && type < ART_RESULT_1) return 5;
  if (type >= ART_RESULT_1 && type < ART_PREVIOUS_RESULT_1) return 6;
  if (type >= ART_PREVIOUS_RESULT_1 && type <= ART_LAST_TYPE) return 7;
  return 0;
}

// Reads the operands' stored values and statuses without evaluating them, so the children must
// have been evaluated first, as ART_AST_Node_Evaluate does. The node's value is overwritten, its
// status just returned.
uint8_t ART_Execute_Operator(const ArtEvaluation& e, uint8_t node) {
  ArtNode& n = e.tree[node];
  switch (ART_Get_Operator_Type(n.type)) {
    case 0: return one_operand(n, operand(e.tree, n.child));
    case 1: return binary(n, operand(e.tree, n.child), operand(e.tree, sibling_of(e.tree, n.child)));
    case 2: {
      const ArtValue condition = operand(e.tree, n.child);
      if (condition.status != ART_VALID) return store(n, 0.0, condition.status);
      const uint8_t then_node = sibling_of(e.tree, n.child);
      // Both branches are already evaluated, but only the chosen one's outcome counts. IF(S1 = 0,
      // 0, 1 / S1) with S1 = 0 therefore gives 0, and the division by zero in the other branch is
      // dropped.
      const uint8_t chosen = condition.value != 0.0f ? then_node : sibling_of(e.tree, then_node);
      return take(n, operand(e.tree, chosen));
    }
    case 3: return list(n, e.tree);
    case 4: return take(n, e.inputs[n.type - ART_INPUT_1]);
    case 5: {
      // The child of a previous-input node is not an operand to compute with but a number node
      // saying how many passes to look back.
      if (n.child >= ART_TREE_NODES || e.tree[n.child].type != ART_NUMBER) return store(n, 0.0, ART_NOT_AVAILABLE);
      const int32_t level = Util_saturate<int32_t>(e.tree[n.child].value);
      // Level 0 has to be refused: in the ring it would fall on the same slot as level
      // ART_HISTORY_DEPTH, the oldest entry.
      if (level < 1 || level > ART_HISTORY_DEPTH) return store(n, 0.0, ART_NOT_AVAILABLE);
      return take(n, ART_Engine_Get_Previous_Entry(e.history, n.type - ART_PREVIOUS_1, level));
    }
    case 6: return take(n, e.results[n.type - ART_RESULT_1]);
    // Previous results carry no status, so this is always valid; a formula that failed in the last
    // pass reads as 0.
    case 7: return store(n, e.previous[n.type - ART_PREVIOUS_RESULT_1]);
    default: return store(n, 0.0, ART_NOT_AVAILABLE);
  }
}

// Evaluates a node and all its following siblings, each after its own children: nesting is handled
// by recursion, siblings by the loop. Results are written into the tree, but types, links and
// number values stay, so the same tree can be run again in every pass.
void ART_AST_Node_Evaluate(const ArtEvaluation& e, uint8_t node) {
  while (node < ART_TREE_NODES) {
    ArtNode& n = e.tree[node];
    if (n.type >= ART_ARCCOS && n.type <= ART_LAST_TYPE) {
      if (n.child != ART_NO_NODE) ART_AST_Node_Evaluate(e, n.child);
      n.status = ART_Execute_Operator(e, node);
    } else if (n.type == ART_NUMBER) {
      n.status = ART_VALID;
    }
    node = n.sibling;
  }
}

// Runs one pass over the formulas in ascending order, so a formula can use the results of
// lower-numbered ones from this same pass.
void ART_Engine(const ArtInputs& inputs, ArtResults* results, ArtPreviousInputs* history, ArtPreviousResults* previous,
                ArtTrees* trees) {
  for (int i = 0; i < ART_FORMULAS; ++i) {
    ArtTree& tree = (*trees)[i];
    // A blank formula still gets a result, so that another formula referring to it sees not
    // available instead of a leftover value.
    if (tree[0].type == ART_EMPTY) {
      (*results)[i] = kNotAvailable;
      continue;
    }
    ART_AST_Node_Evaluate(ArtEvaluation{inputs, *results, *history, *previous, tree}, 0);
    (*results)[i] = ArtValue{tree[0].value, tree[0].status};
  }
  // Saved only after all formulas have run. Inside the first loop, PR1 in formula 2 would already
  // read this pass's R1 instead of the last pass's.
  for (int i = 0; i < ART_FORMULAS; ++i)
    (*previous)[i] = (*results)[i].status == ART_VALID ? (*results)[i].value : 0.0f;
  // Comes last so that level 1 means the inputs of the pass before, not the current ones.
  ART_Engine_Update_Previous_Structure(inputs, history);
}

// After a reset, previous inputs are not available until enough passes have filled the history,
// while previous results read as a valid 0.
void ART_Engine_Reset(ArtPreviousInputs* history, ArtPreviousResults* previous) {
  history->write_index = 0;
  for (auto& input : history->entries)
    for (ArtValue& v : input) v = kNotAvailable;
  previous->fill(0.0f);
}

ArtValue ART_Engine_Get_Previous_Entry(const ArtPreviousInputs& history, int input, int level) {
  // write_index is the slot to be written next, so level 1 is the slot just before it, wrapping to
  // the last slot when the index is 0. Adding the depth before subtracting keeps the dividend from
  // going negative for levels up to ART_HISTORY_DEPTH.
  const int slot = (history.write_index % ART_HISTORY_DEPTH + ART_HISTORY_DEPTH - level) % ART_HISTORY_DEPTH;
  return history.entries[input][slot];
}

void ART_Engine_Set_Previous_Entry(const ArtValue& value, ArtPreviousInputs* history, int input, int slot) {
  history->entries[input][slot] = value;
}

void ART_Engine_Update_Previous_Structure(const ArtInputs& inputs, ArtPreviousInputs* history) {
  // All inputs share one write index, so it is read once and advanced only after every input is
  // stored; advancing inside the loop would spread one pass over several slots.
  const uint16_t slot = ART_Get_Least_Previous_Index(*history);
  for (int i = 0; i < ART_INPUTS; ++i) ART_Engine_Set_Previous_Entry(inputs[i], history, i, slot);
  ART_Increment_Least_Previous_Index(history);
}

uint16_t ART_Get_Least_Previous_Index(const ArtPreviousInputs& history) {
  return history.write_index % ART_HISTORY_DEPTH;
}

// Stores the index as given; the functions that use it reduce it modulo ART_HISTORY_DEPTH.
void ART_Set_Least_Previous_Index(ArtPreviousInputs* history, uint16_t index) { history->write_index = index; }

void ART_Increment_Least_Previous_Index(ArtPreviousInputs* history) {
  history->write_index = static_cast<uint16_t>((ART_Get_Least_Previous_Index(*history) + 1) % ART_HISTORY_DEPTH);
}
