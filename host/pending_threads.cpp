// PLACEHOLDER, to be removed once the Waveform Recorder is built: its
// waveform step, which the high-speed thread calls (host/pending_threads.h).
// It does nothing. It is a weak definition, so the recorder's own definition
// wins as soon as it is linked in.
#include "host/pending_threads.h"

__attribute__((weak)) void WRE_WF_Operate(uint16_t) {}
