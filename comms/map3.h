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
inline constexpr uint16_t MAP3_LOG_FIRST = 3968;     // log registers 3968 to 4037
inline constexpr uint16_t MAP3_LOG_LAST = 4037;
inline constexpr uint16_t MAP3_WF_LOG_FIRST = 3988;  // the waveform recorders' logs (indices 20 to 33)
inline constexpr uint16_t MAP3_WF_LOG_LAST = 4001;
inline constexpr uint16_t MAP3_EVENT_LOG = 4096;
inline constexpr uint16_t MAP3_CAL_FIRST = 4992;     // calendar registers 4992 to 5002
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
int MapWriteLabel(uint16_t handle, uint16_t method, const VYNType* argument, ipStream* stream,
                  Map3Scratch* scratch);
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

// ---- waveform scaling -------------------------------------------------------------
//
// A waveform record (little-endian): a 30-byte header {u16 next slot; u16
// slots filled; f32 sampling frequency; f32 scale; i16 offset; u16 slot count;
// u16 samples per half cycle; u16 slot size; u16 frozen; u32 trigger seconds;
// u32 trigger microseconds}, then the slots {u16 gain stage; u32 seconds; u32
// microseconds; i16 samples[]}.

inline constexpr std::size_t MAP3_WF_GAIN_CODES = 12;
inline constexpr std::size_t MAP3_WF_HEADER_SIZE = 30;
inline constexpr std::size_t MAP3_WF_SLOT_HEADER_SIZE = 10;
// The float nearest the square root of 2 over 32768.
inline constexpr float MAP3_WF_SQRT2_OVER_32768 = 4.3158372e-05f;

// What the calculation core says of one gain stage: the sample offset
// (`WFR_Offset`), the scale (`Scale` x `CALC_getCalConst`) and the polarity
// of the measurement channel the stage feeds (`CALC_channelPolarity` of
// `Raw_to_QRT_Channel`; +1 for a channel without a polarity entry).
struct Map3GainFigures {
  int16_t offset;
  float scale;
  float polarity;
};
Map3GainFigures MAP3_JQ_gain_figures(uint16_t gain_code);

// The sum of (sample + offset)^2 over the samples (little-endian i16).
uint64_t MAP3_JQ_partialRmsSqd(const uint8_t* samples, uint16_t count, int16_t offset);
// Fills factors[] with each gain code's factor (0 for codes without slots),
// sets `common` to the code of the largest factor (the first on a tie) and
// writes the common scale and offset into the record's header. 1 when some
// filled slots have another gain code. The record must be well formed
// (MAP3_wf_record_ok).
int MAP3_JQ_determineWfScaling(uint8_t* record, float* factors, uint16_t* common);
// The same from the given figures of the 12 gain codes (a copy taken where
// the calculation core may be read).
int MAP3_JQ_determineWfScalingWith(uint8_t* record, const Map3GainFigures* figures, float* factors, uint16_t* common);
// Every sample s of the slot becomes (s + offset[code]) x factor[code] /
// factor[common] - offset[common], truncated toward zero to 16 bits; the
// slot's gain code becomes `common`.
void MAP3_JQ_Scale_Current_Cycle_Data(uint8_t* slot, const float* factors, uint16_t samples, uint16_t code,
                                      uint16_t common);
// The same with the two gain codes' offsets given.
void MAP3_JQ_Scale_Current_Cycle_DataWith(uint8_t* slot, int16_t from_offset, int16_t to_offset, const float* factors,
                                          uint16_t samples, uint16_t code, uint16_t common);
// A record whose header describes its slots consistently, whose gain codes
// are all below 12 and which lies within `length` bytes.
bool MAP3_wf_record_ok(const uint8_t* record, std::size_t length);
