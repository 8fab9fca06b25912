// The Modbus Slave modules' register map: each module's committed start
// register, sorted, and the lookup of a Modbus register.
#include <algorithm>
#include <iterator>

#include "comms/modslv.h"
#include "comms/msr.h"

std::array<mbmiEntry, 20> mbm_table{};

namespace {

constexpr uint32_t kUnused = 465536;
constexpr uint32_t kWindow = MSR_NUM_OUTPUTS;

// A committed base address as a Modbus register: 40001-49999 count as
// 400001 onwards; anything outside 400001-465535 is unused.
uint32_t start_register(uint16_t i) {
  uint32_t s = AnyData_CastTo_UINT32(&MSR_ModBase[i]);
  if (MSR_ModBase[i].type == ADT_EXCEPTION) s = 0;
  if (s >= 40001 && s <= 49999) s += 360000;
  if (s < 400001 || s > 465535) s = kUnused;
  return s;
}

}  // namespace

void mbmiRefreshRegisterMap() {
  std::array<mbmiEntry, 20> table{};
  for (uint16_t i = 0; i < MSR_NUM_MODULES; ++i) table[i] = {start_register(i), i};
  // Stable, so modules of equal start keep their order.
  std::stable_sort(table.begin(), table.end(), [](const mbmiEntry& a, const mbmiEntry& b) { return a.first < b.first; });
  mbm_table = table;
}

uint16_t mbmi_RegToHandle(uint32_t reg) {
  // The table is sorted: the entries that start at or below the register,
  // and among them those that start less than a window below it.
  const auto starts_above = [](uint32_t r, const mbmiEntry& e) { return r < e.first; };
  const auto end = std::upper_bound(mbm_table.begin(), mbm_table.end(), reg, starts_above);
  const auto near = std::upper_bound(mbm_table.begin(), end, reg >= kWindow ? reg - kWindow : 0, starts_above);
  // An online module's own registers come first: its window wins over the
  // window an offline module kept.
  for (auto it = near; it != end; ++it) {
    const uint16_t i = it->module;
    if (it->first == kUnused || MSR_State[i] != 1 || MSR_CreateFlag[i] != 0) continue;
    uint32_t link = AnyData_CastTo_UINT32(&MSR_ModLink[i]);
    if (link >= 40001 && link <= 50000) link += 360000;
    if (reg < link) return MSR_ModVal_handle(i, static_cast<uint16_t>(reg - it->first));
  }
  // Otherwise the last start at or below the register.
  if (end == mbm_table.begin()) return 0;
  const mbmiEntry& last = *std::prev(end);
  const uint32_t offset = reg - last.first;
  return offset < kWindow ? MSR_ModVal_handle(last.module, static_cast<uint16_t>(offset)) : 0;
}
