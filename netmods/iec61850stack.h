// The stand-in IEC 61850 server stack: what the meter's glue expects of a
// stack (netmods/iec61850glue.h), without MMS, which no Debian package
// offers. It runs with a drive only, as a thread of its own
// (FsCaller::Iec61850Stack, working folder "/IEC61850"), and once a second:
//   - reports each file that is new or changed in "/IEC61850" (but
//     "log.txt"; folders are not files) as an upload, each that is gone as
//     a deletion, as a file-transfer server would (a file is reported once
//     it has kept its size and time for one second);
//   - in state 1, finds the CID file; a name that is no CID leaves state 1;
//     a CID file is read (at most the folder's 220160 bytes) and parsed
//     (netmods/iec61850scl.h): a failed check logs its error text and a
//     time-stamped line in "log.txt" and stops the stack (event 5), a
//     configuration that passes runs it (event 4);
//   - running, stamps LLN0, updates the RDRE nodes and marks the deadbands
//     read once the logical nodes have fetched them.
// Running, it answers the modules' lookups from the file, takes controls
// after the glue's permission check, and reads attributes through their
// mapping texts. Lookups, controls and reads run under the framework lock,
// as does the parse; file work never does.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/timestamp.h"

inline constexpr int IEC61850STACK_TASK_ID = 26;

// The lookups of the glue: the configured deadband of a logical node's
// attribute (0xFFFFFFFF none), the last control value received (boolean 0,
// integer 2147483647 before any).
uint32_t IEC61850STACK_deadband(const char* logical_device, const char* logical_node, const char* reference);
uint32_t IEC61850STACK_booleanControlValue(const char* logical_device, const char* logical_node, const char* reference);
int32_t IEC61850STACK_integerControlValue(const char* logical_device, const char* logical_node, const char* reference);

// A control of a client: `reference` is the control's reference
// ("CO$SPCSO1$Oper$ctlVal"); taken only while running, for a control of the
// on-board or expansion GGIO node the file configures, when the glue allows
// it. 1 taken, 0 refused.
int IEC61850STACK_operateBooleanControl(const char* logical_node, const char* reference, uint32_t value);
int IEC61850STACK_operateIntegerControl(const char* logical_node, const char* reference, int32_t value);

// What a client's read of one data attribute answers: its mapping text's
// first token chooses the getter.
enum class Iec61850ValueKind : uint8_t { None, Boolean, Integer, Unsigned, Float, Text, Time, Quality };
struct Iec61850Value {
  Iec61850ValueKind kind = Iec61850ValueKind::None;
  int32_t category = 32;
  uint32_t unsigned_value = 0;
  int32_t integer = 0;
  float real = 0.0f;
  TimeStamp time{};
  char text[65] = {};
};
// `path` is the attribute's data object, sub-objects and name joined by "$"
// ("TotW$instMag$f"). 1 answered, 0 when not running, not configured or not
// mapped.
int IEC61850STACK_readAttribute(const char* logical_node, const char* path, Iec61850Value* out);
// The value a mapping text chooses (the same dispatch, for any text).
int IEC61850STACK_readMapping(const char* mapping, Iec61850Value* out);

// The thread's parts: becomes a file user in "/IEC61850" and loads the log
// (start), one second's work (pass), both from the stack's thread.
void IEC61850STACK_start();
void IEC61850STACK_pass();
void IEC61850STACK_stop();
// The thread: start, a pass whenever the host clock's second changes, until
// `stop`.
void IEC61850STACK_task(const std::atomic<bool>& stop);
// Tests only: forget the configuration and the folder's files seen.
void IEC61850STACK_resetForTest();
