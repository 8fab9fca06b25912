// Waveform log memory: a data memory manager object of kind 2 that holds
// the waveform records of one Waveform Recorder. A record is a 30-byte
// header and a ring of half-cycle slots; the recorder's 8 ms step writes the
// latest half cycle into the next slot of the current record, round and
// round, and a trigger freezes the record and moves on to the next one.
//
// Record (little-endian), the same bytes in the pool, in a buffered ring
// slot, in a log file and in a read's copy:
//   0  u16 next slot          2  u16 slots filled (at most the slot count)
//   4  f32 sampling frequency 8  f32 channel scale     12 i16 channel offset
//   14 u16 slot count        16  u16 samples per half cycle
//   18 u16 slot size = 2 x samples + 10               20 u16 frozen (1 complete)
//   22 u32 trigger seconds   26  u32 trigger microseconds
//   30 the slots: {u16 gain stage; u32 start seconds; u32 start
//      microseconds; i16 samples[]}; slot n at 30 + (slot size x n, bit 0
//      cleared).
//
// In the pool every record takes its own block of contiguous pages, the
// blocks chained through their first pages; the cursor's current page is the
// first page of the record being filled. A buffered log's current record is
// its ring's write slot (none while the ring is full).
//
// A waveform log offers every record it holds that is frozen: a read of n is
// refused when n >= C or n < C - H.
//
// Every operation holds the object's lock (storage/dmm.h), so a half-cycle
// write never lands in a record that a freeze has closed.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/regcat.h"
#include "host/timestamp.h"

inline constexpr std::size_t DMM_WF_HEADER_SIZE = 30;
inline constexpr std::size_t DMM_WF_SLOT_HEADER_SIZE = 10;

// Offsets of the record header's fields (the table above).
namespace dmm_wf_field {
inline constexpr std::size_t kNextSlot = 0;
inline constexpr std::size_t kFilled = 2;
inline constexpr std::size_t kFrequency = 4;
inline constexpr std::size_t kScale = 8;
inline constexpr std::size_t kOffset = 12;
inline constexpr std::size_t kSlotCount = 14;
inline constexpr std::size_t kSamples = 16;
inline constexpr std::size_t kSlotSize = 18;
inline constexpr std::size_t kFrozen = 20;
inline constexpr std::size_t kTriggerSeconds = 22;
inline constexpr std::size_t kTriggerMicros = 26;
}  // namespace dmm_wf_field

// Record size of a format: 30 + slots x (10 + 2 x samples).
constexpr uint32_t DMM_WF_RecordSize(uint32_t slots, uint32_t samples) {
  return static_cast<uint32_t>(DMM_WF_HEADER_SIZE) +
         slots * (static_cast<uint32_t>(DMM_WF_SLOT_HEADER_SIZE) + 2 * samples);
}

// The 14 waveform formats: {format, samples per half cycle, half cycles},
// their labels (samples per cycle x cycles, the Format enumeration) and
// their sample skip.
struct WreFormat {
  uint16_t format;
  uint16_t samples;
  uint16_t half_cycles;
};
inline constexpr uint16_t WRE_WF_NumberOfSetupChoices = 14;
// clang-format off
inline constexpr std::array<WreFormat, WRE_WF_NumberOfSetupChoices> WRE_WF_Samples_Cycles_Or_Half_Cycles = {{
    {0, 512, 4}, {1, 256, 8},  {2, 128, 14}, {3, 64, 28},  {4, 32, 28},  {5, 32, 56},   {6, 16, 24},
    {7, 16, 52}, {8, 16, 80},  {9, 16, 108}, {10, 8, 44},  {11, 8, 96},  {12, 8, 144},  {13, 8, 192},
}};
inline constexpr std::array<EnumEntry, WRE_WF_NumberOfSetupChoices> WRE_Format_Enums = {{
    {0, "1024x2"}, {1, "512x4"},  {2, "256x7"},  {3, "128x14"}, {4, "64x14"},  {5, "64x28"},  {6, "32x12"},
    {7, "32x26"},  {8, "32x40"},  {9, "32x54"},  {10, "16x22"}, {11, "16x48"}, {12, "16x72"}, {13, "16x96"},
}};
// clang-format on
struct WreSkip {
  uint16_t format;
  uint16_t skip;
};
// clang-format off
inline constexpr std::array<WreSkip, WRE_WF_NumberOfSetupChoices> WRE_WF_Skip_Table = {{
    {0, 2},  {1, 4},  {2, 8},  {3, 16},   {4, 32},   {5, 32},   {6, 64},
    {7, 64}, {8, 64}, {9, 64}, {10, 128}, {11, 128}, {12, 128}, {13, 128},
}};
// clang-format on

// A waveform log for `owner` (its log register): `depth` records of `slots`
// half cycles of `samples` samples, the record counter starting at `preset`;
// in the pool for location 2 (contiguous blocks), buffered otherwise. Writes
// 0 to the handle first; 1 with no object when slots, samples or depth is 0;
// 0 when there is no room (or the record would not fit 16 bits).
int DMM_Allocate_WF_Memory_And_Set_Counter(uint16_t owner, uint16_t* dmm_handle, uint16_t slots, uint16_t samples,
                                           uint16_t depth, uint32_t preset, uint16_t location);
// Frees the log and zeroes the handle; 1 for a handle outside 1..67, 0 when
// it is not in use.
int DMM_Deallocate_WF_Memory(uint16_t* dmm_handle);
// Starts the current record afresh (nothing filled, not frozen, trigger time
// 0); 0 when there is no current record or the format does not fit it.
int DMM_WF_Write_Header(uint16_t dmm_handle, uint16_t slots, uint16_t samples);
// Appends one half cycle to the current record: the gain stage and start
// time into the next slot, and the samples. With a COMTRADE destination for
// the recorder the slot goes there as well. 0 when there is no current
// record or it is frozen.
int DMM_WF_Write(uint16_t dmm_handle, uint16_t recorder, const TimeStamp& start, const int16_t* samples,
                 uint16_t gain_stage);
// 1 when every slot of the current record has been written.
int DMM_WF_Is_WF_Full(uint16_t dmm_handle);
// Freezes the current record with the trigger time, the channel's offset and
// scale and the sampling frequency, and moves to the next record; 0 when
// there is no current record.
int DMM_WF_Is_Full_So_TriggerFreeze(uint16_t dmm_handle, const TimeStamp& time, int16_t offset, float scale);
// Records held = `keep`, then the current record restarts; 0 for a bad
// handle or when there is still no current record.
int DMM_WF_UnFreezeSome(uint16_t dmm_handle, uint32_t keep);
// Copies frozen record n (its 30-byte header with `header_only`) to the
// destination, which holds the object's record size; 1 when copied.
int DMM_WF_Read(uint16_t dmm_handle, uint32_t record_number, void* destination, int header_only);

// The current record of a pool log (the cursor's current page); null when
// that page is 0. The caller holds the object's lock.
uint8_t* dmm_wf_hsGetCurrentMemPtr(uint16_t dmm_handle);
// Closes a record: frozen 1, the trigger time, the offset, the scale and the
// sampling frequency over its filled half cycles. Without a half-cycle
// frequency (the host has no clock frequency) the rate is the nominal one,
// 2 x nominal frequency x samples per half cycle. The caller holds the
// object's lock.
void dmm_wf_freezeRecord(uint8_t* record, const TimeStamp& time, int16_t offset, float scale);
// The sampling frequency a record of `samples` samples per half cycle gets
// over `filled` half cycles.
float dmm_wf_samplingFrequency(uint16_t filled, uint16_t samples);

// The host's sample copy: the desktop has no signal processor, so a slot is
// filled from the demo waveform row that the log reads serve for that
// recorder. The 128-sample row is one period; a half-cycle slot takes half
// of it, the first 64 samples for an even slot index and the last 64 for an
// odd one, so consecutive slots join into the row's period: sample j of n
// in slot s is row[(s mod 2) x 64 + j x 64 / n]. A recorder without a row
// gets zeros.
void WFR_RAVO_copyDemoSamples(uint8_t* destination, uint16_t recorder, uint16_t samples, uint32_t slot);
