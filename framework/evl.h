// The event-log register (class 31, one object at handle 0x1000): the
// event records in the Event Log Controller's log memory (`ELC_MHandle`),
// each in its 26-byte stored form (framework/evr.h), and the register
// through which protocol clients read them.
//
// A read of event n (method 21) answers tag 40 with an `EVL_Entry` written
// into the caller's buffer: the stored size and the decoded record, whose
// cause and effect values are shown as texts where the handle is a boolean
// register holding a boolean (its on- or off-text, the label when one is
// programmed) or an enumerated register holding a uint16 (the text of that
// value).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/evr.h"
#include "host/timestamp.h"

inline constexpr uint16_t EVL_CLASS_ID = 31;

// What a read of one event answers (tag 40) in the caller's buffer. It is
// an internal record, not a wire form: the protocol writes its fields one by
// one. The values are whole AnyData cells; a text value points at a text
// that stays put (a constant, a default text or a label).
struct EVL_Entry {
  uint32_t size;       // the stored size of the record (26)
  EventRecord record;  // the record, values converted for display
};
// Bytes a caller's buffer must hold for method 21 (the entry, or the
// extended exception of a failed read).
inline constexpr std::size_t EVL_ENTRY_BUFFER = sizeof(EVL_Entry) > ANYDATA_MIN_RESULT_BUFFER
                                                    ? sizeof(EVL_Entry)
                                                    : ANYDATA_MIN_RESULT_BUFFER;
// Copies the entry a tag-40 answer points at; false for any other answer.
bool EVL_Get_Entry(const AnyData* a, EVL_Entry* out);

// Time of the last read of the event log (set at factory init).
extern TimeStamp last_access_time;

// Security levels of the register's methods.
extern const std::array<MethodSecurity, 19> EVL_Reg_MethodSecurity;

// Appends one record to the event log; 1 when written. The caller holds
// the event lock (`ELC_write_log` does).
int EVL_Write_EventRecord(const EventRecord* record);
// Reads record n back as stored: 1 and the decoded record, 0 when the log
// does not (or no longer) hold it.
int EVL_Read_EventRecord(uint32_t record_number, EventRecord* out);
// Records the log holds, and the number of records ever written (0 while
// there is no log).
uint32_t EVL_Num_Events();
uint32_t EVL_Record_Counter();

void EVL_Factory_Init();  // sets last_access_time
void EVL_PowerUp_Init();  // nothing

// Method handler.
int EVL_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);
