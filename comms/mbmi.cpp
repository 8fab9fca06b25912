// The Modbus Slave modules' register map: each module's committed start
// register, sorted, and the lookup of a Modbus register.
#include <algorithm>
#include <cstdint>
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
  std::stable_sort(table.begin(), table.end(),
                   [](const mbmiEntry& a, const mbmiEntry& b) { return a.first < b.first; });
  mbm_table = table;
}

namespace {

// The committed end of an online module's used registers (its "ModLink"),
// as a Modbus register.
uint32_t link_register(uint16_t i) {
  uint32_t link = AnyData_CastTo_UINT32(&MSR_ModLink[i]);
  if (link >= 40001 && link <= 50000) link += 360000;
  return link;
}

bool online(const mbmiEntry& e) {
  return e.first != kUnused && MSR_State[e.module] == 1 && MSR_CreateFlag[e.module] == 0;
}

// The module and output of a Modbus register: false when none.
bool resolve(uint32_t reg, uint16_t* module, uint16_t* offset) {
  // The table is sorted: the entries that start at or below the register,
  // and among them those that start less than a window below it.
  const auto starts_above = [](uint32_t r, const mbmiEntry& e) { return r < e.first; };
  const auto end = std::upper_bound(mbm_table.begin(), mbm_table.end(), reg, starts_above);
  const auto near = std::upper_bound(mbm_table.begin(), end, reg >= kWindow ? reg - kWindow : 0, starts_above);
  // An online module's own registers come first: its window wins over the
  // window an offline module kept.
  for (auto it = near; it != end; ++it) {
    if (!online(*it)) continue;
    if (reg < link_register(it->module)) {
      *module = it->module;
      *offset = static_cast<uint16_t>(reg - it->first);
      return true;
    }
  }
  // Otherwise the last start at or below the register.
  if (end == mbm_table.begin()) return false;
  const mbmiEntry& last = *std::prev(end);
  if (reg - last.first >= kWindow) return false;
  *module = last.module;
  *offset = static_cast<uint16_t>(reg - last.first);
  return true;
}

}  // namespace

uint16_t mbmi_RegToHandle(uint32_t reg) {
  uint16_t module = 0, offset = 0;
  return resolve(reg, &module, &offset) ? MSR_ModVal_handle(module, offset) : 0;
}

mbmiRun mbmi_RegToRun(uint32_t reg, uint32_t last) {
  mbmiRun run{};
  run.mapped = resolve(reg, &run.module, &run.offset);
  // The answer changes only where a window starts or ends, or where an
  // online module's used registers end: it holds up to the nearest of those
  // above the register. Only the windows that start less than a window
  // below the register can end or start at or before `last`; the sorted
  // table is looked at from the first of them until one starts beyond.
  uint32_t next = last + 1;
  const auto starts_above = [](uint32_t r, const mbmiEntry& e) { return r < e.first; };
  auto it = std::upper_bound(mbm_table.begin(), mbm_table.end(), reg >= kWindow ? reg - kWindow : 0, starts_above);
  for (; it != mbm_table.end() && it->first < next; ++it) {
    if (it->first == kUnused) break;
    if (it->first > reg) next = it->first;
    if (it->first + kWindow > reg) next = std::min(next, it->first + kWindow);
    if (online(*it)) {
      const uint32_t link = link_register(it->module);
      if (link > reg) next = std::min(next, link);
    }
  }
  run.length = next - reg;
  return run;
}
