// FFT windows for the harmonics service, as the signal processor would
// deliver them: per channel 760 bins, fed channel by channel through
// `ENHARM_getFftData`, then aggregated.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "measure/complex.h"
#include "measure/en_harm.h"
#include "measure/qcalc_seam.h"
#include "measure/symmtric.h"
#include "support/measure_engine.h"

namespace fixture {

// The measurement engine from the factory state, with the half-cycle seam,
// the harmonics service and the symmetrical components as at a fresh start.
inline void fresh_harmonics_service() {
  start_measurement_engine();
  QCALC_SEAM_reset();
  ENHARM_resetForTest();
  SYM_resetForTest();
}

// The same on a meter that has been through the factory and power-up
// passes (the module kit's): the full scales as start-up leaves them (V1 at
// 690 V), the calculation set up from them, the half-cycle seam and the
// harmonics service fresh; the module types' state stays.
inline void harmonics_service_on_a_meter() {
  VN_FullScale.flag = 1;
  cali_FullScales_Init();
  CalcInit();
  QCALC_SEAM_reset();
  ENHARM_resetForTest();
}

class FftWindows {
 public:
  FftWindows() : blocks_(std::make_unique<std::array<EnharmFftBlock, ENHARM_NUM_CHANNELS>>()) { clear(); }

  void clear() {
    for (uint16_t c = 0; c < ENHARM_NUM_CHANNELS; ++c) {
      (*blocks_)[c] = EnharmFftBlock{};
      (*blocks_)[c].header[1] = c;
    }
  }
  void set_bin(uint16_t channel, uint16_t bin, int32_t re, int32_t im) { (*blocks_)[channel].bins[bin] = {re, im}; }
  // A bin whose squared magnitude, as the service counts it, is 1024 a^2.
  void set_magnitude(uint16_t channel, uint16_t bin, int32_t a) { set_bin(channel, bin, a * 2048, 0); }
  // A bin the service reads as the phasor {first, second}.
  void set_phasor(uint16_t channel, uint16_t bin, Complex v) { set_bin(channel, bin, v.second * 64, -v.first * 64); }

  // One window of the six channels (the 10-minute flag in channel 6's
  // header), then the aggregation step; answers the step's result.
  int window(bool ten_minute = false) {
    (*blocks_)[6].header[0] = ten_minute ? 1 : 0;
    for (uint16_t c : {0, 1, 2, 4, 5, 6}) ENHARM_getFftData(&(*blocks_)[c]);
    return ENHARM_aggregationStep();
  }
  void windows(int count) {
    for (int i = 0; i < count; ++i) window();
  }

 private:
  std::unique_ptr<std::array<EnharmFftBlock, ENHARM_NUM_CHANNELS>> blocks_;
};

}  // namespace fixture
