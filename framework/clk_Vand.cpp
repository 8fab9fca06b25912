// The model-specific half of the Clock module.
#include "framework/clk.h"
#include "host/ravo_interfaces.h"

int CLK_IsIrigbHardwarePresent() { return IRIGB_isHardwarePresent(); }
