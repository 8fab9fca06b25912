// Stand-ins for display/pending_security.h: password security is off in
// the desktop program, so the panel's writes need no password yet.
#include "display/pending_security.h"

#include <array>

#include "comms/pending_net.h"

void REVLK_SetTaskPassword(uint32_t n) {
  const std::array<uint8_t, REVLK_PASSWORD_FIELD_SIZE> field = {
      0, 0, 0, 0, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
      static_cast<uint8_t>(n)};
  REVLK_SetEightByteTaskPassword(field.data());
}

uint32_t REVLKJQ_GetUser0Password() { return 0; }
int REVLKJQ_SetUser0Password(uint32_t) { return 1; }
uint32_t REVLK_factory_default_password(uint16_t) { return 0; }
void AUTHLOG_resetSessionData() {}
