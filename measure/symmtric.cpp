// The symmetrical-component registers and their availability.
#include "measure/symmtric.h"

namespace {
constexpr AnyData kNA{0, ADT_EXCEPTION, {0}};
}  // namespace

// Not available until the calculation core gives them the tag of the wiring.
AnyData SYM_Registers[SYM_NUM_REGISTERS] = {kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA,
                                            kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA, kNA};
TimeStamp SYM_voltageUpdateTime{};
TimeStamp SYM_currentUpdateTime{};
TimeStamp SYM_voltageUpdateTimeTenMin{};
TimeStamp SYM_currentUpdateTimeTenMin{};

void SYM_setRegDataTypes(uint8_t tag) {
  for (AnyData& cell : SYM_Registers) cell.type = tag;
}
