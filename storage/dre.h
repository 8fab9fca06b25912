// The Data Recorder module type (class 537): records up to 16 source
// registers into its Data Log, a log register, each time its Record input
// pulses.
#pragma once
#include <cstdint>

// 1 and the instance index when the handle is a Data Recorder's Data Log
// (0x0F80 to 0x0F93 for instances 0 to 19, 0x0FA2 to 0x0FBF for 20 to
// 49), else 0.
int DRE_getModuleIndexForLogRegister(uint16_t log_register, uint16_t* index);
