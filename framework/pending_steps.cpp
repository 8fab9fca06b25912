// Steps and cost routines of module classes that are not built yet. A step
// does nothing; a cost routine answers the table cost (its first argument).
// A class's own definitions replace its line here when the class is built.
#include "framework/class_steps.h"

#define PENDING_STEP(name) \
  void name(uint16_t) {}
#define PENDING_COST(name) \
  uint32_t name(uint16_t, uint32_t cost_a, uint32_t) { return cost_a; }

PENDING_STEP(DSE_Operate)
PENDING_STEP(ALR_Operate)
PENDING_STEP(LOX_Operate)
PENDING_STEP(MMI_Operate)
PENDING_STEP(MME_Operate)
PENDING_STEP(WEP_Operate)
PENDING_STEP(MDM_Operate)
PENDING_STEP(MXUOBJ_operate)
PENDING_STEP(MTROBJ_operate)
PENDING_STEP(MSTOBJ_operate)
PENDING_STEP(MSQOBJ_operate)
PENDING_STEP(GCAOBJ_operate)
PENDING_STEP(GCDOBJ_operate)
PENDING_STEP(GIOOBJ_operate)
PENDING_STEP(GIEOBJ_operate)
PENDING_STEP(MHAOBJ_operate)
