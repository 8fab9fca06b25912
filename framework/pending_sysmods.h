// Services of parts not built yet that the Factory, Clock and Diagnostics
// modules ask for. framework/pending_sysmods.cpp answers them as the
// desktop program always runs: password security and the hardware lock
// off. The parts that own them replace the definitions.
#pragma once
#include <cstdint>

// Access control: the hardware-lock enable flag (0 or 1), whether password
// security is on, and the hardware-lock state (1 locked).
uint16_t REVLK_Get_Hardware_Lock_Enable();
int REVLK_Get_Password_Security_Enable();
int REVLK_Get_Hardware_Lock_State();
