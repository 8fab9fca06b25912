#include "display/dis_tsk_ravo.h"

#include <chrono>

#include "display/btn_ravo.h"
#include "display/dis_tsk.h"
#include "display/dispdrv.h"
#include "framework/fwlock.h"
#include "host/dispmsg_ravo.h"
#include "host/host_thread.h"

namespace {

constexpr unsigned kSplashMs = 1000;
// At most one message is served every 200 ms.
constexpr unsigned kMessagePauseMs = 200;
// "Initializing" and eight blanks.
constexpr char kSplashText[] = "Initializing        ";

}  // namespace

void DIS_TSK_RAVO_displayThread(const char* identifier, const std::atomic<bool>& stop) {
  DISPDRV_RAVO_createSharedMem(identifier);
  DISPDRVinit();
  DISPDRV_showSplashScreen(kSplashText);
  if (HOST_sleep_unless_stopped(stop, kSplashMs)) {
    BTN_RAVO_start(identifier);
    {
      FrameworkLock lock;
      DIS_TSK_start();
    }
    // Asleep while no message is queued. A message is served as it comes,
    // but 200 ms after the last one at the earliest.
    auto next_allowed = std::chrono::steady_clock::now();
    while (!stop.load()) {
      DISPMSG_RAVO_waitForMessage(stop);
      if (!HOST_sleep_until(stop, next_allowed)) break;
      DispMessage message{};
      if (DISPMSG_RAVO_getNextMsgFromQueue(&message) != 1) continue;
      {
        FrameworkLock lock;
        DIS_TSK_HandleMessage(message);
        DISPDRV_RAVO_writeToSharedMem();
      }
      next_allowed = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMessagePauseMs);
    }
  }
  BTN_RAVO_stop();
}

void DIS_TSK_RAVO_closeDisplayHandles() {
  DISPDRV_RAVO_destroySharedMem();
  BTN_RAVO_destroySharedMem();
}
