// The data screens as the display task and the setup menu see them: one
// screen per Display module, drawn from its screen type, its sources and
// the global number formats of the Display Options module, with the status
// bar on the bottom line (dis_dat.cpp); the special screens (dis_spec.cpp);
// and the value formatting they share (dis_fmt.h).
//
// Everything here runs in the display thread under the framework lock.
#pragma once
#include <cstdint>

#include "display/dispdrv.h"
#include "host/amx_ravo.h"
#include "host/dispmsg_ravo.h"

inline constexpr uint16_t DIS_DAT_FIRST_SCREEN_HANDLE = 0x1D00;
inline constexpr uint32_t DIS_DAT_NUM_SCREENS = 90;

// The global number and display formats, read from the Display Options
// module (and the phase labels and scale indexes from the Power Meter).
// Unit kinds index the decimals and digits: 0 volts, 1 current, 2 power,
// 3 other.
struct DisFormat {
  int32_t pfSymbol;     // 0 LD/LG, 1 +/-, 2 CAP/IND
  int32_t grouping;     // 0 none, 1 comma, 2 space with decimal comma
  int32_t dateFormat;   // 0 MM/DD/YYYY, 1 DD/MM/YYYY, 2 YYYY/MM/DD
  int32_t dstOption;    // 0 display DST, 1 do not display DST
  int32_t phaseLabels;  // 0 ABC, 1 RST, 2 XYZ, 3 RYB, 4 RWB, 5 123
  int32_t decimals[4];
  int32_t digits[4];
  int32_t scaleIndex[3];  // volts, current, power: 0, 1, 2 for 1, 1e3, 1e6
  float displayScale;
  int32_t scalingMode;  // 0 divide, 1 multiply
};
extern DisFormat DIS_format;

// The data screens' state.
struct DisState {
  uint32_t currentScreen;  // 0..89
  uint32_t powSetupCount;  // the Power Meter setup count last seen
  int32_t pollCountdown;
  int32_t formatLoaded;
  int32_t statusAlternation;
};
extern DisState DIS_state;

// The 500 ms kernel timer that flashes "TEST:" (never expires here).
extern KernelTimer DIS_TSK_flashTestVar;

void DIS_DAT_FactoryInit();
void DIS_DAT_Init();
// Serves one display message routed outside setup mode (and code 33).
void DIS_DAT_HandleEvent(const DispMessage& message);
void DIS_DAT_HandleDOPChange(const DispMessage& message);
void DIS_DAT_ReadDOPSetup(uint32_t flags);
void DIS_DAT_ReloadDOP();
void DIS_DAT_ReloadDIS(uint16_t handle);
void DIS_DAT_ClearEventLogs();
// Draws the status bar into the raster and shows it (nothing while the
// current screen is "All Segments"). Used by the dialogs and the setup menu.
void DIS_DAT_ApplyStatusBar(RasterMap* raster);
// The status bar of the current screen, with or without the scaling note.
void DIS_DAT_DrawStatusBar(const DisFormat& format, RasterMap* raster, int scaling);
void DIS_DAT_DrawPatentScreen(int page);
// The current screen, 0 to 89.
uint32_t DIS_DAT_CurrentScreen();
// The letter of phase index + 1 (index 0..2) of the configured phase-label
// set, after polling the scale values; '?' for an index above 2.
char DIS_DAT_GetPhaseIndicator(int index);
// The status bar's demand countdown of `left` seconds ("%dm" above nine
// minutes, else "%d:%02dm"); true when one second is left ("EOI").
bool DIS_DAT_FormatDemandTime(char* text, uint32_t left);
// The digit-grouping value of the formats (0, 1 or 2).
int DIS_DAT_GetGroupInfo();
void DIS_TSK_FlashTest(void*);
// The letter of phase i (0..2) and the delta pair i (0..3) of a phase-label
// set; null for the empty entries (phase 3, pair 4).
const char* DIS_DAT_PhaseLetter(int labels, int i);
const char* DIS_DAT_DeltaPair(int labels, int i);

// The special screens (dis_spec.cpp), dispatched by the screen type.
void DIS_DAT_DrawHarmonicsScreen(uint16_t base, const DisFormat& format, const char* letter, const char* number);
void DIS_DAT_DrawVectorScreen(const DisFormat& format);
void DIS_DAT_DrawErrorLog(const DisFormat& format);
void DIS_DAT_DrawNameplate1(const DisFormat& format);
void DIS_DAT_DrawNameplate2(const DisFormat& format);
void DIS_DAT_DrawDiskSimulator(const DisFormat& format);
// Types 34 (date), 35 (time) and 36 (both).
void DIS_DAT_DrawDateAndTime(const DisFormat& format, int date, int time);
// The diagnostic text of an effect code, null when there is none.
const char* DIS_DAT_FindDiagDescription(uint32_t code);
// The event-log screen's scan state: the first record not yet examined, the
// four newest diagnostic records (newest first) and their count.
struct DisEventLogStatus {
  uint32_t nextRecord;
  uint32_t newest[4];
  uint32_t count;
};
extern DisEventLogStatus eventLogStatus;

// The setup menu: one display message in setup mode.
void DIS_CON_HandleEvent(uint32_t code);
