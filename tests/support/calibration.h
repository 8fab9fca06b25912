// The calibration module of a test: the measurement engine from the factory
// state, the calibration terms, force levels, bounds and run at their start
// values, the host's backup and error-report stubs uncounted, and the text
// written to debug ports 0 and 2.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/debug.h"
#include "host/ravo_interfaces.h"
#include "measure/calc_JZ.h"
#include "measure/calibrat.h"
#include "measure/pow.h"
#include "support/measure_engine.h"

namespace fixture {

// The text each captured port has received.
inline std::string& port_text(int port) {
  static std::string text[DEBUG_OUTPUT_SLOTS];
  return text[port];
}

template <int Port>
void capture_port(const char* format, std::va_list args) {
  std::va_list measure;
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n <= 0) return;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  port_text(Port) += text;
}

// The start values of everything the calibration procedures and the run
// write.
inline void reset_calibration() {
  for (uint16_t g = 0; g < CALI_NUM_GAIN_CHANNELS; ++g) {
    CALI_ccWrite(g, g == GC_V4N ? 0.0f : 1.0f, CALI_NO_PORT, 0);
    CALI_nlWrite(g, 0.0f, CALI_NO_PORT, 0);
    CALI_delayWrite(g, 0.0f, CALI_NO_PORT, 0);
    CALI_offsetWrite(g, 0, CALI_NO_PORT, 0);
  }
  V_force.v.f = 0.072464f;
  I_force.v.f = 0.000833f;
  V4N_FullScale.v.f = 0.0f;
  calModeFlags = 0;
  Cal = CalRunRecord{};
  Cal.kind = CALI_KIND_NONE;
  CalAveData = AvgNoiseSqrd = PrevAvgNoiseSqrd = MinNoiseSqrd = MaxNoiseSqrd = {};
  CalPoint.fill(0.0);
  CalConstAtCalPoint.fill(1.0);
  calc_hcResults = {};
  for (double& r : CtempRMS) r = 0.0;
  POW_VoltsMode.v.u32 = 0;
  AnyData_Set_Float(&VPrim, 120.0f);
  AnyData_Set_Float(&VSec, 120.0f);
  AnyData_Set_Float(&IPrim, 5.0f);
  AnyData_Set_Float(&ISec, 5.0f);
  start_measurement_engine();  // bounds, scales and constants from the above
  HOST_backupRequests.clear();
  HOST_errorReports.clear();
}

// A calibration test: the state above, with ports 0 and 2 captured.
class CalibrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_calibration();
    registerDebugOutput(0, capture_port<0>);
    registerDebugOutput(2, capture_port<2>);
    clear_output();
  }
  void TearDown() override {
    registerDebugOutput(0, nullptr);
    registerDebugOutput(2, nullptr);
    reset_calibration();
  }
  static void clear_output() {
    port_text(0).clear();
    port_text(2).clear();
  }
  // What port 0 received since the last call.
  static std::string take_output() {
    std::string text = port_text(0);
    clear_output();
    return text;
  }
  static std::string dashes(size_t n) { return std::string(n, '-') + "\n\r"; }
};

}  // namespace fixture
