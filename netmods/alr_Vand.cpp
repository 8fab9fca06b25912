// The model's alert ports: which comm task serves each port selector, and
// whether the port is fitted.
#include <array>
#include <cstring>

#include "comms/cmm.h"
#include "host/ravo_interfaces.h"
#include "netmods/alr.h"

namespace {

struct AlrComMapping {
  char name[24];
  uint16_t selector;
  int16_t comm_task;
};
constexpr std::array<AlrComMapping, 4> ALR_ComMapping = {{
    {"COMM1", 0, 0},
    {"COMM2", 1, 1},
    {"COMM4", 2, 3},
    {"ODB", 3, -2},
}};

// Comm module port numbers of the selectors 0 to 4.
constexpr std::array<uint16_t, 5> kCommPort = {0, 2, 5, 0xFFFF, 4};

}  // namespace

int16_t ALR_PLAT_GetProtIndex(uint8_t selector) {
  for (const AlrComMapping& row : ALR_ComMapping)
    if (row.selector == selector) return row.comm_task;
  return -1;
}

int ALR_PLAT_IsPortPresent(uint8_t selector) {
  if (selector == ALERT_PORT_ODB) return dialbackPresent() != 0 ? 1 : 0;
  if (selector >= kCommPort.size()) return 0;
  return CMM_Get_CMM_Element(kCommPort[selector]).kind != CMM_KIND_NONE ? 1 : 0;
}
