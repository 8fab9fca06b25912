// The value-encoding reader: a program's bytes read statement by statement
// into the statement arena of a connection, as the program executor reads
// them, and every node it hands out walked: array elements, texts,
// structures and lists. A node outside the arena, an array whose elements
// lie outside it or a text without its terminating zero is a finding, and so
// is a reader that does not move on.
#pragma once
#include <algorithm>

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

  void visit(const VYNType& node, int depth) {
    const int d = depth + 1;
    if (VYNTisSimple_Array(&node)) return array(node);
    if (VYNTisLinked_List(&node)) return walk_list(node.u.first, d);
    switch (node.type) {
      case VYNT_FLOAT:
      case VYNT_REFERENCE:
        return walk(node.u.ref, d);
      case VYNT_ALARM_ENTRY:
        return walk(node.u.alarm.reference, d);
      case VYNT_CALENDAR:
        walk(node.u.calendar.header, d);
        return walk(node.u.calendar.days, d);
      case VYNT_EVENT_ENTRY:
        walk(node.u.event.cause_reference, d);
        walk(node.u.event.cause_value, d);
        walk(node.u.event.effect_reference, d);
        return walk(node.u.event.effect_value, d);
      case VYNT_EXCEPTION:
        walk(node.u.exception.value, d);
        return walk(node.u.exception.message, d);
      case VYNT_REFERENCE_TARGET:
        return walk(node.u.target.name, d);
      case VYNT_LOG_RECORD:
        return walk(node.u.record.values, d);
      case VYNT_PROFILE:
        walk(node.u.profile.index, d);
        return walk(node.u.profile.entries, d);
      case VYNT_WAVEFORM:
        return walk(node.u.waveform.samples, d);
      case VYNT_METHOD_INVOCATION:
        return walk(node.u.invocation.argument, d);
      case VYNT_HANDLE_VALUE:
        return walk(node.u.handle_value.value, d);
      default:
        return;
    }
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
