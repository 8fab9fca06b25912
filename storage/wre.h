// The Waveform Recorder module type (class 536, variant A): keeps a running
// capture of one measurement channel in the current record of its waveform
// log and freezes it when its Record input pulses.
#pragma once
#include <cstdint>

// 1 and the instance index when the handle is a Waveform Recorder's Wform
// Log (0x0F94 to 0x0FA1 for instances 0 to 13), else 0.
int WRE_getModuleIndexForLogRegister(uint16_t log_register, uint16_t* index);
