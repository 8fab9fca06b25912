// Classes whose handlers are not built yet. Each answers every request as an
// object that was never created (exception 9); a class's real handler
// replaces its line here when the class is built.
#include "framework/class_handlers.h"
#include "framework/map2.h"

#define PENDING_CLASS(name) \
  int name(uint16_t, uint16_t, AnyData* a, uint16_t) { return MAP2_object_does_not_exist(a); }

PENDING_CLASS(ALR_Map)
PENDING_CLASS(DSE_Map)
PENDING_CLASS(DSI_Map)
PENDING_CLASS(DSO_Map)
PENDING_CLASS(LOX_Map)
PENDING_CLASS(MMI_Map)
PENDING_CLASS(MME_Map)
PENDING_CLASS(WEP_Map)
PENDING_CLASS(MMM_Map)
PENDING_CLASS(MDM_Map)
PENDING_CLASS(MMO_Map)
PENDING_CLASS(MXU_map)
PENDING_CLASS(MTR_map)
PENDING_CLASS(MST_map)
PENDING_CLASS(MSQ_map)
PENDING_CLASS(GCA_map)
PENDING_CLASS(GCD_map)
PENDING_CLASS(GIO_map)
PENDING_CLASS(GIE_map)
PENDING_CLASS(MHA_map)
