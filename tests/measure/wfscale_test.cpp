// Waveform records: the common gain stage, the rescaled slots, malformed records.
#include "measure/wfscale.h"

#include <gtest/gtest.h>

#include <cstring>

#include "measure/calc_JZ.h"
#include "support/waveform_record.h"

namespace {

using fixture::Bytes;
using fixture::CoreFigures;
using fixture::wf_record;

TEST(WaveformScaling, ScalingFindsTheCommonGainAndRescales) {
  CoreFigures figures;
  Bytes same = wf_record({3, 3});
  float factors[MAP3_WF_GAIN_CODES];
  // A value that is no gain code, so that the 3 expected below must have been written by the call.
  uint16_t common = 99;
  EXPECT_EQ(MAP3_JQ_determineWfScaling(same.data(), factors, &common), 0);
  EXPECT_EQ(common, 3);
  // The factor is relative to the common stage, hence 1 for the code in use, while a code that no
  // slot uses keeps 0.
  EXPECT_EQ(factors[3], 1.0f);
  EXPECT_EQ(factors[0], 0.0f);

  Bytes mixed = wf_record({5, 1, 5});
  // The return value tells whether slots differ: 0 for one shared stage, 1 when some slot needs
  // rescaling.
  EXPECT_EQ(MAP3_JQ_determineWfScaling(mixed.data(), factors, &common), 1);
  EXPECT_EQ(common, 1);  // equal factors: the first code

  // A table made by hand, separate from the one computed above: going from code 4 to code 0
  // multiplies by 2.5 / 1, so sample 10 becomes 25.
  float f[MAP3_WF_GAIN_CODES] = {};
  f[0] = 1.0f;
  f[4] = 2.5f;
  // A slot takes 18 bytes, 10 before its samples and 4 samples of 2 bytes.
  uint8_t* slot = mixed.data() + MAP3_WF_HEADER_SIZE + 18;  // slot 1: samples 10..13
  MAP3_JQ_Scale_Current_Cycle_Data(slot, f, 4, 4, 0);
  int16_t s[4];
  std::memcpy(s, slot + 10, sizeof s);
  EXPECT_EQ(s[0], 25);
  EXPECT_EQ(s[1], 27);  // 27.5 truncated
  // The slot begins with its gain code, which rescaling must replace with the target code, or a
  // reader would apply the old stage to the new samples.
  uint16_t code;
  std::memcpy(&code, slot, 2);
  EXPECT_EQ(code, 0);

  // Slot 0 holds samples 0 to 3, and the last argument is an offset added before squaring, which
  // makes them 1, 2, 3 and 4.
  EXPECT_EQ(MAP3_JQ_partialRmsSqd(same.data() + MAP3_WF_HEADER_SIZE + 10, 4, 1), 1u + 4 + 9 + 16);
}

TEST(WaveformScaling, CommonScaleFromTheLargestFactorAndItsChannelPolarity) {
  CoreFigures figures;
  Scale[GC_V2N] = 4.0;
  CALC_channelPolarity[Raw_to_QRT_Channel[GC_V2N]] = -1;
  WFR_Offset[GC_V2N] = 2;
  // Slots of stage V1N (factor 1) around one of stage V2N (factor 4).
  Bytes r = wf_record({GC_V1N, GC_V2N, GC_V1N});
  float factors[MAP3_WF_GAIN_CODES];
  uint16_t common = 0;
  EXPECT_EQ(MAP3_JQ_determineWfScaling(r.data(), factors, &common), 1);
  EXPECT_EQ(common, GC_V2N);
  EXPECT_FLOAT_EQ(factors[GC_V2N], 4.0f);
  // The record header carries the common scale at byte 8 and the offset at byte 12. The scale is
  // negative because V2N has polarity -1 here.
  float scale;
  std::memcpy(&scale, &r[8], 4);
  EXPECT_FLOAT_EQ(scale, -4.0f * MAP3_WF_SQRT2_OVER_32768);
  int16_t offset;
  std::memcpy(&offset, &r[12], 2);
  EXPECT_EQ(offset, 2);
  // Slot 2 (samples 20..23 of V1N): (s + 0) x 1 / 4 - 2.
  uint8_t* slot = r.data() + MAP3_WF_HEADER_SIZE + 2 * 18;
  // Moving to the larger stage shrinks the samples, and the target's offset of 2 is then taken off
  // so that a reader can add it back.
  MAP3_JQ_Scale_Current_Cycle_Data(slot, factors, 4, GC_V1N, GC_V2N);
  int16_t s[4];
  std::memcpy(s, slot + 10, sizeof s);
  EXPECT_EQ(s[0], 3);  // 20 / 4 - 2
  EXPECT_EQ(s[3], 3);  // 23 / 4 - 2 = 3.75, truncated

  // Stages that feed an averaging channel have no polarity entry: +1.
  Scale[GC_V5V] = 8.0;
  Bytes avg = wf_record({GC_V5V, GC_I1B});
  EXPECT_EQ(MAP3_JQ_determineWfScaling(avg.data(), factors, &common), 1);
  EXPECT_EQ(common, GC_V5V);
  std::memcpy(&scale, &avg[8], 4);
  EXPECT_FLOAT_EQ(scale, 8.0f * MAP3_WF_SQRT2_OVER_32768);
}

TEST(WaveformScaling, MalformedRecordsAreRefused) {
  Bytes r = wf_record({1, 1});
  EXPECT_TRUE(MAP3_wf_record_ok(r.data(), r.size()));
  EXPECT_FALSE(MAP3_wf_record_ok(r.data(), r.size() - 1));
  Bytes bad_code = wf_record({1, 12});
  EXPECT_FALSE(MAP3_wf_record_ok(bad_code.data(), bad_code.size()));
  // Each variant below starts from a copy of the good record and breaks one field, so a refusal
  // can be traced to that field.
  Bytes bad_size = r;
  bad_size[18] = 99;
  EXPECT_FALSE(MAP3_wf_record_ok(bad_size.data(), bad_size.size()));
  Bytes bad_next = r;
  bad_next[0] = 2;
  EXPECT_FALSE(MAP3_wf_record_ok(bad_next.data(), bad_next.size()));
}

}  // namespace
