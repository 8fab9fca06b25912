// Services whose full form comes with later parts of the framework. Each
// answers as the framework expects of it until then.
#include "framework/revlk.h"

// Until access control exists every call is approved, as with password
// security and the hardware lock switched off.
int REVLK_Map2_Approve_Revenue(uint16_t, uint16_t, AnyData*, uint16_t) { return 1; }

