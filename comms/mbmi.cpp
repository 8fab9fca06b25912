// The Modbus Slave modules' register map: each module's committed start
// register, sorted, and the lookup of a Modbus register.
#include <algorithm>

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
  // An online module's own registers come first: its window wins over the
  // window an offline module kept.
  for (const mbmiEntry& e : mbm_table) {
    const uint16_t i = e.module;
    if (e.first == kUnused || MSR_State[i] != 1 || MSR_CreateFlag[i] != 0) continue;
    uint32_t link = AnyData_CastTo_UINT32(&MSR_ModLink[i]);
    if (link >= 40001 && link <= 50000) link += 360000;
    if (reg >= e.first && reg < link && reg - e.first < kWindow)
      return MSR_ModVal_handle(i, static_cast<uint16_t>(reg - e.first));
  }
  // Otherwise the last start at or below the register.
  for (auto it = mbm_table.rbegin(); it != mbm_table.rend(); ++it) {
    if (it->first > reg) continue;
    const uint32_t offset = reg - it->first;
    return offset < kWindow ? MSR_ModVal_handle(it->module, static_cast<uint16_t>(offset)) : 0;
  }
  return 0;
}
