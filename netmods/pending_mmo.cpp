// Stand-in for the Modbus Master Options module until it is built (see
// netmods/mmo.h): the queue index table and the task registration as the
// module keeps them; no connection is configured (none is valid or in use,
// every TCP connection's address is empty) and open states are not shown.
// The definitions are weak: the module type's own replace them.
#include <array>
#include <cstdio>

#include "comms/modmast.h"
#include "netmods/mmo.h"

namespace {

struct QueueMapping {
  uint16_t handle;
  uint16_t index;
};
constexpr std::array<QueueMapping, 4> mmoPlatSpecific = {{{0x0C00, 0}, {0x0C05, 1}, {0x0C04, 2}, {0, 0xFFFF}}};

std::array<uint16_t, MODMAST_QUEUES> registered{};
std::array<MMO_ConnectionStatus, MODMAST_CONNECTIONS> status{};

}  // namespace

[[gnu::weak]] int MMO_getHandleMappingToQIndex(uint16_t comm_handle) {
  for (const QueueMapping& m : mmoPlatSpecific) {
    if (m.handle == 0) break;
    if (m.handle == comm_handle) return m.index;
  }
  return -1;
}

[[gnu::weak]] int MMO_Register_Comm_Task(uint16_t comm_handle) {
  const int index = MMO_getHandleMappingToQIndex(comm_handle);
  if (index >= 0) registered[static_cast<std::size_t>(index)] = comm_handle;
  return index;
}

[[gnu::weak]] int MMO_UnRegister_Comm_Task(uint16_t comm_handle) {
  const int index = MMO_getHandleMappingToQIndex(comm_handle);
  if (index >= 0) registered[static_cast<std::size_t>(index)] = 0;
  return index;
}

[[gnu::weak]] void MMO_SignalEvent(uint16_t, uint32_t) {}

[[gnu::weak]] MMO_ConnectionStatus* MMO_GetConnectionStatusPtr(uint32_t connection) {
  return connection < status.size() ? &status[connection] : nullptr;
}

[[gnu::weak]] int MMO_getCommportString(const MODMASTSettings* settings, uint32_t connection, char* text) {
  if (connection < MODMAST_SERIAL_CONNECTIONS && settings != nullptr)
    std::snprintf(text, MODMAST_PORT_TEXT, "%s", settings->port_name);
  return 1;
}

[[gnu::weak]] void MMO_Set_Connection_Status_Value(uint32_t, uint32_t) {}
