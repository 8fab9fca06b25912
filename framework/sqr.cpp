#include "framework/sqr.h"

#include <algorithm>
#include <bit>

#include "framework/bistUtil.h"
#include "framework/dia_shared.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/str_texts.h"
#include "host/amx_ravo.h"
#include "variant.h"

// ---- the class table ------------------------------------------------------------
//
// Made once at start-up from the module types' descriptions (framework/modreg.h),
// which checks it before it is installed: every row once, the dense indices the
// running sum of the instance counts in row order, the totals the arrays below
// are sized by.

namespace {

// The classes that variant C runs once a second whatever their inputs.
constexpr uint8_t BASIC = variant::kSequencerForcesOneSecond ? SQR_SPEED_ONE_SECOND : SQR_FORCED_NONE;

std::array<SqrClassRow, SQR_NUM_CLASSES> g_module_classes{};
std::array<uint8_t, SQR_NUM_FIXED> g_fixed_speeds{};
std::array<uint8_t, SQR_NUM_DENSE> g_nhandle_to_nclass{};
std::array<uint8_t, SQR_NUM_DENSE> g_nhandle_to_num_inputs{};
std::array<uint16_t*, SQR_NUM_DENSE> g_inputs{};
// The dependency arrays of every sequenced instance, class by class.
std::array<uint16_t, SQR_NUM_DEPENDENCY_WORDS> g_dependency_words{};

constexpr std::size_t MAX_DEPENDENCIES = SQR_MAX_DEPENDENCIES;

}  // namespace

const std::array<SqrClassRow, SQR_NUM_CLASSES>& SQR_module_classes = g_module_classes;
const std::array<uint8_t, SQR_NUM_FIXED>& SQR_fixed_speeds = g_fixed_speeds;
const std::array<uint8_t, SQR_NUM_DENSE>& SQR_nhandle_to_nclass = g_nhandle_to_nclass;
const std::array<uint8_t, SQR_NUM_DENSE>& SQR_nhandle_to_num_inputs = g_nhandle_to_num_inputs;
const std::array<uint16_t*, SQR_NUM_DENSE>& SQR_inputs = g_inputs;

void SQR_install_class_table(const std::array<SqrClassRow, SQR_NUM_CLASSES>& rows,
                             const std::array<uint8_t, SQR_NUM_FIXED>& fixed_speeds) {
  g_module_classes = rows;
  for (SqrClassRow& r : g_module_classes)
    if (r.forced_speed == SQR_FORCED_BASIC) r.forced_speed = BASIC;
  g_fixed_speeds = fixed_speeds;
  std::size_t words = 0;
  for (std::size_t row = 0; row < SQR_NUM_CLASSES; ++row) {
    const SqrClassRow& r = g_module_classes[row];
    for (uint16_t i = 0; i < r.instances; ++i) {
      const std::size_t dense = r.first_dense + i;
      g_nhandle_to_nclass[dense] = static_cast<uint8_t>(row);
      g_nhandle_to_num_inputs[dense] = r.dependencies;
      g_inputs[dense] = r.dependencies == 0 ? nullptr : &g_dependency_words[words];
      words += r.dependencies;
    }
  }
}

// ---- variable data -----------------------------------------------------------

std::array<uint32_t, SQR_NUM_DENSE> SQR_ranks{};
std::array<uint8_t, SQR_NUM_DENSE> SQR_speeds{};
std::array<uint16_t, SQR_NUM_SEQUENCED> SQR_master_sequence{};
std::array<uint16_t, 2 * SQR_NUM_SEQUENCED> SQR_execution_sequence{};
uint16_t SQR_x_next_free = 0;
std::atomic<uint32_t> SQR_onesecond_x_bounds{0};
std::atomic<uint32_t> SQR_onecycle_x_bounds{0};
uint8_t SQR_state = SQR_STATE_NORMAL;
uint16_t SQR_rank_validation_enable_pattern = 0;

KernelSemaphore sem_sqr_cfg;
KernelSemaphore sem_sqr_1s;
KernelSemaphore sem_sqr_hs;

namespace {

constexpr int EXECUTION_LOCK_PRIORITY = 40;
constexpr uint16_t NO_MODULE = 0xFFFF;
constexpr uint16_t EXECUTION_PARTITION = SQR_NUM_SEQUENCED;
constexpr const char* TEXT_LINK_INVALID = "At least one input link is no longer valid";
constexpr const char* TEXT_SPEED_NOT_SUPPORTED = "The required processing speed is not supported.";
constexpr const char* TEXT_CHAIN_SPEED_NOT_SUPPORTED = "A module in the chain does not support the required processing speed.";

// Rank markers of batch mode; neither is a mask of one-bits.
constexpr uint32_t TSORT_NOT_DONE = 70;
constexpr uint32_t TSORT_IN_PROGRESS = 50;
constexpr uint32_t TSORT_TOO_LONG = 0xFFFFFFFF;  // a visit's answer only, never stored
constexpr int TSORT_PASSES = 4;
constexpr int TSORT_DEPTH_LIMIT = 8;

std::atomic<const std::array<SqrClassRow, SQR_NUM_CLASSES>*> g_classes{&SQR_module_classes};

// The pending build: the module changed and its dependencies before the change.
bool g_pending = false;
uint16_t g_pending_dense = 0;
std::array<uint16_t, MAX_DEPENDENCIES> g_saved_dependencies{};

// Integrity records of the four arrays: ranks, speeds, master, execution.
std::array<uint16_t, 4> g_crc_previous{};
std::array<uint8_t, 4> g_changed{};
enum : std::size_t { BIST_RANKS, BIST_SPEEDS, BIST_MASTER, BIST_EXECUTION };

const SqrClassRow& class_row(uint16_t dense) { return (*g_classes.load(std::memory_order_acquire))[SQR_nhandle_to_nclass[dense]]; }

std::span<uint16_t> dependencies_of(uint16_t dense) {
  uint16_t* p = SQR_inputs[dense];
  return p == nullptr ? std::span<uint16_t>{} : std::span<uint16_t>(p, SQR_nhandle_to_num_inputs[dense]);
}

bool is_rank(uint32_t r) { return r == 0 || (r <= SQR_RANK_MAX && (r & (r + 1)) == 0); }

uint32_t or_of_dependency_ranks(uint16_t dense) {
  uint32_t o = 0;
  for (uint16_t d : dependencies_of(dense)) o |= SQR_ranks[d];
  return o;
}

// ---- the locks -----------------------------------------------------------------

// A semaphore this thread takes while it does one job; one it
// already holds (a step that changes the sequences while its own pass runs) is
// not waited for again.
class HeldLock {
 public:
  explicit HeldLock(KernelSemaphore& sem) : sem_(sem), took_(false) {
    if (!sem_.held_by_this_thread()) took_ = cjsmwait(&sem_, EXECUTION_LOCK_PRIORITY, CJ_WAIT_FOREVER) == CJ_OK;
  }
  ~HeldLock() {
    if (took_) cjsmrls(&sem_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  KernelSemaphore& sem_;
  bool took_;
};

// Both execution locks, one-second first, for as long as the sequences are
// written.
struct ExecutionLocks {
  HeldLock one_second{sem_sqr_1s};
  HeldLock high_speed{sem_sqr_hs};
};

bool take_config_lock() {
  // This thread's own build that was never completed already holds it.
  if (sem_sqr_cfg.held_by_this_thread()) return true;
  return cjsmwait(&sem_sqr_cfg, 0, CJ_WAIT_FOREVER) == CJ_OK;
}

void release_config_lock() {
  g_pending = false;
  cjsmrls(&sem_sqr_cfg);
}

// ---- ranks -----------------------------------------------------------------------

// Pass 0: one walk of the master sequence. False when a module depends on one
// at the greatest level.
bool rank_all() {
  bool ok = true;
  for (uint16_t dense : SQR_master_sequence) {
    const uint32_t o = or_of_dependency_ranks(dense);
    if (o > (SQR_RANK_MAX >> 1)) {
      SQR_ranks[dense] = SQR_RANK_MAX;
      ok = false;
    } else {
      SQR_ranks[dense] = o * 2 + 1;
    }
  }
  g_changed[BIST_RANKS] = 1;
  return ok;
}

// Pass 1: after one walk every rank must follow from its dependencies; one
// that does not sits on a loop.
bool ranks_consistent() {
  for (uint16_t dense : SQR_master_sequence)
    if (SQR_ranks[dense] != or_of_dependency_ranks(dense) * 2 + 1) return false;
  return true;
}

// The sequenced indices by ascending rank, equal ranks by ascending index. A
// value that is no rank (only a damaged array holds one) goes last, so every
// index keeps a place.
void build_master_sequence() {
  constexpr std::size_t LEVELS = 27;  // levels 0 .. 25, then "no rank"
  std::array<uint16_t, LEVELS + 1> start{};
  auto level_of = [](uint32_t r) -> std::size_t {
    if (!is_rank(r)) return LEVELS - 1;
    return static_cast<std::size_t>(std::popcount(r));
  };
  for (uint16_t d = SQR_FIRST_SEQUENCED; d < SQR_NUM_DENSE; ++d) ++start[level_of(SQR_ranks[d]) + 1];
  for (std::size_t l = 1; l <= LEVELS; ++l) start[l] = static_cast<uint16_t>(start[l] + start[l - 1]);
  for (uint16_t d = SQR_FIRST_SEQUENCED; d < SQR_NUM_DENSE; ++d) SQR_master_sequence[start[level_of(SQR_ranks[d])]++] = d;
  g_changed[BIST_MASTER] = 1;
}

// ---- speeds and budget ------------------------------------------------------------

uint32_t cost_at(const SqrClassRow& row, uint16_t dense, uint8_t speed) {
  uint32_t cost;
  uint32_t argument;
  if (speed == SQR_SPEED_ONE_SECOND) {
    cost = row.cost_one_second;
    argument = row.argument_one_second;
  } else if (speed == SQR_SPEED_HIGH) {
    cost = row.cost_cycle;
    argument = row.argument_cycle;
  } else {
    return row.cost_not_executed;
  }
  if (row.cost_routine != nullptr) return row.cost_routine(SQR_convert_nhandle_to_handle(dense), cost, argument);
  return cost;
}

uint8_t speed_from_source(const SqrClassRow& row, std::span<const uint16_t> deps) {
  if (row.speed_source == SQR_SOURCE_OR_OF_INPUTS) {
    uint8_t s = SQR_SPEED_NOT_EXECUTED;
    for (uint16_t d : deps) s = static_cast<uint8_t>(s | SQR_speeds[d]);
    return s;
  }
  if (row.speed_source == SQR_SOURCE_SLOWEST_ACTIVE) {
    uint8_t s = 0;
    for (uint16_t d : deps) {
      const uint8_t ds = SQR_speeds[d];
      if (ds != SQR_SPEED_NOT_EXECUTED && (s == 0 || ds < s)) s = ds;
    }
    return s == 0 ? SQR_SPEED_NOT_EXECUTED : s;
  }
  return row.speed_source < deps.size() ? SQR_speeds[deps[row.speed_source]] : SQR_SPEED_NOT_EXECUTED;
}

// Walks the master sequence (every dependency is settled before its
// dependants), sets every sequenced speed and adds up the costs. Answers the
// text of the first refusal, or nullptr when the configuration fits; only then
// (or when `accept` says the result stands regardless) does the Diagnostics
// processor-use register take the new sum.
const char* SQR_speed_em(uint16_t changed_dense, bool accept = false) {
  const char* refusal = nullptr;
  uint64_t sum = SQR_BASE_LOAD;
  for (uint16_t dense : SQR_master_sequence) {
    const SqrClassRow& row = class_row(dense);
    uint8_t speed = speed_from_source(row, dependencies_of(dense));
    if (row.forced_speed != SQR_FORCED_NONE && speed != SQR_SPEED_NOT_EXECUTED) speed = row.forced_speed;
    SQR_speeds[dense] = speed;
    const uint32_t cost = cost_at(row, dense, speed);
    if (cost >= SQR_COST_UNSUPPORTED && refusal == nullptr)
      refusal = dense == changed_dense ? TEXT_SPEED_NOT_SUPPORTED : TEXT_CHAIN_SPEED_NOT_SUPPORTED;
    sum += cost;
  }
  g_changed[BIST_SPEEDS] = 1;
  if (refusal == nullptr && sum > SQR_BUDGET) refusal = Str_NotEnoughProcPwr;
  if (refusal == nullptr || accept) AnyData_Set_Float(&DIA_proc_power_used, static_cast<float>(static_cast<double>(sum) / 10000.0));
  return accept ? nullptr : refusal;
}

// ---- execution sequences ----------------------------------------------------------

uint16_t append_sequence(uint16_t at, uint8_t speed) {
  const auto& classes = *g_classes.load(std::memory_order_acquire);
  for (uint16_t dense : SQR_master_sequence) {
    if (SQR_speeds[dense] != speed) continue;
    const uint8_t row = SQR_nhandle_to_nclass[dense];
    if (classes[row].step == nullptr) continue;
    const auto instance = static_cast<uint16_t>(dense - classes[row].first_dense);
    SQR_execution_sequence[at++] = static_cast<uint16_t>((instance << 8) | row);
  }
  return at;
}

// Writes both sequences into the free partition, publishes their bounds and
// makes the other partition the free one. Runs with both execution locks held,
// so no pass is under way while the sequences change.
void publish_execution_sequences() {
  ExecutionLocks locks;
  const uint16_t base = SQR_x_next_free;
  const uint16_t high_end = append_sequence(base, SQR_SPEED_HIGH);
  const uint16_t second_end = append_sequence(high_end, SQR_SPEED_ONE_SECOND);
  SQR_onecycle_x_bounds.store(SQR_pack_bounds({base, static_cast<uint16_t>(high_end - base)}), std::memory_order_release);
  SQR_onesecond_x_bounds.store(SQR_pack_bounds({high_end, static_cast<uint16_t>(second_end - high_end)}),
                               std::memory_order_release);
  SQR_x_next_free = base == 0 ? EXECUTION_PARTITION : 0;
  g_changed[BIST_EXECUTION] = 1;
}

void complete_pending_build() {
  build_master_sequence();
  publish_execution_sequences();
  SQR_state = SQR_STATE_NORMAL;
}

// Ranks, speeds, dependencies, execution sequences and master as after
// factory init (the state is left alone).
void reset_to_factory_data() {
  for (uint16_t d = 0; d < SQR_NUM_DENSE; ++d) {
    SQR_ranks[d] = d < 3 ? SQR_RANK_PSEUDO : SQR_RANK_FIXED;
    SQR_speeds[d] = d < SQR_NUM_FIXED ? SQR_fixed_speeds[d] : SQR_SPEED_NOT_EXECUTED;
    for (uint16_t& dep : dependencies_of(d)) dep = 0;
  }
  {
    ExecutionLocks locks;
    SQR_execution_sequence.fill(0);
    SQR_onesecond_x_bounds.store(0, std::memory_order_release);
    SQR_onecycle_x_bounds.store(0, std::memory_order_release);
    SQR_x_next_free = 0;
  }
  build_master_sequence();
  g_changed.fill(1);
}

// ---- building --------------------------------------------------------------------

// Writes the refusal into the caller's value. A handle list is the caller's
// result buffer; the other forms point at a small value cell, so their record
// goes to the per-thread ring instead.
void refuse(AnyData* a, const char* text) {
  if (a->type != ADT_HANDLE_LIST) a->v.ptr = nullptr;
  AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, text);
}

void save_dependencies(uint16_t dense) {
  const auto deps = dependencies_of(dense);
  std::copy(deps.begin(), deps.end(), g_saved_dependencies.begin());
}

void restore_dependencies(uint16_t dense) {
  const auto deps = dependencies_of(dense);
  std::copy_n(g_saved_dependencies.begin(), deps.size(), deps.begin());
}

// The dependency an input handle gives: 0 unlinked; 1 (once a second) for a
// setup source (bounded numeric or string register); otherwise the dense index
// of the register's module. False when the object cannot tell.
bool dependency_of_handle(uint16_t handle, uint16_t* dependency) {
  if (handle == 0) {
    *dependency = 0;
    return true;
  }
  AnyBuffer<32> buffer{};
  AnyData value = AnyData_MakeBuffer(buffer.data());
  if (!Map2(handle, 1, &value, REQUESTER_INTERNAL)) return false;
  const uint32_t cls = AnyData_CastTo_UINT32(&value);
  if (cls == 24 || cls == 47) {
    *dependency = 1;
    return true;
  }
  value = AnyData_MakeBuffer(buffer.data());
  if (!Map2(handle, 131, &value, REQUESTER_INTERNAL)) return false;
  *dependency = SQR_convert_handle_to_nhandle(AnyData_CastTo_UINT16(&value));
  return true;
}

// Step 4 of a build: the new dependencies of the module from its argument.
bool convert_argument(uint16_t dense, const AnyData* a) {
  const auto deps = dependencies_of(dense);
  if (a->type == ADT_HANDLE_LIST) {
    const uint16_t count = AnyData_Get_UINT16_ARRAY_Element(a, 0);
    for (std::size_t i = 0; i < deps.size(); ++i) {
      // Inputs the list does not carry count as unlinked.
      const uint16_t handle = i < count ? AnyData_Get_UINT16_ARRAY_Element(a, static_cast<uint32_t>(i + 1)) : 0;
      if (!dependency_of_handle(handle, &deps[i])) return false;
    }
    return true;
  }
  const uint16_t rate = AnyData_CastTo_UINT16(a);
  const uint16_t dep = rate == SQR_SPEED_ONE_SECOND ? 1 : rate == SQR_SPEED_HIGH ? 2 : 0;
  std::fill(deps.begin(), deps.end(), dep);
  return true;
}

bool leaves_sequences(uint16_t dense) {
  const auto deps = dependencies_of(dense);
  return std::all_of(deps.begin(), deps.end(), [](uint16_t d) { return d == 0; });
}

}  // namespace

// ---- the class table -------------------------------------------------------------

std::span<const SqrClassRow, SQR_NUM_CLASSES> SQR_classes() { return *g_classes.load(std::memory_order_acquire); }

bool SQR_use_class_table_for_test(const std::array<SqrClassRow, SQR_NUM_CLASSES>* table) {
  if (table == nullptr) {
    g_classes.store(&SQR_module_classes, std::memory_order_release);
    return true;
  }
  for (std::size_t row = 0; row < SQR_NUM_CLASSES; ++row) {
    const SqrClassRow& want = SQR_module_classes[row];
    const SqrClassRow& got = (*table)[row];
    if (got.first_handle != want.first_handle || got.first_dense != want.first_dense || got.instances != want.instances ||
        got.dependencies != want.dependencies || got.second_block != want.second_block)
      return false;
  }
  g_classes.store(table, std::memory_order_release);
  return true;
}

// ---- conversions -----------------------------------------------------------------

uint16_t SQR_convert_handle_to_nhandle(uint16_t handle) {
  for (std::size_t row = 1; row < SQR_NUM_CLASSES; ++row) {
    const SqrClassRow& r = SQR_module_classes[row];
    const uint16_t first_block = std::min<uint16_t>(r.instances, 128);
    if (handle >= r.first_handle && handle < r.first_handle + first_block)
      return static_cast<uint16_t>(r.first_dense + (handle - r.first_handle));
    if (r.second_block != 0 && handle >= r.second_block && handle < r.second_block + (r.instances - 128))
      return static_cast<uint16_t>(r.first_dense + 128 + (handle - r.second_block));
  }
  return 0;
}

uint16_t SQR_convert_nhandle_to_handle(uint16_t dense) {
  if (dense < 3 || dense >= SQR_NUM_DENSE) return 0;
  const SqrClassRow& r = SQR_module_classes[SQR_nhandle_to_nclass[dense]];
  const uint16_t instance = static_cast<uint16_t>(dense - r.first_dense);
  if (instance >= 128 && r.second_block != 0) return static_cast<uint16_t>(r.second_block + instance - 128);
  return static_cast<uint16_t>(r.first_handle + instance);
}

// ---- locks -----------------------------------------------------------------------

int SQR_Acquire_Config_Semaphore(int32_t timeout) {
  if (sem_sqr_cfg.held_by_this_thread()) return 0;
  return cjsmwait(&sem_sqr_cfg, 0, timeout) == CJ_OK ? 1 : 0;
}

int SQR_Release_Config_Semaphore() { return cjsmrls(&sem_sqr_cfg) == CJ_OK ? 1 : 0; }

int SQR_Acquire_Execution_Semaphores(int32_t timeout) {
  if (sem_sqr_1s.held_by_this_thread() || sem_sqr_hs.held_by_this_thread()) return 0;
  if (cjsmwait(&sem_sqr_1s, EXECUTION_LOCK_PRIORITY, timeout) != CJ_OK) return 0;
  if (cjsmwait(&sem_sqr_hs, EXECUTION_LOCK_PRIORITY, timeout) != CJ_OK) {
    cjsmrls(&sem_sqr_1s);
    return 0;
  }
  return 1;
}

void SQR_Release_Execution_Semaphores() {
  cjsmrls(&sem_sqr_hs);
  cjsmrls(&sem_sqr_1s);
}

bool SQR_config_lock_held_by_this_thread() { return sem_sqr_cfg.held_by_this_thread(); }

// ---- life cycle ------------------------------------------------------------------

void SQR_factory_init() {
  // A build this thread left pending is dropped with everything else.
  if (sem_sqr_cfg.held_by_this_thread()) release_config_lock();
  SQR_state = SQR_STATE_NORMAL;
  reset_to_factory_data();
}

void SQR_powerup_init() { SQR_rank_validation_enable_pattern = SQR_RANK_VALIDATION_PATTERN; }

// ---- build and completion --------------------------------------------------------

int SQR_build_sequence(uint16_t module_handle, AnyData* a) {
  if (!take_config_lock()) return 0;

  // An earlier build that was never completed goes into the sequences now,
  // so the master sequence this build walks matches the ranks.
  if (SQR_state == SQR_STATE_REBUILD_PENDING) complete_pending_build();
  g_pending = false;

  if (a == nullptr) {
    release_config_lock();
    return 0;
  }
  if (a->type != ADT_HANDLE_LIST && a->type != ADT_UINT16_PTR && a->type != ADT_UPDATE_RATE_PTR) {
    refuse(a, Str_Internal);
    release_config_lock();
    return 0;
  }
  if (SQR_state != SQR_STATE_NORMAL && SQR_state != SQR_STATE_TSORT) {
    release_config_lock();
    return 0;
  }

  const uint16_t dense = SQR_convert_handle_to_nhandle(module_handle);
  save_dependencies(dense);

  const char* refusal = nullptr;
  if (!convert_argument(dense, a)) refusal = TEXT_LINK_INVALID;

  if (SQR_state == SQR_STATE_TSORT) {
    // Batch mode only records the links; SQR_tsort_update_all ranks them.
    if (refusal != nullptr) {
      restore_dependencies(dense);
      refuse(a, refusal);
      release_config_lock();
      return 0;
    }
    g_pending = true;
    g_pending_dense = dense;
    return 1;
  }

  if (refusal == nullptr && !rank_all()) refusal = Str_LinkTooLong;
  if (refusal == nullptr && !ranks_consistent()) refusal = Str_CircularLinkage;
  // A module that leaves the sequences (going offline, destroy) is never
  // refused: its callers go on to tear it down. Dropping links cannot make a
  // loop or a longer chain, but a module that took the slowest of its inputs
  // may speed up and cost more; that result stands.
  if (refusal == nullptr) refusal = SQR_speed_em(dense, leaves_sequences(dense));

  if (refusal != nullptr) {
    // Everything as it was: the earlier links, their ranks and speeds (the
    // master sequence still orders them), and the sum they cost.
    restore_dependencies(dense);
    rank_all();
    SQR_speed_em(NO_MODULE);
    refuse(a, refusal);
    release_config_lock();
    return 0;
  }

  SQR_state = SQR_STATE_REBUILD_PENDING;
  g_pending = true;
  g_pending_dense = dense;
  return 1;
}

void SQR_complete_sequence() {
  if (!sem_sqr_cfg.held_by_this_thread()) return;
  if (SQR_state == SQR_STATE_REBUILD_PENDING) complete_pending_build();
  release_config_lock();
}

void SQR_rollback_sequence() {
  if (!sem_sqr_cfg.held_by_this_thread()) return;
  if (g_pending) {
    restore_dependencies(g_pending_dense);
    if (SQR_state == SQR_STATE_REBUILD_PENDING) {
      rank_all();
      SQR_speed_em(NO_MODULE);
      SQR_state = SQR_STATE_NORMAL;
    }
  }
  release_config_lock();
}

// ---- execution -------------------------------------------------------------------

void SQR_execute(uint8_t speed) {
  const bool one_second = speed == SQR_SPEED_ONE_SECOND;
  KernelSemaphore& sem = one_second ? sem_sqr_1s : sem_sqr_hs;
  // A sequence that is being rewritten skips this pass.
  if (cjsmwait(&sem, EXECUTION_LOCK_PRIORITY, CJ_NO_WAIT) != CJ_OK) return;
  // The bounds are read under the lock, so a pass always runs the sequence
  // published last: a module taken out is never stepped again.
  const SqrBounds b = SQR_unpack_bounds((one_second ? SQR_onesecond_x_bounds : SQR_onecycle_x_bounds).load(std::memory_order_acquire));
  const auto& classes = *g_classes.load(std::memory_order_acquire);
  if (static_cast<std::size_t>(b.first) + b.count <= SQR_execution_sequence.size()) {
    for (uint16_t i = 0; i < b.count; ++i) {
      const uint16_t entry = SQR_execution_sequence[b.first + i];
      const SqrStep step = classes[entry & 0xFF].step;
      if (step != nullptr) step(static_cast<uint16_t>(entry >> 8));
    }
  }
  cjsmrls(&sem);
}

// ---- queries ---------------------------------------------------------------------

int SQR_query_update_period(uint16_t module_handle, AnyData* a) {
  AnyData_Set_UpdateRate_POINT(a, SQR_speeds[SQR_convert_handle_to_nhandle(module_handle)]);
  return 1;
}

float SQR_getProcessingPower(uint16_t module_handle) {
  const uint16_t dense = SQR_convert_handle_to_nhandle(module_handle);
  const uint32_t cost = cost_at(class_row(dense), dense, SQR_speeds[dense]);
  return static_cast<float>(static_cast<double>(cost) / 10000.0);
}

// ---- batch mode ------------------------------------------------------------------

void SQR_Set_Sequencer_Mode_To_Normal() { SQR_state = SQR_STATE_NORMAL; }

void SQR_Set_Sequencer_Mode_To_Tsort() { SQR_state = SQR_STATE_TSORT; }

namespace {

int tsort_rank_and_publish();

// Depth-first rank of an index marked in progress: its rank, or a marker
// (in progress: a loop; not done: too deep for this pass; too long).
uint32_t SQR_tsort_visit(uint16_t dense, int depth) {
  uint32_t o = 0;
  for (uint16_t dep : dependencies_of(dense)) {
    uint32_t r = SQR_ranks[dep];
    if (r == TSORT_IN_PROGRESS) return TSORT_IN_PROGRESS;
    if (r == TSORT_NOT_DONE) {
      if (depth >= TSORT_DEPTH_LIMIT) return TSORT_NOT_DONE;
      SQR_ranks[dep] = TSORT_IN_PROGRESS;
      r = SQR_tsort_visit(dep, depth + 1);
      if (r == TSORT_IN_PROGRESS || r == TSORT_NOT_DONE || r == TSORT_TOO_LONG) {
        SQR_ranks[dep] = TSORT_NOT_DONE;
        return r;
      }
      SQR_ranks[dep] = r;
    }
    o |= r;
  }
  if (o > (SQR_RANK_MAX >> 1)) return TSORT_TOO_LONG;
  return o * 2 + 1;
}

}  // namespace

int SQR_tsort_update_all() {
  // The whole ranking is one configuration change.
  const bool took_lock = !sem_sqr_cfg.held_by_this_thread();
  if (took_lock && cjsmwait(&sem_sqr_cfg, 0, CJ_WAIT_FOREVER) != CJ_OK) return 0;
  const int result = tsort_rank_and_publish();
  if (took_lock) cjsmrls(&sem_sqr_cfg);
  return result;
}

namespace {

int tsort_rank_and_publish() {
  for (uint16_t d = SQR_FIRST_SEQUENCED; d < SQR_NUM_DENSE; ++d) SQR_ranks[d] = TSORT_NOT_DONE;
  g_changed[BIST_RANKS] = 1;
  for (int pass = 0; pass < TSORT_PASSES; ++pass) {
    bool left = false;
    for (uint16_t d = SQR_FIRST_SEQUENCED; d < SQR_NUM_DENSE; ++d) {
      if (SQR_ranks[d] != TSORT_NOT_DONE) continue;
      SQR_ranks[d] = TSORT_IN_PROGRESS;
      const uint32_t r = SQR_tsort_visit(d, 0);
      if (r == TSORT_IN_PROGRESS || r == TSORT_NOT_DONE || r == TSORT_TOO_LONG) {
        SQR_ranks[d] = TSORT_NOT_DONE;
        left = true;
      } else {
        SQR_ranks[d] = r;
      }
    }
    if (left) continue;
    build_master_sequence();
    if (SQR_speed_em(NO_MODULE) != nullptr) break;
    publish_execution_sequences();
    return 1;
  }
  reset_to_factory_data();
  return 0;
}

}  // namespace

// ---- integrity -------------------------------------------------------------------

namespace {
const std::array<BistArray, 4> BIST_SQRutil = {{
    {SQR_ranks.data(), SQR_sizeof_ranksArray_inBytes, &g_crc_previous[BIST_RANKS], &g_changed[BIST_RANKS]},
    {SQR_speeds.data(), SQR_sizeof_speedsArray_inBytes, &g_crc_previous[BIST_SPEEDS], &g_changed[BIST_SPEEDS]},
    {SQR_master_sequence.data(), sizeof(SQR_master_sequence), &g_crc_previous[BIST_MASTER], &g_changed[BIST_MASTER]},
    {SQR_execution_sequence.data(), sizeof(SQR_execution_sequence), &g_crc_previous[BIST_EXECUTION],
     &g_changed[BIST_EXECUTION]},
}};
}  // namespace

int SQR_bist() {
  if (SQR_rank_validation_enable_pattern == SQR_RANK_VALIDATION_PATTERN) {
    for (uint32_t r : SQR_ranks)
      if (!is_rank(r)) return 0;
  }
  int sound = 1;
  for (const BistArray& b : BIST_SQRutil)
    if (!BIST_CrcUpdate(b.array, b.size, b.previous_crc, b.change_flag)) sound = 0;
  return sound;
}

void SQR_BistFactory_Init() {
  g_changed.fill(1);
  g_crc_previous.fill(0);
}

// ---- the build/complete pair -----------------------------------------------------

SqrBuildGuard::SqrBuildGuard(uint16_t module_handle, AnyData* a, SqrGuardEnd at_end)
    : built_(SQR_build_sequence(module_handle, a) == 1), pending_(built_), at_end_(at_end) {}

SqrBuildGuard::~SqrBuildGuard() {
  if (!pending_) return;
  if (at_end_ == SqrGuardEnd::Complete)
    SQR_complete_sequence();
  else
    SQR_rollback_sequence();
}

void SqrBuildGuard::complete() {
  if (!pending_) return;
  pending_ = false;
  SQR_complete_sequence();
}

void SqrBuildGuard::rollback() {
  if (!pending_) return;
  pending_ = false;
  SQR_rollback_sequence();
}

MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(1, SQR_factory_init));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(3, SQR_powerup_init));
