// The front-panel LEDs of the display driver (see dispdrv_ravo.h).
#include "display/dispdrv_ravo.h"

#include <array>
#include <atomic>

namespace {

// Written by module steps and requests, read by the display thread.
std::array<std::atomic<uint8_t>, 2> led_state{};

}  // namespace

void DISPDRV_RAVO_turnOnLed(int led) {
  if (led == 1 || led == 2) led_state[led - 1].store(1);
}

void DISPDRV_RAVO_turnOffLed(int led) {
  if (led == 1 || led == 2) led_state[led - 1].store(0);
}

uint8_t DISPDRV_RAVO_ledState(int led) { return led == 1 || led == 2 ? led_state[led - 1].load() : 0; }
