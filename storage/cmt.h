// What the COMTRADE module offers the Waveform Recorders and the waveform
// log memory (variant A).
#pragma once
#include <cstdint>

// 1 and the COMTRADE instance and the recorder's position (0..5) in its
// connected-recorder table for the first instance connected to the
// recorder's module handle; else 0.
int CMT_getConnectedCmtInfo(uint16_t recorder_module_handle, uint16_t* instance, uint16_t* position);
// 1 when the instance (below 2) is online, or its Module Enable is
// "Enabled".
int CMT_isModuleOnline(uint16_t instance);
int CMT_isModuleEnabled(uint16_t instance);
// The half-cycle slot of the COMTRADE buffer that takes recorder r's next
// half cycle ({u16 gain stage; u32 seconds; u32 microseconds; samples}), or
// null when no COMTRADE module takes that recorder's half cycles.
uint8_t* CMTOBJ_getHalfCycleDestLocation(uint16_t recorder);
