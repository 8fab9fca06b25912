// The formula parser and the evaluation engine on arbitrary bytes: an input
// is a formula (cut at its first NUL) parsed as every formula number. A
// refused formula leaves a terminated error text and the destination tree
// as it was; an accepted one is a sound tree (root at node 0 without
// sibling, every link inside the tree, each node reached once, no range
// node left) that the engine evaluates, every result valid or 0 with its
// status.
#pragma once
#include <array>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "modules/art_ast.h"
#include "modules/art_engine.h"

namespace fuzz {

inline void formula_tree_sound(const ArtTree& tree) {
  check(tree[0].sibling == ART_NO_NODE, "the root has a sibling");
  for (const ArtNode& n : tree) {
    check(n.child < ART_TREE_NODES || n.child == ART_NO_NODE, "a child outside the tree");
    check(n.sibling < ART_TREE_NODES || n.sibling == ART_NO_NODE, "a sibling outside the tree");
    check(n.type != ART_ADDRESS_RANGE && n.type != ART_PREVIOUS_RANGE, "a range node left after the expansion");
    check(n.type <= ART_LAST_TYPE, "a node of no type");
  }
  if (tree[0].type == ART_EMPTY) return;
  std::array<bool, ART_TREE_NODES> seen{};
  std::array<uint8_t, ART_TREE_NODES> pending{};
  std::size_t top = 0;
  pending[top++] = 0;
  while (top > 0) {
    for (uint8_t i = pending[--top]; i < ART_TREE_NODES; i = tree[i].sibling) {
      if (seen[i]) {
        check(false, "a node reached twice (a cycle or a shared operand)");
        return;
      }
      seen[i] = true;
      check(tree[i].type != ART_EMPTY, "an empty node among the operands");
      if (tree[i].child < ART_TREE_NODES) {
        if (top == pending.size()) return;
        pending[top++] = tree[i].child;
      }
    }
  }
}

inline void formula_input(const uint8_t* data, std::size_t size) {
  const std::string formula(reinterpret_cast<const char*>(data), size);
  for (int number = 0; number < ART_FORMULAS; ++number) {
    ArtTree tree;
    for (ArtNode& n : tree) n = ArtNode{0xA5, 0xA5, 0xA5, 0xA5, 1.0f};
    const ArtTree before = tree;
    std::array<char, ART_ERROR_TEXT_SIZE> error;
    error.fill('#');
    if (ART_AST_parse(formula.c_str(), &tree, error, number) == 0) {
      check(std::memchr(error.data(), 0, error.size()) != nullptr, "an error text without its NUL");
      check(std::memcmp(&tree, &before, sizeof tree) == 0, "a refused formula changed the destination");
      continue;
    }
    formula_tree_sound(tree);
    if (!finding().empty()) return;
    ArtTrees trees{};
    for (ArtTree& t : trees) initialize_AST(&t);
    trees[number] = tree;
    ArtInputs inputs{};
    for (int i = 0; i < ART_INPUTS; ++i)
      inputs[i] = ArtValue{static_cast<float>(i) - 2.5f, static_cast<uint8_t>(i == 5 ? ART_NOT_AVAILABLE : ART_VALID)};
    ArtResults results{};
    ArtPreviousInputs history{};
    ArtPreviousResults previous{};
    ART_Engine_Reset(&history, &previous);
    for (int pass = 0; pass < 3; ++pass) ART_Engine(inputs, &results, &history, &previous, &trees);
    for (const ArtValue& r : results) {
      const float value = r.value;
      check(r.status <= ART_TEMPERATURE_RANGE, "a result status of no meaning");
      check(r.status == ART_VALID || value == 0.0f, "a failed result with a value");
    }
  }
}

}  // namespace fuzz
