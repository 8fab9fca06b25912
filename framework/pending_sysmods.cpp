// Stand-ins for the services of framework/pending_sysmods.h until their
// parts are built.
#include "framework/pending_sysmods.h"

uint16_t REVLK_Get_Hardware_Lock_Enable() { return 0; }
int REVLK_Get_Password_Security_Enable() { return 0; }
int REVLK_Get_Hardware_Lock_State() { return 0; }
