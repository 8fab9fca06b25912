// Pulser module (class 506): the model hooks that drive its port.
#pragma once
#include <cstdint>

// Ports 1 to 10 and 23 to 27 switched on / off through the host's on-board
// output functions; any other port is ignored.
void PUL_set_port(uint16_t port);
void PUL_reset_port(uint16_t port);
