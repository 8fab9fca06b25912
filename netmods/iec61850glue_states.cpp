// The IEC 61850 stack state, the deadband state and what the Diagnostics
// register shows.
#include <atomic>
#include <cstring>

#include "framework/dia.h"
#include "host/amx_ravo.h"
#include "host/debug.h"
#include "netmods/iec61850glue.h"

namespace {

// Holds three related states and moves them by events: the stack state, the published state shown
// to Diagnostics, and the deadband state. Events, including the notices about files in the stack's
// folder, enter through updateIec61850StackState, which asks the transition table and stores the
// result. The getters read the atomics directly, while changes are made between cjcfdi and cjcfei,
// because a load followed by a store is not one step even on an atomic. A CID file stored or
// deleted changes the state first and the remembered file name second.
std::atomic<int32_t> iec61850glue_stackState{IEC61850GLUE_NEEDS_PARSING};
std::atomic<uint32_t> iec61850glue_publishedState{IEC61850GLUE_NEEDS_PARSING};
std::atomic<uint32_t> iec61850glue_deadbandState{0};

// Both folder notices ignore this name, since the glue's own log lies in the same folder and must
// not count as a CID file.
constexpr char kLogFile[] = "log.txt";

// The transition table: the new state, and whether the deadband state is
// set (to `deadband`).
struct Transition {
  int32_t state;
  bool sets_deadband;
  uint32_t deadband;
};

// A pure function of state and event. The normal way from 1 is event 3 to state 2, then event 4 to
// state 3, which sets the deadband state to 1.
Transition transition(int32_t s, int32_t e) {
  switch (s) {
    // Once not running, the stack leaves this state on event 2 alone.
    case 0: return {e == 2 ? 1 : 0, false, 0};
    case 1:
      if (e == 3) return {2, false, 0};
      if (e == 0 || e == 1 || e == 5 || e == 7 || e == 8) return {0, false, 0};
      return {1, false, 0};
    case 2:
      if (e == 4) return {3, true, 1};
      if (e == 0 || e == 1 || e == 5 || e == 7) return {0, false, 0};
      // An event not named above sends an unfinished parse back to "needs parsing".
      return {1, false, 0};
    case 3:
      if (e == 1 || e == 7) return {0, true, 0};
      // Leaving the running state clears the deadband state, whichever event caused it.
      return {1, true, 0};
    default: return {0, false, 0};
  }
}

}  // namespace

int32_t IEC61850GLUE_getIec61850StackState() { return iec61850glue_stackState.load(); }
uint32_t IEC61850GLUE_getPublishedIec61850State() { return iec61850glue_publishedState.load(); }

void IEC61850GLUE_updateIec61850StackState(int32_t event) {
  cjcfdi();
  const Transition t = transition(iec61850glue_stackState.load(), event);
  // Stored before the stack state, so a reader that sees the stack running after event 4 also
  // finds the new deadband state.
  if (t.sets_deadband) iec61850glue_deadbandState.store(t.deadband);
  iec61850glue_stackState.store(t.state);
  // Diagnostics gets 4 when event 5 or 7 ends in state 0, although the stack state is then 0. From
  // running, event 7 publishes 4, while event 5 leads to state 1 and publishes 1.
  const bool stopped = t.state == 0 && (event == 5 || event == 7);
  iec61850glue_publishedState.store(stopped ? 4u : static_cast<uint32_t>(t.state));
  cjcfei();
}

void IEC61850GLUE_newFileIn61850Dir(const char* file_name) {
  if (file_name == nullptr || std::strcmp(file_name, kLogFile) == 0) return;
  IEC61850GLUE_updateIec61850StackState(IEC61850GLUE_EV_CID_STORED);
  IEC61850GLUE_setUploadedCidFileName(file_name);
}

void IEC61850GLUE_fileDeletedIn61850Dir(const char* file_name) {
  if (file_name == nullptr || std::strcmp(file_name, kLogFile) == 0) return;
  IEC61850GLUE_updateIec61850StackState(IEC61850GLUE_EV_CID_DELETED);
  IEC61850GLUE_setUploadedCidFileName("NONE");
}

uint32_t IEC61850GLUE_getIec61850DeadbandState() { return iec61850glue_deadbandState.load(); }

void IEC61850GLUE_setIec61850DeadbandState(uint32_t state) {
  cjcfdi();
  iec61850glue_deadbandState.store(state);
  cjcfei();
}

void IEC61850GLUE_markDeadbandsRead() {
  cjcfdi();
  // Moves 1 to 2 and leaves other values alone, so a 0 stored when the stack stopped is not
  // overwritten by a late reader.
  if (iec61850glue_deadbandState.load() == 1) iec61850glue_deadbandState.store(2);
  cjcfei();
}

// Returns fixed texts that need no release. It is meant for the stack state; the published value 4
// would give the "unknown" text.
const char* IEC61850GLUE_stackStateText(int32_t state) {
  switch (state) {
    case 0: return "\n*** IEC61850 STACK NOT RUNNING ***\n";
    case 1: return "\n*** IEC61850 STACK CID FILE NEEDS PARSING ***\n";
    case 2: return "\n*** IEC61850 STACK PARSING CID FILE ***\n";
    case 3: return "\n*** IEC61850 STACK RUNNING ***\n";
    default: return "\n*** IEC61850 STACK IN AN UNKNOWN STATE ***\n";
  }
}

void IEC61850GLUE_terminalPrintCurrentIec61850StackState(uint32_t slot) {
  varg_debugp(slot, "%s", IEC61850GLUE_stackStateText(IEC61850GLUE_getIec61850StackState()));
}

// Sets the states directly, past the transition table, and makes the deadband state match: 1 when
// running, otherwise 0.
void IEC61850GLUE_resetStackStateForTest(int32_t state) {
  cjcfdi();
  iec61850glue_stackState.store(state);
  iec61850glue_publishedState.store(static_cast<uint32_t>(state));
  iec61850glue_deadbandState.store(state == IEC61850GLUE_RUNNING ? 1 : 0);
  cjcfei();
  IEC61850GLUE_setUploadedCidFileName("NONE");
}

// The glue's answers to the Diagnostics module and its notices from the
// user-file interface.
namespace {
constexpr DiaIec61850Stack kStackState{IEC61850GLUE_getIec61850StackState, IEC61850GLUE_getPublishedIec61850State};
// The third entry empties the log ring. It is called under the interface's own lock, so it must
// not take a lock other than ring_lock.
constexpr UfsiIec61850Folder kFolderNotices{IEC61850GLUE_newFileIn61850Dir, IEC61850GLUE_fileDeletedIn61850Dir,
                                            IEC61850GLUE_clearLogFileArray};
}  // namespace
PROVIDE(DIA_Iec61850Stack, kStackState);
PROVIDE(UFSI_Iec61850Folder, kFolderNotices);
