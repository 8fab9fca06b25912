// What the Data Recorder and the Waveform Recorder share: going online
// creates the recorder's log between the setup checks and the sequence
// build, and a build that fails frees the log again.
#pragma once
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "host/timestamp.h"

struct RecorderOnline {
  // The text of the first setup check that fails (the instance's Log State
  // is then not available), null when the instance may go online.
  const char* (*check)(uint16_t instance);
  // Creates the log: 1, or 0 when there is no memory for it.
  int (*create_log)(uint16_t instance);
  // Frees the log again after a refused build.
  void (*destroy_log)(uint16_t instance);
  // After the build, before the setup counter, the state and the
  // completion: the outputs and working state of the first step.
  void (*went_online)(uint16_t instance);
  // After the completion (may be null).
  void (*completed)(uint16_t instance);
};

// Method 1031 with true on an offline instance: the checks (exception 3 with
// the check's text), the log ("Not Enough Memory"), the sequence build with
// the input-handle list (its refusal passed on, the log freed), then
// `went_online`, setup counter + 1, online, completion; boolean true.
int REC_go_online(const ModuleType& type, uint16_t instance, AnyData* a, const RecorderOnline& steps);

// 1 when the argument of 1031 asks an offline instance to go online (the
// helper answers every other case of 1031).
bool REC_is_online_request(const ModuleType& type, uint16_t instance, uint16_t method, const AnyData* a);

// The 16-bit count of a pulse input's register, and whether it differs from
// the count seen last.
uint16_t REC_pulse_count(const ModuleInput& input);
bool REC_new_pulse(const ModuleInput& input);

// The boolean true reply: through the caller's pointer when the AnyData
// holds one, else in place.
int REC_reply_true(AnyData* a);

// A boolean or numeric output and its time stamp.
void REC_set_boolean(AnyData* cell, TimeStamp* stamp, uint32_t value);
void REC_set_records_left(AnyData* cell, TimeStamp* stamp, int32_t value);
void REC_not_available(AnyData* cell, TimeStamp* stamp);
