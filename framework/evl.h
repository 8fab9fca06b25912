// The event-log register's record store: the event records in the Event
// Log Controller's log memory (`ELC_MHandle`), each in its 26-byte stored
// form (framework/evr.h).
#pragma once
#include <cstdint>

#include "framework/evr.h"
#include "framework/timestamp.h"

inline constexpr uint16_t EVL_CLASS_ID = 31;

// Time of the last read of the event log (set at factory init).
extern TimeStamp last_access_time;

// Appends one record to the event log; 1 when written. The caller holds
// the event lock (`ELC_write_log` does).
int EVL_Write_EventRecord(const EventRecord* record);
// Reads record n back: 1 and the decoded record, 0 when the log does not
// (or no longer) hold it.
int EVL_Read_EventRecord(uint32_t record_number, EventRecord* out);
// Records the log holds, and the number of records ever written.
uint32_t EVL_Num_Events();
uint32_t EVL_Record_Counter();

void EVL_Factory_Init();   // sets last_access_time
void EVL_PowerUp_Init();   // nothing
