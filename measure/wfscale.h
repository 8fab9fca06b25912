// Waveform records and their scaling: the record of the waveform recorders'
// logs, sent by the program-message layer (comms/map3.h) and written into
// COMTRADE files (storage/cmtfile.h), scaled from the gain stages of the
// calculation core. The names keep the MAP3_ prefix of the layer they were
// first written for.
//
// A waveform record (little-endian): a 30-byte header {u16 next slot; u16
// slots filled; f32 sampling frequency; f32 scale; i16 offset; u16 slot count;
// u16 samples per half cycle; u16 slot size; u16 frozen; u32 trigger seconds;
// u32 trigger microseconds}, then the slots {u16 gain stage; u32 seconds; u32
// microseconds; i16 samples[]}.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t MAP3_WF_GAIN_CODES = 12;
inline constexpr std::size_t MAP3_WF_HEADER_SIZE = 30;
inline constexpr std::size_t MAP3_WF_SLOT_HEADER_SIZE = 10;
// The float nearest the square root of 2 over 32768.
inline constexpr float MAP3_WF_SQRT2_OVER_32768 = 4.3158372e-05f;

// The header fields the slots are found by.
struct Map3WfHeader {
  uint16_t next_slot;
  uint16_t slots_filled;
  uint16_t slot_count;
  uint16_t samples;
  uint16_t slot_size;
};
Map3WfHeader MAP3_wf_header(const uint8_t* record);
// Where slot n starts in the record.
std::size_t MAP3_wf_slot_offset(const Map3WfHeader& header, uint32_t n);
// The slot index of the k-th half cycle, oldest first: from slot 0, or from
// the ring's next slot when every slot has been written.
uint32_t MAP3_wf_slot_in_order(const Map3WfHeader& header, uint32_t k);
// The slots filled, at most the slot count.
uint32_t MAP3_wf_filled(const Map3WfHeader& header);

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
