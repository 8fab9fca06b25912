// The meter's on-board outputs and front-panel LEDs on the host: the LEDs
// are published by the display driver for the viewer (OUTPUT_FrontPanelLeds),
// the five on-board outputs are bits in memory, and the power-supply status
// reads power good.
//
// Ports (the meter's port enumeration, IO_Port_Enums in framework/ioclass.h):
//   0 "NotUsed", 1 "WATT LED" and 2 "VAR LED" (front-panel LEDs 1 and 2),
//   3-10 I/O expander outputs, 11-18 expander inputs, 19-22 expander
//   analog outputs, 23-26 "On-Board FormC 1" to "4" and 27 "On-Board FormA
//   Out 1" (on-board outputs 0 to 4), 28-30 on-board inputs 0 to 2.
// Expander ports are not switched on this host.
#pragma once
#include <cstdint>

#include "framework/provided.h"

inline constexpr uint16_t IO_PORTS = 31;
inline constexpr uint16_t IO_PORT_NOT_USED = 0;
inline constexpr uint16_t IO_PORT_WATT_LED = 1;
inline constexpr uint16_t IO_PORT_VAR_LED = 2;
inline constexpr uint16_t IO_PORT_EXPANDER_OUT_LAST = 10;
inline constexpr uint16_t IO_PORT_EXPANDER_IN_FIRST = 11;
inline constexpr uint16_t IO_PORT_EXPANDER_IN_LAST = 18;
inline constexpr uint16_t IO_PORT_ANALOG_OUT_FIRST = 19;
inline constexpr uint16_t IO_PORT_ANALOG_OUT_LAST = 22;
inline constexpr uint16_t IO_PORT_ONBOARD_OUT_FIRST = 23;
inline constexpr uint16_t IO_PORT_ONBOARD_OUT_LAST = 27;
inline constexpr uint16_t IO_PORT_ONBOARD_IN_FIRST = 28;
inline constexpr uint16_t IO_PORT_ONBOARD_IN_LAST = 30;

// Bit 7 - n: on-board output n (0 to 4) on; the saved state at power down
// in the same layout. Written under the framework lock.
extern uint8_t OnboardIOState;
extern uint8_t OnboardIOPowerShutdownState;

// The front-panel LEDs 1 and 2, which the display driver shows (on, off),
// and whether the display test runs (it owns the LEDs then). Without the
// display the LEDs show nothing and no test runs.
struct OutputFrontPanelLeds {
  void (*turn_on)(int led);
  void (*turn_off)(int led);
  bool (*display_test_running)();
};
extern Provided<OutputFrontPanelLeds> OUTPUT_FrontPanelLeds;

// 1 for the output ports a module may drive: 1 to 10 and 23 to 27.
bool IO_is_output_port(uint16_t port);

// Ports 1 and 2: LED 1 or 2 on / off, unless the display test runs;
// ports 23 to 27: the on-board output's bit; any other port: nothing.
void t_on_Digital_out_x(uint16_t port);
void t_off_Digital_out_x(uint16_t port);

// The saved power-down state := the output state.
void Onboard_IO_Save_Shutdown_State();
// Ports 23 to 27: the saved bit (1 or 0); any other port 0.
int OUTPUT_getPowerdownOutputState(uint16_t port);
// Ports 23 to 27: the saved bit cleared (interrupts masked); others nothing.
void OUTPUT_clearPowerdownOutputState(uint16_t port);

// 1 when bit 5 of the power-supply status register is clear (the supply's
// power-fail signal); the host's register reads power good, so 0.
int read_Powersupply_Interrupt();
