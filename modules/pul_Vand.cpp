// The Pulser module's port hooks of this model (see pul.h).
#include "framework/output.h"
#include "modules/pul.h"

void PUL_set_port(uint16_t port) {
  if (IO_is_output_port(port)) t_on_Digital_out_x(port);
}

void PUL_reset_port(uint16_t port) {
  if (IO_is_output_port(port)) t_off_Digital_out_x(port);
}
