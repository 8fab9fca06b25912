// Services of classes that are not built yet, as the boolean, enumerated and
// string registers ask for them. Each answers as the framework expects while
// its class does not exist; the class that owns it deletes its definition
// here when it is built.
#include "framework/sec.h"

// Security User and Security Options modules: their handles are fixed.
int SEC_is_security_module(uint16_t handle) {
  return (handle >= 0x2400 && handle <= 0x240F) || handle == 0x2480 ? 1 : 0;
}
