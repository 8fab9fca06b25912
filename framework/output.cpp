// The on-board outputs and LEDs (see output.h).
#include "framework/output.h"

#include "host/amx_ravo.h"

uint8_t OnboardIOState = 0;
uint8_t OnboardIOPowerShutdownState = 0;

namespace {
void no_led(int) {}
bool no_display_test() { return false; }
constexpr OutputFrontPanelLeds kNoLeds{no_led, no_led, no_display_test};
}  // namespace

constinit Provided<OutputFrontPanelLeds> OUTPUT_FrontPanelLeds{"the front-panel LEDs", kNoLeds};

namespace {

// The power-supply status register: bit 5 set while the supply is good.
constexpr uint8_t POWER_SUPPLY_STATUS = 0x20;
constexpr uint8_t POWER_FAIL_CLEAR = 0x20;

bool is_onboard_output(uint16_t port) { return port >= IO_PORT_ONBOARD_OUT_FIRST && port <= IO_PORT_ONBOARD_OUT_LAST; }

// Port 23 gives 0x80 and port 27 gives 0x08. Callers check is_onboard_output first, because a
// lower port would make the shift count negative.
uint8_t onboard_bit(uint16_t port) { return static_cast<uint8_t>(0x80u >> (port - IO_PORT_ONBOARD_OUT_FIRST)); }

}  // namespace

bool IO_is_output_port(uint16_t port) {
  return (port >= IO_PORT_WATT_LED && port <= IO_PORT_EXPANDER_OUT_LAST) || is_onboard_output(port);
}

void t_on_Digital_out_x(uint16_t port) {
  if (port == IO_PORT_WATT_LED || port == IO_PORT_VAR_LED) {
    // A request made while the display test runs is dropped; nothing here stores it for replay
    // afterwards.
    if (!OUTPUT_FrontPanelLeds->display_test_running()) OUTPUT_FrontPanelLeds->turn_on(port);
  } else if (is_onboard_output(port)) {
    OnboardIOState = static_cast<uint8_t>(OnboardIOState | onboard_bit(port));
  }
}

void t_off_Digital_out_x(uint16_t port) {
  if (port == IO_PORT_WATT_LED || port == IO_PORT_VAR_LED) {
    if (!OUTPUT_FrontPanelLeds->display_test_running()) OUTPUT_FrontPanelLeds->turn_off(port);
  } else if (is_onboard_output(port)) {
    OnboardIOState = static_cast<uint8_t>(OnboardIOState & ~onboard_bit(port));
  }
}

// Copies all five bits at once, so later switching leaves the saved byte as it was until the next
// save or a clear.
void Onboard_IO_Save_Shutdown_State() { OnboardIOPowerShutdownState = OnboardIOState; }

int OUTPUT_getPowerdownOutputState(uint16_t port) {
  if (!is_onboard_output(port)) return 0;
  return (OnboardIOPowerShutdownState & onboard_bit(port)) != 0 ? 1 : 0;
}

void OUTPUT_clearPowerdownOutputState(uint16_t port) {
  if (!is_onboard_output(port)) return;
  // The masking spans the whole read-modify-write, so an interrupt cannot change the saved byte
  // between its load and its store.
  cjcfdi();
  OnboardIOPowerShutdownState = static_cast<uint8_t>(OnboardIOPowerShutdownState & ~onboard_bit(port));
  cjcfei();
}

int read_Powersupply_Interrupt() { return (POWER_SUPPLY_STATUS & POWER_FAIL_CLEAR) == 0 ? 1 : 0; }
