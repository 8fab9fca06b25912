// The flicker service: takes the instantaneous flicker values of the three
// voltage phases from the signal processing (blocks 1 to 4 of the
// IEC 61000-4-15 flickermeter, which this program does not have), tracks
// their minimum and maximum for a debug stream, and hands them to the
// flicker statistics once a start-up delay has passed. The Flicker module
// enables it while online.
#pragma once
#include <array>
#include <cstdint>

inline constexpr std::size_t FLKSRV_BLOCK_SIZE = 15;  // 5 floats per phase
inline constexpr float FLKSRV_MIN_RESET = 100000.0f;
inline constexpr float FLKSRV_CLAMP = 99999.0f;
// Debug bits: the Pst-interval summary, the classifier's buffer messages.
inline constexpr uint32_t FLKSRV_DEBUG_SUMMARY = 2;
inline constexpr uint32_t FLKSRV_DEBUG_BUFFER = 4;

extern int32_t flksrv_enableState;
extern uint32_t flksrv_debugState;
extern int32_t flksrv_minMaxInstFlickerDebug;
extern std::array<float, 6> flksrv_instFlicker;  // 2 x phase + sample
extern std::array<float, 3> flksrv_minInstFlicker, flksrv_maxInstFlicker;
extern uint32_t flksrvLostPstDataCnt;
extern int32_t flksrv_startupDelayRemainingInSeconds;  // 60 when the program is loaded

void FLKSRV_Factory_Init();  // disabled
void FLKSRV_PowerUp_Init();  // 60 s more delay, min/max restarted
// Enabling a disabled service restarts the instantaneous tracking first.
void FLKSRV_Set_Enable(int32_t enable);
int32_t FLKSRV_Get_Enable();
// 0: 60 s more start-up delay, min/max restarted; 1: the Pst-interval
// summary (debug bit 2); anything else nothing.
void FLKSRV_Init_Inst_Flicker(int32_t what);
// One result block: of phase p the instantaneous values are elements 5p + 3
// and 5p + 4.
void FLKSRV_doBlock5(const float* block);
// Once a second: the min/max debug line, the start-up delay counted down.
void FLKSRV_OneSecondOps();
// The lamp model the signal processing must use: 0 after new Reset pulses of
// the Flicker module (taken as seen), 1 for 230 V / 50 Hz, 2 for 120 V /
// 60 Hz (Lamp Type, or the nominal frequency when it is "Automatic").
int32_t FLKSRV_getFlickerMethodForDSP();
uint32_t FLKSRV_getDebugState();
void FLKSRV_setDebugState(uint32_t bits);
void FLKSRV_toggleMinMaxInstFlickerDebug();
void FLKSRV_disableMinMaxInstFlickerDebug();
float flksrv_getMinInstFlicker(uint16_t phase);
float flksrv_getMaxInstFlicker(uint16_t phase);
