#include "display/dis_tsk_ravo.h"

#include "display/btn_ravo.h"
#include "display/dis_tsk.h"
#include "display/dispdrv.h"
#include "framework/fwlock.h"
#include "host/dispmsg_ravo.h"
#include "host/host_thread.h"

namespace {

constexpr unsigned kSplashMs = 1000;
constexpr unsigned kMessagePauseMs = 200;
// How often a sleep looks at the stop flag: an idle panel wakes 20 times a
// second.
constexpr unsigned kStopPollMs = 50;
// "Initializing" and eight blanks.
constexpr char kSplashText[] = "Initializing        ";

}  // namespace

void DIS_TSK_RAVO_displayThread(const char* identifier, const std::atomic<bool>& stop) {
  DISPDRV_RAVO_createSharedMem(identifier);
  DISPDRVinit();
  DISPDRV_showSplashScreen(kSplashText);
  if (HOST_sleep_unless_stopped(stop, kSplashMs, kStopPollMs)) {
    BTN_RAVO_start(identifier);
    {
      FrameworkLock lock;
      DIS_TSK_start();
    }
    while (!stop.load()) {
      DispMessage message{};
      if (DISPMSG_RAVO_getNextMsgFromQueue(&message) == 1) {
        FrameworkLock lock;
        DIS_TSK_HandleMessage(message);
        DISPDRV_RAVO_writeToSharedMem();
      }
      HOST_sleep_unless_stopped(stop, kMessagePauseMs, kStopPollMs);
    }
  }
  BTN_RAVO_stop();
}

void DIS_TSK_RAVO_closeDisplayHandles() {
  DISPDRV_RAVO_destroySharedMem();
  BTN_RAVO_destroySharedMem();
}
