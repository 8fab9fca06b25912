// The sequencer written plainly, as the tests hold the real one to it: every
// change walks the whole master sequence (ranks in one walk, the check of
// every rank, then speeds, costs and the budget), and a completion sorts the
// master sequence anew. It works on its own copy of the sequencer's data and
// takes only the class table from the sequencer.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/anydata.h"
#include "framework/dia_shared.h"
#include "framework/sqr.h"

namespace sqrmodel {

struct Entry {
  uint8_t row;
  uint16_t instance;
  bool operator==(const Entry&) const = default;
};

struct WalkModel {
  std::array<uint32_t, SQR_NUM_DENSE> ranks{};
  std::array<uint8_t, SQR_NUM_DENSE> speeds{};
  std::vector<std::vector<uint16_t>> deps;  // per dense index
  std::array<uint16_t, SQR_NUM_SEQUENCED> master{};
  float processor_use = 0;
  // A build that awaits its completion (the module and its links before it).
  bool pending = false;
  uint16_t pending_dense = 0;
  std::vector<uint16_t> pending_saved;

  // The sequencer's data as it stands.
  static WalkModel current() {
    WalkModel m;
    m.ranks = SQR_ranks;
    m.speeds = SQR_speeds;
    m.deps.resize(SQR_NUM_DENSE);
    for (uint16_t d = 0; d < SQR_NUM_DENSE; ++d)
      m.deps[d].assign(SQR_inputs[d], SQR_inputs[d] + SQR_nhandle_to_num_inputs[d]);
    m.master = SQR_master_sequence;
    m.processor_use = AnyData_CastTo_Float(&DIA_proc_power_used);
    return m;
  }

  uint32_t or_of(uint16_t d) const {
    uint32_t o = 0;
    for (uint16_t x : deps[d]) o |= ranks[x];
    return o;
  }
  bool rank_all() {
    bool ok = true;
    for (uint16_t d : master) {
      const uint32_t o = or_of(d);
      ranks[d] = o > (SQR_RANK_MAX >> 1) ? SQR_RANK_MAX : o * 2 + 1;
      if (o > (SQR_RANK_MAX >> 1)) ok = false;
    }
    return ok;
  }
  bool consistent() const {
    return std::all_of(master.begin(), master.end(), [this](uint16_t d) { return ranks[d] == or_of(d) * 2 + 1; });
  }

  static uint32_t cost(uint16_t d, uint8_t speed) {
    const SqrClassRow& row = SQR_classes()[SQR_nhandle_to_nclass[d]];
    const uint32_t c = speed == 3 ? row.cost_one_second : speed == 7 ? row.cost_cycle : row.cost_not_executed;
    const uint32_t arg = speed == 3 ? row.argument_one_second : row.argument_cycle;
    if ((speed == 3 || speed == 7) && row.cost_routine != nullptr)
      return row.cost_routine(SQR_convert_nhandle_to_handle(d), c, arg);
    return c;
  }
  uint8_t speed_of(uint16_t d) const {
    const SqrClassRow& row = SQR_classes()[SQR_nhandle_to_nclass[d]];
    uint8_t s = 1;
    if (row.speed_source == SQR_SOURCE_OR_OF_INPUTS) {
      for (uint16_t x : deps[d]) s = static_cast<uint8_t>(s | speeds[x]);
    } else if (row.speed_source == SQR_SOURCE_SLOWEST_ACTIVE) {
      uint8_t slowest = 0;
      for (uint16_t x : deps[d])
        if (speeds[x] != 1 && (slowest == 0 || speeds[x] < slowest)) slowest = speeds[x];
      s = slowest == 0 ? 1 : slowest;
    } else {
      s = row.speed_source < deps[d].size() ? speeds[deps[d][row.speed_source]] : 1;
    }
    if (row.forced_speed != SQR_FORCED_NONE && s != 1) s = row.forced_speed;
    return s;
  }
  // Speeds over the master sequence; the refusal, the processor use taken
  // when there is none (or when `accept`).
  const char* speeds_and_budget(uint16_t changed, bool accept) {
    const char* refusal = nullptr;
    uint64_t sum = SQR_BASE_LOAD;
    for (uint16_t d : master) {
      speeds[d] = speed_of(d);
      const uint32_t c = cost(d, speeds[d]);
      if (c >= SQR_COST_UNSUPPORTED && refusal == nullptr)
        refusal = d == changed ? "The required processing speed is not supported."
                               : "A module in the chain does not support the required processing speed.";
      sum += c;
    }
    if (refusal == nullptr && sum > SQR_BUDGET) refusal = "Not Enough Processing Power";
    if (refusal == nullptr || accept) processor_use = static_cast<float>(static_cast<double>(sum) / 10000.0);
    return accept ? nullptr : refusal;
  }
  void sort_master() {
    auto level = [](uint32_t r) -> uint32_t {
      const bool rank = r == 0 || (r <= SQR_RANK_MAX && (r & (r + 1)) == 0);
      return rank ? static_cast<uint32_t>(std::popcount(r)) : 26;
    };
    std::stable_sort(master.begin(), master.end(), [&](uint16_t a, uint16_t b) {
      return level(ranks[a]) < level(ranks[b]) || (level(ranks[a]) == level(ranks[b]) && a < b);
    });
  }

  void complete() {
    if (pending) sort_master();
    pending = false;
  }
  // A build of `dense` with new dependencies (nullopt-like: `valid` false
  // when a link answers no class): the refusal text, or empty when it is
  // accepted (and then pending).
  std::string build(uint16_t dense, const std::vector<uint16_t>& new_deps, bool valid = true) {
    complete();
    const std::vector<uint16_t> saved = deps[dense];
    for (std::size_t i = 0; i < deps[dense].size(); ++i) deps[dense][i] = i < new_deps.size() ? new_deps[i] : 0;
    const char* refusal = valid ? nullptr : "At least one input link is no longer valid";
    if (refusal == nullptr && !rank_all()) refusal = "Chain of Links Too Long - Max 25";
    if (refusal == nullptr && !consistent()) refusal = "Circular Linkages Not Allowed";
    const bool leaves = std::all_of(deps[dense].begin(), deps[dense].end(), [](uint16_t x) { return x == 0; });
    if (refusal == nullptr) refusal = speeds_and_budget(dense, leaves);
    if (refusal != nullptr) {
      deps[dense] = saved;
      rank_all();
      speeds_and_budget(0xFFFF, false);
      return refusal;
    }
    pending = true;
    pending_dense = dense;
    pending_saved = saved;
    return {};
  }
  void rollback() {
    if (!pending) return;
    deps[pending_dense] = pending_saved;
    rank_all();
    speeds_and_budget(0xFFFF, false);
    pending = false;
  }

  // Everything again from the links alone: ranks until they settle, the
  // master sequence, then speeds and costs in its order.
  void recompute_from_links() {
    for (uint16_t d = SQR_FIRST_SEQUENCED; d < SQR_NUM_DENSE; ++d) ranks[d] = 1;
    for (bool changed = true; changed;) {
      changed = false;
      for (uint16_t d = SQR_FIRST_SEQUENCED; d < SQR_NUM_DENSE; ++d) {
        const uint32_t r = std::min(or_of(d) * 2 + 1, SQR_RANK_MAX);
        if (r != ranks[d]) changed = true;
        ranks[d] = r;
      }
    }
    sort_master();
    speeds_and_budget(0xFFFF, false);
  }

  // The execution sequence of a speed, in master order.
  std::vector<Entry> sequence(uint8_t speed) const {
    std::vector<Entry> out;
    for (uint16_t d : master) {
      const uint8_t row = SQR_nhandle_to_nclass[d];
      if (speeds[d] != speed || SQR_classes()[row].step == nullptr) continue;
      out.push_back({row, static_cast<uint16_t>(d - SQR_classes()[row].first_dense)});
    }
    return out;
  }
};

// The sequencer's published execution sequence of a speed.
inline std::vector<Entry> published_sequence(uint8_t speed) {
  const SqrBounds b = SQR_unpack_bounds((speed == 3 ? SQR_onesecond_x_bounds : SQR_onecycle_x_bounds).load());
  std::vector<Entry> out;
  for (uint16_t i = 0; i < b.count; ++i) {
    const uint16_t e = SQR_execution_sequence[b.first + i];
    out.push_back({static_cast<uint8_t>(e & 0xFF), static_cast<uint16_t>(e >> 8)});
  }
  return out;
}

// The differences between the sequencer and the model, as text (empty when
// none): ranks, speeds, links, master sequence, both execution sequences
// (when `sequences`) and the processor use.
inline std::string differences(const WalkModel& m, bool sequences = true) {
  std::string out;
  for (uint16_t d = 0; d < SQR_NUM_DENSE; ++d) {
    if (SQR_ranks[d] != m.ranks[d]) out += "rank of " + std::to_string(d) + "; ";
    if (SQR_speeds[d] != m.speeds[d]) out += "speed of " + std::to_string(d) + "; ";
    for (std::size_t i = 0; i < m.deps[d].size(); ++i)
      if (SQR_inputs[d][i] != m.deps[d][i]) out += "link " + std::to_string(i) + " of " + std::to_string(d) + "; ";
  }
  if (SQR_master_sequence != m.master) out += "master sequence; ";
  if (sequences && published_sequence(3) != m.sequence(3)) out += "one-second sequence; ";
  if (sequences && published_sequence(7) != m.sequence(7)) out += "high-speed sequence; ";
  if (AnyData_CastTo_Float(&DIA_proc_power_used) != m.processor_use) out += "processor use; ";
  return out;
}

}  // namespace sqrmodel
