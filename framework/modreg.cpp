// The module registry (see modreg.h).
#include "framework/modreg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/man.h"
#include "framework/map2_dispatch.h"

namespace {

// ---- what the program registered (no heap: registrations run before
// anything else) --------------------------------------------------------------

constexpr std::size_t MAX_TYPES = 128;
// Limit for inits registered on their own; those carried by a module type's factory and powerup
// members take no slot here.
constexpr std::size_t MAX_INITS = 64;

// Fixed arrays with fill counts: entries below the count are valid, the rest stay
// value-initialised and are kept out of the spans handed out below.
struct Registered {
  std::array<ModregEntry, MAX_TYPES> types{};
  std::size_t type_count = 0;
  std::array<ModregInit, MAX_INITS> inits{};
  std::size_t init_count = 0;
  // Goes from false to true once, in Install. A registration after that would be missing from
  // tables already handed on, so both register functions stop the program when it is set.
  bool tables_made = false;
};
// constinit demands constant initialisation, so the counts are zero before the first dynamic
// constructor runs, and no later initialiser can wipe what early registrations stored.
constinit Registered g_registered{};

[[noreturn]] void stop(const char* what) {
  std::fprintf(stderr, "module registry: %s\n", what);
  std::abort();
}

// ---- making the tables -----------------------------------------------------

std::string hex(unsigned v) {
  // A 32-bit value needs at most 11 bytes: the prefix, eight digits and the terminator. Short
  // values are padded to four digits, so 3 gives 0x0003.
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", v);
  return text;
}

// Dereferences registers without a check, so it may be used only on descriptions that passed the
// first test in pick_classes.
std::string name_of(const ModuleType& t) {
  return "class " + std::to_string(t.registers->class_id) + " at " + hex(t.registers->first_handle);
}

// One description per class: a real type replaces the placeholder of its
// class, a test build's replacing type either; two real ones, or two
// placeholders, are a fault.
std::vector<const ModuleType*> pick_classes(std::span<const ModregEntry> types, std::vector<MapHandler>& maps,
                                            std::vector<std::string>& problems) {
  // classes and maps run in parallel: maps[k] is the handler of classes[k]. Any replacement or
  // reordering has to be done to both.
  std::vector<const ModuleType*> classes;
  for (const ModregEntry& e : types) {
    const ModuleType* t = e.type;
    // Dropping these entries here lets the later steps dereference registers freely and count on
    // at least one instance.
    if (t == nullptr || t->registers == nullptr || t->registers->instances == 0) {
      problems.push_back("a registered description has no registers or no instances");
      continue;
    }
    // A placeholder gets the does-not-exist handler even if it names a map of its own. For a real
    // type its own map wins, and the helper's map is the fallback.
    const MapHandler map = t->pending ? MODHELP_does_not_exist_map : (t->map != nullptr ? t->map : e.helper_map);
    auto same = std::find_if(classes.begin(), classes.end(),
                             [t](const ModuleType* c) { return c->registers->class_id == t->registers->class_id; });
    if (same == classes.end()) {
      classes.push_back(t);
      maps.push_back(map);
      continue;
    }
    const std::size_t k = static_cast<std::size_t>(same - classes.begin());
    // Exactly one of the two is a replacing type. If it is the one already held, the newcomer is
    // dropped without a problem, so both orders of registration end the same.
    if (t->replaces_type != (*same)->replaces_type) {
      // A test build's own type takes the class, whichever was entered first.
      if (t->replaces_type) {
        classes[k] = t;
        maps[k] = map;
      }
    } else if ((*same)->pending && !t->pending) {
      // Both have the same replaces_type here, so a real type displaces a placeholder. In the
      // reverse order, a placeholder after a real type, neither this branch nor the next applies
      // and the placeholder is quietly dropped.
      classes[k] = t;
      maps[k] = map;
    } else if ((*same)->pending == t->pending) {
      // The description entered first stays in the list, so the remaining checks still have one
      // entry for the class.
      problems.push_back(name_of(*t) + " is registered twice" + (t->pending ? " (as placeholders)" : ""));
    }
  }
  // By first handle, so that nothing depends on the order of registration.
  std::vector<std::size_t> order(classes.size());
  // Indices are sorted instead of the lists themselves, so one order can be applied to both. First
  // handles 0x30, 0x10, 0x20 give the order 1, 2, 0.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return classes[a]->registers->first_handle < classes[b]->registers->first_handle;
  });
  std::vector<const ModuleType*> sorted;
  std::vector<MapHandler> sorted_maps;
  for (std::size_t i : order) {
    sorted.push_back(classes[i]);
    sorted_maps.push_back(maps[i]);
  }
  maps = std::move(sorted_maps);
  return sorted;
}

// An empty owner string marks a free row, so who must not be empty. On a clash the first claimant
// keeps the row and the second is only reported.
void put_row(ModregTables& t, std::vector<std::string>& owner, std::size_t row, Map2Row value, const std::string& who) {
  if (row >= t.map2_rows.size()) {
    t.problems.push_back(who + ": Map2 row " + std::to_string(row) + " lies beyond the table");
    return;
  }
  if (!owner[row].empty()) {
    t.problems.push_back(who + " and " + owner[row] + " both take Map2 row " + std::to_string(row));
    return;
  }
  owner[row] = who;
  t.map2_rows[row] = value;
}

// The Map2 rows: the framework's own, then each class's blocks.
void make_map2_rows(ModregTables& t, const std::vector<MapHandler>& maps) {
  std::vector<std::string> owner(t.map2_rows.size());
  // The framework goes first, so a class that claims one of its rows is the one turned away.
  for (const Map2FrameworkRow& f : MAP2_framework_rows) put_row(t, owner, f.row, f.value, "the framework");
  for (std::size_t k = 0; k < t.classes.size(); ++k) {
    const ModuleType& type = *t.classes[k];
    const ModuleRegisters& r = *type.registers;
    const std::string who = name_of(type);
    // The Factory module answers at handle 3, inside the Feature Manager's
    // row: Map2 calls its handler by the handle itself.
    if (r.first_handle == HANDLE_FACTORY) {
      // No row is written for this class, because the row that handle 3 falls in is not its own.
      // All that can be checked is that its handler is the one in the dispatch table.
      if (maps[k] != MAP2_meter_dispatch.factory)
        t.problems.push_back(who + ": the class at handle 3 must answer through the Factory handler");
      continue;
    }
    // The handle of instance 0 starts its block, as Map2 decodes it.
    const Map2Decoded at = MAP2_decode_handle(r.first_handle);
    // An index of 0xFFFF marks a handle that decodes to no object. Rows from
    // MAP2_FIRST_REGISTER_ROW up to MAP2_FIRST_LATER_ROW belong to neither kind of block and fail
    // both tests.
    const bool in_module_block = at.index != 0xFFFF && at.row < MAP2_FIRST_REGISTER_ROW;
    const bool in_later_block = at.index != 0xFFFF && at.row >= MAP2_FIRST_LATER_ROW;
    if (!in_module_block && !in_later_block) {
      t.problems.push_back(who + ": the first handle lies in no module block");
      continue;
    }
    // Reported without leaving the loop body, so the row is still claimed and clashes over it show
    // up in the same run.
    if (at.index != 0) t.problems.push_back(who + ": the first handle starts no block");
    if (in_later_block) {
      if (r.instances > MAP2_LATER_BLOCK || r.second_block != 0)
        t.problems.push_back(who + ": a later class takes one block of 64");
      put_row(t, owner, at.row, Map2Row{maps[k], r.instances, 0}, who);
      continue;
    }
    // The first row holds at most one block. With 160 instances it takes 128 starting at instance
    // 0, and the second row takes the other 32 starting at instance 128.
    const auto first = static_cast<uint16_t>(std::min<uint16_t>(r.instances, MAP2_MODULE_BLOCK));
    put_row(t, owner, at.row, Map2Row{maps[k], first, 0}, who);
    if (r.instances <= MAP2_MODULE_BLOCK) {
      if (r.second_block != 0) t.problems.push_back(who + ": a second block for no more than 128 instances");
      continue;
    }
    // The instances from 128 on continue in the second block.
    const Map2Decoded second = MAP2_decode_handle(r.second_block);
    // Zero means that no second block was given. The test for index 0 also rejects a handle that
    // decodes to nothing, since its index is 0xFFFF.
    if (r.second_block == 0 || second.index != 0 || second.row >= MAP2_FIRST_REGISTER_ROW) {
      t.problems.push_back(who + ": more than 128 instances without a second block of 128");
      continue;
    }
    put_row(t, owner, second.row,
            Map2Row{maps[k], static_cast<uint16_t>(r.instances - MAP2_MODULE_BLOCK), MAP2_MODULE_BLOCK}, who);
  }
}

// The sequencer's class rows: every row once, dense indices the running sum
// of the instance counts in row order.
void make_sqr_rows(ModregTables& t) {
  // Types arranged by sequencer row. t.classes is in handle order, but the dense indices below
  // must be summed in row order.
  std::array<const ModuleType*, SQR_NUM_CLASSES> at{};
  for (const ModuleType* type : t.classes) {
    const uint8_t row = type->sequencer.row;
    // A class outside the sequencer takes no dense indices and no dependency words. This comes
    // before the range check so that it is not reported as a bad row.
    if (row == MODHELP_NO_ROW) continue;
    if (row == 0 || row >= SQR_NUM_CLASSES) {
      t.problems.push_back(name_of(*type) + ": sequencer row " + std::to_string(row) + " is none of the classes' rows");
      continue;
    }
    if (at[row] != nullptr) {
      t.problems.push_back(name_of(*type) + " and " + name_of(*at[row]) + " both take sequencer row " +
                           std::to_string(row));
      continue;
    }
    at[row] = type;
  }
  // Row 0: the pseudo-objects.
  t.sqr_rows[0] = SqrClassRow{.first_handle = 0,
                              .first_dense = 0,
                              .instances = static_cast<uint8_t>(SQR_pseudo_speeds.size()),
                              .speed_source = 0,
                              .forced_speed = SQR_FORCED_NONE,
                              .step = SQR_dummy_operate,
                              .cost_not_executed = 0,
                              .cost_one_second = 0,
                              .argument_one_second = 0,
                              .cost_cycle = 0,
                              .argument_cycle = 0,
                              .dependencies = 0,
                              .second_block = 0,
                              .cost_routine = nullptr};
  // A fixed object's dense index is also its slot in fixed_speeds, so the pseudo-objects fill the
  // first slots.
  std::copy(SQR_pseudo_speeds.begin(), SQR_pseudo_speeds.end(), t.fixed_speeds.begin());
  // The next free dense index. If P pseudo-objects are followed by rows of 8 and 4 instances,
  // those rows start at P and P + 8, and the next one at P + 12.
  uint32_t dense = SQR_pseudo_speeds.size();
  uint32_t words = 0;
  for (std::size_t row = 1; row < SQR_NUM_CLASSES; ++row) {
    const ModuleType* type = at[row];
    if (type == nullptr) {
      t.problems.push_back("no class takes sequencer row " + std::to_string(row));
      continue;
    }
    const ModuleRegisters& r = *type->registers;
    const ModuleSequencing& s = type->sequencer;
    const bool fixed = row < SQR_FIRST_SEQUENCED_ROW;
    // Tested on reaching the first sequenced row, when dense is exactly the number of fixed
    // objects. Too many or too few would shift the indices of all sequenced classes.
    if (row == SQR_FIRST_SEQUENCED_ROW && dense != SQR_FIRST_SEQUENCED)
      t.problems.push_back("the fixed objects take " + std::to_string(dense) + " dense indices, not " +
                           std::to_string(SQR_FIRST_SEQUENCED));
    // The row stores the count in eight bits, so 256 instances would be kept as 0.
    if (r.instances > 255) t.problems.push_back(name_of(*type) + ": more than 255 instances in a sequencer row");
    if (fixed && (s.dependencies != 0 || s.step != nullptr))
      t.problems.push_back(name_of(*type) + ": a fixed object has no dependencies and no step");
    if (!fixed && !s.fixed_speeds.empty())
      t.problems.push_back(name_of(*type) + ": a sequenced class has no fixed speeds");
    if (s.dependencies > SQR_MAX_DEPENDENCIES)
      t.problems.push_back(name_of(*type) + ": more dependencies than the sequencer keeps");
    if (!s.fixed_speeds.empty() && s.fixed_speeds.size() != r.instances)
      t.problems.push_back(name_of(*type) + ": not one fixed speed per instance");
    t.sqr_rows[row] = SqrClassRow{.first_handle = r.first_handle,
                                  .first_dense = static_cast<uint16_t>(dense),
                                  .instances = static_cast<uint8_t>(r.instances),
                                  .speed_source = s.speed_source,
                                  .forced_speed = s.forced_speed,
                                  .step = s.step,
                                  .cost_not_executed = 0,
                                  .cost_one_second = s.costs.one_second,
                                  .argument_one_second = s.costs.one_second_argument,
                                  .cost_cycle = s.costs.cycle,
                                  .argument_cycle = s.costs.cycle_argument,
                                  .dependencies = s.dependencies,
                                  .second_block = r.second_block,
                                  .cost_routine = s.cost_routine};
    // Fixed classes that list no speeds get one second for each instance. The bound on dense + i
    // ends the writes at SQR_NUM_FIXED when the fixed classes together hold too many instances.
    if (fixed)
      for (uint16_t i = 0; i < r.instances && dense + i < SQR_NUM_FIXED; ++i)
        t.fixed_speeds[dense + i] = s.fixed_speeds.empty() ? SQR_SPEED_ONE_SECOND : s.fixed_speeds[i];
    dense += r.instances;
    // One word per instance and dependency: 16 instances with 3 dependencies add 48.
    words += static_cast<uint32_t>(r.instances) * s.dependencies;
  }
  if (dense != SQR_NUM_DENSE)
    t.problems.push_back("the classes take " + std::to_string(dense) + " dense indices, not " +
                         std::to_string(SQR_NUM_DENSE));
  if (words != SQR_NUM_DEPENDENCY_WORDS)
    t.problems.push_back("the classes take " + std::to_string(words) + " dependency words, not " +
                         std::to_string(SQR_NUM_DEPENDENCY_WORDS));
}

// Every class against its manager's row, and every manager row against a
// class.
void check_managers(ModregTables& t) {
  std::array<bool, MAN_NUM_MANAGERS> seen{};
  for (const ModuleType* type : t.classes) {
    const ModuleRegisters& r = *type->registers;
    const std::string who = name_of(*type);
    // This must come before the subtraction below, whose result indexes both seen and MAN_Element.
    if (type->manager < MAN_FIRST_HANDLE || type->manager >= MAN_FIRST_HANDLE + MAN_NUM_MANAGERS) {
      t.problems.push_back(who + ": manager " + hex(type->manager) + " is none of the managers");
      continue;
    }
    const std::size_t row = type->manager - MAN_FIRST_HANDLE;
    const ManagerRow& m = MAN_Element[row];
    if (seen[row]) t.problems.push_back(who + ": another class has manager " + hex(type->manager));
    seen[row] = true;
    if (m.class_id != r.class_id || m.first_handle != r.first_handle || m.second_block != r.second_block)
      t.problems.push_back(who + ": its class id or handles differ from its manager's row");
    // A manager may offer fewer instances than the class has room for (the
    // Data Recorders of the smaller builds), never more.
    if (m.max_instances > r.instances) t.problems.push_back(who + ": its manager offers more instances than it has");
  }
  // The reverse direction. With the range and duplicate checks above, a run without problems pairs
  // each manager with exactly one class.
  for (std::size_t row = 0; row < MAN_NUM_MANAGERS; ++row)
    if (!seen[row]) t.problems.push_back("no class is registered for manager " + hex(MAN_FIRST_HANDLE + row));
}

// Place 0 means that there is no step. Other places must be unique within a pass, though the same
// number may occur in both passes; on a clash the step added first stays.
void add_init(ModregTables& t, InitPass pass, const ModuleInit& init, const std::string& who) {
  if (init.place == 0) return;
  std::vector<ModuleInit>& steps = pass == InitPass::Factory ? t.factory : t.powerup;
  const char* pass_name = pass == InitPass::Factory ? "factory" : "power-up";
  for (const ModuleInit& other : steps)
    if (other.place == init.place) {
      t.problems.push_back(std::string(init.name != nullptr ? init.name : who.c_str()) + " and " +
                           (other.name != nullptr ? other.name : "another init") + " both take place " +
                           std::to_string(init.place) + " of the " + pass_name + " pass");
      return;
    }
  steps.push_back(init);
}

void make_passes(ModregTables& t, std::span<const ModregInit> inits) {
  for (const ModuleType* type : t.classes) {
    // A placeholder keeps its places (they stay empty); a real type's places
    // run its inits.
    const std::string who = name_of(*type);
    add_init(t, InitPass::Factory, type->factory, who);
    add_init(t, InitPass::PowerUp, type->powerup, who);
  }
  // Free-standing inits are added after those of the classes, so in a clash the class keeps its
  // place.
  for (const ModregInit& i : inits) add_init(t, i.pass, i.init, "an init");
  // Places are unique by now, so the sort has no ties. Gaps do no harm, as only the order counts:
  // places 30, 10, 20 run as 10, 20, 30.
  for (auto* steps : {&t.factory, &t.powerup})
    std::sort(steps->begin(), steps->end(), [](const ModuleInit& a, const ModuleInit& b) { return a.place < b.place; });
}

// A function-local static is built on first use, so it exists whenever Install or an early caller
// asks for it. Before Install has run, callers see tables with no classes or steps.
ModregTables& installed() {
  static ModregTables tables;
  return tables;
}

// Makes and installs the tables once, after every registration of the
// program and before any other initialisation.
struct Install {
  Install() {
    ModregTables& t = installed();
    t = MODREG_derive(MODREG_registered_types(), MODREG_registered_inits());
    // Every problem is printed before the stop, so one start shows them all. Neither Map2 nor the
    // sequencer receives tables that failed a check.
    if (!t.problems.empty()) {
      for (const std::string& p : t.problems) std::fprintf(stderr, "module registry: %s\n", p.c_str());
      stop("the module classes of this build do not fit together");
    }
    g_registered.tables_made = true;
    MAP2_install_rows(t.map2_rows);
    SQR_install_class_table(t.sqr_rows, t.fixed_speeds);
  }
};
// Lower init_priority numbers are constructed first, and objects without one come later. A
// registering constructor therefore needs a number below this one, or it meets the tables_made
// stop.
__attribute__((init_priority(MODHELP_TABLES_PRIORITY))) const Install g_install;

}  // namespace

// Keeps the pointer, not a copy. The derived tables point at the same description, so it must live
// as long as they are used.
void MODREG_register_type(const ModuleType* type, MapHandler helper_map) {
  if (g_registered.tables_made) stop("a module type registered after the tables were made");
  if (g_registered.type_count == g_registered.types.size()) stop("too many module types");
  g_registered.types[g_registered.type_count++] = ModregEntry{type, helper_map};
}

void MODREG_register_init(InitPass pass, const ModuleInit& init) {
  if (g_registered.tables_made) stop("an init registered after the tables were made");
  if (g_registered.init_count == g_registered.inits.size()) stop("too many inits");
  g_registered.inits[g_registered.init_count++] = ModregInit{pass, init};
}

// The span covers what is registered at the time of the call; a later registration does not
// lengthen it.
std::span<const ModregEntry> MODREG_registered_types() { return {g_registered.types.data(), g_registered.type_count}; }

std::span<const ModregInit> MODREG_registered_inits() { return {g_registered.inits.data(), g_registered.init_count}; }

// Works on its arguments and leaves g_registered and the installed tables alone; faults are
// collected in problems instead of stopping the program. pick_classes must run first: the other
// steps walk t.classes and rely on its having removed descriptions without registers.
ModregTables MODREG_derive(std::span<const ModregEntry> types, std::span<const ModregInit> inits) {
  ModregTables t;
  std::vector<MapHandler> maps;
  t.classes = pick_classes(types, maps, t.problems);
  make_map2_rows(t, maps);
  make_sqr_rows(t);
  check_managers(t);
  make_passes(t, inits);
  for (const ModuleType* type : t.classes) {
    // Placeholders are listed apart and stay out of the catalogue, although their Map2 and
    // sequencer rows have been made above.
    if (type->pending) {
      t.pending.push_back(type);
      continue;
    }
    // A type with its own catalogue list contributes that list in place of its registers, so its
    // registers appear only if the list names them.
    if (!type->catalogued) continue;
    if (type->catalogue.empty())
      t.catalogue.push_back(type->registers);
    else
      t.catalogue.insert(t.catalogue.end(), type->catalogue.begin(), type->catalogue.end());
  }
  return t;
}

const ModregTables& MODREG_tables() { return installed(); }

// Runs the steps in ascending place, as make_passes sorted them. Before Install has run, both
// lists are empty and nothing happens.
void MODREG_run_pass(InitPass pass, int full, int full_memory) {
  const ModregTables& t = installed();
  for (const ModuleInit& init : pass == InitPass::Factory ? t.factory : t.powerup) {
    // The two functions are independent: a step with both runs this one first, and a step with
    // neither, such as a placeholder's, just holds its place.
    if (init.run != nullptr) init.run();
    if (init.run_with != nullptr) init.run_with(init.argument == InitArgument::FullMemory ? full_memory : full);
  }
}

// A view into the installed tables, in the order of the classes' first handles, with a type's own
// list kept together at its class's position.
std::span<const ModuleRegisters* const> REGCAT_all_modules() { return installed().catalogue; }
