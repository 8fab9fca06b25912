// The Clock module's time settings that the UTC/local switch of the time
// utilities reads: the time sync type (0 UTC, 1 local), the time-zone
// offset in seconds, the daylight-saving flag (on while daylight saving is
// on) and the daylight-saving offset in seconds.
#pragma once
#include <cstdint>

#include "framework/anydata.h"

// The Clock module's register cells behind the accessors (framework/clk.h):
// Time Sync Type (enumerated), TZ Offset and DST Offset (int32 bounded
// registers) and the DSTFlag output (boolean, or not available).
extern AnyData CLK_TimeSyncType;
extern AnyData CLK_TZOffset;
extern AnyData CLK_DSTFlag;
extern AnyData CLK_DSTOffset;

uint16_t CLK_get_TimeSyncType();
int32_t CLK_get_TZOffset();
// 1 while DSTFlag is on; 0 when it is off or not available.
uint32_t CLK_get_DSTFlag();
int32_t CLK_get_DSTOffset();
