// The register catalogue.
//
// Every module type (and every system object) declares its registers next to
// its own code, in one form: a `ModuleRegisters` record listing its output
// and setup registers in the order of its output- and setup-handle lists,
// each a `RegisterDecl` giving the register class, the handles of the
// instances, where the instances' value cells live, the register's name in
// the type's register-name list, and the class's extras (default texts,
// enumeration, bounds, string buffer). The per-class element tables that the
// register classes search (sorted by register number, one row per register
// of this build) are produced from these declarations once, at start-up, and
// checked: sorted, no register declared twice.
//
// The module side uses the same declarations for its handle lists (methods
// 1003 and 1004) and for the handle arithmetic of its instances.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/anydata.h"
#include "host/timestamp.h"

enum class RegClass : uint8_t {
  None = 0,  // a hole in a handle list (answers handle 0)
  Log = 30,  // a log register: kept by framework/logreg.h, not in the element tables
  Boolean = 21,
  Enumerated = 22,
  BoundedNumeric = 24,
  Numeric = 25,
  Pulse = 26,
  String = 47,
};

// Handles of consecutive instances: instance `i` of the run has handle
// `first + i`. A register whose instances are spread over several handle
// runs lists them in instance order.
struct HandleRun {
  uint16_t first = 0;
  uint16_t count = 0;
};
// The Scroll module's triggers, 20 handles apart from one instance to the
// next, take a run per instance.
inline constexpr std::size_t REGCAT_MAX_RUNS = 10;

// Per-instance storage: instance i lives at base + i * stride bytes.
template <typename T>
struct Strided {
  T* base = nullptr;
  std::ptrdiff_t stride = 0;
  constexpr T* at(uint16_t i) const {
    return base == nullptr
               ? nullptr
               : reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(base) + stride * static_cast<std::ptrdiff_t>(i));
  }
  constexpr explicit operator bool() const { return base != nullptr; }
};

// Enumeration of an enumerated register: values need not be consecutive.
struct EnumEntry {
  uint16_t value;
  const char* text;  // at most 50 characters
};
struct EnumList {
  const EnumEntry* entries;
  uint16_t count;
};

// Bounds of a bounded numeric register: low, default and high as 32-bit
// patterns in the form of `tag` (1 float, 2 int32, 3 uint32, 45 fixed3,
// 52 fixed6); `convert` names the tag written values are converted to (0 =
// none).
struct NBBounds {
  uint8_t tag;
  uint32_t low;
  uint32_t def;
  uint32_t high;
  uint8_t convert;
};

enum RegFlag : uint8_t {
  REG_CREATED = 0x01,    // exists after factory init (factory create flag 0): the registers of fixed objects
  REG_KEEP = 0x02,       // keeps its value at a partial factory init
  REG_READ_ONLY = 0x04,  // bounded numeric and string: writes refused
  REG_WRITABLE = 0x08,   // boolean, numeric, pulse: clients may write the value
};

// Storage kinds of a string register.
enum StringKind : uint8_t {
  ST_CONSTANT = 0,   // the value cell is a constant text cell, left alone by initialisation
  ST_COPY_INTO = 1,  // the default is copied into the text the value already points at
  ST_DEFAULT = 2,    // the value points at the default text itself
  ST_BUFFER = 3,     // the register owns a buffer: the default is copied into it
};

struct RegisterDecl {
  RegClass cls = RegClass::None;
  uint8_t flags = 0;
  uint16_t name_index = 0;   // index in the module type's register-name list
  uint16_t name_number = 0;  // number shown after the name ("Value 3"), 0 for none
  std::array<HandleRun, REGCAT_MAX_RUNS> runs{};
  Strided<AnyData> cells{};
  Strided<TimeStamp> stamps{};  // boolean and numeric: time of the last change; null when none is kept
  // Boolean: default on and off texts ("ON"/"OFF" when null).
  const char* on_text = nullptr;
  const char* off_text = nullptr;
  // Enumerated: the enumeration and the factory default value.
  const EnumList* enums = nullptr;
  uint16_t enum_default = 0;
  // Bounded numeric.
  const NBBounds* bounds = nullptr;
  // String: buffer size (longest text + NUL), factory default, kind, buffers.
  uint16_t text_size = 0;
  const char* text_default = nullptr;
  uint8_t text_kind = ST_BUFFER;
  Strided<char> text_buffers{};
};

// The registers of one module type or system object.
struct ModuleRegisters {
  uint16_t class_id;
  uint16_t first_handle;  // module handle of instance 0
  uint16_t second_block;  // module handle of instance 128 (0 when none)
  uint16_t instances;
  std::span<const RegisterDecl> outputs;        // in the order of the output-handle list (1003)
  std::span<const RegisterDecl> setups;         // in the order of the setup-handle list (1004)
  std::span<const RegisterDecl> others;         // registers in neither list
  std::span<const char* const> register_names;  // names used in default register names
};

// The handle of instance `instance` of a register: walks its runs; 0 when
// the instance lies beyond them (or the register is a hole).
uint16_t REGCAT_handle_of(const RegisterDecl& decl, uint16_t instance);
// The instance of `handle` within a register's runs; false when not there.
bool REGCAT_instance_of(const RegisterDecl& decl, uint16_t handle, uint16_t* instance);
// Module handle of an instance of a module type.
uint16_t REGCAT_module_handle(const ModuleRegisters& m, uint16_t instance);

// One row of a class's element table.
struct RegisterRow {
  uint16_t number;  // register number in the class's index space
  uint16_t parent;  // handle of the owning module instance
  uint16_t instance;
  AnyData* value;
  const RegisterDecl* decl;
  const ModuleRegisters* module;
  uint16_t handle = 0;  // the register's handle
};

struct RegisterTable {
  RegClass cls;
  std::vector<RegisterRow> rows;                   // sorted by number
  const RegisterRow* find(uint16_t number) const;  // null when the class has no such register
  // Row of each register number of the class (REGCAT_NO_ROW for none), so
  // that `find` is one index step; empty until the table is built.
  std::vector<uint16_t> index_by_number{};
};
inline constexpr uint16_t REGCAT_NO_ROW = 0xFFFF;

// Register numbers of a class from and to handles (0xFFFF when the handle
// lies in none of the class's blocks).
uint16_t REGCAT_handle_to_number(RegClass cls, uint16_t handle);
uint16_t REGCAT_number_to_handle(RegClass cls, uint16_t number);
inline constexpr uint16_t REGCAT_NO_NUMBER = 0xFFFF;
// Size of a class's register-number space (numbers 0 to count - 1): boolean
// 1872, enumerated 4889, bounded numeric 6522, numeric 13981, pulse 3495,
// string 2925; 0 for None.
uint16_t REGCAT_number_count(RegClass cls);
// The register class whose handle blocks hold the handle (None for a handle
// in no register class's blocks).
RegClass REGCAT_class_of_handle(uint16_t handle);

// Every module type of this build, as the catalogue is built from them.
std::span<const ModuleRegisters* const> REGCAT_all_modules();

// The element tables, built on first use.
const RegisterTable& REGCAT_table(RegClass cls);
// The row of a register handle in its class's table; null when the handle
// names no register of this build.
const RegisterRow* REGCAT_find_handle(uint16_t handle);
// State of a register after factory init: create flag 0 for the registers of
// fixed objects (REG_CREATED), 1 for those of modules created later.
inline uint8_t REGCAT_factory_create_flag(const RegisterRow& row) {
  return (row.decl->flags & REG_CREATED) != 0 ? 0 : 1;
}

// Problems found while building: duplicates, handles outside their class's
// blocks, cells missing. Empty when the catalogue is sound.
const std::vector<std::string>& REGCAT_problems();

// Tests may add fixture module types to the catalogue; the tables are then
// rebuilt from the build's modules plus these (an empty span returns to the
// build's modules alone). Rows found before a rebuild are no longer valid
// after it. Not to be called while another thread uses the catalogue.
void REGCAT_rebuild_with_fixtures(std::span<const ModuleRegisters* const> fixtures);

// Builds a table set from the given module types without installing it, for
// checks of the build data: its tables and the problems found.
struct RegisterCatalogue {
  std::array<RegisterTable, 6> tables;  // boolean, enumerated, bounded numeric, numeric, pulse, string
  std::vector<std::string> problems;
  const RegisterTable& table(RegClass cls) const;
};
RegisterCatalogue REGCAT_build(std::span<const ModuleRegisters* const> modules);
