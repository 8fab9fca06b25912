// Services whose full form comes with later parts of the framework. Each
// answers as the framework expects of it until then.
#include "framework/clk_time_settings.h"
#include "framework/revlk.h"

// Until access control exists every call is approved, as with password
// security and the hardware lock switched off.
int REVLK_Map2_Approve_Revenue(uint16_t, uint16_t, AnyData*, uint16_t) { return 1; }

// Clock time settings: UTC with no offsets until the Clock module replaces
// these definitions.
uint16_t CLK_TimeSyncType = 0;
int32_t CLK_TZOffset = 0;
uint32_t CLK_DSTFlag = 0;
int32_t CLK_DSTOffset = 0;

uint16_t CLK_get_TimeSyncType() { return CLK_TimeSyncType; }
int32_t CLK_get_TZOffset() { return CLK_TZOffset; }
uint32_t CLK_get_DSTFlag() { return CLK_DSTFlag; }
int32_t CLK_get_DSTOffset() { return CLK_DSTOffset; }

// The Diagnostics module owns these cells; until it is built they are plain
// cells that nobody reads through a register.
#include "framework/dia_shared.h"
AnyData DIA_Num_Unused_Labels{0, ADT_UINT16, {0}};
AnyData DIA_proc_power_used{0, ADT_FLOAT, {0}};
namespace {
uint32_t g_dia_setup_count = 0;
}
void DIA_setSetupCount(uint32_t count) { g_dia_setup_count = count; }
