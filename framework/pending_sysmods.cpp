// Stand-ins for the services of framework/pending_sysmods.h until their
// parts are built.
#include "framework/pending_sysmods.h"

int32_t MMSLITE_getIec61850StackState() { return 0; }
