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
// Per dense index: the place of its first dependency word among all of them
// (its first slot, see "dependants" below); per slot, the index it belongs to.
std::array<uint16_t, SQR_NUM_DENSE> g_slot_base{};
std::array<uint16_t, SQR_NUM_DEPENDENCY_WORDS> g_slot_owner{};
// Per block of 64 handles: the one class row (from row 1) with instances in
// it, else NO_ROW or SEVERAL_ROWS.
constexpr unsigned HANDLE_BLOCK_BITS = 6;
constexpr uint8_t NO_ROW = 0xFF;
constexpr uint8_t SEVERAL_ROWS = 0xFE;
constexpr std::size_t HANDLE_BLOCKS = std::size_t{1} << (16 - HANDLE_BLOCK_BITS);
std::array<uint8_t, HANDLE_BLOCKS> g_row_of_block{};

void mark_handle_blocks(uint8_t row, uint32_t first, uint32_t count) {
  if (count == 0) return;
  for (uint32_t b = first >> HANDLE_BLOCK_BITS; b <= (first + count - 1) >> HANDLE_BLOCK_BITS; ++b)
    g_row_of_block[b] = g_row_of_block[b] == NO_ROW || g_row_of_block[b] == row ? row : SEVERAL_ROWS;
}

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
      g_slot_base[dense] = static_cast<uint16_t>(words);
      for (uint8_t k = 0; k < r.dependencies; ++k) g_slot_owner[words + k] = static_cast<uint16_t>(dense);
      words += r.dependencies;
    }
  }
  g_row_of_block.fill(NO_ROW);
  for (std::size_t row = 1; row < SQR_NUM_CLASSES; ++row) {
    const SqrClassRow& r = g_module_classes[row];
    mark_handle_blocks(static_cast<uint8_t>(row), r.first_handle, std::min<uint32_t>(r.instances, 128));
    if (r.second_block != 0 && r.instances > 128)
      mark_handle_blocks(static_cast<uint8_t>(row), r.second_block, r.instances - 128u);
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
constexpr const char* TEXT_CHAIN_SPEED_NOT_SUPPORTED =
    "A module in the chain does not support the required processing speed.";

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

const SqrClassRow& class_row(uint16_t dense) {
  return (*g_classes.load(std::memory_order_acquire))[SQR_nhandle_to_nclass[dense]];
}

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

// The master sequence's order: level (a value that is no rank, which only a
// damaged array holds, after level 25), then dense index.
constexpr uint32_t LEVEL_NO_RANK = 26;
uint32_t level_of(uint32_t rank) { return is_rank(rank) ? static_cast<uint32_t>(std::bit_width(rank)) : LEVEL_NO_RANK; }
uint32_t key_of_level(uint16_t dense, uint32_t level) { return level << 16 | dense; }
uint32_t master_key(uint16_t dense, uint32_t rank) { return key_of_level(dense, level_of(rank)); }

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

// ---- dependants --------------------------------------------------------------------
//
// Every dependency word has a slot: its index's first slot plus its place
// among the index's dependencies. The slots that name a sequenced index are
// chained into that index's list of dependants, so that a change reaches the
// modules it feeds without a walk over every index. Fixed objects never
// change rank or speed and keep no list.

constexpr uint16_t NO_SLOT = 0xFFFF;

static_assert(SQR_NUM_DEPENDENCY_WORDS < NO_SLOT, "slot numbers must fit 16 bits");

// The index whose dependency a slot is.
uint16_t owner_of_slot(uint16_t slot) { return g_slot_owner[slot]; }

std::array<uint16_t, SQR_NUM_DENSE> g_first_dependant = [] {
  std::array<uint16_t, SQR_NUM_DENSE> heads{};
  heads.fill(NO_SLOT);
  return heads;
}();
// Both ways, so a slot leaves its list at once however many modules the
// index feeds (NO_SLOT before the first).
std::array<uint16_t, SQR_NUM_DEPENDENCY_WORDS> g_next_dependant{};
std::array<uint16_t, SQR_NUM_DEPENDENCY_WORDS> g_previous_dependant{};

bool keeps_dependants(uint16_t dense) { return dense >= SQR_FIRST_SEQUENCED && dense < SQR_NUM_DENSE; }

void chain(uint16_t slot, uint16_t dense) {
  const uint16_t first = g_first_dependant[dense];
  g_next_dependant[slot] = first;
  g_previous_dependant[slot] = NO_SLOT;
  if (first != NO_SLOT) g_previous_dependant[first] = slot;
  g_first_dependant[dense] = slot;
}

// The slot is in the list of `dense`: its dependency names it.
void unchain(uint16_t slot, uint16_t dense) {
  const uint16_t next = g_next_dependant[slot];
  const uint16_t previous = g_previous_dependant[slot];
  if (previous == NO_SLOT)
    g_first_dependant[dense] = next;
  else
    g_next_dependant[previous] = next;
  if (next != NO_SLOT) g_previous_dependant[next] = previous;
}

// Every write of a dependency goes through here, so the lists follow it.
void set_dependency(uint16_t dense, std::size_t i, uint16_t value) {
  uint16_t& dep = SQR_inputs[dense][i];
  if (dep == value) return;
  const auto slot = static_cast<uint16_t>(g_slot_base[dense] + i);
  if (keeps_dependants(dep)) unchain(slot, dep);
  dep = value;
  if (keeps_dependants(value)) chain(slot, value);
}

void clear_all_dependencies() {
  for (uint16_t d = SQR_FIRST_SEQUENCED; d < SQR_NUM_DENSE; ++d) std::ranges::fill(dependencies_of(d), uint16_t{0});
  g_first_dependant.fill(NO_SLOT);
}

// ---- the region of a change ---------------------------------------------------------
//
// A build changes the dependencies of one module. Only that module and the
// modules it feeds, directly or through others (its region), can change
// rank or speed: every other module keeps its dependencies, and those keep
// their ranks and speeds. The region is ranked, checked and given its speeds
// in master-sequence order, exactly as a walk of the whole master sequence
// would; the cost of every index is kept, so the sum changes by the
// region's costs only. After the class table changed, or batch mode
// recorded links without ranking them, the next region is the whole master
// sequence.

std::array<uint16_t, SQR_NUM_SEQUENCED> g_region{};
uint16_t g_region_size = 0;
bool g_region_is_whole = false;  // the region collected last is every index
bool g_whole_region = true;      // the next region is every index
// The level by which each sequenced index is placed in the master sequence
// and the entry lists: the level of its rank when it was last placed. The
// searches of both go by it.
std::array<uint8_t, SQR_NUM_DENSE> g_placed_level{};
uint32_t placed_key(uint16_t dense) { return key_of_level(dense, g_placed_level[dense]); }
// Levels and speeds of the region's indices when it was collected, for
// moving them in the master and execution sequences at completion.
std::array<uint8_t, SQR_NUM_DENSE> g_level_before{};
std::array<uint8_t, SQR_NUM_DENSE> g_speed_before{};
// Marks of the region collection: an index is marked when its mark equals
// the current epoch.
std::array<uint8_t, SQR_NUM_DENSE> g_region_mark{};
uint8_t g_region_epoch = 0;

// Cost of each sequenced index at its speed, their sum from the base load,
// and how many of them run at a speed their class does not support.
std::array<uint32_t, SQR_NUM_DENSE> g_costs{};
uint64_t g_cost_sum = SQR_BASE_LOAD;
uint32_t g_unsupported = 0;

uint8_t next_epoch(uint8_t& epoch, std::array<uint8_t, SQR_NUM_DENSE>& marks) {
  if (++epoch == 0) {
    marks.fill(0);
    epoch = 1;
  }
  return epoch;
}

void take_whole_region() {
  std::ranges::copy(SQR_master_sequence, g_region.begin());
  g_region_size = SQR_NUM_SEQUENCED;
  g_region_is_whole = true;
}

// The changed index and every index it feeds, in master-sequence order.
void collect_region(uint16_t changed) {
  if (g_whole_region) {
    take_whole_region();
  } else {
    g_region_size = 0;
    g_region_is_whole = false;
    next_epoch(g_region_epoch, g_region_mark);
    if (keeps_dependants(changed)) {
      const uint8_t epoch = g_region_epoch;
      g_region_mark[changed] = epoch;
      g_region[g_region_size++] = changed;
      for (uint16_t i = 0; i < g_region_size; ++i)
        for (uint16_t slot = g_first_dependant[g_region[i]]; slot != NO_SLOT; slot = g_next_dependant[slot]) {
          const uint16_t owner = owner_of_slot(slot);
          if (g_region_mark[owner] == epoch) continue;
          g_region_mark[owner] = epoch;
          g_region[g_region_size++] = owner;
        }
      std::sort(g_region.begin(), g_region.begin() + g_region_size,
                [](uint16_t a, uint16_t b) { return placed_key(a) < placed_key(b); });
    }
  }
  for (uint16_t d : std::span<const uint16_t>(g_region.data(), g_region_size)) {
    g_level_before[d] = g_placed_level[d];
    g_speed_before[d] = SQR_speeds[d];
  }
}

std::span<const uint16_t> region() { return {g_region.data(), g_region_size}; }

// ---- ranks -----------------------------------------------------------------------

// Pass 0: one walk of the region. False when a module depends on one at the
// greatest level.
bool rank_region() {
  bool ok = true;
  for (uint16_t dense : region()) {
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
bool region_consistent() {
  for (uint16_t dense : region())
    if (SQR_ranks[dense] != or_of_dependency_ranks(dense) * 2 + 1) return false;
  return true;
}

// The sequenced indices by ascending rank, equal ranks by ascending index. A
// value that is no rank goes last, so every index keeps a place.
void build_master_sequence() {
  constexpr std::size_t LEVELS = LEVEL_NO_RANK + 1;
  std::array<uint16_t, LEVELS + 1> start{};
  for (uint16_t d = SQR_FIRST_SEQUENCED; d < SQR_NUM_DENSE; ++d) {
    g_placed_level[d] = static_cast<uint8_t>(level_of(SQR_ranks[d]));
    ++start[g_placed_level[d] + 1];
  }
  for (std::size_t l = 1; l <= LEVELS; ++l) start[l] = static_cast<uint16_t>(start[l] + start[l - 1]);
  for (uint16_t d = SQR_FIRST_SEQUENCED; d < SQR_NUM_DENSE; ++d) SQR_master_sequence[start[g_placed_level[d]]++] = d;
  g_changed[BIST_MASTER] = 1;
}

// The master sequence after a completed build: each region index whose level
// changed moves from its place to the place of its new level. Until it has
// moved it is found by its placed level, so the sequence stays ordered for
// the search. Many moves, or a whole region, sort it anew.
constexpr uint16_t MOVES_SORTED_ANEW = 32;

bool moved(uint16_t dense) { return level_of(SQR_ranks[dense]) != g_level_before[dense]; }

void update_master_sequence() {
  uint16_t moves = 0;
  for (uint16_t d : region())
    if (moved(d)) ++moves;
  if (moves == 0) return;
  if (moves > MOVES_SORTED_ANEW || g_region_is_whole) {
    build_master_sequence();
    return;
  }
  auto before = [](uint16_t e, uint32_t key) { return placed_key(e) < key; };
  uint16_t* const first = SQR_master_sequence.data();
  uint16_t* const last = first + SQR_master_sequence.size();
  for (uint16_t d : region()) {
    if (!moved(d)) continue;
    const uint32_t old_key = placed_key(d);
    const uint32_t new_key = master_key(d, SQR_ranks[d]);
    uint16_t* at = std::lower_bound(first, last, old_key, before);
    g_placed_level[d] = static_cast<uint8_t>(new_key >> 16);  // from here on found by its new level
    if (new_key > old_key) {
      uint16_t* to = std::lower_bound(at + 1, last, new_key, before);
      std::copy(at + 1, to, at);
      *(to - 1) = d;
    } else {
      uint16_t* to = std::lower_bound(first, at, new_key, before);
      std::copy_backward(to, at, at + 1);
      *to = d;
    }
  }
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

void set_cost(uint16_t dense, uint32_t cost) {
  const uint32_t old = g_costs[dense];
  if (old >= SQR_COST_UNSUPPORTED) --g_unsupported;
  if (cost >= SQR_COST_UNSUPPORTED) ++g_unsupported;
  g_cost_sum = g_cost_sum - old + cost;
  g_costs[dense] = cost;
}

// The speed and cost of every region index, in order (every dependency is
// settled before its dependants).
void speed_region() {
  for (uint16_t dense : region()) {
    const SqrClassRow& row = class_row(dense);
    uint8_t speed = speed_from_source(row, dependencies_of(dense));
    if (row.forced_speed != SQR_FORCED_NONE && speed != SQR_SPEED_NOT_EXECUTED) speed = row.forced_speed;
    SQR_speeds[dense] = speed;
    set_cost(dense, cost_at(row, dense, speed));
  }
  g_changed[BIST_SPEEDS] = 1;
}

// What the speeds and costs refuse: the first index of the master sequence
// that runs at a speed its class does not support, else a sum over the
// budget; nullptr when the configuration fits.
const char* speed_refusal(uint16_t changed_dense) {
  if (g_unsupported != 0)
    for (uint16_t dense : SQR_master_sequence)
      if (g_costs[dense] >= SQR_COST_UNSUPPORTED)
        return dense == changed_dense ? TEXT_SPEED_NOT_SUPPORTED : TEXT_CHAIN_SPEED_NOT_SUPPORTED;
  if (g_cost_sum > SQR_BUDGET) return Str_NotEnoughProcPwr;
  return nullptr;
}

// Speeds of the region and the budget. Answers the text of the refusal, or
// nullptr when the configuration fits; only then (or when `accept` says the
// result stands regardless) does the Diagnostics processor-use register take
// the new sum.
const char* SQR_speed_em(uint16_t changed_dense, bool accept = false) {
  speed_region();
  const char* refusal = speed_refusal(changed_dense);
  if (refusal == nullptr || accept)
    AnyData_Set_Float(&DIA_proc_power_used, static_cast<float>(static_cast<double>(g_cost_sum) / 10000.0));
  return accept ? nullptr : refusal;
}

// ---- execution sequences ----------------------------------------------------------
//
// The entries of both sequences as the last completion published them, in
// master order. A completion drops the entries of its region's indices whose
// level or speed changed (each found by its placed level), moves the indices
// in the master sequence, adds their entries again where they now run, at
// the places of their new levels, and copies both lists into the free
// partition; a whole region writes them from the master sequence. The
// partitions are only ever written from these lists, never read back.

std::array<uint16_t, SQR_NUM_SEQUENCED> g_high_entries{};
std::array<uint16_t, SQR_NUM_SEQUENCED> g_second_entries{};
uint16_t g_high_count = 0;
uint16_t g_second_count = 0;

uint16_t entry_of(uint16_t dense) {
  const uint8_t row = SQR_nhandle_to_nclass[dense];
  return static_cast<uint16_t>(((dense - SQR_module_classes[row].first_dense) << 8) | row);
}
uint16_t dense_of_entry(uint16_t entry) {
  return static_cast<uint16_t>(SQR_module_classes[entry & 0xFF].first_dense + (entry >> 8));
}

// Whether an index at this speed is an entry of a sequence: once a second or
// at high speed, in a class that has a step.
bool executes(uint16_t dense, uint8_t speed) {
  if (speed != SQR_SPEED_HIGH && speed != SQR_SPEED_ONE_SECOND) return false;
  return (*g_classes.load(std::memory_order_acquire))[SQR_nhandle_to_nclass[dense]].step != nullptr;
}

struct EntryList {
  uint16_t* entries;
  uint16_t& count;
};
EntryList entry_list(uint8_t speed) {
  return speed == SQR_SPEED_HIGH ? EntryList{g_high_entries.data(), g_high_count}
                                 : EntryList{g_second_entries.data(), g_second_count};
}

void entry_lists_from_master() {
  g_high_count = 0;
  g_second_count = 0;
  for (uint16_t dense : SQR_master_sequence) {
    const uint8_t speed = SQR_speeds[dense];
    if (!executes(dense, speed)) continue;
    const EntryList list = entry_list(speed);
    list.entries[list.count++] = entry_of(dense);
  }
}

// An index whose level and speed the build left as they were keeps its
// entry where it is: the entries that move around it keep the order.
bool changes_entry(uint16_t dense) { return moved(dense) || SQR_speeds[dense] != g_speed_before[dense]; }

// Where the entry of `dense` is, or goes, in a list: found by its placed
// level, as the list is ordered.
uint16_t* entry_place(const EntryList& list, uint16_t dense) {
  return std::lower_bound(list.entries, list.entries + list.count, placed_key(dense),
                          [](uint16_t entry, uint32_t key) { return placed_key(dense_of_entry(entry)) < key; });
}

// The entries of the region's indices that change, dropped from where they
// are placed (before the master sequence moves them); false when one is not
// found there (only a damaged array gets here).
bool drop_changed_entries() {
  for (uint16_t d : region()) {
    if (!changes_entry(d) || !executes(d, g_speed_before[d])) continue;
    const EntryList list = entry_list(g_speed_before[d]);
    uint16_t* const at = entry_place(list, d);
    uint16_t* const last = list.entries + list.count;
    if (at == last || *at != entry_of(d)) return false;
    std::copy(at + 1, last, at);
    --list.count;
  }
  return true;
}

// The same entries added where they now run, at their new places (after the
// master sequence moved them).
void add_changed_entries() {
  for (uint16_t d : region()) {
    if (!changes_entry(d) || !executes(d, SQR_speeds[d])) continue;
    const EntryList list = entry_list(SQR_speeds[d]);
    uint16_t* const at = entry_place(list, d);
    std::copy_backward(at, list.entries + list.count, list.entries + list.count + 1);
    *at = entry_of(d);
    ++list.count;
  }
}

// Writes both sequences into the free partition (the high-speed one first),
// publishes their bounds and makes the other partition the free one. Runs
// with both execution locks held, so no pass is under way while the
// sequences change.
void publish_execution_sequences() {
  ExecutionLocks locks;
  const uint16_t base = SQR_x_next_free;
  const auto high_end = static_cast<uint16_t>(base + g_high_count);
  std::copy_n(g_high_entries.begin(), g_high_count, SQR_execution_sequence.begin() + base);
  std::copy_n(g_second_entries.begin(), g_second_count, SQR_execution_sequence.begin() + high_end);
  SQR_onecycle_x_bounds.store(SQR_pack_bounds({base, g_high_count}), std::memory_order_release);
  SQR_onesecond_x_bounds.store(SQR_pack_bounds({high_end, g_second_count}), std::memory_order_release);
  SQR_x_next_free = base == 0 ? EXECUTION_PARTITION : 0;
  g_changed[BIST_EXECUTION] = 1;
}

void complete_pending_build() {
  const bool dropped = !g_region_is_whole && drop_changed_entries();
  update_master_sequence();
  if (dropped)
    add_changed_entries();
  else
    entry_lists_from_master();
  publish_execution_sequences();
  SQR_state = SQR_STATE_NORMAL;
}

// Ranks, speeds, dependencies, costs, execution sequences and master as
// after factory init (the state is left alone).
void reset_to_factory_data() {
  clear_all_dependencies();
  for (uint16_t d = 0; d < SQR_NUM_DENSE; ++d) {
    SQR_ranks[d] = d < 3 ? SQR_RANK_PSEUDO : SQR_RANK_FIXED;
    SQR_speeds[d] = d < SQR_NUM_FIXED ? SQR_fixed_speeds[d] : SQR_SPEED_NOT_EXECUTED;
  }
  g_costs.fill(0);
  g_cost_sum = SQR_BASE_LOAD;
  g_unsupported = 0;
  for (uint16_t d = SQR_FIRST_SEQUENCED; d < SQR_NUM_DENSE; ++d)
    set_cost(d, cost_at(class_row(d), d, SQR_SPEED_NOT_EXECUTED));
  {
    ExecutionLocks locks;
    SQR_execution_sequence.fill(0);
    SQR_onesecond_x_bounds.store(0, std::memory_order_release);
    SQR_onecycle_x_bounds.store(0, std::memory_order_release);
    SQR_x_next_free = 0;
  }
  build_master_sequence();
  g_high_count = 0;
  g_second_count = 0;
  g_region_size = 0;
  g_region_is_whole = false;
  g_whole_region = false;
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
  for (std::size_t i = 0; i < deps.size(); ++i) set_dependency(dense, i, g_saved_dependencies[i]);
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
      uint16_t dep = 0;
      if (!dependency_of_handle(handle, &dep)) return false;
      set_dependency(dense, i, dep);
    }
    return true;
  }
  const uint16_t rate = AnyData_CastTo_UINT16(a);
  const uint16_t dep = rate == SQR_SPEED_ONE_SECOND ? 1 : rate == SQR_SPEED_HIGH ? 2 : 0;
  for (std::size_t i = 0; i < deps.size(); ++i) set_dependency(dense, i, dep);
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
  // Speeds and costs follow the table: the next build walks everything.
  if (table == nullptr) {
    g_classes.store(&SQR_module_classes, std::memory_order_release);
    g_whole_region = true;
    return true;
  }
  for (std::size_t row = 0; row < SQR_NUM_CLASSES; ++row) {
    const SqrClassRow& want = SQR_module_classes[row];
    const SqrClassRow& got = (*table)[row];
    if (got.first_handle != want.first_handle || got.first_dense != want.first_dense ||
        got.instances != want.instances || got.dependencies != want.dependencies ||
        got.second_block != want.second_block)
      return false;
  }
  g_classes.store(table, std::memory_order_release);
  g_whole_region = true;
  return true;
}

// ---- conversions -----------------------------------------------------------------

namespace {

// The dense index of `handle` in this row, 0 when the row has no such instance.
uint16_t dense_in_row(const SqrClassRow& r, uint16_t handle) {
  const uint16_t first_block = std::min<uint16_t>(r.instances, 128);
  if (handle >= r.first_handle && handle < r.first_handle + first_block)
    return static_cast<uint16_t>(r.first_dense + (handle - r.first_handle));
  if (r.second_block != 0 && handle >= r.second_block && handle < r.second_block + (r.instances - 128))
    return static_cast<uint16_t>(r.first_dense + 128 + (handle - r.second_block));
  return 0;
}

}  // namespace

uint16_t SQR_convert_handle_to_nhandle(uint16_t handle) {
  const uint8_t row = g_row_of_block[handle >> HANDLE_BLOCK_BITS];
  if (row == NO_ROW) return 0;
  if (row != SEVERAL_ROWS) return dense_in_row(SQR_module_classes[row], handle);
  for (std::size_t r = 1; r < SQR_NUM_CLASSES; ++r)
    if (const uint16_t dense = dense_in_row(SQR_module_classes[r], handle); dense != 0) return dense;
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
    // Until it has, the ranks no longer follow the links: a build in normal
    // mode walks everything again.
    g_whole_region = true;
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

  collect_region(dense);
  g_whole_region = false;
  if (refusal == nullptr && !rank_region()) refusal = Str_LinkTooLong;
  if (refusal == nullptr && !region_consistent()) refusal = Str_CircularLinkage;
  // A module that leaves the sequences (going offline, destroy) is never
  // refused: its callers go on to tear it down. Dropping links cannot make a
  // loop or a longer chain, but a module that took the slowest of its inputs
  // may speed up and cost more; that result stands.
  if (refusal == nullptr) refusal = SQR_speed_em(dense, leaves_sequences(dense));

  if (refusal != nullptr) {
    // Everything as it was: the earlier links, their ranks and speeds (the
    // master sequence still orders them), and the sum they cost.
    restore_dependencies(dense);
    rank_region();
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
      // The region of the build, still in the order of the master sequence.
      rank_region();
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
  const SqrBounds b =
      SQR_unpack_bounds((one_second ? SQR_onesecond_x_bounds : SQR_onecycle_x_bounds).load(std::memory_order_acquire));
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

void SQR_Set_Sequencer_Mode_To_Normal() {
  // A build left pending is not completed: its ranks no longer match the
  // master sequence, so the next build walks everything.
  if (SQR_state == SQR_STATE_REBUILD_PENDING) g_whole_region = true;
  SQR_state = SQR_STATE_NORMAL;
}

void SQR_Set_Sequencer_Mode_To_Tsort() {
  if (SQR_state == SQR_STATE_REBUILD_PENDING) g_whole_region = true;
  SQR_state = SQR_STATE_TSORT;
}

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
    // Speeds and costs of every module, in the new order.
    take_whole_region();
    if (SQR_speed_em(NO_MODULE) != nullptr) break;
    entry_lists_from_master();
    publish_execution_sequences();
    g_region_size = 0;
    g_whole_region = false;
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
