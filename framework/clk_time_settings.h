// The Clock module's time settings that the UTC/local switch of the time
// utilities reads: the time sync type (0 UTC, 1 local), the time-zone
// offset in seconds, the daylight-saving flag (non-zero while daylight
// saving is on) and the daylight-saving offset in seconds.
#pragma once
#include <cstdint>

// The values behind the accessors. The Clock module keeps them; tests may
// set them directly.
extern uint16_t CLK_TimeSyncType;
extern int32_t CLK_TZOffset;
extern uint32_t CLK_DSTFlag;
extern int32_t CLK_DSTOffset;

uint16_t CLK_get_TimeSyncType();
int32_t CLK_get_TZOffset();
uint32_t CLK_get_DSTFlag();
int32_t CLK_get_DSTOffset();
