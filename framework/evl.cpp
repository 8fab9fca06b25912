// The event-log register's record store.
#include "framework/evl.h"

#include <cstring>

#include "framework/elc.h"
#include "framework/map2.h"
#include "host/time_ravo.h"
#include "storage/dmm.h"

TimeStamp last_access_time{};

namespace {

// The controller's handle names the event log only while it is a log of
// event records; a stale handle is never written or read through.
bool event_log_ready() {
  if (ELC_MHandle < 1 || ELC_MHandle > DMM_NUM_OBJECTS) return false;
  const DmmObjectRecord& object = DmmObject[ELC_MHandle - 1];
  return object.owner == HANDLE_EVENT_LOG && object.record_size == EVR_RECORD_SIZE;
}

}  // namespace

int EVL_Write_EventRecord(const EventRecord* record) {
  if (!event_log_ready()) return 0;
  EventRecordBytes bytes = EVR_encode_record(*record);
  return DMM_memwrite(ELC_MHandle, bytes.data());
}

int EVL_Read_EventRecord(uint32_t record_number, EventRecord* out) {
  // The log hands back {u32 stored size; record}.
  uint8_t buffer[sizeof(uint32_t) + EVR_RECORD_SIZE];
  if (!event_log_ready()) return 0;
  if (DMM_memread(ELC_MHandle, record_number, buffer) == 0) return 0;
  uint32_t size = 0;
  std::memcpy(&size, buffer, sizeof size);
  if (size != EVR_RECORD_SIZE) return 0;
  *out = EVR_decode_record(buffer + sizeof(uint32_t));
  return 1;
}

uint32_t EVL_Num_Events() { return DMM_getNumRecords(ELC_MHandle); }

uint32_t EVL_Record_Counter() { return DMM_GetCounter(ELC_MHandle); }

void EVL_Factory_Init() { TimeGet(&last_access_time); }

void EVL_PowerUp_Init() {}
