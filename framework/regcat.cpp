// The register catalogue: handle arithmetic of the declarations, the
// handle blocks of the six register classes, and the element tables built
// from every module type's declarations.
#include "framework/regcat.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "framework/map2.h"

namespace {

// One block of a class's handles: register numbers `first_number` to
// `first_number + size - 1` at handles `first_handle` onwards.
struct HandleBlock {
  uint16_t first_number;
  uint16_t first_handle;
  uint16_t size;
};

// In each table the blocks ascend and their numbers join without a gap, which REGCAT_number_count
// relies on. No handle belongs to blocks of two classes, so a handle alone identifies its class.
constexpr HandleBlock BV_BLOCKS[] = {{0, 0x6000, 1872}};
constexpr HandleBlock EN_BLOCKS[] = {{0, 0x7800, 2048}, {2048, 0x8800, 2048}, {4096, 0xC000, 793}};
constexpr HandleBlock NB_BLOCKS[] = {
    {0, 0x7000, 2048}, {2048, 0x4000, 2048}, {4096, 0x9000, 2048}, {6144, 0xB800, 378}};
// The last block is longer than the others: numbers 8192 to 13980 take handles 0xA000 to 0xB69C,
// ending below the bounded numeric block at 0xB800.
constexpr HandleBlock NV_BLOCKS[] = {
    {0, 0x5800, 2048}, {2048, 0x4800, 2048}, {4096, 0x3800, 2048}, {6144, 0x8000, 2048}, {8192, 0xA000, 5789}};
constexpr HandleBlock DT_BLOCKS[] = {{0, 0x6800, 2048}, {2048, 0x3000, 1447}};
constexpr HandleBlock ST_BLOCKS[] = {{0, 0x1300, 128}, {128, 0x5000, 2048}, {2176, 0x9800, 749}};

std::span<const HandleBlock> blocks_of(RegClass cls) {
  switch (cls) {
    case RegClass::Boolean: return BV_BLOCKS;
    case RegClass::Enumerated: return EN_BLOCKS;
    case RegClass::BoundedNumeric: return NB_BLOCKS;
    case RegClass::Numeric: return NV_BLOCKS;
    case RegClass::Pulse: return DT_BLOCKS;
    case RegClass::String: return ST_BLOCKS;
    case RegClass::None:
    case RegClass::Log: break;
  }
  return {};
}

// A class's position here is also its index in the catalogue's tables; build_from and slot_of both
// depend on this order.
constexpr std::array<RegClass, 6> ALL_CLASSES = {RegClass::Boolean, RegClass::Enumerated, RegClass::BoundedNumeric,
                                                 RegClass::Numeric, RegClass::Pulse,      RegClass::String};

int slot_of(RegClass cls) {
  for (std::size_t i = 0; i < ALL_CLASSES.size(); ++i)
    if (ALL_CLASSES[i] == cls) return static_cast<int>(i);
  return -1;
}

const char* class_name(RegClass cls) {
  switch (cls) {
    case RegClass::Boolean: return "boolean";
    case RegClass::Enumerated: return "enumerated";
    case RegClass::BoundedNumeric: return "bounded numeric";
    case RegClass::Numeric: return "numeric";
    case RegClass::Pulse: return "pulse";
    case RegClass::String: return "string";
    case RegClass::None:
    case RegClass::Log: break;
  }
  return "none";
}

std::string describe(const ModuleRegisters& m, const char* list, std::size_t position) {
  char text[96];
  std::snprintf(text, sizeof text, "class %u %s register %zu", static_cast<unsigned>(m.class_id), list, position);
  return text;
}

std::string hex(uint16_t handle) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(handle));
  return text;
}

uint32_t run_total(const RegisterDecl& decl) {
  uint32_t total = 0;
  for (const HandleRun& run : decl.runs) total += run.count;
  return total;
}

// What a declaration needs besides its cells, by class; empty when sound.
std::string missing_extras(const RegisterDecl& decl, uint32_t handles) {
  switch (decl.cls) {
    case RegClass::Enumerated:
      if (decl.enums == nullptr || decl.enums->entries == nullptr || decl.enums->count == 0)
        return "has no enumeration";
      break;
    case RegClass::BoundedNumeric:
      if (decl.bounds == nullptr) return "has no bounds";
      break;
    case RegClass::String:
      if (decl.text_size == 0) return "has no buffer size";
      if (decl.text_kind == ST_BUFFER) {
        if (!decl.text_buffers) return "has no text buffers";
        // With a single handle the stride is never used. With more, a size of 32 and a stride of
        // 16 would start the second text inside the first one's buffer.
        if (handles > 1 && decl.text_buffers.stride < static_cast<std::ptrdiff_t>(decl.text_size))
          return "has text buffers closer than its buffer size";
      }
      if ((decl.text_kind == ST_BUFFER || decl.text_kind == ST_DEFAULT) && decl.text_default == nullptr)
        return "has no default text";
      break;
    default: break;
  }
  return {};
}

// Turns one declaration list into rows, one per instance that has a handle. A faulty declaration
// adds a line to the problems and the build goes on, so one bad entry does not cost the others
// their rows.
void add_rows(RegisterCatalogue& cat, const ModuleRegisters& m, std::span<const RegisterDecl> decls, const char* list) {
  for (std::size_t position = 0; position < decls.size(); ++position) {
    const RegisterDecl& decl = decls[position];
    // A hole in the handle list, or a log register (which has its own table).
    if (decl.cls == RegClass::None || decl.cls == RegClass::Log) continue;
    const int slot = slot_of(decl.cls);
    if (slot < 0) {
      cat.problems.push_back(describe(m, list, position) + ": unknown register class");
      continue;
    }
    const uint32_t handles = run_total(decl);
    // This problem does not skip the declaration: the loop below stops at the module's instance
    // count, so the surplus handles simply get no row.
    if (handles > m.instances)
      cat.problems.push_back(describe(m, list, position) + ": more handles than the type has instances");
    if (!decl.cells) {
      cat.problems.push_back(describe(m, list, position) + ": value cells missing");
      continue;
    }
    if (std::string why = missing_extras(decl, handles); !why.empty()) {
      cat.problems.push_back(describe(m, list, position) + ": " + why);
      continue;
    }
    RegisterTable& table = cat.tables[static_cast<std::size_t>(slot)];
    for (uint16_t instance = 0; instance < m.instances; ++instance) {
      const uint16_t handle = REGCAT_handle_of(decl, instance);
      // The runs may cover fewer instances than the module has; the remaining instances have no
      // such register, and that is not reported.
      if (handle == 0) continue;
      const uint16_t number = REGCAT_handle_to_number(decl.cls, handle);
      // This check also protects finish_table, which uses the number as an index into an array
      // sized for the class.
      if (number == REGCAT_NO_NUMBER) {
        cat.problems.push_back(describe(m, list, position) + ": handle " + hex(handle) + " lies outside the " +
                               class_name(decl.cls) + " handle blocks");
        continue;
      }
      // The row keeps the addresses of the declaration and the module, so both must outlive the
      // catalogue.
      table.rows.push_back(
          RegisterRow{number, REGCAT_module_handle(m, instance), instance, decl.cells.at(instance), &decl, &m, handle});
    }
  }
}

// Sorts the rows by number, drops duplicates and builds the direct index. The sort must be stable:
// equal numbers then stay in the order they were added, which decides the declaration that is
// kept.
void finish_table(RegisterTable& table, std::vector<std::string>& problems) {
  std::stable_sort(table.rows.begin(), table.rows.end(),
                   [](const RegisterRow& a, const RegisterRow& b) { return a.number < b.number; });
  // A register declared twice keeps its first declaration.
  std::vector<RegisterRow> unique;
  unique.reserve(table.rows.size());
  for (const RegisterRow& row : table.rows) {
    // After sorting, duplicates are neighbours, so comparing with the last kept row finds them
    // all.
    if (!unique.empty() && unique.back().number == row.number) {
      problems.push_back(std::string(class_name(table.cls)) + " register " + hex(row.handle) +
                         " declared twice (classes " + std::to_string(unique.back().module->class_id) + " and " +
                         std::to_string(row.module->class_id) + ")");
      continue;
    }
    unique.push_back(row);
  }
  table.rows = std::move(unique);
  // The index has one entry for each possible number and holds row positions, so it is filled only
  // after duplicates are gone, and the rows must not be moved or reordered afterwards.
  table.index_by_number.assign(REGCAT_number_count(table.cls), REGCAT_NO_ROW);
  for (std::size_t i = 0; i < table.rows.size(); ++i)
    table.index_by_number[table.rows[i].number] = static_cast<uint16_t>(i);
}

// Adds the modules of the first list before those of the second, and within a module outputs, then
// setups, then others. When two declarations claim one number, the earlier in this order wins.
RegisterCatalogue build_from(std::span<const ModuleRegisters* const> a, std::span<const ModuleRegisters* const> b) {
  RegisterCatalogue cat;
  // The class must be set before finish_table runs, which sizes the index from it.
  for (std::size_t i = 0; i < ALL_CLASSES.size(); ++i) cat.tables[i].cls = ALL_CLASSES[i];
  for (auto list : {a, b}) {
    for (const ModuleRegisters* m : list) {
      if (m == nullptr) continue;
      add_rows(cat, *m, m->outputs, "output");
      add_rows(cat, *m, m->setups, "setup");
      add_rows(cat, *m, m->others, "other");
    }
  }
  for (RegisterTable& table : cat.tables) finish_table(table, cat.problems);
  return cat;
}

RegisterCatalogue& installed() {
  // Built once, on first use, from the build's module types; the
  // initialisation of a function-local static is thread-safe.
  static RegisterCatalogue cat = build_from(REGCAT_all_modules(), {});
  return cat;
}

const RegisterTable& empty_table() {
  static const RegisterTable table{RegClass::None, {}, {}};
  return table;
}

}  // namespace

// Walks the runs, counting the instances before each. With runs of 2 handles at 0x5800 and 3 at
// 0x5810, instance 3 skips the first run and gets 0x5811. An instance past the last run gets 0.
uint16_t REGCAT_handle_of(const RegisterDecl& decl, uint16_t instance) {
  if (decl.cls == RegClass::None) return 0;
  uint32_t before = 0;
  for (const HandleRun& run : decl.runs) {
    if (instance < before + run.count) return static_cast<uint16_t>(run.first + (instance - before));
    before += run.count;
  }
  return 0;
}

// The inverse of REGCAT_handle_of: with the same runs, 0x5811 gives 2 + 1 = 3. The sum is made in
// 32 bits so that a run reaching 0xFFFF does not wrap. The output may be null, and is left
// untouched when the answer is false.
bool REGCAT_instance_of(const RegisterDecl& decl, uint16_t handle, uint16_t* instance) {
  if (decl.cls == RegClass::None || handle == 0) return false;
  uint32_t before = 0;
  for (const HandleRun& run : decl.runs) {
    if (run.count != 0 && handle >= run.first && static_cast<uint32_t>(handle) < uint32_t{run.first} + run.count) {
      if (instance != nullptr) *instance = static_cast<uint16_t>(before + (handle - run.first));
      return true;
    }
    before += run.count;
  }
  return false;
}

// The first 128 instances follow the first handle and the rest follow the second block, so
// instance 130 is second_block + 2. Returns 0 for an instance the type lacks or one that needs an
// absent second block.
uint16_t REGCAT_module_handle(const ModuleRegisters& m, uint16_t instance) {
  if (instance >= m.instances) return 0;
  if (instance < 128) return static_cast<uint16_t>(m.first_handle + instance);
  if (m.second_block == 0) return 0;
  return static_cast<uint16_t>(m.second_block + (instance - 128));
}

// Numeric handle 0x4805 lies 5 into the block that starts at number 2048, so its number is 2053.
uint16_t REGCAT_handle_to_number(RegClass cls, uint16_t handle) {
  for (const HandleBlock& b : blocks_of(cls))
    if (handle >= b.first_handle && static_cast<uint32_t>(handle) < uint32_t{b.first_handle} + b.size)
      return static_cast<uint16_t>(b.first_number + (handle - b.first_handle));
  return REGCAT_NO_NUMBER;
}

// A number outside the blocks gives REGCAT_NO_NUMBER, not the 0 with which REGCAT_handle_of
// reports a missing handle.
uint16_t REGCAT_number_to_handle(RegClass cls, uint16_t number) {
  for (const HandleBlock& b : blocks_of(cls))
    if (number >= b.first_number && static_cast<uint32_t>(number) < uint32_t{b.first_number} + b.size)
      return static_cast<uint16_t>(b.first_handle + (number - b.first_number));
  return REGCAT_NO_NUMBER;
}

// The end of the last block is the count for the whole class: 8192 + 5789 = 13981 for numeric
// registers. Classes without blocks give 0.
uint16_t REGCAT_number_count(RegClass cls) {
  const auto blocks = blocks_of(cls);
  if (blocks.empty()) return 0;
  return static_cast<uint16_t>(blocks.back().first_number + blocks.back().size);
}

RegClass REGCAT_class_of_handle(uint16_t handle) {
  for (RegClass cls : ALL_CLASSES)
    if (REGCAT_handle_to_number(cls, handle) != REGCAT_NO_NUMBER) return cls;
  return RegClass::None;
}

const RegisterRow* RegisterTable::find(uint16_t number) const {
  // An indexed table answers with one array read; REGCAT_NO_ROW marks a valid number that no
  // module declares.
  if (number < index_by_number.size()) {
    const uint16_t i = index_by_number[number];
    return i == REGCAT_NO_ROW ? nullptr : &rows[i];
  }
  if (!index_by_number.empty()) return nullptr;  // beyond the class's numbers
  // A table built by hand: the binary search, which answers an empty table
  // at once instead of searching below its first row.
  const uint16_t i = REGISTER_lookup<RegisterRow>(number, rows);
  return i < rows.size() ? &rows[i] : nullptr;
}

// Classes without a table share the empty one, so callers can search the result without testing
// the class first.
const RegisterTable& RegisterCatalogue::table(RegClass cls) const {
  const int slot = slot_of(cls);
  return slot < 0 ? empty_table() : tables[static_cast<std::size_t>(slot)];
}

RegisterCatalogue REGCAT_build(std::span<const ModuleRegisters* const> modules) { return build_from(modules, {}); }

const RegisterTable& REGCAT_table(RegClass cls) { return installed().table(cls); }

// The handle's block decides the class, and the number within that class finds the row. Null means
// either a handle outside the blocks or a register nobody declares.
const RegisterRow* REGCAT_find_handle(uint16_t handle) {
  const RegClass cls = REGCAT_class_of_handle(handle);
  if (cls == RegClass::None) return nullptr;
  return REGCAT_table(cls).find(REGCAT_handle_to_number(cls, handle));
}

const std::vector<std::string>& REGCAT_problems() { return installed().problems; }

// Assigns over the installed catalogue, so row pointers and spans obtained earlier must be fetched
// again. The build's own modules come first and win over a fixture that declares the same
// register.
void REGCAT_rebuild_with_fixtures(std::span<const ModuleRegisters* const> fixtures) {
  installed() = build_from(REGCAT_all_modules(), fixtures);
}
