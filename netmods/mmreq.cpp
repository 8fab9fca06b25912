// The request exchange the Modbus master modules share.
#include "netmods/mmreq.h"

#include "framework/dtreg.h"
#include "framework/modhelp.h"
#include "host/pos_time.h"
#include "host/time_ravo.h"
#include "netmods/mmo.h"

// Carries a request from queuing to its report: MMREQ_queue stores id and time and sets pending,
// MMREQ_take_result accepts the result with that id, and a later step reports success or failure
// on the outputs. MMREQ_map withdraws a queued request before its instance goes away.
void MMREQ_show_pending(const MMExchangeOutputs& out, uint32_t pending) {
  const uint32_t on = pending != 0 ? 1 : 0;
  if (out.pending->type == ADT_BOOLEAN && out.pending->v.u32 == on) return;
  AnyData_Set_Boolean(out.pending, on);
  TimeGet(out.pending_stamp);
}

// The update period is the milliseconds from queuing to this report, so it includes the wait for
// the step.
void MMREQ_report_success(const MMExchangeOutputs& out, const MMRequestState& s, bool no_period) {
  AnyData_Set_Boolean(out.status, 1);
  DT_GenPulse(out.succeeded);
  MODHELP_not_available(out.exception_code);
  if (no_period)
    MODHELP_not_available(out.update_period);
  else
    AnyData_Set_Fixed3(out.update_period, static_cast<int32_t>(posTickCount() - s.time));
}

void MMREQ_report_failure(const MMExchangeOutputs& out, const MMResultStatus& r, bool status) {
  if (status) AnyData_Set_Boolean(out.status, 0);
  DT_GenPulse(out.failed);
  MODHELP_not_available(out.update_period);
  // Without an exception the code is withdrawn, so one from an earlier reply does not linger.
  if (r.exception != 0)
    AnyData_Set_UINT32(out.exception_code, r.code);
  else
    MODHELP_not_available(out.exception_code);
}

void MMREQ_not_available(const MMExchangeOutputs& out) {
  for (AnyData* cell : {out.pending, out.status, out.succeeded, out.failed, out.exception_code, out.update_period})
    MODHELP_not_available(cell);
}

bool MMREQ_queue(MMRequestState& s, uint16_t module, int queue, uint32_t kind, uint32_t direction,
                 MODMASTRequestCallback request, MODMASTResultCallback result) {
  s.time = posTickCount();
  // Id and time are replaced even if the queue then refuses the node; pending is not touched in
  // that case.
  s.id = MODMASTGetNextRequestId(queue);
  const ModbusMasterRequest node{
      .id = s.id, .module = module, .kind = kind, .reserved = direction, .request = request, .result = result};
  if (MODMASTQAdd(&node, queue) != 0) return false;
  s.pending = 1;
  return true;
}

bool MMREQ_remove(uint16_t module, int queue) {
  // The registration test comes first, so queue -1 is never searched.
  return MMO_isRegistered(queue) != 0 && MODMASTQFindAndRemove(module, queue) == 0;
}

// Clearing pending alone would leave last_pending at 1, which MMREQ_result_arrived takes for a
// result.
void MMREQ_forget_removed(MMRequestState& s) {
  s.pending = 0;
  s.last_pending = 0;
}

// Leaves pending alone; clearing it is up to the calling callback.
bool MMREQ_take_result(MMRequestState& s, const MODMASTResult* r) {
  if (r == nullptr || r->request_id != s.id) return false;
  s.result = MMResultStatus{r->success, r->exception, r->exception_code};
  return true;
}

int MMREQ_map(const MMModuleSide& side, uint16_t i, uint16_t method, AnyData* a, uint16_t requester) {
  const ModuleType& t = *side.type;
  const bool removes = method == VYN_INT_DESTROY || (side.sanity_removes && method == VYN_INT_SANITY_CHECK);
  // Must precede the helper's handling, while the instance still exists; the range test protects
  // the flag lookup.
  if (removes && i < t.registers->instances && t.not_created[i] == 0) side.remove_request(i);
  const int ok = MODHELP_map(t, i, method, a, requester);
  // Runs after the helper, so the in-use flags reflect the instance's new state.
  if (ok && (method == VYN_WRITE_STATE || removes)) MMO_updateConnectionStatus();
  return ok;
}

int MMREQ_reply_status(AnyData* a, const AnyData& status) {
  const uint32_t on = AnyData_CastTo_Boolean(&status) != 0 ? 1 : 0;
  // With a usable pointer the answer goes through it, otherwise into `a` itself.
  if (AnyData_IsPointerTag(a->type) && a->v.ptr != nullptr)
    AnyData_Set_Boolean_Point(a, on);
  else
    AnyData_Set_Boolean(a, on);
  return 1;
}
