// The display driver's front-panel LEDs: the state of LED 1 and LED 2 that
// the driver publishes to the viewer after the raster. The on-board output
// ports 1 and 2 switch them (host/output.h).
#pragma once
#include <cstdint>

// LED 1 or 2 on or off; any other number is ignored. The change is seen at
// the next publication.
void DISPDRV_RAVO_turnOnLed(int led);
void DISPDRV_RAVO_turnOffLed(int led);
// The published state of LED 1 or 2 (1 on, 0 off); 0 for any other number.
uint8_t DISPDRV_RAVO_ledState(int led);
