// The stand-in for the data screens and the setup menu (see dis_dat.h).
#include "display/dis.h"
#include "display/dis_dat.h"
#include "display/font.h"
#include "display/screen.h"
#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/map2.h"

namespace {

constexpr uint32_t kShow = 0x8000;
constexpr int32_t kAllSegments = 25;

// Stays within 0 to 89, because select refuses other handles.
uint32_t dis_state_currentScreen = 0;

// The screen type of a Display module, -1 when it cannot be read.
int32_t screen_type(uint32_t screen) {
  // Backing storage for the value that Map2 delivers; it must outlive the cast below.
  AnyBuffer<32> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  if (!Map2(DIS_screen_type_handle(static_cast<uint16_t>(screen)), 30013, &a, REQUESTER_FRONT_PANEL)) return -1;
  return static_cast<int32_t>(AnyData_CastTo_UINT32(&a));
}

void draw_current_screen() {
  // An unreadable type is -1 and so takes the blank branch.
  if (screen_type(dis_state_currentScreen) == kAllSegments) {
    FONTfillRasterMap(0xFF, &DISPDRVscreen);
  } else {
    FONTfillRasterMap(0, &DISPDRVscreen);
    SCREENrasterize(&startupScreen, &DISPDRVscreen);
  }
  DISPDRVshowBuffer(&DISPDRVscreen);
}

// A handle outside the screen range leaves the selection unchanged, but code 18 with Show still
// redraws the current screen.
void select(uint16_t handle) {
  if (handle >= DIS_DAT_FIRST_SCREEN_HANDLE && handle < DIS_DAT_FIRST_SCREEN_HANDLE + DIS_DAT_NUM_SCREENS)
    dis_state_currentScreen = handle - DIS_DAT_FIRST_SCREEN_HANDLE;
}

}  // namespace

void DIS_DAT_FactoryInit() {}
void DIS_DAT_Init() { dis_state_currentScreen = 0; }

void DIS_DAT_HandleEvent(const DispMessage& m) {
  switch (m.code) {
    case 12:
    case 13:
    case 14:
    case 20:
      draw_current_screen();
      break;
    case 18:
      // Without the Show flag the message is ignored, so a mere setup change neither selects nor
      // redraws.
      if ((m.flags & kShow) != 0) {
        select(static_cast<uint16_t>(m.handle));
        draw_current_screen();
      }
      break;
    case 33:
      // No draw here: the picture changes with the next draw message.
      select(static_cast<uint16_t>(m.handle));
      break;
    default:
      break;
  }
}

void DIS_DAT_HandleDOPChange(const DispMessage&) {}
void DIS_DAT_ReloadDOP() {}
void DIS_DAT_ReloadDIS(uint16_t) {}
void DIS_DAT_ClearEventLogs() {}
// Leaves the raster untouched, so a dialog appears without a status bar.
void DIS_DAT_ApplyStatusBar(RasterMap*) {}
void DIS_DAT_DrawPatentScreen(int) {}
uint32_t DIS_DAT_CurrentScreen() { return dis_state_currentScreen; }

void DIS_CON_HandleEvent(uint32_t) {}
