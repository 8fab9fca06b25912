// What the Modbus master modules that queue requests (import, export and
// device) share: the outcome of their last request, its queuing, and the
// outputs that report the exchange.
//
// Each instance keeps a pending flag, set when its request is queued and
// cleared by its result callback, which runs in the master task under the
// framework lock; the next one-second step reports the stored outcome.
#pragma once
#include <cstdint>

#include "comms/modmast.h"
#include "framework/anydata.h"
#include "host/timestamp.h"

// The outcome of the last matching result.
struct MMResultStatus {
  uint32_t success = 0;
  uint32_t exception = 0;
  uint8_t code = 0;
};

// The working data every requesting instance keeps.
struct MMRequestState {
  uint32_t pending = 0;       // from queuing until the result callback ran
  uint32_t last_pending = 0;  // the pending flag at the end of the previous step
  uint32_t last_enable = 0;   // the Enable value at the end of the previous step
  MMResultStatus result;
  uint32_t id = 0;    // of the last queued request
  uint32_t time = 0;  // millisecond tick when it was queued
};

// The outputs that report the exchange.
struct MMExchangeOutputs {
  AnyData* pending;
  TimeStamp* pending_stamp;
  AnyData* status;
  AnyData* succeeded;  // pulse
  AnyData* failed;     // pulse
  AnyData* exception_code;
  AnyData* update_period;
};

// A result arrived since the previous step.
inline bool MMREQ_result_arrived(const MMRequestState& s) { return s.pending == 0 && s.last_pending == 1; }
// The result was a reply without exception.
inline bool MMREQ_succeeded(const MMResultStatus& r) { return r.success == 1 && r.exception == 0; }

// Pending shown (its time stamp moves when it changes).
void MMREQ_show_pending(const MMExchangeOutputs& out, uint32_t pending);
// The reports of a result: success (Status true, the success pulse, no
// exception code, the update period unless `no_period`) or failure (the
// failure pulse, no update period, the exception code of an exception
// reply). `status` false leaves Status alone.
void MMREQ_report_success(const MMExchangeOutputs& out, const MMRequestState& s, bool no_period = false);
void MMREQ_report_failure(const MMExchangeOutputs& out, const MMResultStatus& r, bool status = true);
// Every output of the exchange not available (the pulses keep their counts).
void MMREQ_not_available(const MMExchangeOutputs& out);

// Queues a request of the module: id and time taken, the node added. True
// when the queue took it (the pending flag is then set).
bool MMREQ_queue(MMRequestState& s, uint16_t module, int queue, uint32_t kind, uint32_t direction,
                 MODMASTRequestCallback request, MODMASTResultCallback result);
// The module's queued request removed when the queue is registered; true
// when one was removed.
bool MMREQ_remove(uint16_t module, int queue);
// A request removed outside the step (destroy, sanity check): the pending
// flags cleared, since no result will come for it.
void MMREQ_forget_removed(MMRequestState& s);
// The result callback's part: false for another request's result (ignored);
// else the outcome stored.
bool MMREQ_take_result(MMRequestState& s, const MODMASTResult* r);

// ---- the method side the three types share ----

inline constexpr uint16_t MMREQ_COMM_STATUS_METHOD = 30061;
struct ModuleType;
// The method handler around the helper's: 30012 (and, with `sanity_removes`,
// 30029) first removes the instance's queued request, forgetting it; after
// an accepted 1031 or 30012 (and that 30029) the Options module's connection
// status is refreshed.
struct MMModuleSide {
  const ModuleType* type;
  void (*remove_request)(uint16_t instance);  // answers nothing; forgets a removed request
  bool sanity_removes;
};
int MMREQ_map(const MMModuleSide& side, uint16_t instance, uint16_t method, AnyData* a, uint16_t requester);
// 30061: the Status output as a boolean.
int MMREQ_reply_status(AnyData* a, const AnyData& status);
