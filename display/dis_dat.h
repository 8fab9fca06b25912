// The data screens and the setup menu as the display task sees them.
//
// Until the data screens, the special screens and the setup menu are built,
// display/dis_dat_standin.cpp stands in for them: it takes the current
// screen from code 18 with flag 0x8000 (a Show pulse) and code 33, draws an
// "All Segments" screen (type 25) as a raster full of 0xFF and every other
// screen as the blank start-up screen, and ignores every setup-menu code.
#pragma once
#include <cstdint>

#include "display/dispdrv.h"
#include "host/dispmsg_ravo.h"

inline constexpr uint16_t DIS_DAT_FIRST_SCREEN_HANDLE = 0x1D00;
inline constexpr uint32_t DIS_DAT_NUM_SCREENS = 90;

void DIS_DAT_FactoryInit();
void DIS_DAT_Init();
// Serves one display message routed outside setup mode (and code 33).
void DIS_DAT_HandleEvent(const DispMessage& message);
void DIS_DAT_HandleDOPChange(const DispMessage& message);
void DIS_DAT_ReloadDOP();
void DIS_DAT_ReloadDIS(uint16_t handle);
void DIS_DAT_ClearEventLogs();
// Draws the status bar into the raster (nothing while the current screen is
// "All Segments").
void DIS_DAT_ApplyStatusBar(RasterMap* raster);
void DIS_DAT_DrawPatentScreen(int page);
// The current screen, 0 to 89.
uint32_t DIS_DAT_CurrentScreen();

// The setup menu: one display message in setup mode.
void DIS_CON_HandleEvent(uint32_t code);
