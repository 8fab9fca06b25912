// The module registry: the module classes of the build, each entered by its
// type's description (MODHELP_REGISTER, framework/modhelp.h), and the tables
// made from them.
//
// No list of the classes exists anywhere else. From the descriptions come,
// once at start-up (before anything else of the program runs) and read-only
// afterwards:
//   - the Map2 rows of the module classes: a class's instances at handle
//     >> 7 (the first 128) and at its second block (the instances from 128
//     on, index base 128), or in a block of 64 from 0xC800; the rows of the
//     framework's own classes stay a table of Map2's (map2_dispatch.h);
//   - the sequencer's class rows, with their dense indices as the running
//     sum of the instance counts in row order;
//   - the module list of the register catalogue (REGCAT_all_modules);
//   - the factory and power-up passes, every init at its place;
//   - the classes not built yet (placeholders, `pending`).
// They are checked as they are made: no class registered twice (a real type
// replaces the placeholder of its class, two real ones are a fault), every
// row of the sequencer present once with the totals its arrays are sized
// by, no Map2 row taken twice, no init place taken twice, and every class
// against its manager's row (class id, handles, instance count). A fault
// stops the program before it starts, with the faults written out.
#pragma once
#include <array>
#include <span>
#include <string>
#include <vector>

#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/sqr.h"

// What a registration entered.
struct ModregEntry {
  const ModuleType* type;
  MapHandler helper_map;  // the helper's handler over `type`, used when the type names none
};
struct ModregInit {
  InitPass pass;
  ModuleInit init;
};

struct ModregTables {
  // One description per class, the placeholders that no real type replaced
  // among them, by first handle.
  std::vector<const ModuleType*> classes;
  std::array<Map2Row, MAP2_NUM_ROWS> map2_rows{};
  std::array<SqrClassRow, SQR_NUM_CLASSES> sqr_rows{};
  std::array<uint8_t, SQR_NUM_FIXED> fixed_speeds{};
  std::vector<const ModuleRegisters*> catalogue;
  // Each pass by place; a reserved place (a placeholder's) has no function.
  std::vector<ModuleInit> factory;
  std::vector<ModuleInit> powerup;
  std::vector<const ModuleType*> pending;
  // Empty when the tables are sound.
  std::vector<std::string> problems;
};

// Makes the tables from the given registrations without installing them
// (the build's own are made from what the program registered).
ModregTables MODREG_derive(std::span<const ModregEntry> types, std::span<const ModregInit> inits);

// What the program registered, and the tables made from it.
std::span<const ModregEntry> MODREG_registered_types();
std::span<const ModregInit> MODREG_registered_inits();
const ModregTables& MODREG_tables();

// Runs a pass: every init of the build in the order of its places.
// `full` goes to the inits that take it, `full_memory` to the data memory
// manager's.
void MODREG_run_pass(InitPass pass, int full, int full_memory);
