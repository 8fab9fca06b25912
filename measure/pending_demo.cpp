// Services of module types that are not built yet, as the demo generator and
// the harmonics registers call them. The module type that owns each deletes
// its definition here when it is built.
#include <cstdint>

#include "measure/demo.h"
#include "measure/harmonics.h"

// Power Harmonics: no instance exists yet, so none is created and online.
int PWH_Is_Created_And_Online(uint16_t) { return 0; }
void PWH_Operate(uint16_t) {}
