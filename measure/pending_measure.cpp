// Services of module types that are not built yet, as the measurement
// engine calls them. The module type that owns each deletes its definition
// here when it is built.
#include <cstdint>

#include "measure/en_harm.h"

// Transient module: the voltage channel's primary full scale and flag word.
int32_t TRA_voltage_channel_info[2] = {0, 0};
void TRA_copy_voltage_channel_info(int32_t scale, int32_t flags) {
  TRA_voltage_channel_info[0] = scale;
  TRA_voltage_channel_info[1] = flags;
}

// Flicker service: its min/max instantaneous flicker debug; not built yet.
void FLKSRV_disableMinMaxInstFlickerDebug() {}
