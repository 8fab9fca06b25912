// The module helper: the module contract answered once for every module
// type.
//
// A module type is one constant description (`ModuleType`) of data and hook
// function pointers, entered into the build at namespace scope in its own
// file, after the description:
//
//   constinit const ModuleType AND_Type{...};
//   MODHELP_REGISTER(AND_Type);
//
// The registration makes MODHELP_map over the description the handler of
// the class's Map2 rows, and the description's second half places the class
// in the sequencer and the start-up passes (framework/modreg.h).
//
// The helper answers, in the type's name:
//   - the gate (COM_check_module_method): a not-created instance takes only
//     30011 and 30029, an online instance refuses 1001;
//   - 1, 2, 3, 128 to 133, 80, 1020, 1030; 81 and 1006 "Not implemented";
//   - 1000 to 1002 and 1007 from the input records and the input-class
//     table ("Not implemented" for a type without inputs), 1003 and 1004
//     from the catalogue declarations (1004 "Not implemented" for a type
//     without setup registers), 1005 from the sequencer (or the type's fixed
//     update period);
//   - 1001: COM_Write_InputHandles, unlinked inputs on the type's own
//     unlinked values, setup counter + 1, the "Inputs Changed" event
//     {10, 0, requester "Changed Setup", module "Inputs Changed"}; a refused
//     list leaves links, counter and events as they were;
//   - 1031: a boolean pointer (tag 21) holding 0 or 1, else "Wrong Data
//     Type"; the state it has answers true at once; offline through the
//     sequencer with update rate 1; online after the type's check, by
//     `SQR_build_sequence` with the input-handle list (or the update rate the
//     type asks for) and `SQR_complete_sequence`, both under `SqrBuildGuard`;
//     a refusal changes nothing;
//   - 30002 (the register's name from its declaration, "<prefix><n> <name>"),
//     30003 (refused online with "No Setup Changes in ONLINE State"),
//     30004 (setup counter + 1), 30011, 30012 (the registers in neither
//     list, `others`, made and taken down with the lists'), 30029;
//   - after every success, COM_update_after_method with the type's flag.
// A method the helper does not know answers exception 6 "Invalid request".
//
// Everything runs in the caller's thread under the framework lock, except
// the steps, which the sequencer runs in the module-execution thread while
// the instance is in a sequence (links and setups change only offline).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/err.h"
#include "framework/evr.h"
#include "framework/map2.h"
#include "framework/regcat.h"
#include "framework/sqr.h"
#include "host/timestamp.h"

// The most inputs a type may have (as many as a template's I token links).
inline constexpr std::size_t MODHELP_MAX_INPUTS = 98;

// A hook's answer that leaves the method to the helper.
inline constexpr int MODHELP_PASS = -1;

// The hooks of a module type; each may be null (nothing to do, or the
// helper's answer).
struct ModuleHooks {
  // 1031 true, before anything changes: the text of the first check the
  // instance's setup fails (answered as exception 3), null when it may go
  // online.
  const char* (*online_check)(uint16_t instance) = nullptr;
  // 1031 true, after `online_check`, for a refusal that is more than a text
  // (an exception value, another code, the exception of a read): 1 may go
  // online, 0 refuses with the exception in `a`.
  int (*may_go_online)(uint16_t instance, AnyData* a) = nullptr;
  // 1031 false, before anything changes: 1 may go offline, 0 refuses with
  // the exception in `a`.
  int (*may_go_offline)(uint16_t instance, AnyData* a) = nullptr;
  // 1031 true, sequenced types: 0 to build with the input-handle list
  // (method 1000), or the update rate to build with instead (1: online, but
  // in no sequence).
  uint8_t (*online_rate)(uint16_t instance) = nullptr;
  // 1031 true, sequenced types building with the input-handle list: a
  // handle the list carries after the inputs (0 none), such as a register
  // whose speed the module takes.
  uint16_t (*sequence_extra)(uint16_t instance) = nullptr;
  // 1031 true, after the checks and the build succeeded, before the setup
  // counter, the state and the completion: outputs and working state for
  // the first step.
  void (*went_online)(uint16_t instance) = nullptr;
  // 1031 true refused by the check or the sequencer, after the refusal (the
  // module stays offline): outputs a refused start leaves behind.
  void (*online_refused)(uint16_t instance) = nullptr;
  // 1031 false, after the module left its sequence.
  void (*went_offline)(uint16_t instance) = nullptr;
  // 1001, after the new links are stored.
  void (*after_link)(uint16_t instance) = nullptr;
  // 30011, before the registers are made: take what the instance needs
  // (buffered memory); 0 with an exception in `a` refuses and nothing is
  // made.
  int (*create)(uint16_t instance, AnyData* a) = nullptr;
  // 30011, after the registers are made: the values a new instance starts
  // with. 0 with an exception in `a` undoes the create (registers, labels
  // and the destroy clean-up, which gives back what `create` took).
  int (*create_values)(uint16_t instance, AnyData* a) = nullptr;
  // 30012 (and an undone create), after the helper's own clean-up.
  void (*destroy)(uint16_t instance) = nullptr;
  // 30003 while offline (`register_handle` is the register about to change,
  // the new value in `a`): 1 accepts, 0 refuses with an exception in `a`.
  int (*may_change)(uint16_t instance, AnyData* a, uint16_t register_handle) = nullptr;
  // 30029: class data the check covers besides the helper's own, appended.
  void (*sanity_data)(std::vector<uint8_t>& data) = nullptr;
  // Asked first for every method that passed the gate: the type's own
  // methods (30041, 30048 ...) and its own forms of the helper's; the
  // answer, or MODHELP_PASS to leave the method to the helper.
  int (*method)(uint16_t instance, uint16_t method, AnyData* a, uint16_t requester) = nullptr;
};

// ---- where a class sits in the meter ------------------------------------------

// The class's row in the sequencer's class table (framework/sqr.h). Rows 0
// to 21 are the fixed objects (never sequenced: only the row and, where an
// instance does not run once a second, its fixed speed), rows 22 to 79 the
// sequenced classes. The dense indices of a row are not written here: they
// are the running sum of the instance counts in row order.
inline constexpr uint8_t MODHELP_NO_ROW = 0xFF;
struct SqrCosts {
  uint32_t one_second = 0;           // at speed 3 (first argument of a cost routine)
  uint32_t one_second_argument = 0;  // second argument at speed 3
  uint32_t cycle = 0;                // at speed 7
  uint32_t cycle_argument = 0;       // second argument at speed 7
};
// Costs of a class that runs only once a second: `c` (and `c` as the
// routine's second argument), high speed not supported.
constexpr SqrCosts MODHELP_one_second_cost(uint32_t c) { return {c, c, SQR_COST_UNSUPPORTED, SQR_COST_UNSUPPORTED}; }
// Costs of a class that runs at either speed.
constexpr SqrCosts MODHELP_costs(uint32_t one_second, uint32_t cycle) { return {one_second, one_second, cycle, cycle}; }
struct ModuleSequencing {
  uint8_t row = MODHELP_NO_ROW;  // MODHELP_NO_ROW: the class has no row
  uint8_t dependencies = 0;      // inputs that count for sequencing
  // n: the speed of dependency n; SQR_SOURCE_OR_OF_INPUTS or
  // SQR_SOURCE_SLOWEST_ACTIVE.
  uint8_t speed_source = 0;
  // SQR_FORCED_NONE, 3, 7, or SQR_FORCED_BASIC (once a second in the basic
  // build, none in the others).
  uint8_t forced_speed = SQR_FORCED_NONE;
  SqrStep step = nullptr;  // the Operate step; null for a class without one
  SqrCosts costs{};
  SqrCostRoutine cost_routine = nullptr;  // null: the table cost
  // A fixed row: each instance's fixed speed (empty: every instance once a
  // second).
  std::span<const uint8_t> fixed_speeds{};
};

// A factory or power-up init and its place in its pass (1 the first); the
// passes run every init of the build in the order of the places.
enum class InitArgument : uint8_t {
  None,
  Full,        // the pass's `full` (1 full, 2 partial)
  FullMemory,  // the factory pass's `full_memory`
};
struct ModuleInit {
  uint8_t place = 0;  // 0: none
  void (*run)() = nullptr;
  void (*run_with)(int) = nullptr;  // takes `argument`
  InitArgument argument = InitArgument::None;
  const char* name = nullptr;  // as reports and checks name it
};
enum class InitPass : uint8_t { Factory, PowerUp };
namespace modhelp_detail {
constexpr ModuleInit make_init(uint8_t place, void (*run)(), const char* name) {
  return {.place = place, .run = run, .name = name};
}
constexpr ModuleInit make_init(uint8_t place, void (*run)(int), const char* name,
                               InitArgument argument = InitArgument::Full) {
  return {.place = place, .run_with = run, .argument = argument, .name = name};
}
}  // namespace modhelp_detail
// MODHELP_INIT(30, CNT_Factory_Init): the init at place 30. An init that
// takes an argument gets the pass's `full`, or what a third argument names
// (InitArgument::FullMemory).
#define MODHELP_INIT(at, fn, ...) modhelp_detail::make_init(at, fn, #fn __VA_OPT__(, ) __VA_ARGS__)
// The place of an init whose class is not built yet: nothing runs there.
#define MODHELP_RESERVED_INIT(at, text) (ModuleInit{.place = (at), .name = (text)})

// The constant description of a module type. The per-instance arrays have
// `registers->instances` entries; `inputs` holds `unlinked.size()` records
// per instance, in the order of the input-class table.
//
// The second half places the class in the meter: from the descriptions of
// every type the build registers (MODHELP_REGISTER) the Map2 rows, the
// sequencer's class rows, the register catalogue and the factory and
// power-up passes are made (framework/modreg.h).
struct ModuleType {
  // Class id, module handles (instance 0 and, beyond 128 instances, the
  // second block), instance count, outputs (1003), setups (1004) and the
  // register names: the type's catalogue declarations.
  const ModuleRegisters* registers = nullptr;
  uint16_t manager = 0;  // the parent (131)
  std::span<const MethodSecurity> security{};
  std::span<const uint16_t> input_classes{};   // empty: the type has no inputs
  std::span<const uint16_t> input_names{};     // register-name columns answered by 1007
  std::span<const AnyData* const> unlinked{};  // per input, the value it reads while unlinked
  bool sequenced = true;                       // 1031 through the sequencer; false: a state flag only
  uint8_t update_period = 0;                   // 1005: 0 asks the sequencer, else this rate
  // Per-instance state.
  uint16_t* state = nullptr;       // 1 online, 0 offline
  uint8_t* not_created = nullptr;  // 1 not created; null for a fixed object (it always exists)
  uint32_t* setup_count = nullptr;
  ModuleInput* inputs = nullptr;  // null for a type without inputs
  // Class-wide sanity flags and CRC.
  uint16_t* setup_flag = nullptr;
  uint16_t* recalc_flag = nullptr;
  uint16_t* prev_crc = nullptr;
  ModuleHooks hooks{};

  // ---- the class in the meter's tables ----
  // The handler of its Map2 rows; null: the helper's (MODHELP_map over this
  // description). A type that answers on its own, or shares one class among
  // several descriptions, names its handler here.
  MapHandler map = nullptr;
  ModuleSequencing sequencer{};
  ModuleInit factory{};
  ModuleInit powerup{};
  // The declarations the catalogue holds for the class, when they are not
  // `registers` alone (a class of several descriptions); `catalogued` false:
  // none (a class whose registers this build leaves out).
  std::span<const ModuleRegisters* const> catalogue{};
  bool catalogued = true;
  // A placeholder for a class not built yet: its rows answer every request
  // with exception 9 and its init places stay empty. A real type of the same
  // class replaces it.
  bool pending = false;
  // A test build's own type for a class the meter builds (the scratch
  // type of tests/scratch/): it takes the class from the meter's type, real
  // or placeholder, in that build only. No type of the programs sets it.
  bool replaces_type = false;
};

// The state arrays the helper works on, named after the type's prefix P
// (N instances, I inputs each): P_State, P_CreateFlag, P_SetupCount,
// P_Input (N x I records) and P_Setup_Flag, P_Recalc_Flag, P_Prev_CRC.
// DECLARE in the type's header, DEFINE in its object file, and
// MODHELP_STATE(P) in its description (after `update_period`). Until the
// factory init every instance is offline and not created.
//
// A fixed object (it exists from factory init on and is never created or
// destroyed) has no create flags: MODHELP_DECLARE_FIXED_STATE,
// MODHELP_DEFINE_FIXED_STATE and MODHELP_FIXED_STATE.
namespace modhelp_detail {
template <std::size_t N>
constexpr std::array<uint8_t, N> not_created() {
  std::array<uint8_t, N> flags{};
  flags.fill(1);
  return flags;
}
}  // namespace modhelp_detail
#define MODHELP_DECLARE_FIXED_STATE(P, N, I)                  \
  extern std::array<uint16_t, N> P##_State;                   \
  extern std::array<uint32_t, N> P##_SetupCount;              \
  extern std::array<std::array<ModuleInput, I>, N> P##_Input; \
  extern uint16_t P##_Setup_Flag, P##_Recalc_Flag, P##_Prev_CRC
// clang-format off
#define MODHELP_DECLARE_STATE(P, N, I)         \
  MODHELP_DECLARE_FIXED_STATE(P, N, I);        \
  extern std::array<uint8_t, N> P##_CreateFlag
// clang-format on
#define MODHELP_DEFINE_FIXED_STATE(P, N, I)              \
  std::array<uint16_t, N> P##_State{};                   \
  std::array<uint32_t, N> P##_SetupCount{};              \
  std::array<std::array<ModuleInput, I>, N> P##_Input{}; \
  uint16_t P##_Setup_Flag = 0, P##_Recalc_Flag = 1, P##_Prev_CRC = 0
// clang-format off
#define MODHELP_DEFINE_STATE(P, N, I)    \
  MODHELP_DEFINE_FIXED_STATE(P, N, I);   \
  std::array<uint8_t, N> P##_CreateFlag = modhelp_detail::not_created<N>()
#define MODHELP_STATE(P)                                                                            \
  .state = P##_State.data(), .not_created = P##_CreateFlag.data(), .setup_count = P##_SetupCount.data(), \
  .inputs = P##_Input[0].data(), .setup_flag = &P##_Setup_Flag, .recalc_flag = &P##_Recalc_Flag,         \
  .prev_crc = &P##_Prev_CRC
#define MODHELP_FIXED_STATE(P)                                                                              \
  .state = P##_State.data(), .setup_count = P##_SetupCount.data(), .inputs = P##_Input[0].data(),           \
  .setup_flag = &P##_Setup_Flag, .recalc_flag = &P##_Recalc_Flag, .prev_crc = &P##_Prev_CRC
// clang-format on

// The method handler of a type (see the top of this file).
int MODHELP_map(const ModuleType& type, uint16_t instance, uint16_t method, AnyData* a, uint16_t requester);

// Factory state of every instance: offline, not created, setup counter 0,
// every input unlinked (handle 0, its unlinked value, count 0); setup flag 0,
// recalculation flag 1. The type then sets its outputs and working state.
void MODHELP_factory_init(const ModuleType& type);
// Power-up: `ERR_check_module_inputs` over every instance's input records;
// an input whose link it cleared reads its unlinked value again.
void MODHELP_powerup_init(const ModuleType& type);

// Handle of an instance's module, and the instance of a module handle (false
// when the handle is none of the type's).
uint16_t MODHELP_module_handle(const ModuleType& type, uint16_t instance);
bool MODHELP_instance_of(const ModuleType& type, uint16_t module_handle, uint16_t* instance);
// The instance's input records.
std::span<ModuleInput> MODHELP_inputs(const ModuleType& type, uint16_t instance);
// Links an input the type itself sets (fixed links made at creation): the
// register's value pointer (30000) becomes the input's value. false, with
// the input unlinked on its unlinked value, when the handle gives none.
bool MODHELP_link(const ModuleType& type, uint16_t instance, std::size_t input, uint16_t handle);
// For a method hook: a 1001 list of the type's input count that changes
// one of the inputs `first` to `first + count - 1` (links the type fixes
// itself) is refused with exception 3 "Invalid Handle" (0); anything else is
// left to the helper (MODHELP_PASS).
int MODHELP_keep_fixed_links(const ModuleType& type, uint16_t instance, uint16_t method, AnyData* a, std::size_t first,
                             std::size_t count);
// 1 when one of the inputs `first` to `first + count - 1` is linked.
bool MODHELP_any_linked(const ModuleType& type, uint16_t instance, std::size_t first, std::size_t count);

// Pulses on a pulse input since the last look: the 16-bit difference of the
// linked register's count and the count seen last (which it then becomes).
// Several pulses between two looks are one difference; 0 for no value.
uint16_t MODHELP_pulses(ModuleInput& input);
// The input's current count becomes the count seen last (no pulse is seen
// for what came before).
void MODHELP_forget_pulses(ModuleInput& input);

// An informative event under the module-side limit of 70 per second, tested
// and written under the event lock in one call: fewer than 70 counted, the
// record; exactly 70, the record with effect 0x0B80 "Event log has exceeded
// its threshold of 70 events per second."; more, nothing.
void MODHELP_log_event(const EventRecord& record);
// The reset event {now, 5, 0, the Reset input "Pulsed", the module "Reset"},
// under the same limit.
void MODHELP_reset_event(const TimeStamp& now, uint16_t reset_handle, uint16_t module_handle);

// Buffered memory of a type that keeps a block per created instance
// (storage/dmm.h): taken at create, 1; or exception 3 "Not Enough Memory"
// in `a` and nothing taken, 0. Given back at destroy. Both publish the
// memory outputs.
int MODHELP_take_buffered_memory(uint32_t bytes, AnyData* a);
void MODHELP_give_back_buffered_memory(uint32_t bytes);

// An output made not available: tag 12, its value slot (a pulse count) and
// create flag kept.
inline void MODHELP_not_available(AnyData* cell) { AnyData_Set_Type(cell, ADT_EXCEPTION); }
inline bool MODHELP_is_available(const AnyData* cell) { return cell->type != ADT_EXCEPTION; }

// ---- constant data of a type ------------------------------------------------

// Value cells of a per-instance array for a register declaration.
template <typename T, std::size_t N>
constexpr Strided<T> MODHELP_cells(std::array<T, N>& cells) {
  return Strided<T>{cells.data(), static_cast<std::ptrdiff_t>(sizeof(T))};
}

// The cells of column `k` of a per-instance table (table[instance][k]): a
// type whose instances have several registers of one kind.
template <typename T, std::size_t K, std::size_t N>
constexpr Strided<T> MODHELP_column(std::array<std::array<T, K>, N>& table, std::size_t k) {
  return Strided<T>{&table[0][k], static_cast<std::ptrdiff_t>(sizeof table[0])};
}
// The text buffers of column `k` of a per-instance table of texts.
template <std::size_t S, std::size_t K, std::size_t N>
constexpr Strided<char> MODHELP_text_column(std::array<std::array<std::array<char, S>, K>, N>& table, std::size_t k) {
  return Strided<char>{table[0][k].data(), static_cast<std::ptrdiff_t>(sizeof table[0])};
}

// A register's handles as the type's handle table lists them: instances
// `first` to `last` (counted from 1) from handle `handle` on, the spans in
// instance order from instance 1 without a gap. A table that breaks this
// does not compile.
struct InstanceSpan {
  uint16_t first;
  uint16_t last;
  uint16_t handle;
};
namespace modhelp_detail {
inline void spans_must_follow_each_other() {}  // not constexpr: a bad table fails to compile
}  // namespace modhelp_detail
constexpr std::array<HandleRun, REGCAT_MAX_RUNS> MODHELP_runs(std::initializer_list<InstanceSpan> spans) {
  std::array<HandleRun, REGCAT_MAX_RUNS> runs{};
  std::size_t k = 0;
  uint16_t next = 1;
  for (const InstanceSpan& s : spans) {
    if (k == runs.size() || s.first != next || s.last < s.first) modhelp_detail::spans_must_follow_each_other();
    runs[k++] = HandleRun{s.handle, static_cast<uint16_t>(s.last - s.first + 1)};
    next = static_cast<uint16_t>(s.last + 1);
  }
  return runs;
}
// One run: instance i at handle `first + i`.
constexpr std::array<HandleRun, REGCAT_MAX_RUNS> MODHELP_run(uint16_t first, uint16_t count) {
  std::array<HandleRun, REGCAT_MAX_RUNS> runs{};
  runs[0] = HandleRun{first, count};
  return runs;
}

// Declarations of one register of every instance: its class, name, handle
// runs and per-instance value cells (and time stamps, where the register
// keeps one). Cells and stamps are an array of the type's instance count,
// or a Strided view where the instances' cells are spaced otherwise.
using ModuleRuns = std::array<HandleRun, REGCAT_MAX_RUNS>;
namespace modhelp_detail {
template <typename T, std::size_t N>
constexpr Strided<T> cells(std::array<T, N>& array) {
  return MODHELP_cells(array);
}
template <typename T>
constexpr Strided<T> cells(Strided<T> strided) {
  return strided;
}
}  // namespace modhelp_detail
template <typename Cells>
constexpr RegisterDecl MODHELP_bounded(uint16_t name, const ModuleRuns& runs, Cells&& cells, const NBBounds* bounds) {
  return {.cls = RegClass::BoundedNumeric,
          .name_index = name,
          .runs = runs,
          .cells = modhelp_detail::cells(std::forward<Cells>(cells)),
          .bounds = bounds};
}
template <typename Cells>
constexpr RegisterDecl MODHELP_enumerated(uint16_t name, const ModuleRuns& runs, Cells&& cells, const EnumList* list,
                                          uint16_t factory = 0) {
  return {.cls = RegClass::Enumerated,
          .name_index = name,
          .runs = runs,
          .cells = modhelp_detail::cells(std::forward<Cells>(cells)),
          .enums = list,
          .enum_default = factory};
}
template <typename Cells>
constexpr RegisterDecl MODHELP_numeric(uint16_t name, const ModuleRuns& runs, Cells&& cells) {
  return {.cls = RegClass::Numeric,
          .name_index = name,
          .runs = runs,
          .cells = modhelp_detail::cells(std::forward<Cells>(cells))};
}
template <typename Cells, typename Stamps>
constexpr RegisterDecl MODHELP_numeric(uint16_t name, const ModuleRuns& runs, Cells&& cells, Stamps&& stamps) {
  return {.cls = RegClass::Numeric,
          .name_index = name,
          .runs = runs,
          .cells = modhelp_detail::cells(std::forward<Cells>(cells)),
          .stamps = modhelp_detail::cells(std::forward<Stamps>(stamps))};
}
template <typename Cells>
constexpr RegisterDecl MODHELP_boolean(uint16_t name, const ModuleRuns& runs, Cells&& cells,
                                       TimeStamp* stamps = nullptr, const char* on_text = nullptr,
                                       const char* off_text = nullptr) {
  return {.cls = RegClass::Boolean,
          .name_index = name,
          .runs = runs,
          .cells = modhelp_detail::cells(std::forward<Cells>(cells)),
          .stamps = Strided<TimeStamp>{stamps, static_cast<std::ptrdiff_t>(sizeof(TimeStamp))},
          .on_text = on_text,
          .off_text = off_text};
}
template <typename Cells>
constexpr RegisterDecl MODHELP_pulse(uint16_t name, const ModuleRuns& runs, Cells&& cells) {
  return {.cls = RegClass::Pulse,
          .name_index = name,
          .runs = runs,
          .cells = modhelp_detail::cells(std::forward<Cells>(cells))};
}
// A string register whose instances own text buffers of `size` bytes (the
// longest text and its NUL), filled with `factory` at factory init.
template <typename Cells>
constexpr RegisterDecl MODHELP_string(uint16_t name, const ModuleRuns& runs, Cells&& cells, uint16_t size,
                                      const char* factory, Strided<char> buffers) {
  return {.cls = RegClass::String,
          .name_index = name,
          .runs = runs,
          .cells = modhelp_detail::cells(std::forward<Cells>(cells)),
          .text_size = size,
          .text_default = factory,
          .text_kind = ST_BUFFER,
          .text_buffers = buffers};
}
// A log register: its handles only (the log registers keep their own table).
constexpr RegisterDecl MODHELP_log(uint16_t name, const ModuleRuns& runs) {
  return {.cls = RegClass::Log, .name_index = name, .runs = runs};
}
// A declaration whose default name ends with a number ("AVG1 Value 3").
constexpr RegisterDecl MODHELP_numbered(RegisterDecl decl, uint16_t number) {
  decl.name_number = number;
  return decl;
}
// A declaration with register flags (REG_WRITABLE: clients may write it).
constexpr RegisterDecl MODHELP_flagged(RegisterDecl decl, uint8_t flags) {
  decl.flags = flags;
  return decl;
}

// The security tables of the usual module types: the typical 24-pair table
// (COM_Typical_Module_MethodSecurity) in its order, changed by flags.
enum ModuleSecurityForm : unsigned {
  SECF_TYPICAL = 0,
  SECF_NO_SETUP_COUNT_WRITE = 1,  // without 1020, 1021 and 1022 (21 pairs)
  SECF_WITH_134 = 2,              // 134 at level 1 after 133
  SECF_NO_INPUTS = 4,             // 1000, 1001, 1002 and 1007 at level 1
  SECF_NO_SETUPS = 8,             // 1004 at level 1
};
template <unsigned FORM>
inline constexpr std::size_t MODHELP_security_pairs = 24 - ((FORM & SECF_NO_SETUP_COUNT_WRITE) != 0 ? 3 : 0) +
                                                      ((FORM & SECF_WITH_134) != 0 ? 1 : 0);

template <unsigned FORM>
constexpr std::array<MethodSecurity, MODHELP_security_pairs<FORM>> MODHELP_security() {
  std::array<MethodSecurity, MODHELP_security_pairs<FORM>> out{};
  std::size_t n = 0;
  for (MethodSecurity pair : COM_Typical_Module_MethodSecurity) {
    const uint16_t m = pair.method;
    if ((FORM & SECF_NO_SETUP_COUNT_WRITE) != 0 && (m == 1020 || m == 1021 || m == 1022)) continue;
    if ((FORM & SECF_NO_INPUTS) != 0 && (m == 1000 || m == 1001 || m == 1002 || m == 1007)) pair.level = SEC_NEVER;
    if ((FORM & SECF_NO_SETUPS) != 0 && m == 1004) pair.level = SEC_NEVER;
    out[n++] = pair;
    if ((FORM & SECF_WITH_134) != 0 && m == 133) out[n++] = MethodSecurity{134, SEC_NEVER};
  }
  return out;
}

// Enumerations the module types share.
inline constexpr std::array<EnumEntry, 2> MODHELP_LogModeEntries = {{{0, "Log Off"}, {1, "Log On"}}};
inline constexpr EnumList MODHELP_LogMode{MODHELP_LogModeEntries.data(), 2};

// ---- input-class tables -----------------------------------------------------

// The register classes an input may be linked to.
enum class InputClass : uint16_t {
  Boolean = 21,
  Enumerated = 22,
  BoundedNumeric = 24,
  Numeric = 25,
  Pulse = 26,
  ChannelReference = 29,  // the AN registers (framework/anclass.h)
  Log = 30,
  Event = 33,
  String = 47,
};
// `inputs` inputs in a row that each accept a register of one of
// `classes`. An unchecked group takes any handle without asking its class.
struct InputGroup {
  uint16_t inputs;
  std::initializer_list<InputClass> classes;
  bool checked = true;
};
// A type's input-class table as 1001, 1002 and the power-up input check read
// it: the number of groups, then per group {number of classes; inputs;
// inputs again (the number the check walks); check flag; the classes}.
inline constexpr std::size_t MODHELP_MAX_INPUT_CLASS_WORDS = 64;
struct InputClassTable {
  std::array<uint16_t, MODHELP_MAX_INPUT_CLASS_WORDS> words{};
  std::size_t size = 0;
  constexpr operator std::span<const uint16_t>() const { return {words.data(), size}; }
};
namespace modhelp_detail {
inline void input_class_table_too_long() {}  // not constexpr: a table beyond the capacity fails to compile
}  // namespace modhelp_detail
constexpr InputClassTable MODHELP_input_classes(std::initializer_list<InputGroup> groups) {
  InputClassTable t{};
  auto put = [&t](uint16_t w) {
    if (t.size == t.words.size()) modhelp_detail::input_class_table_too_long();
    t.words[t.size++] = w;
  };
  put(static_cast<uint16_t>(groups.size()));
  for (const InputGroup& g : groups) {
    put(static_cast<uint16_t>(g.classes.size()));
    put(g.inputs);
    put(g.inputs);
    put(g.checked ? 1 : 0);
    for (InputClass c : g.classes) put(static_cast<uint16_t>(c));
  }
  return t;
}

// ---- registration -------------------------------------------------------------

// The handler the helper answers a type's Map2 rows with.
template <const ModuleType& T>
int MODHELP_map_of(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(T, index, method, a, requester);
}
// The handler of a class with no objects in this build (a placeholder, or a
// class the build leaves out): every request answers exception 9.
int MODHELP_does_not_exist_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);

// Registrations run before every other initialisation of the program (they
// only note an address), the tables are made from them right after
// (framework/modreg.h), before anything else can call Map2.
#define MODHELP_REGISTRATION_PRIORITY 1000
#define MODHELP_TABLES_PRIORITY 1100

void MODREG_register_type(const ModuleType* type, MapHandler helper_map);
void MODREG_register_init(InitPass pass, const ModuleInit& init);
namespace modhelp_detail {
struct TypeRegistration {
  TypeRegistration(const ModuleType* type, MapHandler helper_map) { MODREG_register_type(type, helper_map); }
};
struct InitRegistration {
  InitRegistration(InitPass pass, const ModuleInit& init) { MODREG_register_init(pass, init); }
};
}  // namespace modhelp_detail
#define MODHELP_CONCAT_(a, b) a##b
#define MODHELP_CONCAT(a, b) MODHELP_CONCAT_(a, b)

// Enters a module type's description (a `constinit` object of namespace
// scope) into the build: at namespace scope in the type's file, after the
// description.
// clang-format off
#define MODHELP_REGISTER(T)                                                            \
  [[maybe_unused]] __attribute__((init_priority(MODHELP_REGISTRATION_PRIORITY))) const \
      modhelp_detail::TypeRegistration MODHELP_CONCAT(modhelp_registration_, T){&(T), &MODHELP_map_of<T>}

// An init that belongs to no description's `factory` or `powerup` (a service
// of the framework, a second power-up init of a type), at its place in the
// pass: MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(3, NV_Factory_Init)).
#define MODHELP_REGISTER_INIT(pass, init)                                              \
  [[maybe_unused]] __attribute__((init_priority(MODHELP_REGISTRATION_PRIORITY))) const \
      modhelp_detail::InitRegistration MODHELP_CONCAT(modhelp_init_, __COUNTER__){pass, init}
// clang-format on
