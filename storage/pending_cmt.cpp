// PLACEHOLDER until the COMTRADE module is built: no COMTRADE module is
// connected to any Waveform Recorder (storage/cmt.h).
#include "storage/cmt.h"

int CMT_getConnectedCmtInfo(uint16_t, uint16_t*, uint16_t*) { return 0; }
int CMT_isModuleOnline(uint16_t) { return 0; }
int CMT_isModuleEnabled(uint16_t) { return 0; }
uint8_t* CMTOBJ_getHalfCycleDestLocation(uint16_t) { return nullptr; }
