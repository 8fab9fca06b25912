// Until the setup menu is built, setup mode draws nothing of its own: every
// code the display task routes to the menu is ignored.
#include "display/dis_dat.h"

void DIS_CON_HandleEvent(uint32_t) {}
