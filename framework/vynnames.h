// Default names of managers, modules and registers, built from the module
// type tables: one row per module class id 501 to 610 with its short
// register-name prefix ("AVG"), its type name ("Averaging") and the number of
// names in its register-name list. The register-name lists themselves are
// each module type's `ModuleRegisters::register_names` in the register
// catalogue (framework/regcat.h).
//
// Every writer copies its text into the caller's buffer only when the text is
// shorter than the buffer's size; otherwise nothing is written and the
// answer is null. On success the answer is the buffer.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/regcat.h"

struct VynModuleName {
  const char* prefix;     // null for an empty row
  const char* type_name;  // null for an empty row
  uint16_t num_register_names;
};

inline constexpr uint32_t VYN_FIRST_MODULE_CLASS = 501;
inline constexpr std::size_t vyn_module_names_size = 110;
extern const std::array<VynModuleName, vyn_module_names_size> vyn_module_names;  // entry = class id - 501

// The non-empty type names with their class ids, sorted by byte value.
struct SortedModuleName {
  const char* name;
  uint32_t class_id;
};
inline constexpr std::size_t sorted_module_names_size = 100;
extern const std::array<SortedModuleName, sorted_module_names_size> sorted_module_names;

inline constexpr uint32_t VYN_MANAGER_CLASS = 2000;

// "Feature Manager" for class 2000; "<type name> Modules" for a module class
// ("Averaging Modules"); null for an id below 501, beyond the table or of an
// empty row.
char* get_manager_name(char* buffer, std::size_t size, uint32_t class_id);
// The type name, followed by a blank and the number when it is not 0
// ("Averaging 3").
char* get_module_name(char* buffer, std::size_t size, uint32_t class_id, uint32_t instance_number);
// With module number m and register number r: "<prefix><m> <name> <r>" when
// both are non-zero, "<prefix><m> <name>" when only m is, "<name> <r>" when
// only r is, the name alone otherwise. Null for a bad class id, an empty row
// or a name index beyond the type's register-name list.
char* get_register_name(char* buffer, std::size_t size, uint32_t class_id, uint32_t module_number, uint16_t name_index,
                        uint32_t register_number);

// A module name such as "Averaging 3" or "AND/OR #2" to its class id and
// instance number. The number is the run of digits that ends the text
// (blanks after it are passed over); the type name is the text before it
// without the blanks and "#" that separate the two, so type names that hold
// digits of their own ("IEC 61850 MMXU 1") parse too. The number is kept in
// 32 bits (saturated), never cut to 16, so the caller's bounds check sees
// it. 1; 0 when there is no number, it is 0, or the name is no type name
// (case matters).
struct ParsedModuleName {
  uint32_t class_id;
  uint32_t instance;
};
int parse_module_name(const char* text, ParsedModuleName* out);

// The register-name list of a module class (empty when the catalogue has
// none for it).
std::span<const char* const> VYNNAMES_register_names(uint32_t class_id);

// Tests that add fixture module types to the catalogue
// (REGCAT_rebuild_with_fixtures) make their register-name lists known here
// too; an empty span forgets them. Only tests call this.
void VYNNAMES_use_fixture_modules(std::span<const ModuleRegisters* const> fixtures);
