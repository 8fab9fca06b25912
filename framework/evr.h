// Events: every notable happening of the meter becomes one event record in
// the event log, written through `EVR_write_event`.
//
// The log takes at most 70 events per second: the 71st event of a second is
// logged in place as the threshold event (state 0, effect the Event Log
// Controller 0x0B80 with "Event log has exceeded its threshold of 70 events
// per second.") and later ones are dropped until the module-execution thread
// resets the count (`ELC_reset_event_counter`, framework/elc.h). Events at or
// below the controller's cutoff priority (default 5) and events written while
// eventing is off are dropped. Nothing is ever reported to the writer.
//
// Any thread may write events; the count is tested and raised under the
// event lock `semevnt` (framework/elc.h), inside the framework lock when the
// writer holds it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/common.h"
#include "host/timestamp.h"

// Handles the event machinery names.
inline constexpr uint16_t EVR_HANDLE = 0x1100;  // the event register (4352)
inline constexpr uint16_t EVR_CLASS_ID = 33;
inline constexpr uint16_t ELC_MODULE_HANDLE = 0x0B80;       // the Event Log Controller (2944)
inline constexpr uint16_t RTD_DIAGNOSTICS_HANDLE = 0x0D80;  // the Diagnostics module (3456), cause of diagnostic events

// Events logged per second before the threshold event.
inline constexpr uint32_t ELC_EVENTS_PER_SECOND = 70;

// One event, as writers build it and as `EVR_decode_record` gives it back.
// The values are whole AnyData cells (flag byte, tag and slot).
struct EventRecord {
  TimeStamp time{};
  uint8_t priority = 0;  // 0 to 255
  uint8_t state = 0;     // 0 for most events, 1/2 alarm on/off, 3 label changes
  uint16_t cause_handle = 0;
  AnyData cause_value{};
  uint16_t effect_handle = 0;
  AnyData effect_value{};
};

// The stored form of an event: 26 bytes, multi-byte fields little-endian.
//   0  u32 seconds          4  u32 microseconds
//   8  u8  priority         9  u8  state
//  10  u16 cause handle    12  6-byte cause value
//  18  u16 effect handle   20  6-byte effect value
// A 6-byte value is {flag byte; tag; 32-bit value}. An in-place value keeps
// its 32 bits. A pointer value (AnyData_IsPointerTag) that is one of the
// constant texts `AnyStr_*` is stored as that text's index
// (`AnyStr_IndexOf`) and read back as the constant itself; any other
// pointer is stored as EVR_NO_REFERENCE for a text (tag 28) and as 0 for
// the other pointer forms, and reads back with a null slot.
inline constexpr std::size_t EVR_RECORD_SIZE = 26;
inline constexpr std::size_t EVR_VALUE_SIZE = 6;
inline constexpr uint32_t EVR_NO_REFERENCE = 0xFFFFFFFF;
using EventRecordBytes = std::array<uint8_t, EVR_RECORD_SIZE>;

void EVR_encode_value(const AnyData* value, uint8_t out[EVR_VALUE_SIZE]);
AnyData EVR_decode_value(const uint8_t in[EVR_VALUE_SIZE]);
EventRecordBytes EVR_encode_record(const EventRecord& record);
EventRecord EVR_decode_record(const uint8_t in[EVR_RECORD_SIZE]);

// Logs one event (see the top of this file). `time` must not be null; the
// values are copied.
void EVR_write_event(const TimeStamp* time, uint8_t priority, uint8_t state, uint16_t cause_handle,
                     const AnyData* cause_value, uint16_t effect_handle, const AnyData* effect_value);
// The same, stamped with the current time (`TimeGet`).
void EVR_writeEventWithCurrentTime(uint8_t priority, uint8_t state, uint16_t cause_handle, const AnyData* cause_value,
                                   uint16_t effect_handle, const AnyData* effect_value);

// Eventing on and off (the start-up order switches it off around the
// factory and power-up steps).
void EVR_enable_eventing();
void EVR_disable_eventing();

// Security levels of the event register's methods.
extern const std::array<MethodSecurity, 12> EVR_MethodSecurity;

// The event register's method handler.
int EVR_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);
