// The master-reset task (see rset.h).
#include "display/rset.h"

#include <array>

#include "display/dis_dat.h"
#include "display/dis_tsk.h"
#include "framework/common.h"
#include "framework/elc.h"
#include "framework/evl.h"
#include "framework/evr.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/revlk.h"
#include "host/amx_ravo.h"
#include "host/debug.h"
#include "host/ravo_interfaces.h"
#include "host/time_ravo.h"
#include "storage/dre.h"
#include "storage/wre.h"

// Empties the logs with ordinary register calls: read the depth, take the module offline, write 0,
// write the old depth back, go online. A request travels from RSET_SendResetMessage through the
// mailbox to RSET_ResetTask, which hands its code to RSET_HandleRequest. The outcome waits in
// rset_LastMasterResetStatus while VYNStoreResetMonitor moves through its states;
// RSET_CheckMasterResetComplete, called separately, turns it into an event once the state reads 3.
uint32_t rset_LastMasterResetStatus = 0;

namespace {

int RSET_mbox = 0;
int rset_filesysStatus = 0;

constexpr uint16_t kDataRecorders = 50;
constexpr uint16_t kWaveformRecorders = 14;
constexpr uint16_t kReadNumRecords = 40;
constexpr uint16_t kNotCreated = 9;

// One Map2 call whose argument and reply share `a`, so callers take the value out before reusing
// the object, or use a fresh Call. `buffer` must stay declared before `a`, whose initialiser uses
// it.
struct Call {
  AnyBuffer<EVL_ENTRY_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  int run(uint16_t handle, uint16_t method, uint16_t requester) { return Map2(handle, method, &a, requester); }
  uint16_t exception_code() const {
    ExtException e{};
    return AnyData_Get_ExtExcept(&a, &e) ? e.code : 0;
  }
};

int set_online(uint16_t module, uint32_t on, uint16_t requester) {
  Call c;
  AnyData_Set_Boolean_Point(&c.a, on);
  return c.run(module, VYN_WRITE_STATE, requester);
}

int write_depth(uint16_t depth_register, uint32_t depth, uint16_t requester) {
  Call c;
  AnyData_Set_UINT32_POINT(&c.a, depth);
  return c.run(depth_register, VYN_WRITE_VALUE, requester);
}

// Step 7: the event log emptied by writing its depth 0 and back, with its
// module offline; 1 when it was emptied and its module is online again.
int empty_event_log(uint16_t requester) {
  const uint16_t depth_register = ELC_Get_EvDepthHandle();
  Call depth;
  if (!depth.run(depth_register, VYN_READ_VALUE, requester)) return 0;
  const uint32_t kept = AnyData_CastTo_UINT32(&depth.a);
  Call parent;
  if (!parent.run(depth_register, VYN_READ_PARENT, requester)) return 0;
  const uint16_t module = AnyData_CastTo_UINT16(&parent.a);
  int emptied = 0;
  if (set_online(module, 0, requester) && write_depth(depth_register, 0, requester))
    emptied = write_depth(depth_register, kept, requester);
  // set_online stands first in the condition so that it runs even when emptying failed; the other
  // order would leave the module offline.
  return set_online(module, 1, requester) && emptied ? 1 : 0;
}

}  // namespace

// The Depth register is the first of each recorder type's setup list.
uint16_t RSET_dataRecorderDepth(uint16_t instance) {
  return COM_Get_Register_Handle(instance, DRE_registers.setups[0]);
}
uint16_t RSET_waveformRecorderDepth(uint16_t instance) {
  return COM_Get_Register_Handle(instance, WRE_registers.setups[0]);
}

void RSET_SendResetMessage(uint32_t code) {
  const std::array<uint32_t, 4> message = {code, 0, 0, 0};
  cjmbsend(&RSET_mbox, message.data(), 0);
}

void RSET_EventSend(uint16_t cause, const AnyData* text) {
  EVR_writeEventWithCurrentTime(30, 0, cause, &AnyStr_ChangedSetup, RSET_EVENT_EFFECT, text);
}

uint16_t RSET_ReadResetLog() {
  Call count;
  if (!count.run(HANDLE_EVENT_LOG, kReadNumRecords, REQUESTER_FRONT_PANEL)) return 0;
  const uint32_t n = AnyData_CastTo_UINT32(&count.a);
  if (n == 0) return 0;
  Call newest;
  // Records are numbered from 0, so with 12 records the newest is 11. The zero test above keeps n
  // - 1 from wrapping round to 4294967295.
  AnyData_Set_UINT32_POINT(&newest.a, n - 1);
  if (!newest.run(HANDLE_EVENT_LOG, VYN_READ_VALUE, REQUESTER_FRONT_PANEL)) return 0;
  EVL_Entry entry{};
  if (!EVL_Get_Entry(&newest.a, &entry)) return 0;
  return entry.record.cause_handle;
}

int RSET_ClearDataRecorders(uint16_t module, uint16_t requester, uint16_t depth_register) {
  Call depth;
  if (!depth.run(depth_register, VYN_READ_VALUE, requester)) {
    // A recorder that does not exist has nothing to clear and counts as success; otherwise one
    // missing module would make the whole reset fail.
    if (depth.exception_code() == kNotCreated) {
      varg_debug("Module not Created %x\n", module);
      return 1;
    }
    varg_debug("Module created but unable to read %x\n", module);
    RSET_EventSend(requester, &AnyStr_FailedToClearRecorder);
    return 0;
  }
  const uint32_t kept = AnyData_CastTo_UINT32(&depth.a);
  int result = 0;
  if (set_online(module, 0, requester)) {
    if (!write_depth(depth_register, 0, requester))
      varg_debug("Failed to set depth to zero %x\n", module);
    else if (write_depth(depth_register, kept, requester))
      result = 1;
    else
      varg_debug("Failed to reset depth %x\n", module);
  }
  // Tried whether or not the steps above worked. If it is refused, even an emptied log counts as
  // failed.
  if (!set_online(module, 1, requester)) {
    varg_debug("Failed to put module back online %x\n", module);
    result = 0;
  }
  if (result == 0) RSET_EventSend(module, &AnyStr_FailedToClearRecorder);
  return result;
}

void RSET_HandleRequest(uint32_t code) {
  if (code != RSET_MASTER_RESET) return;
  Send_To_Display(REVLK_Get_Hardware_Lock_Enable() != 0 ? 37 : 24);
  // Read before anything is emptied: the cause comes from the newest event, which empty_event_log
  // would remove. It then serves as the requester of the clearing calls.
  const uint16_t cause = RSET_ReadResetLog();
  if (REVLK_Get_Hardware_Lock_State() == 0) {
    RSET_EventSend(cause, &AnyStr_MasterResetNotCompleted);
    return;
  }
  // Needed by the writes below and cleared at the end. The refusal above returns before this
  // point, so it has no password to clear.
  REVLK_SetTaskPassword(REVLKJQ_GetUser0Password());
  DIS_DAT_ClearEventLogs();
  DIS_TSK_clearDemandResetLockout();
  VYNStoreResetMonitor.start_seconds.store(HOST_clock_seconds());
  VYNStoreResetMonitor.state.store(1);
  int ok = 1;
  // The clearing call stands left of && so that every recorder is tried even after one has failed;
  // with ok first, a failure would skip the rest.
  for (uint16_t i = 0; i < kDataRecorders; ++i)
    ok = RSET_ClearDataRecorders(static_cast<uint16_t>(DRE_FIRST_HANDLE + i), cause, RSET_dataRecorderDepth(i)) && ok;
  for (uint16_t i = 0; i < kWaveformRecorders; ++i)
    ok = RSET_ClearDataRecorders(static_cast<uint16_t>(WRE_FIRST_HANDLE + i), cause, RSET_waveformRecorderDepth(i)) &&
         ok;
  // A log that was not emptied leaves the reset not completed.
  if (ok) ok = empty_event_log(cause);
  // Stored before the state becomes 2, so the status is in place by the time
  // RSET_CheckMasterResetComplete sees a 3.
  rset_LastMasterResetStatus = static_cast<uint32_t>(ok);
  VYNStoreResetMonitor.state.store(2);
  VYNStore_Trigger_Backup();
  REVLK_ClearTaskPassword();
}

int RSET_CheckMasterResetComplete(uint32_t* out) {
  if (VYNStoreResetMonitor.state.load() != 3) return 0;
  // Leaving state 3 makes the completion report happen once; a later poll returns 0 until another
  // reset gets that far.
  VYNStoreResetMonitor.state.store(0);
  RSET_EventSend(RSET_ReadResetLog(),
                 rset_LastMasterResetStatus == 1 ? &AnyStr_MasterResetCompleted : &AnyStr_MasterResetNotCompleted);
  if (out != nullptr) *out = rset_LastMasterResetStatus;
  return 1;
}

void RSET_ResetTask() {
  // Becoming a file-system user fails while the file system is not started,
  // which it never is here.
  rset_filesysStatus = -1;
  report_error(240, 5400);
  for (;;) {
    std::array<uint32_t, 4> message{};
    if (cjmbwait(&RSET_mbox, message.data(), 0, 0) != 0) continue;
    RSET_HandleRequest(message[0]);
  }
}
