// The Digital Out module's port hook of this model (see dio.h).
#include "framework/output.h"
#include "modules/dio.h"

void DIO_Set_Port(uint32_t level, uint16_t port) {
  if (!IO_is_output_port(port)) return;
  if (level != 0)
    t_on_Digital_out_x(port);
  else
    t_off_Digital_out_x(port);
}
