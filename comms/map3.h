// Map3: the VYN protocol's entry into the object framework.
//
// For each method invocation of a program (handle, method number, argument
// node) Map3 checks the handle, routes the method to its converter, turns the
// argument node into an AnyData, calls Map2 with the calling port's requester
// handle and writes the result, or the exception Map2 left, into the result
// stream in the value encoding. It also turns log records (data recorder,
// waveform, event log) into their protocol form, the waveform samples brought
// to one common scale.
//
// Map3 keeps no state: the result stream and the scratch buffer belong to the
// caller (one per connection), and handlers of Map2 write variable-length
// results (texts, arrays, log records) into that scratch buffer.
//
// Answers: Map3 and every route answer 1 when the result (a value or an
// exception) was written, 0 when it did not fit; the stream is then back where
// the failed item began. Every failure inside a call travels as an exception
// in the results.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "comms/vynt.h"
#include "framework/anydata.h"

// The scratch buffer of one method call.
inline constexpr std::size_t MAP3_SCRATCH_SIZE = 4352;
using Map3Scratch = AnyBuffer<MAP3_SCRATCH_SIZE>;

// Handles Map3 treats specially.
inline constexpr uint16_t MAP3_LOG_FIRST = 3968;  // log registers 3968 to 4037
inline constexpr uint16_t MAP3_LOG_LAST = 4037;
inline constexpr uint16_t MAP3_WF_LOG_FIRST = 3988;  // the waveform recorders' logs (indices 20 to 33)
inline constexpr uint16_t MAP3_WF_LOG_LAST = 4001;
inline constexpr uint16_t MAP3_EVENT_LOG = 4096;
inline constexpr uint16_t MAP3_CAL_FIRST = 4992;  // calendar registers 4992 to 5002
inline constexpr uint16_t MAP3_CAL_LAST = 5002;
inline constexpr uint16_t MAP3_BAD_RECORD_CAUSE = 3456;  // the Diagnostics module

// Records a log read returns at most; a waveform log returns one.
inline constexpr uint32_t MAP3_MAX_LOG_RECORDS = 15;
// A log record after which fewer bytes remain is taken back and ends the read.
inline constexpr std::size_t MAP3_LOG_MIN_ROOM = 10;

// The requester of every Map2 call Map3 makes: the comm port of the calling
// task.
uint16_t MAP3_get_callers_handle();

int Map3(uint32_t handle, uint16_t method, const VYNType* argument, ipStream* result, Map3Scratch* scratch);

// ---- converters ---------------------------------------------------------------

// An AnyData in its protocol form.
int MapAnyDataToVYN(const AnyData* value, ipStream* stream);
// An argument node as an AnyData. Arrays, texts, calendars and profiles are
// written into the buffer `value` points at, which must hold
// MAP3_SCRATCH_SIZE bytes; simple values go in place. 0 for a node that has
// no AnyData form (or does not fit the buffer).
int MapVYNToAnyData(AnyData* value, const VYNType* node);
// Key 7, structure key 7, code and value, the text only when it is not
// empty, F3.
int MapExceptionToVYN(uint32_t code, uint32_t value, const char* text, ipStream* stream);
// One log record (tag 35, 36 or 40) with its record number; a waveform
// record is rescaled in place to its common scale first.
int MapLogDataToVYN(uint32_t record_number, const AnyData* record, ipStream* stream);

// ---- routes -------------------------------------------------------------------

int MapReadValue(uint16_t handle, const VYNType* argument, ipStream* stream, Map3Scratch* scratch);
int MapWriteValue(uint16_t handle, const VYNType* argument, ipStream* stream, Map3Scratch* scratch);
int MapWriteLabel(uint16_t handle, uint16_t method, const VYNType* argument, ipStream* stream, Map3Scratch* scratch);
int MapMethodsWithParameters(uint16_t handle, uint16_t method, const VYNType* argument, ipStream* stream,
                             Map3Scratch* scratch);
int MapModuleReadHandles(uint16_t handle, uint16_t method, ipStream* stream, Map3Scratch* scratch);
int MapModuleWriteInputHandles(uint16_t handle, const VYNType* argument, ipStream* stream, Map3Scratch* scratch);
int MapEVLReadAlarms(uint16_t handle, ipStream* stream, Map3Scratch* scratch);
int MapCalRegWriteMethods(uint16_t handle, uint16_t method, const VYNType* argument, ipStream* stream,
                          Map3Scratch* scratch);

// ---- log reads ------------------------------------------------------------------

// Where a read of records first..last starts in a log holding oldest..newest
// (32-bit record numbers that wrap): 1 and the start, or 0 when the range
// holds nothing of the log.
int MapDetermineStart(uint32_t first, uint32_t last, uint32_t newest, uint32_t oldest, uint32_t* start);
// 1 when the record may be sent. A data-recorder record with an entry that is
// not a simple number is rejected, and a diagnostic event is logged.
int Map3_Verify_VYN_Log(uint16_t handle, const AnyData* record, uint32_t record_number);
