// The module sequencer: in which order and at which speed the module
// instances run, and what share of the processor they take.
//
// Every object that can feed a module or be sequenced has a dense index
// (0 to 2465). Indices 0 to 332 are fixed objects (never sequenced, fixed
// speed; 0, 1 and 2 are pseudo-objects with the speeds 1, 3 and 7 that give a
// module its speed without a feeding module); 333 to 2465 are the sequenced
// module instances. Each sequenced instance has dependencies (the dense
// indices that feed the inputs that count for sequencing), a rank (its depth
// in the chain of links as a mask of one-bits) and a speed. From these the
// sequencer builds the master sequence (all sequenced instances by rank) and
// the one-second and high-speed execution sequences.
//
// A build changes one module's dependencies, and only that module and the
// modules it feeds, directly or through others, can change rank or speed: a
// build ranks, checks and speeds just those (in master order, as a walk of
// every index would), keeps each index's cost so the budget changes by
// theirs, and its completion moves them in the master and execution
// sequences. The results and refusals are those of a walk over everything.
//
// Locks (all three are kernel semaphores, taken inside the framework lock):
//   sem_sqr_cfg  the configuration lock: taken by a successful build and held
//                until its completion (or roll-back);
//   sem_sqr_1s   held while the one-second sequence runs;
//   sem_sqr_hs   held while the high-speed sequence runs.
// The configuration lock comes before the execution locks. A completion takes
// both execution locks while it writes the new sequences, so a pass never
// reads a partition that is being written and no module leaves the sequences
// while its step runs.
//
// Caller protocol (method 1031 and destroy): going online builds with the
// module's input-handle list (tag 38), sets the module's outputs and state on
// success, then completes. Going offline, and destroying, builds with the
// update rate 1 and completes. `SqrBuildGuard` pairs the two: a build it made
// that was not completed when it dies is rolled back (or completed, when it
// was made with `SqrGuardEnd::Complete`), so the configuration lock is never
// left held.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/anydata.h"
#include "host/amx_ravo.h"

// ---- speeds, ranks and sizes -------------------------------------------------

// Speeds are bit masks: the OR of speeds is the fastest.
inline constexpr uint8_t SQR_SPEED_NOT_EXECUTED = 1;
inline constexpr uint8_t SQR_SPEED_ONE_SECOND = 3;
inline constexpr uint8_t SQR_SPEED_HIGH = 7;  // every cycle

// A rank is a mask of k one-bits (2^k - 1), k the level in the chain of links.
inline constexpr uint32_t SQR_RANK_PSEUDO = 0;
inline constexpr uint32_t SQR_RANK_FIXED = 1;
inline constexpr uint32_t SQR_RANK_MAX = 0x1FFFFFF;  // level 25

inline constexpr std::size_t SQR_NUM_CLASSES = 80;
inline constexpr uint16_t SQR_NUM_DENSE = 2466;
inline constexpr uint16_t SQR_NUM_FIXED = 333;        // dense 0 .. 332
inline constexpr uint16_t SQR_FIRST_SEQUENCED = 333;  // dense 333 .. 2465
inline constexpr uint16_t SQR_NUM_SEQUENCED = 2133;
inline constexpr uint8_t SQR_FIRST_SEQUENCED_ROW = 22;
inline constexpr std::size_t SQR_sizeof_ranksArray_inBytes = 9864;
inline constexpr std::size_t SQR_sizeof_speedsArray_inBytes = 2466;
static_assert(SQR_sizeof_ranksArray_inBytes == SQR_NUM_DENSE * sizeof(uint32_t));
static_assert(SQR_sizeof_speedsArray_inBytes == SQR_NUM_DENSE * sizeof(uint8_t));
static_assert(SQR_NUM_FIXED + SQR_NUM_SEQUENCED == SQR_NUM_DENSE && SQR_FIRST_SEQUENCED == SQR_NUM_FIXED);
// The most dependencies of one instance, and the dependency words of all
// sequenced instances together (the instance count times the dependency
// count, summed over the sequenced rows).
inline constexpr std::size_t SQR_MAX_DEPENDENCIES = 50;
inline constexpr std::size_t SQR_NUM_DEPENDENCY_WORDS = 14337;
// Class row 0: the pseudo-objects, dense 0, 1 and 2, with these speeds.
inline constexpr std::array<uint8_t, 3> SQR_pseudo_speeds = {1, 3, 7};

// Speed source of a class row: n (< 254) the speed of dependency n, or one of
// these.
inline constexpr uint8_t SQR_SOURCE_OR_OF_INPUTS = 255;
inline constexpr uint8_t SQR_SOURCE_SLOWEST_ACTIVE = 254;
// Forced speed of a class row: none, or 3 or 7.
inline constexpr uint8_t SQR_FORCED_NONE = 253;
// In a type's description: once a second in the build that runs the basic
// classes once a second whatever their inputs (variant C), none in the
// others.
inline constexpr uint8_t SQR_FORCED_BASIC = 252;
// Costs are in millionths of the processor; this cost marks a speed the class
// does not support.
inline constexpr uint32_t SQR_COST_UNSUPPORTED = 1000000;
inline constexpr uint32_t SQR_BUDGET = 1000000;
inline constexpr uint32_t SQR_BASE_LOAD = 250000;  // 25 % before any module

// ---- the class table ---------------------------------------------------------

// A class step: runs one instance.
using SqrStep = void (*)(uint16_t instance);
// A class cost routine: (module handle, first cost argument, second cost
// argument) -> the cost of that module at that speed.
using SqrCostRoutine = uint32_t (*)(uint16_t handle, uint32_t cost, uint32_t argument);

struct SqrClassRow {
  uint16_t first_handle;
  uint16_t first_dense;
  uint8_t instances;
  uint8_t speed_source;  // n, SQR_SOURCE_OR_OF_INPUTS or SQR_SOURCE_SLOWEST_ACTIVE
  uint8_t forced_speed;  // SQR_FORCED_NONE, 3 or 7
  SqrStep step;          // nullptr for classes without a step
  uint32_t cost_not_executed;
  uint32_t cost_one_second;      // first argument of the cost routine at speed 3
  uint32_t argument_one_second;  // second argument at speed 3
  uint32_t cost_cycle;           // first argument at speed 7
  uint32_t argument_cycle;       // second argument at speed 7
  uint8_t dependencies;          // inputs that count for sequencing
  uint16_t second_block;         // handle of instance 128 (0: the class has one block)
  SqrCostRoutine cost_routine;   // nullptr: the table cost
};

// The meter's class table: rows 0 to 21 the fixed objects, 22 to 79 the
// sequenced classes (variant C forces some of them to one second). Made from
// the module types' descriptions (framework/modreg.h) before anything else
// runs.
extern const std::array<SqrClassRow, SQR_NUM_CLASSES>& SQR_module_classes;

// The table the sequencer works with: SQR_module_classes unless a test
// installed another.
std::span<const SqrClassRow, SQR_NUM_CLASSES> SQR_classes();

// Makes the sequencer use another class table, in which fixture classes take
// the step, costs, speed source or forced speed of a row; nullptr returns to
// SQR_module_classes. The handles, dense indices, instance counts and
// dependency counts must be those of SQR_module_classes (the dependency arrays
// are sized by them): a table that differs there is refused (false). Only
// tests call this; the table must outlive its use.
bool SQR_use_class_table_for_test(const std::array<SqrClassRow, SQR_NUM_CLASSES>* table);

// The fixed speed of each fixed object (dense 0 to 332).
extern const std::array<uint8_t, SQR_NUM_FIXED>& SQR_fixed_speeds;
// Per dense index: class row and number of dependencies.
extern const std::array<uint8_t, SQR_NUM_DENSE>& SQR_nhandle_to_nclass;
extern const std::array<uint8_t, SQR_NUM_DENSE>& SQR_nhandle_to_num_inputs;

// Installs the class table (a forced speed SQR_FORCED_BASIC becomes this
// build's) and the fixed speeds, and lays out the per-dense-index data from
// them. The module registry calls it once, before anything else runs.
void SQR_install_class_table(const std::array<SqrClassRow, SQR_NUM_CLASSES>& rows,
                             const std::array<uint8_t, SQR_NUM_FIXED>& fixed_speeds);

// ---- state -------------------------------------------------------------------

inline constexpr uint8_t SQR_STATE_NORMAL = 1;
inline constexpr uint8_t SQR_STATE_REBUILD_PENDING = 2;  // a build succeeded and awaits completion
inline constexpr uint8_t SQR_STATE_TSORT = 4;            // batch (topological) mode
inline constexpr uint16_t SQR_RANK_VALIDATION_PATTERN = 0xA5A5;

// {first entry; count} of an execution sequence, published as one 32-bit word
// (first entry in the low half).
struct SqrBounds {
  uint16_t first;
  uint16_t count;
};
constexpr uint32_t SQR_pack_bounds(SqrBounds b) {
  return static_cast<uint32_t>(b.first) | (static_cast<uint32_t>(b.count) << 16);
}
constexpr SqrBounds SQR_unpack_bounds(uint32_t w) {
  return {static_cast<uint16_t>(w & 0xFFFF), static_cast<uint16_t>(w >> 16)};
}

// The sequencer's data. All of it is changed only by builds, completions,
// batch mode and factory init (under the configuration lock); the execution
// sequences are written only while both execution locks are held.
extern std::array<uint32_t, SQR_NUM_DENSE> SQR_ranks;
extern std::array<uint8_t, SQR_NUM_DENSE> SQR_speeds;
extern const std::array<uint16_t*, SQR_NUM_DENSE>& SQR_inputs;  // dependency array of each index (nullptr: none)
extern std::array<uint16_t, SQR_NUM_SEQUENCED> SQR_master_sequence;
// Two partitions of SQR_NUM_SEQUENCED entries; an entry is (instance << 8) | class row.
extern std::array<uint16_t, 2 * SQR_NUM_SEQUENCED> SQR_execution_sequence;
extern uint16_t SQR_x_next_free;  // first entry of the free partition: 0 or 2133
extern std::atomic<uint32_t> SQR_onesecond_x_bounds;
extern std::atomic<uint32_t> SQR_onecycle_x_bounds;
extern uint8_t SQR_state;
extern uint16_t SQR_rank_validation_enable_pattern;

// The configuration lock and the one-second and high-speed execution locks.
extern KernelSemaphore sem_sqr_cfg;
extern KernelSemaphore sem_sqr_1s;
extern KernelSemaphore sem_sqr_hs;

// ---- operations --------------------------------------------------------------

// State 1; ranks 0 for the pseudo-objects and 1 for every other index; fixed
// speeds, and 1 for every sequenced index; no dependencies; both execution
// partitions cleared with bounds {0, 0} and the free partition 0; the master
// sequence built. Called first by the factory pass.
void SQR_factory_init();
// Sets the rank-validation pattern.
void SQR_powerup_init();

// A module's links or update rate change. `a` is the module's input-handle
// list (tag 38) or an update rate (tag 17 or 50: 3, 7, anything else for not
// executed). Returns 1 with the configuration lock held (complete it with
// SQR_complete_sequence), or 0 with the lock released: with an exception in
// `a`, or without one when the lock could not be had. A refused build leaves
// dependencies, ranks, speeds and sequences as they were. For the update-rate
// forms the exception record goes to the per-thread ring, not into the rate's
// 16-bit cell.
int SQR_build_sequence(uint16_t module_handle, AnyData* a);
// Completes a successful build (new master and execution sequences, written
// into the free partition and published) and releases the configuration lock.
// Without a build pending in this thread it releases the lock when this
// thread holds it and otherwise does nothing.
void SQR_complete_sequence();
// Undoes a successful build that was not completed (the module's earlier
// dependencies, ranks and speeds come back) and releases the configuration
// lock. Does nothing when this thread has no build pending.
void SQR_rollback_sequence();

// Runs the one-second execution sequence (speed 3) or the high-speed one (any
// other value). Skips the pass when the sequence's lock is taken.
void SQR_execute(uint8_t speed);

// Method 1005: the module's speed as an update-rate pointer (tag 50). Returns 1.
int SQR_query_update_period(uint16_t module_handle, AnyData* a);
// The module's cost at its current speed, in percent of the processor.
float SQR_getProcessingPower(uint16_t module_handle);

// Handle <-> dense index. A handle of no sequencer class gives 0; dense 0 to 2
// (the pseudo-objects) and indices beyond the last give handle 0.
uint16_t SQR_convert_handle_to_nhandle(uint16_t handle);
uint16_t SQR_convert_nhandle_to_handle(uint16_t dense);

// The locks. Time-outs as cjsmwait: 0 waits as long as it takes, negative does
// not wait. Each returns 1 when it has the lock(s), 0 when not.
int SQR_Acquire_Config_Semaphore(int32_t timeout = 0);
// A thread that already holds a lock cannot take it again: the answer is 0
// at once (a wait would never end).
// 1 when this thread held the lock and gave it back, else 0 (nothing changes).
int SQR_Release_Config_Semaphore();
// Both execution locks, the one-second lock first; when the second cannot be
// had the first is released and the answer is 0.
int SQR_Acquire_Execution_Semaphores(int32_t timeout = 0);
void SQR_Release_Execution_Semaphores();
bool SQR_config_lock_held_by_this_thread();

// Batch mode: in state 4 a build only records the dependencies; after all
// builds SQR_tsort_update_all ranks everything at once, builds the sequences
// and answers 1, or returns the sequencer to its factory data and answers 0
// (a loop, a chain too deep, or a speed or budget refusal).
void SQR_Set_Sequencer_Mode_To_Normal();
void SQR_Set_Sequencer_Mode_To_Tsort();
int SQR_tsort_update_all();

// Integrity of the ranks, speeds, master and execution arrays: 1 sound, 0 not.
int SQR_bist();
// Sets the four change flags and clears the stored CRCs.
void SQR_BistFactory_Init();

// The empty step of class row 0.
void SQR_dummy_operate(uint16_t instance);

// ---- the build/complete pair -------------------------------------------------

enum class SqrGuardEnd : uint8_t {
  Rollback,  // a build left pending when the guard dies is undone
  Complete,  // ... is completed (going offline, destroy)
};

// Runs SQR_build_sequence and ends its pending build at the latest when it
// goes out of scope:
//
//   SqrBuildGuard build(handle, a);
//   if (!build.ok()) return 0;
//   ... set outputs and state ...
//   build.complete();
class SqrBuildGuard {
 public:
  SqrBuildGuard(uint16_t module_handle, AnyData* a, SqrGuardEnd at_end = SqrGuardEnd::Rollback);
  ~SqrBuildGuard();
  SqrBuildGuard(const SqrBuildGuard&) = delete;
  SqrBuildGuard& operator=(const SqrBuildGuard&) = delete;

  // The build succeeded.
  bool ok() const { return built_; }
  // End the pending build now; nothing when it failed or has ended.
  void complete();
  void rollback();

 private:
  bool built_;
  bool pending_;
  SqrGuardEnd at_end_;
};
