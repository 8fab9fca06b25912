/*
 * Switches a front panel LED through the display driver; a request made while the display test
 * mode state is 1 is dropped here, not kept for later.
 */
#include "host/digital_out.h"

#include "display/dis_tsk.h"
#include "display/dispdrv.h"

namespace {
bool is_led(uint16_t port) { return port == 1 || port == 2; }
}  // namespace

void t_on_Digital_out_x(uint16_t port) {
  if (is_led(port) && DIS_TSK_getDisplayTestModeState() != 1) DISPDRV_RAVO_turnOnLed(port);
}

void t_off_Digital_out_x(uint16_t port) {
  if (is_led(port) && DIS_TSK_getDisplayTestModeState() != 1) DISPDRV_RAVO_turnOffLed(port);
}
