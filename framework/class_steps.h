// The steps of the sequenced module classes and the cost routines of the
// classes whose cost depends on their setup. The sequencer calls a step with
// the instance number for each instance that is online at the class's speed;
// a cost routine gets (module handle, first cost, second cost) and answers the
// cost that applies. Each class defines its own; framework/pending_steps.cpp
// holds placeholders for the classes not built yet.
#pragma once
#include <cstdint>

#define SQR_CLASS_STEPS(X) \
  X(INT_Operate)           \
  X(CNT_Operate)           \
  X(AND_Operate)           \
  X(SCH_Operate)           \
  X(ART_Operate)           \
  X(MAX_Operate)           \
  X(MIN_Operate)           \
  X(PMG_Operate)           \
  X(SAG_Operate)           \
  X(SET_Operate)           \
  X(SWD_Operate)           \
  X(TMD_Operate)           \
  X(DRE_Operate)           \
  X(OST_Operate)           \
  X(PER_Operate)           \
  X(MSR_Operate)           \
  X(PUL_operate)           \
  X(WRE_Operate)           \
  X(TRA_Operate)           \
  X(FBK_Operate)           \
  X(DIO_Operate)           \
  X(DIS_Operate)           \
  X(ANO_Operate)           \
  X(DSE_Operate)           \
  X(CNV_Operate)           \
  X(RSP_Operate)           \
  X(ALR_Operate)           \
  X(SCL_Operate)           \
  X(STO_Operate)           \
  X(TOU_Operate)           \
  X(CAP_Operate)           \
  X(FLK_Operate)           \
  X(BIN_Operate)           \
  X(HEV_Operate)           \
  X(MSE_Operate)           \
  X(DAN_Operate)           \
  X(HME_Operate)           \
  X(VSL_Operate)           \
  X(SLE_Operate)           \
  X(LOX_Operate)           \
  X(MMI_Operate)           \
  X(MME_Operate)           \
  X(WEP_Operate)           \
  X(AVG_Operate)           \
  X(MDM_Operate)           \
  X(PQA_operate)           \
  X(MXUOBJ_operate)        \
  X(MTROBJ_operate)        \
  X(MSTOBJ_operate)        \
  X(MSQOBJ_operate)        \
  X(GCAOBJ_operate)        \
  X(GCDOBJ_operate)        \
  X(GIOOBJ_operate)        \
  X(GIEOBJ_operate)        \
  X(MHAOBJ_operate)        \
  X(CMTOBJ_operate)

#define SQR_DECLARE_STEP(name) void name(uint16_t instance);
SQR_CLASS_STEPS(SQR_DECLARE_STEP)
#undef SQR_DECLARE_STEP

// Cost routines: (module handle, cost A, cost B) -> the cost that applies.
#define SQR_COST_ROUTINES(X) \
  X(AND_getProcessingPower)  \
  X(PMG_getProcessingPower)  \
  X(CMT_getProcessingPower)

#define SQR_DECLARE_COST(name) uint32_t name(uint16_t handle, uint32_t cost_a, uint32_t cost_b);
SQR_COST_ROUTINES(SQR_DECLARE_COST)
#undef SQR_DECLARE_COST
