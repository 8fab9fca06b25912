// Services of module types that are not built yet, as the module library
// calls them. The module type that owns each deletes its definition here
// when it is built.
#include <cstdint>

#include "modules/pqa.h"

// Disturbance Analyzer: no instance exists, so none reports a disturbance.
uint32_t DAN_Get_DisturbanceState(uint16_t) { return 0; }
