/*
 * Reads waveform records as raw bytes and brings slots sampled at different gain stages onto one
 * common stage. A record has to pass MAP3_wf_record_ok first, because the later steps use its gain
 * codes and slot positions unchecked. MAP3_JQ_determineWfScaling then works out a factor for each
 * gain code, picks the common one and writes its scale and offset into the header. When it returns
 * 1, the slots with another code still need MAP3_JQ_Scale_Current_Cycle_Data with the same factors
 * before the header's scale fits them.
 */
#include "measure/wfscale.h"

#include <array>
#include <cmath>
#include <limits>

#include "framework/record_fields.h"
#include "measure/calc_JZ.h"

namespace {

using record_field::get;
using record_field::put;

int16_t to_int16(float v) {
  // Truncation toward zero, then the low 16 bits; values beyond 32 bits
  // saturate first instead of being undefined.
  double d = std::trunc(static_cast<double>(v));
  // Only NaN differs from itself; it becomes 0, as the conversion to an integer would otherwise be
  // undefined.
  if (!(d == d)) d = 0;
  if (d > std::numeric_limits<int32_t>::max()) d = std::numeric_limits<int32_t>::max();
  if (d < std::numeric_limits<int32_t>::min()) d = std::numeric_limits<int32_t>::min();
  // The 16-bit step wraps and does not saturate: 40000 becomes -25536.
  return static_cast<int16_t>(static_cast<int32_t>(d));
}

// The correction factor of a gain stage at an rms level: 1.0 in this system.
float correction_factor(uint16_t /*gain_code*/, double /*rms*/) { return 1.0f; }

}  // namespace

Map3WfHeader MAP3_wf_header(const uint8_t* r) {
  return Map3WfHeader{get<uint16_t>(r + 0), get<uint16_t>(r + 2), get<uint16_t>(r + 14), get<uint16_t>(r + 16),
                      get<uint16_t>(r + 18)};
}

std::size_t MAP3_wf_slot_offset(const Map3WfHeader& h, uint32_t n) {
  // An odd product is rounded down to an even offset. Slot sizes that MAP3_wf_record_ok accepts
  // are even already: 64 samples make 138 bytes, so slot 2 starts at 30 + 276 = 306.
  return MAP3_WF_HEADER_SIZE + ((std::size_t{h.slot_size} * n) & ~std::size_t{1});
}

uint32_t MAP3_wf_slot_in_order(const Map3WfHeader& h, uint32_t k) {
  // In a full ring the next slot to be written is the oldest: with 4 slots and next slot 1 the
  // order is 1, 2, 3, 0. The slot count must not be 0 here, as it is the divisor below.
  const uint32_t first = h.slots_filled >= h.slot_count ? h.next_slot : 0;
  return (first + k) % h.slot_count;
}

uint32_t MAP3_wf_filled(const Map3WfHeader& h) { return h.slots_filled < h.slot_count ? h.slots_filled : h.slot_count; }

Map3GainFigures MAP3_JQ_gain_figures(uint16_t g) {
  if (g >= MAP3_WF_GAIN_CODES) return Map3GainFigures{0, 0.0f, 1.0f};
  // The averaging channels a stage may feed (V5V, I1B) have no polarity of
  // their own: they count as +1 instead of reading past the polarity table.
  const uint16_t channel = Raw_to_QRT_Channel[g];
  const float polarity = channel < std::size(CALC_channelPolarity) ? CALC_channelPolarity[channel] : 1.0f;
  return Map3GainFigures{WFR_Offset[g], static_cast<float>(Scale[g]) * CALC_getCalConst(g), polarity};
}

uint64_t MAP3_JQ_partialRmsSqd(const uint8_t* samples, uint16_t count, int16_t offset) {
  uint64_t sum = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const int32_t v = int32_t{get<int16_t>(samples + 2 * std::size_t{i})} + offset;
    sum += static_cast<uint64_t>(static_cast<uint32_t>(v * v));
  }
  return sum;
}

bool MAP3_wf_record_ok(const uint8_t* r, std::size_t length) {
  if (r == nullptr || length < MAP3_WF_HEADER_SIZE) return false;
  const Map3WfHeader h = MAP3_wf_header(r);
  if (h.slot_size != 2u * h.samples + MAP3_WF_SLOT_HEADER_SIZE) return false;
  // A record without slots is accepted only if it claims none filled.
  if (h.slot_count == 0) return h.slots_filled == 0;
  if (h.next_slot >= h.slot_count) return false;
  // The whole slot area must fit before the loop below reads any gain code from it. Only filled
  // slots are checked for their code.
  if (MAP3_WF_HEADER_SIZE + std::size_t{h.slot_count} * h.slot_size > length) return false;
  const uint32_t filled = MAP3_wf_filled(h);
  for (uint32_t k = 0; k < filled; ++k)
    if (get<uint16_t>(r + MAP3_wf_slot_offset(h, MAP3_wf_slot_in_order(h, k))) >= MAP3_WF_GAIN_CODES) return false;
  return true;
}

int MAP3_JQ_determineWfScaling(uint8_t* r, float* factors, uint16_t* common) {
  std::array<Map3GainFigures, MAP3_WF_GAIN_CODES> figures{};
  for (uint16_t g = 0; g < MAP3_WF_GAIN_CODES; ++g) figures[g] = MAP3_JQ_gain_figures(g);
  return MAP3_JQ_determineWfScalingWith(r, figures.data(), factors, common);
}

int MAP3_JQ_determineWfScalingWith(uint8_t* r, const Map3GainFigures* figures, float* factors, uint16_t* common) {
  const Map3WfHeader h = MAP3_wf_header(r);
  std::array<uint32_t, MAP3_WF_GAIN_CODES> count{};
  std::array<uint64_t, MAP3_WF_GAIN_CODES> sum{};
  // Without slots the loops are skipped, which also keeps MAP3_wf_slot_in_order from dividing by
  // 0.
  const uint32_t filled = h.slot_count != 0 ? MAP3_wf_filled(h) : 0;
  for (uint32_t k = 0; k < filled; ++k) {
    const uint8_t* slot = r + MAP3_wf_slot_offset(h, MAP3_wf_slot_in_order(h, k));
    const uint16_t g = get<uint16_t>(slot);
    count[g] += 1;
    sum[g] += MAP3_JQ_partialRmsSqd(slot + MAP3_WF_SLOT_HEADER_SIZE, h.samples, figures[g].offset);
  }
  *common = 0;
  for (uint16_t g = 0; g < MAP3_WF_GAIN_CODES; ++g) {
    factors[g] = 0.0f;
    if (count[g] == 0 || h.samples == 0) continue;
    const double rms = std::sqrt(static_cast<double>(sum[g]) / (static_cast<double>(count[g]) * h.samples));
    factors[g] = figures[g].scale * correction_factor(g, rms);
    // Taking the largest factor keeps the later ratio at 1 or below for positive factors, so
    // rescaling does not enlarge the offset-corrected samples.
    if (factors[g] > factors[*common]) *common = g;
  }
  // With no filled slot every factor is 0, so the header gets a scale of 0 and the offset of code
  // 0.
  put<float>(r + 8, factors[*common] * MAP3_WF_SQRT2_OVER_32768 * figures[*common].polarity);
  put<int16_t>(r + 12, figures[*common].offset);
  for (uint32_t k = 0; k < filled; ++k)
    if (get<uint16_t>(r + MAP3_wf_slot_offset(h, MAP3_wf_slot_in_order(h, k))) != *common) return 1;
  return 0;
}

void MAP3_JQ_Scale_Current_Cycle_Data(uint8_t* slot, const float* factors, uint16_t samples, uint16_t code,
                                      uint16_t common) {
  const std::array<Map3GainFigures, 2> figures = {MAP3_JQ_gain_figures(code), MAP3_JQ_gain_figures(common)};
  MAP3_JQ_Scale_Current_Cycle_DataWith(slot, figures[0].offset, figures[1].offset, factors, samples, code, common);
}

void MAP3_JQ_Scale_Current_Cycle_DataWith(uint8_t* slot, int16_t from_offset, int16_t to_offset, const float* factors,
                                          uint16_t samples, uint16_t code, uint16_t common) {
  const float from = static_cast<float>(from_offset);
  const float to = static_cast<float>(to_offset);
  // The common factor must not be 0. With factors 2 and 8 the ratio is 0.25, and a sample of 1000
  // with offsets 8 and 4 becomes 1008 x 0.25 - 4 = 248.
  const float ratio = factors[code] / factors[common];
  for (uint16_t i = 0; i < samples; ++i) {
    uint8_t* p = slot + MAP3_WF_SLOT_HEADER_SIZE + 2 * std::size_t{i};
    const float s = static_cast<float>(get<int16_t>(p));
    put<int16_t>(p, to_int16((s + from) * ratio - to));
  }
  // The slot now counts as one of the common stage; scaling it again with the old code would
  // shrink its samples twice.
  put<uint16_t>(slot, common);
}
