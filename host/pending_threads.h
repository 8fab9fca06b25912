// A step the high-speed thread calls whose component is not built yet: the
// Waveform Recorder's waveform step. A placeholder in
// host/pending_threads.cpp stands in for it; the recorder's own definition
// replaces it (the placeholder is weak, so the recorder takes over as soon
// as it is built in).
#pragma once
#include <cstdint>

void WRE_WF_Operate(uint16_t instance);
