// The central list of the module types (and system objects) of this build
// whose registers the catalogue holds. Each module type declares its
// `ModuleRegisters` next to its own code; when a type is built it adds its
// header here and one line to the list.
#include <vector>

#include "framework/elc.h"
#include "framework/regcat.h"

std::span<const ModuleRegisters* const> REGCAT_all_modules() {
  static const std::vector<const ModuleRegisters*> modules = {
      &ELC_registers,
  };
  return modules;
}
