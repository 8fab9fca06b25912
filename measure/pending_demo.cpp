// Services of module types that are not built yet, as the demo generator and
// the harmonics registers call them. The module type that owns each deletes
// its definition here when it is built.
#include <cstdint>

#include "measure/demo.h"
#include "measure/harmonics.h"
