// PLACEHOLDER until the IEC 61850 glue is built: no stack runs, and the
// notices of the user-file interface change nothing
// (netmods/iec61850glue.h). The definitions are weak: the glue's own
// replace them.
#include "netmods/iec61850glue.h"

[[gnu::weak]] int32_t IEC61850GLUE_getIec61850StackState() { return 0; }
[[gnu::weak]] void IEC61850GLUE_newFileIn61850Dir(const char*) {}
[[gnu::weak]] void IEC61850GLUE_fileDeletedIn61850Dir(const char*) {}
[[gnu::weak]] void IEC61850GLUE_clearLogFileArray() {}
