// The universal method call: every operation on an object of the meter is
// one Map2 call on its 16-bit handle.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "framework/anydata.h"

// A class method handler: (index within its row, method, value in/out,
// requester handle) -> 1 success, 0 failure with an exception in the value.
using MapHandler = int (*)(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);

// A row of the dispatch table: the handler of one block of handles. The
// handler gets the index within the block plus `base`, so that the blocks of
// one class continue one numbering (a class's second block of modules
// starts at instance 128, a register class's later blocks at the number of
// their first register).
struct Map2Row {
  MapHandler handler;
  uint16_t count;     // valid indices; a handle whose index is not below it does not exist
  uint16_t base = 0;  // added to the index
  friend bool operator==(const Map2Row&, const Map2Row&) = default;
};

// The dispatch table: the framework's own rows and those the module types
// of the build take (framework/modreg.h), made before anything calls Map2.
inline constexpr std::size_t MAP2_NUM_ROWS = 122;
extern const std::array<Map2Row, MAP2_NUM_ROWS>& MAP2_module_data;

// Well-known handles and requesters.
inline constexpr uint16_t HANDLE_FEATURE_MANAGER = 0x0002;
inline constexpr uint16_t HANDLE_FACTORY = 0x0003;
inline constexpr uint16_t HANDLE_FIRST_MANAGER = 0x0080;
inline constexpr uint16_t HANDLE_EVENT_LOG = 0x1000;
inline constexpr uint16_t HANDLE_EVENT_REGISTER = 0x1100;
inline constexpr uint16_t REQUESTER_FRONT_PANEL = 0x0C01;
inline constexpr uint16_t REQUESTER_INTERNAL = 0;

struct Map2Decoded {
  uint16_t row;
  uint16_t index;  // 0xFFFF for a handle in no block
};
// The rows of the three blocks: modules, managers and event objects by 128
// (rows 0 to 89), registers by 2048 (rows 90 to 108), the later module
// classes by 64 (from row 109).
inline constexpr uint16_t MAP2_MODULE_BLOCK = 128;
inline constexpr uint16_t MAP2_FIRST_REGISTER_ROW = 90;
inline constexpr uint16_t MAP2_FIRST_LATER_ROW = 109;
inline constexpr uint16_t MAP2_LATER_BLOCK = 64;
Map2Decoded MAP2_decode_handle(uint16_t handle);

int Map2(uint16_t handle, uint16_t method, AnyData* a, uint16_t requester);
void Map2_check_for_setup_change(uint16_t handle, uint16_t method);

// Writes exception 9 "VYN Object Does Not Exist" and returns 0.
int MAP2_object_does_not_exist(AnyData* a);

// Class tree.
int pic_is_a(int32_t cls, int32_t ancestor);
int32_t parent(int32_t cls);  // 0 when the class has no row

struct ClassTreePair {
  int32_t cls;
  int32_t parent;
};
inline constexpr std::size_t IS_A_TABLE_SIZE = 139;
extern const std::array<ClassTreePair, IS_A_TABLE_SIZE> is_a_lookup_table;

// Binary search over a register element table sorted by its first field (the
// register number): the row index, or the row count when there is none.
template <typename Row>
uint16_t REGISTER_lookup(uint16_t number, std::span<const Row> rows) {
  if (rows.empty()) return 0;
  std::size_t low = 0;
  std::size_t high = rows.size();  // one past the last candidate
  while (low < high) {
    std::size_t mid = low + (high - low) / 2;
    uint16_t key = rows[mid].number;
    if (key == number) return static_cast<uint16_t>(mid);
    if (key < number)
      low = mid + 1;
    else
      high = mid;
  }
  return static_cast<uint16_t>(rows.size());
}
