// Waveform log memory: allocation, the current record, half-cycle writes,
// freezing and reads.
#include "storage/dmm_wf.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "framework/anydata.h"
#include "framework/fac.h"
#include "framework/record_fields.h"
#include "host/ravo_interfaces.h"
#include "measure/demo.h"
#include "storage/cmt.h"
#include "storage/dmm.h"
#include "storage/dmm_buf.h"
#include "variant.h"

namespace {

// Keeps waveform records that are filled slot by slot, closed by a trigger and read back by
// number. An operation tests the 1-based handle, takes the object's lock, finds the current record
// and works on its header bytes through get and put. Pool logs are handled here through page
// pointers and the cursor, while buffered logs go to the dmmbuf_ functions for the current record,
// the freeze and the read. A record has to be started with DMM_WF_Write_Header before DMM_WF_Write
// accepts half cycles for it.
bool valid_handle(uint16_t handle) { return handle >= 1 && handle <= DMM_NUM_OBJECTS; }

using record_field::get;
using record_field::put;

using namespace dmm_wf_field;

bool pool_log(const DmmObjectRecord& object) {
  return object.kind == DMM_KIND_WAVEFORM_LOG && object.location == DMM_LOCATION_HIGH_SPEED;
}
bool buffered_log(const DmmObjectRecord& object) {
  return object.kind == DMM_KIND_WAVEFORM_LOG && object.location == DMM_LOCATION_BUFFERED;
}

// The record being filled; null when there is none. The caller holds the
// object's lock.
uint8_t* current_record(uint16_t handle) {
  // An object of another kind matches neither test and gets null, which the callers turn into a
  // return of 0.
  const DmmObjectRecord& object = DmmObject[handle - 1];
  if (pool_log(object)) return dmm_wf_hsGetCurrentMemPtr(handle);
  if (buffered_log(object)) return dmmbuf_getCurrentBufPtr(handle);
  return nullptr;
}

// The header of a record describes slots that fit the object's records.
bool header_fits(const uint8_t* record, uint32_t record_size) {
  const uint16_t slots = get<uint16_t>(record + kSlotCount);
  const uint16_t slot_size = get<uint16_t>(record + kSlotSize);
  // Zero slots is refused because DMM_WF_Write takes the next slot modulo this count. For 14 slots
  // of 128 samples the slot size must be 2 x 128 + 10 = 266, and 30 + 14 x 266 = 3754 bytes must
  // fit.
  return slots != 0 && DMM_WF_HEADER_SIZE + std::size_t{slots} * slot_size <= record_size &&
         slot_size == 2u * get<uint16_t>(record + kSamples) + DMM_WF_SLOT_HEADER_SIZE;
}

// Nothing filled, not frozen, trigger time 0.
void restart(uint8_t* record) {
  // The format fields and the old slot bytes stay; the filled count of 0 is what makes those slots
  // stale.
  put<uint16_t>(record + kNextSlot, 0);
  put<uint16_t>(record + kFilled, 0);
  put<uint16_t>(record + kFrozen, 0);
  put<uint32_t>(record + kTriggerSeconds, 0);
  put<uint32_t>(record + kTriggerMicros, 0);
}

void mark_current(uint16_t handle) {
  if (pool_log(DmmObject[handle - 1])) DMMSTORE_markPageChange(DMM_runTimeObject[handle - 1].current_page);
}

}  // namespace

uint8_t* dmm_wf_hsGetCurrentMemPtr(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return nullptr;
  const uint16_t page = DMM_runTimeObject[dmm_handle - 1].current_page;
  return page != 0 ? DMM_GetMemoryPtr(page) : nullptr;
}

float dmm_wf_samplingFrequency(uint16_t filled, uint16_t samples) {
  const float rate = DMM_getHalfCycleFreq(filled) * static_cast<float>(samples);
  // The comparison is false for NaN as well as for 0 and negatives, so those and infinity fall
  // through to the nominal rate: at 60 Hz with 128 samples, 2 x 60 x 128 = 15360.
  if (rate > 0.0f && std::isfinite(rate)) return rate;
  // No half-cycle timing on this host: the nominal rate.
  return 2.0f * static_cast<float>(AnyData_CastTo_UINT32(&FAC_NomFreqNum)) * static_cast<float>(samples);
}

void dmm_wf_freezeRecord(uint8_t* record, const TimeStamp& time, int16_t offset, float scale) {
  put<uint16_t>(record + kFrozen, 1);
  put<uint32_t>(record + kTriggerSeconds, time.seconds);
  put<uint32_t>(record + kTriggerMicros, time.microseconds);
  put<int16_t>(record + kOffset, offset);
  // The filled count is read from the record, so a partly filled one gets the rate over the half
  // cycles it has. The next-slot field is left alone: in a full record it points at the oldest
  // slot.
  put<float>(record + kFrequency,
             dmm_wf_samplingFrequency(get<uint16_t>(record + kFilled), get<uint16_t>(record + kSamples)));
  put<float>(record + kScale, scale);
}

void WFR_RAVO_copyDemoSamples(uint8_t* destination, uint16_t recorder, uint16_t samples, uint32_t slot) {
  constexpr uint32_t half = WFDEMO_SAMPLES / 2;
  const uint32_t first = (slot % 2) * half;
  for (uint32_t j = 0; j < samples; ++j) {
    // Multiplying before dividing keeps the fraction: with 16 samples, j = 5 in slot 3 reads 64 +
    // 5 x 64 / 16 = 84. With 512 samples each demo value repeats 8 times. As j stays below
    // samples, the index never leaves its half of the row.
    const int16_t value = recorder < WFDEMO_ROWS ? wfdemo_array[recorder][first + j * half / samples] : 0;
    put<int16_t>(destination + 2 * std::size_t{j}, value);
  }
}

int DMM_Allocate_WF_Memory_And_Set_Counter(uint16_t owner, uint16_t* dmm_handle, uint16_t slots, uint16_t samples,
                                           uint16_t depth, uint32_t preset, uint16_t location) {
  *dmm_handle = 0;
  if (slots == 0 || samples == 0 || depth == 0) return 1;
  const uint32_t size = DMM_WF_RecordSize(slots, samples);
  // 64 slots of 512 samples would need 30 + 64 x 1034 = 66206 bytes and is refused with the handle
  // already 0.
  if (size > 0xFFFF) return 0;  // no record is that large
  return dmm_allocateLog(dmm_handle, owner, DMM_KIND_WAVEFORM_LOG, size, depth, preset, location,
                         [](DmmObjectRecord& r) {
                           // One block of page_count contiguous pages is asked for per record,
                           // depth blocks in all; a first page of 0 reports that there was no
                           // room.
                           r.page_count = DMM_ConvertToPages(r.record_size);
                           r.first_page = DMM_GetContiguousBlocks(r.page_count, r.depth);
                           return r.first_page != 0;
                         });
}

int DMM_Deallocate_WF_Memory(uint16_t* dmm_handle) { return DMM_DeallocateMemory(dmm_handle); }

int DMM_WF_Write_Header(uint16_t dmm_handle, uint16_t slots, uint16_t samples) {
  if (!valid_handle(dmm_handle)) return 0;
  {
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    uint8_t* record = current_record(dmm_handle);
    if (record == nullptr || slots == 0) return 0;
    // Compared with the allocated size, so a smaller format may go into a larger record: 24 slots
    // of 16 samples need 1038 bytes and fit a log made for 28 of 32, which has 2102.
    if (DMM_WF_RecordSize(slots, samples) > DmmObject[dmm_handle - 1].record_size) return 0;
    put<uint16_t>(record + kSlotCount, slots);
    put<uint16_t>(record + kSamples, samples);
    // header_fits demands exactly this value; with any other, later writes and pool reads would be
    // refused.
    put<uint16_t>(record + kSlotSize, static_cast<uint16_t>(2 * samples + DMM_WF_SLOT_HEADER_SIZE));
    restart(record);
    mark_current(dmm_handle);
  }
  // Signalled after the inner block has released the object's lock, as in the freeze and the
  // unfreeze.
  DMMSTORE_signalDmmPageChange(dmm_handle);
  return 1;
}

int DMM_WF_Write(uint16_t dmm_handle, uint16_t recorder, const TimeStamp& start, const int16_t* /*samples*/,
                 uint16_t gain_stage) {
  if (!valid_handle(dmm_handle)) return 0;
  // The COMTRADE destination is asked before the log's lock is taken.
  uint8_t* destination = nullptr;
  uint32_t destination_slot = 0;
  if constexpr (variant::kHasComtrade) destination = CMTOBJ_getHalfCycleDestLocation(recorder, &destination_slot);

  DmmLock object_lock(DMM_objectLock(dmm_handle));
  uint8_t* record = current_record(dmm_handle);
  // Any nonzero frozen value stops the write, and the COMTRADE copy with it, since both are made
  // below.
  if (record == nullptr || get<uint16_t>(record + kFrozen) != 0) return 0;
  if (!header_fits(record, DmmObject[dmm_handle - 1].record_size)) return 0;
  const uint16_t slot_count = get<uint16_t>(record + kSlotCount);
  const uint16_t slot_size = get<uint16_t>(record + kSlotSize);
  const uint16_t samples_per_half_cycle = get<uint16_t>(record + kSamples);
  const uint16_t next = get<uint16_t>(record + kNextSlot) % slot_count;
  // Slot 3 of 266 bytes starts at 30 + 798 = 828. Slot sizes that pass header_fits are even, so
  // clearing bit 0 changes nothing for them.
  uint8_t* slot = record + DMM_WF_HEADER_SIZE + ((std::size_t{slot_size} * next) & ~std::size_t{1});

  // The host has no signal processor's sample memory to copy from: both the
  // log's slot and a COMTRADE destination get the recorder's demo samples,
  // each the half period its own slot index stands for.
  const std::array<std::pair<uint8_t*, uint32_t>, 2> targets{{{slot, next}, {destination, destination_slot}}};
  for (const auto& [to, index] : targets) {
    if (to == nullptr) continue;
    put<uint16_t>(to, gain_stage);
    put<uint32_t>(to + 2, start.seconds);
    put<uint32_t>(to + 6, start.microseconds);
    // The sample count comes from the log's header for both targets, so a COMTRADE destination
    // needs room for 10 + 2 x that many bytes.
    WFR_RAVO_copyDemoSamples(to + DMM_WF_SLOT_HEADER_SIZE, recorder, samples_per_half_cycle, index);
  }
  put<uint16_t>(record + kNextSlot, static_cast<uint16_t>((next + 1) % slot_count));
  const uint16_t filled = get<uint16_t>(record + kFilled);
  // Filled stops at the slot count while next slot keeps wrapping, so from then on each write
  // replaces the oldest half cycle.
  if (filled < slot_count) put<uint16_t>(record + kFilled, static_cast<uint16_t>(filled + 1));
  mark_current(dmm_handle);
  return 1;
}

int DMM_WF_Is_WF_Full(uint16_t dmm_handle) {
  if (!valid_handle(dmm_handle)) return 0;
  DmmLock object_lock(DMM_objectLock(dmm_handle));
  const uint8_t* record = current_record(dmm_handle);
  if (record == nullptr) return 0;
  return get<uint16_t>(record + kFilled) >= get<uint16_t>(record + kSlotCount) ? 1 : 0;
}

int DMM_WF_Is_Full_So_TriggerFreeze(uint16_t dmm_handle, const TimeStamp& time, int16_t offset, float scale) {
  if (!valid_handle(dmm_handle)) return 0;
  {
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    const DmmObjectRecord& object = DmmObject[dmm_handle - 1];
    // Fullness is not tested here: a caller that wants a complete record asks DMM_WF_Is_WF_Full
    // first. The cursor below is moved for pool logs alone.
    if (buffered_log(object)) {
      if (dmmbuf_wfTriggerFreeze(dmm_handle, time, offset, scale) == 0) return 0;
    } else {
      uint8_t* record = current_record(dmm_handle);
      if (record == nullptr) return 0;
      dmm_wf_freezeRecord(record, time, offset, scale);
      // Must come before the cursor moves, or the next record's page would be marked instead of
      // the closed one's.
      mark_current(dmm_handle);
      DmmRunTimeRecord& cursor = DMM_runTimeObject[dmm_handle - 1];
      cursor.record_counter += 1;
      // Keeps record n in block n mod depth, which DMM_WF_Read relies on: with depth 4, closing
      // record 7 makes the counter 8 and returns to the first block. The block keeps its old
      // bytes, so a frozen record there refuses writes until it is restarted.
      cursor.current_page =
          cursor.record_counter % object.depth == 0 ? object.first_page : DMM_GetNextPage(cursor.current_page);
      if (cursor.records_held < object.depth) cursor.records_held += 1;
    }
  }
  DMMSTORE_signalDmmPageChange(dmm_handle);
  return 1;
}

int DMM_WF_UnFreezeSome(uint16_t dmm_handle, uint32_t keep) {
  if (!valid_handle(dmm_handle)) return 0;
  {
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    // Tested before DMM_setNumRecords, so the held count of another kind of object is not changed.
    if (DmmObject[dmm_handle - 1].kind != DMM_KIND_WAVEFORM_LOG) return 0;
    // Records held first: a full buffered ring frees its slots, so the
    // current record exists again.
    DMM_setNumRecords(dmm_handle, keep);
    uint8_t* record = current_record(dmm_handle);
    if (record == nullptr) return 0;
    restart(record);
    mark_current(dmm_handle);
  }
  DMMSTORE_signalDmmPageChange(dmm_handle);
  return 1;
}

int DMM_WF_Read(uint16_t dmm_handle, uint32_t record_number, void* destination, int header_only) {
  if (!valid_handle(dmm_handle)) return 0;
  uint32_t held = 0;
  bool buffered = false;
  {
    DmmLock object_lock(DMM_objectLock(dmm_handle));
    const DmmObjectRecord& object = DmmObject[dmm_handle - 1];
    if (object.kind != DMM_KIND_WAVEFORM_LOG || object.depth == 0) return 0;
    const uint32_t counter = DMM_GetCounter(dmm_handle);
    held = DMM_getNumRecords(dmm_handle);
    // With counter 10 and 4 held, records 6 to 9 pass. The first test keeps the unsigned
    // subtraction from wrapping.
    if (record_number >= counter || counter - record_number > held) return 0;
    buffered = buffered_log(object);
    if (!buffered) {
      uint16_t block = object.first_page;
      for (uint32_t i = 0; i < record_number % object.depth && block != 0; ++i) block = DMM_GetNextPage(block);
      const uint8_t* record = DMM_GetMemoryPtr(block);
      // Once the pool is full, the oldest record held shares its block with the one being filled;
      // this test refuses it after the restart has cleared the flag.
      if (record == nullptr || get<uint16_t>(record + kFrozen) != 1) return 0;
      if (!header_fits(record, object.record_size)) return 0;
      const std::size_t length = header_only != 0
                                     ? DMM_WF_HEADER_SIZE
                                     : DMM_WF_HEADER_SIZE + std::size_t{get<uint16_t>(record + kSlotCount)} *
                                                                get<uint16_t>(record + kSlotSize);
      // header_fits has bounded the length by the record size. Unfilled slots are copied too, so a
      // reader must go by the filled count.
      std::memcpy(destination, record, length);
    }
  }
  if (buffered && dmmbuf_wfReadRecord(dmm_handle, record_number, destination, header_only) == 0) return 0;
  const uint32_t after = DMM_GetCounter(dmm_handle);
  // The buffered read runs without the lock taken above, so the counter may have moved: record 6
  // of 10 with 4 held is refused once the counter is 11. After a 0 the destination may already be
  // overwritten and must not be used.
  return record_number < after && after - record_number <= held ? 1 : 0;
}
