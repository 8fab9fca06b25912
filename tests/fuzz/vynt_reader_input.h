// The value-encoding reader: a program's bytes read statement by statement
// into the statement arena of a connection, as the program executor reads
// them, and every node it hands out walked: array elements, texts,
// structures and lists. A node outside the arena, an array whose elements
// lie outside it or a text without its terminating zero is a finding, and so
// is a reader that does not move on.
#pragma once
#include <algorithm>
#include <array>

#include "comms/vynt.h"
#include "comms/vynt_reader.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

class NodeWalk {
 public:
  NodeWalk(const uint8_t* arena, std::size_t size) : start_(arena), end_(arena + size) {}

  void walk(const VYNType* node, int depth = 0) {
    for (int n = 0; node != nullptr; node = node->next, ++n) {
      check(depth < 64 && n < 100000, "a node chain that does not end");
      if (depth >= 64 || n >= 100000) return;
      check(inside(node, sizeof *node), "a node outside the statement arena");
      visit(*node, depth);
      if (depth == 0) return;  // a top-level statement stands alone
    }
  }

 private:
  bool inside(const void* p, std::size_t n) const {
    const auto* b = static_cast<const uint8_t*>(p);
    return b >= start_ && b <= end_ && n <= static_cast<std::size_t>(end_ - b);
  }

  void array(const VYNType& node) {
    const std::size_t elem = VYNType_array_element_size(&node);
    const int32_t count = node.u.array.count;
    check(count >= 0, "an array with a negative count");
    if (count <= 0 || elem == 0) return;
    check(node.u.array.data != nullptr && inside(node.u.array.data, elem * static_cast<std::size_t>(count)),
          "array elements outside the statement arena");
    // A text is read as a C string: its zero must come before the arena ends
    // (with elements of several bytes it is the last element's).
    if (node.type == VYNT_CHAR_ARRAY && node.u.array.data != nullptr) {
      const auto* text = static_cast<const uint8_t*>(node.u.array.data);
      check(std::find(text, end_, 0) != end_, "a text without its terminating zero");
    }
  }

  // The nodes a node points at (none for simple values and arrays).
  static std::array<const VYNType*, 4> children(const VYNType& n) {
    const auto& u = n.u;
    switch (n.type) {
      case VYNT_FLOAT:
      case VYNT_REFERENCE: return {u.ref};
      case VYNT_ALARM_ENTRY: return {u.alarm.reference};
      case VYNT_CALENDAR: return {u.calendar.header, u.calendar.days};
      case VYNT_EVENT_ENTRY:
        return {u.event.cause_reference, u.event.cause_value, u.event.effect_reference, u.event.effect_value};
      case VYNT_EXCEPTION: return {u.exception.value, u.exception.message};
      case VYNT_REFERENCE_TARGET: return {u.target.name};
      case VYNT_LOG_RECORD: return {u.record.values};
      case VYNT_PROFILE: return {u.profile.index, u.profile.entries};
      case VYNT_WAVEFORM: return {u.waveform.samples};
      case VYNT_METHOD_INVOCATION: return {u.invocation.argument};
      case VYNT_HANDLE_VALUE: return {u.handle_value.value};
      default: return {};
    }
  }

  void visit(const VYNType& node, int depth) {
    if (VYNTisSimple_Array(&node)) return array(node);
    if (VYNTisLinked_List(&node)) return walk_list(node.u.first, depth + 1);
    for (const VYNType* child : children(node)) walk(child, depth + 1);
  }

  void walk_list(const VYNType* first, int depth) {
    int n = 0;
    for (const VYNType* e = first; e != nullptr; e = e->next, ++n) {
      check(n < 100000 && inside(e, sizeof *e), "a list element outside the statement arena");
      if (n >= 100000 || !inside(e, sizeof *e)) return;
      VYNType alone = *e;
      alone.next = nullptr;
      visit(alone, depth);
    }
  }

  const uint8_t* start_;
  const uint8_t* end_;
};

inline void vynt_reader_input(const uint8_t* data, std::size_t size) {
  ipStream stream;
  if (initialize_vyn_protocol_parser(data, size, &stream) != 1) return;
  static IP_StatementArena arena;
  for (int statement = 0; ip_parser_check(&stream) && statement < 4096; ++statement) {
    const uint8_t* before = stream.position;
    const uint8_t before_half = stream.half_byte;
    VYNType* node = nullptr;
    const int result = VYN_protocol_parse(&stream, arena, &node);
    if (result != VYN_OK) return;
    check(node != nullptr, "a statement read without its node");
    NodeWalk(arena.data(), arena.size()).walk(node);
    check(stream.position != before || stream.half_byte != before_half, "the reader does not move on");
    if (stream.position == before && stream.half_byte == before_half) return;
  }
}

}  // namespace fuzz
