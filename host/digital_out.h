// The meter's digital output ports on the host. Ports 1 and 2 are the
// front panel's LEDs (1 the watt LED, 2 the var LED), left alone while the
// display test runs; every other port is ignored here.
#pragma once
#include <cstdint>

void t_on_Digital_out_x(uint16_t port);
void t_off_Digital_out_x(uint16_t port);
