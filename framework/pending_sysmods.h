// Services of parts not built yet that the Factory, Clock and Diagnostics
// modules ask for. framework/pending_sysmods.cpp answers them as the
// desktop program runs: no IEC 61850 stack. The parts that own them replace
// the definitions.
#pragma once
#include <cstdint>

// The IEC 61850 stack state: 0 not running, 1 CID file needs parsing, 2
// parsing the CID file, 3 running.
int32_t MMSLITE_getIec61850StackState();
