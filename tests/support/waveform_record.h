// Waveform records for tests, and the calculation core's gain-stage figures
// set plainly for a test's span.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "measure/calc_JZ.h"
#include "measure/wfscale.h"
#include "support/bytes.h"

namespace fixture {

// The calculation core's figures of the gain stages, set for a test and put
// back afterwards: scale 1, calibration constant 1, offset 0, polarity +1.
class CoreFigures {
 public:
  CoreFigures() {
    std::memcpy(scale_, Scale, sizeof scale_);
    std::memcpy(cal_, CalRMSConst, sizeof cal_);
    std::memcpy(offset_, WFR_Offset, sizeof offset_);
    std::memcpy(polarity_, CALC_channelPolarity, sizeof polarity_);
    for (std::size_t g = 0; g < 12; ++g) {
      Scale[g] = 1.0;
      CalRMSConst[g] = 1.0;
      WFR_Offset[g] = 0;
    }
    for (int16_t& p : CALC_channelPolarity) p = 1;
  }
  ~CoreFigures() {
    std::memcpy(Scale, scale_, sizeof scale_);
    std::memcpy(CalRMSConst, cal_, sizeof cal_);
    std::memcpy(WFR_Offset, offset_, sizeof offset_);
    std::memcpy(CALC_channelPolarity, polarity_, sizeof polarity_);
  }

 private:
  double scale_[13];
  double cal_[12];
  int16_t offset_[12];
  int16_t polarity_[7];
};

// A waveform record of `slots` half cycles of 4 samples; slot k has gain
// code codes[k] and samples k*10 + i.
inline Bytes wf_record(const std::vector<uint16_t>& codes, uint16_t next = 0) {
  const uint16_t n = 4, slots = static_cast<uint16_t>(codes.size()), size = 2 * n + 10;
  Bytes r(MAP3_WF_HEADER_SIZE + std::size_t{slots} * size);
  auto put16 = [&](std::size_t at, uint16_t v) { std::memcpy(&r[at], &v, 2); };
  auto put32 = [&](std::size_t at, uint32_t v) { std::memcpy(&r[at], &v, 4); };
  put16(0, next);
  put16(2, slots);
  const float rate = 480.0f;
  std::memcpy(&r[4], &rate, 4);
  put16(14, slots);
  put16(16, n);
  put16(18, size);
  put16(20, 1);
  put32(22, 100);
  for (uint16_t k = 0; k < slots; ++k) {
    const std::size_t at = MAP3_WF_HEADER_SIZE + std::size_t{k} * size;
    put16(at, codes[k]);
    put32(at + 2, 100 + k);
    for (uint16_t i = 0; i < n; ++i) put16(at + 10 + 2 * i, static_cast<uint16_t>(k * 10 + i));
  }
  return r;
}

}  // namespace fixture
