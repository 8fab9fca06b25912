// Digital Out module (class 505): the model hook that drives its port.
#pragma once
#include <cstdint>

// Ports 1 to 10 and 23 to 27 switched on (level not 0) or off (level 0)
// through the host's on-board output functions; any other port is ignored.
void DIO_Set_Port(uint32_t level, uint16_t port);
