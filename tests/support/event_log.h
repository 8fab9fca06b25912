// The event log of a test: a fresh one (factory depth, default cutoff), with
// eventing on or as it was, and the records written to it since.
#pragma once
#include <cstdint>
#include <vector>

#include "framework/anydata.h"
#include "framework/elc.h"
#include "framework/evl.h"
#include "framework/evr.h"
#include "storage/dmm.h"

namespace fixture {

inline void fresh_event_log() {
  ELC_Depth = AnyData_Make(ADT_UINT32, ELC_DEPTH_DEFAULT);
  ELC_CutoffPri = AnyData_Make(ADT_UINT32, ELC_CUTOFF_DEFAULT);
  DMM_Factory_Init(1);
  ELC_Factory_Init();
  EVL_Factory_Init();
  ELC_PowerUp_Init();
}

inline void reset_event_log() {
  fresh_event_log();
  EVR_enable_eventing();
}

// The records the event log holds, oldest first.
inline std::vector<EventRecord> logged_events() {
  std::vector<EventRecord> records;
  const uint32_t counter = EVL_Record_Counter();
  const uint32_t held = EVL_Num_Events();
  for (uint32_t n = counter - held; n < counter; ++n) {
    EventRecord r;
    if (EVL_Read_EventRecord(n, &r)) records.push_back(r);
  }
  return records;
}

}  // namespace fixture
