#include "display/dis_tsk_ravo.h"

#include "host/host_thread.h"

void DIS_TSK_RAVO_displayThread(const char* /*identifier*/, const std::atomic<bool>& stop) {
  // The display loop: one display message every 200 ms. The viewer link, the
  // splash screen and the button thread join here with the display task.
  while (HOST_sleep_unless_stopped(stop, 200)) {
  }
}

void DIS_TSK_RAVO_closeDisplayHandles() {}
