// The Feature Manager (handle 2, class 2000): the root of the object tree.
// It lists the managers the build offers, aggregates the setup counters of
// the whole meter (the one number clients poll) and runs the sanity sweep
// over every class.
//
// Everything here runs under the framework lock held by the outermost
// caller.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/man.h"

struct FeatureManagerElement {
  uint16_t zero;
  uint32_t class_id;           // 2000
  uint16_t first_manager;      // 128
  uint8_t number_of_managers;  // 79
};
extern const FeatureManagerElement FEA_Element;

// The Feature Manager's own setup counter: the number of managers.
inline constexpr uint32_t FEA_OWN_SETUP_COUNT = MAN_NUM_MANAGERS;

extern uint32_t FEA_aggregate_setup_count;
extern uint16_t FEA_setup_change_flag;  // 1 = recompute the aggregate

// Its security table (34 pairs, laid out as the managers' tables; 1500 and
// 1501 never allowed).
extern const std::array<MethodSecurity, MAN_SECURITY_PAIRS> FEA_MethodSecurity;

uint16_t FEA_Get_BaseHandle();        // 128, the first manager
uint16_t FEA_Get_NumberOf_Modules();  // 79, the number of managers
// Method 2: "Feature Manager" (tag 28).
int FEA_Read_Name(AnyData* a);
// Factory: aggregate 0, change flag set. Power-up: change flag set.
void FEA_Factory_Init();
void FEA_PowerUp_Init();
void FEA_Set_Aggregate_SetupCount(uint32_t count);
void FEA_Set_Setup_Change_Flag();

// Method handler.
int FEA_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);
