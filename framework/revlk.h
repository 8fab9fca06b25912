// Revenue lock and access approval: the gate every Map2 call passes.
#pragma once
#include <cstdint>

#include "framework/anydata.h"

// 1 when the call may go ahead; 0 with the refusal in the AnyData.
int REVLK_Map2_Approve_Revenue(uint16_t handle, uint16_t method, AnyData* a, uint16_t requester);
