// Fixture kit for tests (see fixture_classes.h).
#include "support/fixture_classes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/evr.h"
#include "framework/labels.h"
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "framework/str_texts.h"
#include "framework/vynnames.h"

namespace fixture {
namespace {

// A misuse of the kit ends the test program (also in builds without
// assertions): going on would corrupt the kit's static tables.
void kit_check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fixture kit: %s\n", what);
  std::abort();
}

// ---- the catalogue as the kit has changed it -------------------------------------

constexpr std::size_t kMaxModules = 2;

struct ModuleSlot;
// A null entry marks a free slot. The index is the same as in g_slots, because each slot's handler
// is compiled for its own number.
std::array<ModuleSlot*, kMaxModules> g_live_modules{};
// Holds the addresses of the lists inside the live CatalogueExtra objects, not copies, so each
// object must take its entry out before it dies.
std::vector<const std::vector<const ModuleRegisters*>*> g_extras;
std::vector<const ModuleRegisters*> g_installed;  // what the catalogue holds besides the build's modules

const ModuleRegisters* slot_registers(const ModuleSlot* slot);

// Builds the list anew from what is live now: modules in slot order, then extras in order of
// construction. Run it after every change to g_live_modules or g_extras, so that the register
// catalogue and the default names are given the same list.
void reinstall_catalogue() {
  g_installed.clear();
  for (const ModuleSlot* slot : g_live_modules)
    if (slot != nullptr) g_installed.push_back(slot_registers(slot));
  for (const auto* extra : g_extras) g_installed.insert(g_installed.end(), extra->begin(), extra->end());
  REGCAT_rebuild_with_fixtures(g_installed);
  VYNNAMES_use_fixture_modules(g_installed);
}

// ---- free register handles ----------------------------------------------------

bool handle_taken(uint16_t handle, const std::vector<uint16_t>& also_taken) {
  // The catalogue knows only installed modules. A module under construction has picked handles
  // that are not in it yet, and `also_taken` brings those in.
  return REGCAT_find_handle(handle) != nullptr ||
         std::find(also_taken.begin(), also_taken.end(), handle) != also_taken.end();
}

// `count` consecutive free handles of the class (one handle run), from the
// top of its number space down; the first handle, or 0 when there is none.
uint16_t free_handle_run(RegClass cls, uint16_t count, const std::vector<uint16_t>& also_taken) {
  const uint16_t numbers = REGCAT_number_count(cls);
  // With a count of 0 the loop would start by asking for number `numbers`, one past the end of the
  // class's number space.
  if (count == 0 || numbers < count) return 0;
  // Tries each window of `count` numbers by its last member. With 100 numbers and a count of 4 the
  // first window is 96..99 and the last one 0..3, where last + 1 equals the count.
  for (int32_t last = numbers - 1; last + 1 >= count; --last) {
    const uint16_t first_number = static_cast<uint16_t>(last + 1 - count);
    const uint16_t first = REGCAT_number_to_handle(cls, first_number);
    bool ok = first != REGCAT_NO_NUMBER;
    for (uint16_t k = 0; ok && k < count; ++k) {
      const uint16_t h = REGCAT_number_to_handle(cls, static_cast<uint16_t>(first_number + k));
      // Neighbouring numbers are not taken to mean neighbouring handles: a window that spans a gap
      // in the handles fails here, since a HandleRun is described by its first handle and length
      // alone.
      ok = h == static_cast<uint16_t>(first + k) && !handle_taken(h, also_taken);
    }
    if (ok) return first;
  }
  return 0;
}

// ---- the fixture module class -------------------------------------------------

// clang-format off
constexpr std::array<uint16_t, 17> kInputClasses = {
    3,                    // groups
    2, 2, 2, 1, 25, 24,   // inputs 0, 1: Source (numeric or bounded numeric)
    1, 1, 1, 1, 21,       // input 2: Enable (boolean)
    1, 1, 1, 1, 26,       // input 3: Reset (pulse)
};
// clang-format on
constexpr std::array<const char*, 8> kRegisterNames = {"Source", "Enable", "Reset",   "Value",
                                                       "State",  "Pulse",  "Setting", "Mode"};
// Index into kRegisterNames for each input. Inputs 0 and 1 share entry 0, "Source"; input 3 maps
// to entry 2, "Reset". The outputs and setups carry on from entry 3 through their name_index.
constexpr std::array<uint16_t, Module::NUM_INPUTS> kInputNameColumns = {0, 0, 1, 2};

// reset_instance takes the starting value of Setting from `def`, so a changed default here reaches
// both the declaration and the cells.
constexpr NBBounds kSettingBounds{ADT_UINT32, 0, 10, 100, ADT_UINT32};
constexpr std::array<EnumEntry, 2> kModeEntries = {{{0, "Off"}, {1, "On"}}};
constexpr EnumList kModeList{kModeEntries.data(), static_cast<uint16_t>(kModeEntries.size())};

constexpr uint16_t MI = Module::MAX_INSTANCES;

// All state of one fixture module. It sits in static storage because a MapHandler gets no context
// argument and must find its data by slot number. The declarations and `type` point into the slot
// itself, so a filled slot must not be copied or moved; the Module constructor blanks it first and
// then fills it in place.
struct ModuleSlot {
  ModuleConfig config{};
  uint16_t base = 0;  // handle of instance 0
  MapHandler original_handler = nullptr;
  uint16_t original_count = 0;
  // Not owned. The Module destructor puts the old row back through it, so the override must
  // outlive the module.
  Map2Override* map2 = nullptr;

  // The class's data.
  std::array<uint8_t, MI> not_created{};
  std::array<uint16_t, MI> online{};
  std::array<uint32_t, MI> setup_count{};
  // Flat, with the inputs of one instance side by side: input 3 of instance 2 is element 2 * 4 + 3
  // = 11.
  std::array<ModuleInput, MI * Module::NUM_INPUTS> inputs{};
  // Register first, instance second, so the cells of one register are contiguous and the
  // declarations can step through them with a stride of sizeof(AnyData).
  std::array<std::array<AnyData, MI>, Module::NUM_OUTPUTS> outputs{};
  std::array<std::array<AnyData, MI>, Module::NUM_SETUPS> setups{};
  uint16_t setup_changed = 0;
  uint16_t recompute = 1;
  uint16_t stored_crc = 0;
  // Counts runs of kit_destroy. reset_instance leaves it alone; it returns to 0 when a new Module
  // takes the slot.
  int cleanups = 0;

  std::array<RegisterDecl, Module::NUM_OUTPUTS> output_decls{};
  std::array<RegisterDecl, Module::NUM_SETUPS> setup_decls{};
  ModuleRegisters registers{};
  ModuleType type{};
};

std::array<ModuleSlot, kMaxModules> g_slots{};

const ModuleRegisters* slot_registers(const ModuleSlot* slot) { return &slot->registers; }

// Example: row 3 gives base 0x0180, so instance 2 is 0x0182.
uint16_t slot_handle(const ModuleSlot& s, uint16_t instance) { return static_cast<uint16_t>(s.base + instance); }

// Unlinked inputs read the shared constant of their group's first class.
constexpr std::array<const AnyData*, Module::NUM_INPUTS> kUnlinked = {NV_always_zero_ptr, NV_always_zero_ptr,
                                                                      BV_always_on_ptr, DT_never_a_pulse_ptr};

// Brings one instance to its state before creation. Both the constructor and kit_destroy use it;
// the flags and CRC shared by the whole class are left as they are.
void reset_instance(ModuleSlot& s, uint16_t i) {
  s.not_created[i] = 1;
  s.online[i] = 0;
  s.setup_count[i] = 0;
  for (std::size_t k = 0; k < Module::NUM_INPUTS; ++k)
    s.inputs[i * Module::NUM_INPUTS + k] = ModuleInput{0, 0, kUnlinked[k]};
  // Byte 0 of a register cell is its create flag: the registers do not
  // exist until the module creates them.
  AnyData value = AnyData_Make(ADT_UINT32, 0);
  AnyData state = AnyData_Make(ADT_BOOLEAN, 0);
  AnyData pulse = AnyData_Make(ADT_DELTA, 0);
  AnyData setting = AnyData_Make(ADT_UINT32, kSettingBounds.def);
  AnyData mode = AnyData_Make(ADT_UINT16, 0);
  // Has to come before the copies below, which take the flag along with the value.
  for (AnyData* cell : {&value, &state, &pulse, &setting, &mode}) cell->flag = 1;
  s.outputs[0][i] = value;
  s.outputs[1][i] = state;
  s.outputs[2][i] = pulse;
  s.setups[0][i] = setting;
  s.setups[1][i] = mode;
}

// Puts the exception into the caller's answer and returns 0, so that a handler can refuse with a
// single return statement.
int refuse(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

// Method 1031 of a kit module that is not sequenced: online at once; offline
// through the sequencer (update rate 1).
int write_state(ModuleSlot& s, uint16_t i, AnyData* a) {
  // Read first, because `a` is also where the answer or the exception goes.
  const uint32_t state = AnyData_CastTo_Boolean(a);
  if (state != 0) {
    s.online[i] = 1;
  } else {
    AnyBuffer<16> buffer{};
    // The rate travels in an AnyData of its own, which leaves `a` untouched until the outcome is
    // known.
    AnyData rate = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_UINT16_POINT(&rate, SQR_SPEED_NOT_EXECUTED);
    // The sequence is built before the state changes: when the sequencer refuses, the instance
    // stays online and SQR_complete_sequence is not reached.
    if (!SQR_build_sequence(slot_handle(s, i), &rate)) {
      // The sequencer's own exception when it gave one (the update-rate form
      // keeps it in the per-thread ring), else one of ours.
      ExtException rec{};
      if (AnyData_Get_ExtExcept(&rate, &rec)) return refuse(a, rec.code, rec.text);
      return refuse(a, EXC_INTERNAL, Str_Internal);
    }
    SQR_complete_sequence();
    s.online[i] = 0;
  }
  // The answer is true for going offline as well; it reports success, not the new state.
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

// The kit's own methods, then the test's.
template <std::size_t SLOT>
int kit_method(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  ModuleSlot& s = g_slots[SLOT];
  // An unsequenced module answers 1031 here, so the test's hook does not see it. With `sequenced`
  // set, the call goes on to the hook and, if that passes, to the helper.
  if (method == VYN_WRITE_STATE && !s.config.sequenced) return write_state(s, index, a);
  if (s.config.hooks.method != nullptr) {
    // Must be the hook from `config`. The one in `type` is kit_method itself and would recurse.
    const int done = s.config.hooks.method(index, method, a, requester);
    if (done != MODHELP_PASS) return done;
  }
  // Comes after the hook, so a test can answer this method itself. `a` is left as it came.
  if (method == VYN_INT_OUTPUT_WRITTEN) return 1;
  return MODHELP_PASS;
}

template <std::size_t SLOT>
void kit_destroy(uint16_t instance) {
  ModuleSlot& s = g_slots[SLOT];
  // The registers' own destroy (30012) has set their create flags already;
  // reset_instance leaves them set.
  reset_instance(s, instance);
  ++s.cleanups;
  // Runs last: the test's hook finds the instance already reset and the clean-up already counted.
  if (s.config.hooks.destroy != nullptr) s.config.hooks.destroy(instance);
}

// Ties a slot number to a plain function pointer. The module type is looked up in the slot on each
// call.
template <std::size_t SLOT>
int module_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(g_slots[SLOT].type, index, method, a, requester);
}

template <std::size_t SLOT>
ModuleType kit_type(ModuleSlot& s) {
  // Starts from a copy of the test's hooks, so those other than `method` and `destroy` reach the
  // helper unchanged. The two replaced here call the test's versions from `config`.
  ModuleHooks hooks = s.config.hooks;
  hooks.method = kit_method<SLOT>;
  hooks.destroy = kit_destroy<SLOT>;
  return ModuleType{
      .registers = &s.registers,
      .manager = s.config.parent,
      .security = COM_Typical_Module_MethodSecurity,
      .input_classes = kInputClasses,
      .input_names = kInputNameColumns,
      .unlinked = kUnlinked,
      .sequenced = s.config.sequenced,
      .update_period = 0,
      .state = s.online.data(),
      .not_created = s.not_created.data(),
      .setup_count = s.setup_count.data(),
      .inputs = s.inputs.data(),
      .setup_flag = &s.setup_changed,
      .recalc_flag = &s.recompute,
      .prev_crc = &s.stored_crc,
      .hooks = hooks,
  };
}

// One instantiation per slot in both tables. If kMaxModules grows, each needs another entry, or
// the new slot gets a null pointer.
constexpr std::array<MapHandler, kMaxModules> kModuleHandlers = {module_map<0>, module_map<1>};
constexpr std::array<ModuleType (*)(ModuleSlot&), kMaxModules> kModuleTypes = {kit_type<0>, kit_type<1>};

// ---- the fixture register row -------------------------------------------------

struct RowState {
  // A view of the test's own array, which must outlive the row; create and destroy write `exists`
  // back into it.
  std::span<FixtureRegister> registers;
  uint16_t first = 0;
  MapHandler original_handler = nullptr;
  uint16_t original_count = 0;
  bool live = false;
};
// A single instance, since register_row_map has no other way to find its row. This is why only one
// RegisterRow may live at a time.
RowState g_row;

int register_row_map(uint16_t index, uint16_t method, AnyData* a, uint16_t) {
  if (!g_row.live || index >= g_row.registers.size()) return MAP2_object_does_not_exist(a);
  FixtureRegister& r = g_row.registers[index];
  const uint16_t handle = static_cast<uint16_t>(g_row.first + index);
  // Answered ahead of the existence check, so the value can be reached before the register is
  // created. The pointer may be null.
  if (method == VYN_INT_VALUE_POINTER) {
    AnyData_Set_VoidPointer_Point(a, r.value);
    return 1;
  }
  // Create must get through, or a missing register could never come into being. Destroying a
  // register twice is refused here, while creating it twice just answers true again.
  if (!r.exists && method != VYN_INT_CREATE) return MAP2_object_does_not_exist(a);
  switch (method) {
    case VYN_READ_CLASS: AnyData_Set_UINT32_POINT(a, r.cls); return 1;
    case VYN_READ_NAME: return COM_Read_Name(a, handle);
    case VYN_READ_VALUE:
      if (r.value == nullptr) return refuse(a, EXC_NOT_AVAILABLE, Str_NotAvailable);
      AnyData_Copy(r.value, a);
      return 1;
    case VYN_READ_PARENT: return COM_Read_ParentHandle(a, r.parent);
    case VYN_IS_A: return COM_IsA(a, r.cls);
    case VYN_INT_CREATE:
    case VYN_INT_DESTROY:
      r.exists = method == VYN_INT_CREATE;
      AnyData_Set_Boolean_Point(a, 1);
      return 1;
    default: return refuse(a, EXC_INVALID_REQUEST, Str_GetLost);
  }
}

}  // namespace

// ---- Map2Override ---------------------------------------------------------------

Map2Override::Map2Override() : dispatch_(MAP2_meter_dispatch) {
  std::copy(MAP2_meter_dispatch.rows.begin(), MAP2_meter_dispatch.rows.end(), rows_.begin());
  // The copied dispatch still refers to the meter's rows. Pointing it at rows_ is what lets
  // set_row take effect without touching the meter's table.
  dispatch_.rows = rows_;
  install();
}

Map2Override::~Map2Override() { MAP2_use_dispatch(nullptr); }

void Map2Override::set_row(std::size_t row, MapHandler handler, uint16_t count) {
  kit_check(row < rows_.size(), "no such dispatch row");
  rows_[row] = Map2Row{handler, count};
  install();
}

// Null brings back the meter's own gate. The three setters below treat null the same way.
void Map2Override::set_gate(Map2Gate gate) {
  dispatch_.gate = gate != nullptr ? gate : MAP2_meter_dispatch.gate;
  install();
}

void Map2Override::set_feature_manager(MapHandler handler) {
  dispatch_.feature_manager = handler != nullptr ? handler : MAP2_meter_dispatch.feature_manager;
  install();
}

void Map2Override::set_factory(MapHandler handler) {
  dispatch_.factory = handler != nullptr ? handler : MAP2_meter_dispatch.factory;
  install();
}

void Map2Override::set_store_signal(Map2StoreSignal signal) {
  dispatch_.signal_store = signal != nullptr ? signal : MAP2_meter_dispatch.signal_store;
  install();
}

// Hands over the address of a member, so the object has to stay where it is while installed.
void Map2Override::install() { MAP2_use_dispatch(&dispatch_); }

// ---- CatalogueExtra -------------------------------------------------------------

CatalogueExtra::CatalogueExtra(std::vector<const ModuleRegisters*> modules) : modules_(std::move(modules)) {
  // Registers the member, not the constructor's parameter, which is gone once construction ends.
  g_extras.push_back(&modules_);
  reinstall_catalogue();
}

CatalogueExtra::~CatalogueExtra() {
  // Compares addresses, so two extras with equal lists stay distinct. It must precede the rebuild,
  // which would otherwise put these modules back in.
  std::erase(g_extras, &modules_);
  reinstall_catalogue();
}

// Handles are picked one by one and need not be consecutive. The result is shorter than `count`
// when the class runs out, and nothing is reserved: until a declaration using them is installed, a
// second call returns the same handles.
std::vector<uint16_t> free_register_handles(RegClass cls, std::size_t count) {
  std::vector<uint16_t> handles;
  const uint16_t numbers = REGCAT_number_count(cls);
  for (int32_t n = numbers - 1; n >= 0 && handles.size() < count; --n) {
    const uint16_t h = REGCAT_number_to_handle(cls, static_cast<uint16_t>(n));
    if (h != REGCAT_NO_NUMBER && REGCAT_find_handle(h) == nullptr) handles.push_back(h);
  }
  return handles;
}

// ---- Module -----------------------------------------------------------------------

const std::array<uint16_t, 17> Module::InputClasses = kInputClasses;
const std::array<const char*, 8> Module::RegisterNames = kRegisterNames;

Module::Module(Map2Override& map2, const ModuleConfig& config) : slot_(-1) {
  for (std::size_t k = 0; k < kMaxModules; ++k) {
    if (g_live_modules[k] == nullptr) {
      slot_ = static_cast<int>(k);
      break;
    }
  }
  kit_check(slot_ >= 0, "at most two fixture modules live at a time");
  kit_check(config.instances <= MAX_INSTANCES && config.row < MAP2_NUM_ROWS, "instance count or row out of range");
  ModuleSlot& s = g_slots[static_cast<std::size_t>(slot_)];
  // Clears whatever the slot's previous module left behind, including its clean-up count.
  s = ModuleSlot{};
  s.config = config;
  s.config.instances = std::min<uint16_t>(config.instances, MAX_INSTANCES);
  // A row covers 128 handles: row 28 gives 28 * 128 = 0x0E00.
  s.base = static_cast<uint16_t>(config.row << 7);
  s.map2 = &map2;
  // Saved before set_row replaces it. If two modules share a row, the second saves the first one's
  // handler, so they must be destroyed in reverse order.
  s.original_handler = map2.dispatch().rows[config.row].handler;
  s.original_count = map2.dispatch().rows[config.row].count;
  // Covers all MAX_INSTANCES, not just the configured ones, so the accessors find typed default
  // values in the remaining cells too.
  for (uint16_t i = 0; i < MAX_INSTANCES; ++i) reset_instance(s, i);

  const uint16_t n = s.config.instances;
  std::vector<uint16_t> taken;
  auto take = [&](RegClass cls) {
    const uint16_t first = free_handle_run(cls, n, taken);
    // Also stops a module configured with 0 instances, because free_handle_run answers 0 for an
    // empty run.
    kit_check(first != 0, "no free handles for a fixture register");
    for (uint16_t k = 0; k < n; ++k) taken.push_back(static_cast<uint16_t>(first + k));
    return HandleRun{first, n};
  };
  constexpr auto stride = static_cast<std::ptrdiff_t>(sizeof(AnyData));
  s.output_decls[0] = {.cls = RegClass::Numeric,
                       .name_index = 3,
                       .runs = {{take(RegClass::Numeric)}},
                       .cells = {s.outputs[0].data(), stride}};
  s.output_decls[1] = {.cls = RegClass::Boolean,
                       .name_index = 4,
                       .runs = {{take(RegClass::Boolean)}},
                       .cells = {s.outputs[1].data(), stride}};
  s.output_decls[2] = {.cls = RegClass::Pulse,
                       .name_index = 5,
                       .runs = {{take(RegClass::Pulse)}},
                       .cells = {s.outputs[2].data(), stride}};
  s.setup_decls[0] = {.cls = RegClass::BoundedNumeric,
                      .name_index = 6,
                      .runs = {{take(RegClass::BoundedNumeric)}},
                      .cells = {s.setups[0].data(), stride},
                      .bounds = &kSettingBounds};
  s.setup_decls[1] = {.cls = RegClass::Enumerated,
                      .name_index = 7,
                      .runs = {{take(RegClass::Enumerated)}},
                      .cells = {s.setups[1].data(), stride},
                      .enums = &kModeList,
                      .enum_default = 0};
  s.registers = ModuleRegisters{
      static_cast<uint16_t>(s.config.class_id), s.base, 0, n, s.output_decls, s.setup_decls, {}, kRegisterNames};
  s.type = kModuleTypes[static_cast<std::size_t>(slot_)](s);

  // The registers enter the catalogue before the row's handler is installed, so Map2 does not
  // reach the module while its registers are still unknown. The destructor goes the other way
  // round: row first, then catalogue.
  g_live_modules[static_cast<std::size_t>(slot_)] = &s;
  reinstall_catalogue();
  map2.set_row(config.row, kModuleHandlers[static_cast<std::size_t>(slot_)], n);
}

Module::~Module() {
  ModuleSlot& s = g_slots[static_cast<std::size_t>(slot_)];
  s.map2->set_row(s.config.row, s.original_handler, s.original_count);
  g_live_modules[static_cast<std::size_t>(slot_)] = nullptr;
  reinstall_catalogue();
}

namespace {
ModuleSlot& slot_of(int slot) { return g_slots[static_cast<std::size_t>(slot)]; }
}  // namespace

uint16_t Module::handle(uint16_t instance) const { return slot_handle(slot_of(slot_), instance); }

uint16_t Module::output_handle(uint16_t instance, std::size_t output) const {
  return REGCAT_handle_of(slot_of(slot_).output_decls.at(output), instance);
}

uint16_t Module::setup_handle(uint16_t instance, std::size_t setup) const {
  return REGCAT_handle_of(slot_of(slot_).setup_decls.at(setup), instance);
}

const ModuleRegisters& Module::registers() const { return slot_of(slot_).registers; }
const ModuleConfig& Module::config() const { return slot_of(slot_).config; }

// Returns only Map2's result; the answer, with any exception in it, is dropped with the local
// buffer. A test that needs the exception calls Map2 itself.
int Module::create(uint16_t instance) {
  AnyBuffer<64> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  return Map2(handle(instance), VYN_INT_CREATE, &a, REQUESTER_INTERNAL);
}

int Module::destroy(uint16_t instance) {
  AnyBuffer<64> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  return Map2(handle(instance), VYN_INT_DESTROY, &a, REQUESTER_INTERNAL);
}

// The stored flag is inverted. An instance beyond the configured count but below MAX_INSTANCES
// reads as not created instead of throwing.
bool Module::created(uint16_t instance) const { return slot_of(slot_).not_created.at(instance) == 0; }
bool Module::online(uint16_t instance) const { return slot_of(slot_).online.at(instance) != 0; }
uint32_t Module::setup_count(uint16_t instance) const { return slot_of(slot_).setup_count.at(instance); }

uint16_t Module::input_handle(uint16_t instance, std::size_t input) const {
  return slot_of(slot_).inputs.at(instance * NUM_INPUTS + input).handle;
}

// For an unlinked input this is the shared constant from kUnlinked, not null.
const AnyData* Module::input_value(uint16_t instance, std::size_t input) const {
  return slot_of(slot_).inputs.at(instance * NUM_INPUTS + input).value;
}

// A reference to the live cell, create flag included; writing through it bypasses Map2 and its
// checks.
AnyData& Module::output(uint16_t instance, std::size_t output) {
  return slot_of(slot_).outputs.at(output).at(instance);
}
AnyData& Module::setup(uint16_t instance, std::size_t setup) { return slot_of(slot_).setups.at(setup).at(instance); }
uint16_t& Module::setup_changed_flag() { return slot_of(slot_).setup_changed; }
int Module::cleanups() const { return slot_of(slot_).cleanups; }

// ---- RegisterRow ------------------------------------------------------------------

RegisterRow::RegisterRow(Map2Override& map2, std::size_t row, std::span<FixtureRegister> registers)
    : map2_(map2), row_(row) {
  kit_check(row >= 90 && row <= 108, "a register row of the dispatch");
  kit_check(!g_row.live, "one fixture register row at a time");
  g_row.registers = registers;
  // Example: row 91 starts at 0x3800. Row 108 starts at 0xC000, so the whole range fits in 16
  // bits.
  g_row.first = static_cast<uint16_t>(0x3000 + (row - 90) * 2048);
  g_row.original_handler = map2.dispatch().rows[row].handler;
  g_row.original_count = map2.dispatch().rows[row].count;
  g_row.live = true;
  map2.set_row(row, register_row_map, static_cast<uint16_t>(registers.size()));
}

RegisterRow::~RegisterRow() {
  // Must come first, as the next line wipes the saved handler and count.
  map2_.set_row(row_, g_row.original_handler, g_row.original_count);
  g_row = RowState{};
}

uint16_t RegisterRow::handle(std::size_t i) const { return static_cast<uint16_t>(g_row.first + i); }

}  // namespace fixture
