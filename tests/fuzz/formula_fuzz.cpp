// Fuzz target: bytes parsed as an Arithmetic formula of every formula
// number. A refused formula leaves a terminated error text and the
// destination as it was; an accepted one is a sound tree (root at node 0
// without sibling, every link inside the tree, no cycle, no range node left)
// that the engine evaluates.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modules/art_ast.h"
#include "modules/art_engine.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Every node reachable from node 0 once, links inside the tree.
void check_tree(const ArtTree& tree) {
  check(tree[0].sibling == ART_NO_NODE);
  for (const ArtNode& n : tree) {
    check(n.child < ART_TREE_NODES || n.child == ART_NO_NODE);
    check(n.sibling < ART_TREE_NODES || n.sibling == ART_NO_NODE);
    check(n.type != ART_ADDRESS_RANGE && n.type != ART_PREVIOUS_RANGE && n.type <= ART_LAST_TYPE);
  }
  if (tree[0].type == ART_EMPTY) return;
  std::array<bool, ART_TREE_NODES> seen{};
  std::array<uint8_t, ART_TREE_NODES> stack{};
  std::size_t top = 0;
  stack[top++] = 0;
  while (top > 0) {
    for (uint8_t i = stack[--top]; i != ART_NO_NODE; i = tree[i].sibling) {
      check(!seen[i]);
      seen[i] = true;
      check(tree[i].type != ART_EMPTY);
      if (tree[i].child != ART_NO_NODE) {
        check(top < stack.size());
        stack[top++] = tree[i].child;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string formula(reinterpret_cast<const char*>(data), size);  // cut at the first NUL by the parser
  for (int number = 0; number < ART_FORMULAS; ++number) {
    ArtTree tree;
    for (ArtNode& n : tree) n = ArtNode{0xA5, 0xA5, 0xA5, 0xA5, 1.0f};
    const ArtTree before = tree;
    std::array<char, ART_ERROR_TEXT_SIZE> error;
    error.fill('#');
    if (ART_AST_parse(formula.c_str(), &tree, error, number) == 0) {
      check(std::memchr(error.data(), 0, error.size()) != nullptr);
      check(std::memcmp(&tree, &before, sizeof tree) == 0);
      continue;
    }
    check_tree(tree);
    ArtTrees trees{};
    for (ArtTree& t : trees) initialize_AST(&t);
    trees[number] = tree;
    ArtInputs inputs{};
    for (int i = 0; i < ART_INPUTS; ++i) inputs[i] = ArtValue{static_cast<float>(i) - 2.5f, static_cast<uint8_t>(i == 5)};
    ArtResults results{};
    ArtPreviousInputs history{};
    ArtPreviousResults previous{};
    ART_Engine_Reset(&history, &previous);
    for (int pass = 0; pass < 3; ++pass) ART_Engine(inputs, &results, &history, &previous, &trees);
    for (const ArtValue& r : results) check(r.status <= ART_TEMPERATURE_RANGE && (r.status == 0 || r.value == 0.0f));
  }
  return 0;
}
