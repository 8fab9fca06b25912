// The meter of the module-execution benchmarks: the whole start-up with the
// default options (the default framework installed), the console muted, and
// the calculation and harmonics set up as the module-execution thread does
// before its loop; and back to the state before.
#pragma once
#include <string_view>

#include "framework/fwlock.h"
#include "host/console_io.h"
#include "host/main.h"
#include "host/startup.h"
#include "measure/calc_JZ.h"
#include "measure/harmonics.h"

namespace benchstart {

inline void start_meter() {
  MAIN_reset_options();
  CON_set_sink([](std::string_view) {});
  STARTUP_run();
  FrameworkLock lock;
  CalcInit();
  HarmonicsInit();
}

inline void stop_meter() {
  CON_set_sink(nullptr);
  MAIN_reset_options();
}

}  // namespace benchstart
