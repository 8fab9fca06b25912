// What the meter asks of the glue for an IEC 61850 server stack. Until the
// glue is built, netmods/pending_iec61850glue.cpp answers (with weak
// definitions, which the glue's own replace) as this program always runs:
// no stack.
#pragma once
#include <cstdint>

// The stack state: 0 not running, 1 CID file needs parsing, 2 parsing the
// CID file, 3 running.
int32_t IEC61850GLUE_getIec61850StackState();
// A file was created or overwritten in the user folder "/IEC61850" (its
// bare name).
void IEC61850GLUE_newFileIn61850Dir(const char* file_name);
// A file was deleted from "/IEC61850".
void IEC61850GLUE_fileDeletedIn61850Dir(const char* file_name);
// Empties the glue's IEC 61850 log ring.
void IEC61850GLUE_clearLogFileArray();
