// The Waveform Recorder: its setup checks, the 8 ms step that fills the
// current record, and the freezes of the normal step on one-second passes.
#include "storage/wre.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/logreg.h"
#include "measure/demo.h"
#include "measure/smp_rate.h"
#include "modules/ext.h"
#include "storage/dmm.h"
#include "storage/dmm_wf.h"
#include "support/log_read.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using comtest::expect_exception;
using logread::Read;
using modkit::Meter;

// Drives one Waveform Recorder through a simulated meter and checks the log memory, counters and
// exceptions it leaves behind. A test links the inputs, writes the setup registers and puts the
// module online, then fills the current record with 8 ms steps and pulses an input before a
// one-second pass. The pass acts on the pulse, so filling, pulsing and passing must come in that
// order. Results are read from element 0 of the recorder's global arrays and from the log memory
// that exists while the module is online.
constexpr uint16_t kRecorder1 = 0x0880;
constexpr uint16_t kWformLog1 = 0x0F94;
constexpr uint16_t kDepth1 = 0x71B0;
constexpr uint16_t kRecordMode1 = 0x792C;
constexpr uint16_t kLogMode1 = 0xC190;
constexpr uint16_t kFormat1 = 0x7938;
constexpr uint16_t kDelay1 = 0x736E;
constexpr uint16_t kV1 = 0x0F07;           // Data Acquisition V1
constexpr uint16_t kRecordPulse = 0x68AE;  // Ext Pulse 1 Trigger
constexpr uint16_t kRearmPulse = 0x68AF;   // Ext Pulse 2 Trigger

class WaveformRecorderTest : public ::testing::Test {
 protected:
  WaveformRecorderTest() {
    Meter::create(WRE_MANAGER_HANDLE, kRecorder1);
    Meter::create(EPU_MANAGER_HANDLE, EPU_FIRST_HANDLE);
    Meter::create(EPU_MANAGER_HANDLE, EPU_FIRST_HANDLE + 1);
  }
  // The online checks lower the global sampling rate. Restoring it here also covers a test that
  // returns early on a failed assertion.
  ~WaveformRecorderTest() override { SMP_RATE_FactoryInit(SMP_RATE_DEFAULT); }

  // Returns an empty string when the links are accepted, otherwise the exception text. The second
  // of the four inputs stays unlinked.
  static std::string link(uint16_t source, uint16_t record, uint16_t rearm = 0) {
    Call c;
    if (c.handles({source, 0, record, rearm}).run(kRecorder1, VYN_WRITE_INPUT_HANDLES) == 1) return "";
    return c.exception().text;
  }
  // A failed ASSERT leaves only this helper, not the test that called it.
  static void setup(uint32_t depth, const char* mode, const char* format = "16x96", uint32_t delay = 0,
                    const char* log_mode = "High Speed Continuous") {
    ASSERT_EQ(Meter::write_u32(kDepth1, depth), 1);
    ASSERT_EQ(Meter::write_text(kRecordMode1, mode), 1);
    ASSERT_EQ(Meter::write_text(kFormat1, format), 1);
    ASSERT_EQ(Meter::write_u32(kDelay1, delay), 1);
    ASSERT_EQ(Meter::write_text(kLogMode1, log_mode), 1);
  }
  // Half cycles through the 8 ms step.
  static void half_cycles(int n) {
    // A record takes two steps per cycle, so "16x96" is full after 192 calls and "16x22" after 44.
    for (int k = 0; k < n; ++k) WRE_WF_Operate(0);
  }
  void pulse_and_pass(uint16_t reg = kRecordPulse) {
    ASSERT_EQ(Meter::pulse(reg), 1);
    meter_.pass();
  }
  // Reads 0 while no memory is held, as after a refused setup or offline, so memory() - 1 is a
  // valid DmmObject index only while online.
  static uint16_t memory() { return LOG_get_log_handle(LOG_FIRST_WF_INDEX); }
  static const uint8_t* current() { return dmm_wf_hsGetCurrentMemPtr(memory()); }
  // Bytes 2 and 3 of the current record, low byte first, count the half cycles stored so far.
  static uint16_t filled() { return current() == nullptr ? 0 : current()[2] | current()[3] << 8; }
  static uint16_t completes() { return WRE_RecordComplete[0].v.u16; }
  // Signed, because pulses on a full log take the count below zero.
  static int32_t records_left() { return AnyData_CastTo_INT32(&WRE_RecordsLeft[0]); }

  Meter meter_;
};

TEST_F(WaveformRecorderTest, OnlineChecksInTheirOrder) {
  EXPECT_EQ(AnyData_CastTo_Boolean(&WRE_LogState[0]), 1u);
  EXPECT_EQ(Meter::state(kRecorder1, 1), "Wform Rec Setup Error: Depth Must Be Greater Than 0");
  EXPECT_FALSE(modkit::available(WRE_LogState[0]));
  // The delay is already too long for this format, yet the missing links are reported first. Each
  // later step mends one fault so that the next check shows.
  setup(3, "Stop-when-Full", "1024x2", 2);
  EXPECT_EQ(Meter::state(kRecorder1, 1), "Wform Rec Setup Error: Source Input Must Be Linked");
  ASSERT_EQ(link(kV1, 0), "");
  EXPECT_EQ(Meter::state(kRecorder1, 1), "Wform Rec Setup Error: Record Input Must Be Linked");
  ASSERT_EQ(link(kV1, kRecordPulse), "");
  EXPECT_EQ(Meter::state(kRecorder1, 1), "Wform Rec Setup Error: Rearm Input Must Be Linked");
  // Circular no longer asks for the Rearm link, so the delay check is reached: 2 is not less than
  // the 2 cycles of a record.
  setup(3, "Circular", "1024x2", 2);  // two cycles per record
  EXPECT_EQ(Meter::state(kRecorder1, 1),
            "Wform Rec Setup Error: Record Delay must be less than number of cycles in Waveform");
  setup(3, "Circular", "1024x2", 1);
  SMP_RATE_SamplingRate = 512;
  EXPECT_EQ(Meter::state(kRecorder1, 1),
            "Wform Rec Setup Error: The sampling rate required for the selected format is not enabled");
  SMP_RATE_FactoryInit(SMP_RATE_DEFAULT);
  // Depth 65535 Circular needs 65536 records: more than the log counts.
  setup(65535, "Circular");
  EXPECT_EQ(Meter::state(kRecorder1, 1), "Not Enough Memory");
  EXPECT_EQ(memory(), 0);
  setup(3, "Circular", "1024x2", 1);
  Meter::online(kRecorder1);
  // Circular holds one record more than the Depth setup: 3 gives 4.
  EXPECT_EQ(DmmObject[memory() - 1].depth, 4u);
  // A record is a 30-byte header, then per half cycle 10 bytes and its 2-byte samples: 30 + 4 *
  // (10 + 512 * 2) = 4166.
  EXPECT_EQ(DmmObject[memory() - 1].record_size, 4166u);
  EXPECT_EQ(WRE_Channel[0], 1);
  Meter::offline(kRecorder1);
  EXPECT_EQ(WRE_Channel[0], 0);
  EXPECT_EQ(memory(), 0);
}

TEST_F(WaveformRecorderTest, TheSourceMustBeADataAcquisitionOutput) {
  EXPECT_EQ(link(0x0F00, kRecordPulse), "Source must be a Data Acquisition Module output register");  // V1 FFT
  EXPECT_EQ(link(0, kRecordPulse), "Source must be a Data Acquisition Module output register");
  // A handle of the wrong register class fails with a different text from a register of the right
  // class that is no recorder source.
  EXPECT_EQ(link(0x5800, kRecordPulse), "Invalid Handle");  // not an AN register
  Call inputs;
  ASSERT_EQ(inputs.run(kRecorder1, VYN_READ_INPUT_HANDLES), 1);
  EXPECT_EQ(inputs.list(), (std::vector<uint16_t>{0, 0, 0, 0}));  // nothing was linked
  ASSERT_EQ(link(0x0F0C, kRecordPulse), "");                      // I3
  Call parent;
  ASSERT_EQ(parent.run(kWformLog1, VYN_READ_PARENT), 1);
  EXPECT_EQ(parent.reply_u32(), kRecorder1);
}

TEST_F(WaveformRecorderTest, APulseFreezesTheFullRecord) {
  ASSERT_EQ(link(kV1, kRecordPulse), "");
  setup(3, "Circular");
  Meter::online(kRecorder1);
  half_cycles(100);
  EXPECT_EQ(filled(), 100);
  // A pulse before the record is full waits for it.
  pulse_and_pass();
  EXPECT_EQ(completes(), 0);
  EXPECT_EQ(WRE_Trigger[0].waiting_for_full, 1);
  // 100 + 92 = 192 half cycles fill the record, and the next pass freezes it for the pulse held
  // since before, with no new pulse.
  half_cycles(92);
  meter_.pass();
  EXPECT_EQ(completes(), 1);
  EXPECT_EQ(DMM_GetCounter(memory()), 1u);
  // For "16x96" the size is 30 + 192 * (10 + 8 * 2) = 5022 bytes.
  std::vector<uint8_t> record(5022);
  ASSERT_EQ(DMM_WF_Read(memory(), 0, record.data(), 0), 1);
  float rate = 0;
  std::memcpy(&rate, record.data() + 4, 4);
  // 16 samples per cycle at 60 cycles per second.
  EXPECT_EQ(rate, 960.0f);
  for (int j = 0; j < 8; ++j) {
    int16_t sample = 0;
    std::memcpy(&sample, record.data() + 30 + 10 + 2 * j, 2);
    // Eight samples per half cycle, each eight entries apart, cover 64 entries of the demo row.
    EXPECT_EQ(sample, wfdemo_array[0][8 * j]) << j;  // slot 0: the first half of the row's period
  }
  EXPECT_EQ(filled(), 0);  // the next record started
  // The log register answers the demo record.
  Read r(kWformLog1, 0);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.a.type, ADT_WAVEFORM_RECORD);
  EXPECT_EQ(r.at<uint16_t>(16), WFDEMO_SAMPLES);
}

TEST_F(WaveformRecorderTest, ADelayOfFourStepsAndASecondPulse) {
  ASSERT_EQ(link(kV1, kRecordPulse), "");
  setup(5, "Circular", "16x96", 2);  // d = 4
  Meter::online(kRecorder1);
  half_cycles(192);
  pulse_and_pass();  // the delay starts
  pulse_and_pass();  // a second pulse during the delay
  // The first pass started the delay, and the second pulse's pass and these two count three steps,
  // one short of d.
  meter_.passes(2);
  EXPECT_EQ(completes(), 0);
  meter_.pass();  // the fourth step after the pulse
  EXPECT_EQ(completes(), 1);
  EXPECT_EQ(WRE_Trigger[0].waiting_for_full, 1);  // the second pulse waits for the next record
  half_cycles(192);
  meter_.pass();
  EXPECT_EQ(completes(), 2);
  // No pulse is left over, so further passes freeze nothing.
  meter_.passes(3);
  EXPECT_EQ(completes(), 2);
}

TEST_F(WaveformRecorderTest, StopWhenFullDepth2KeepsBothRecordsUntilRearmed) {
  ASSERT_EQ(link(kV1, kRecordPulse, kRearmPulse), "");
  setup(2, "Stop-when-Full");
  Meter::online(kRecorder1);
  // Stop-when-Full gets exactly the Depth setup, without the extra record of Circular.
  EXPECT_EQ(DmmObject[memory() - 1].depth, 2u);
  for (int k = 0; k < 2; ++k) {
    half_cycles(192);
    pulse_and_pass();
  }
  EXPECT_EQ(completes(), 2);
  // The log state reads 1 once the log has stopped, and 0 again after the re-arm.
  EXPECT_EQ(AnyData_CastTo_Boolean(&WRE_LogState[0]), 1u);
  EXPECT_EQ(records_left(), 0);
  half_cycles(5);  // the current record is frozen record 0: writes are refused
  std::vector<uint8_t> record(5022);
  ASSERT_EQ(DMM_WF_Read(memory(), 0, record.data(), 0), 1);
  ASSERT_EQ(DMM_WF_Read(memory(), 1, record.data(), 0), 1);
  EXPECT_EQ(Read(kWformLog1, 0).result, 1);
  EXPECT_EQ(Read(kWformLog1, 1).result, 1);
  // Each pulse on the full log lowers the count by one but completes no record.
  pulse_and_pass();
  EXPECT_EQ(records_left(), -1);
  pulse_and_pass();
  EXPECT_EQ(records_left(), -2);
  EXPECT_EQ(completes(), 2);

  pulse_and_pass(kRearmPulse);
  EXPECT_EQ(records_left(), 2);
  EXPECT_EQ(AnyData_CastTo_Boolean(&WRE_LogState[0]), 0u);
  EXPECT_EQ(Read(kWformLog1, 1).result, 0);  // re-armed, the log offers none
  half_cycles(192);
  pulse_and_pass();
  // The complete count runs on across a re-arm instead of starting again from 0.
  EXPECT_EQ(completes(), 3);
}

TEST_F(WaveformRecorderTest, RearmMethodKeepsTheRecordsAfterAPosition) {
  ASSERT_EQ(link(kV1, kRecordPulse, kRearmPulse), "");
  setup(3, "Stop-when-Full", "16x22");
  Meter::online(kRecorder1);
  for (int k = 0; k < 3; ++k) {
    half_cycles(44);
    pulse_and_pass();
  }
  ASSERT_EQ(DMM_GetCounter(memory()), 3u);
  Call at;
  // Position 0 gives up record 0 alone.
  at.u32(0).run(kRecorder1, 1032);
  ASSERT_EQ(at.result, 1);
  // The limit becomes 0 + 1 + 3 = 4, and with 3 records already frozen 4 - 3 = 1 is left.
  EXPECT_EQ(WRE_StopWhenFullCount[0], 4u);
  EXPECT_EQ(records_left(), 1);  // records 1 and 2 kept
  EXPECT_EQ(DMM_getNumRecords(memory()), 2u);
  Call beyond;
  // Records 0 to 2 exist, so position 3, equal to the counter, is the first one refused.
  beyond.u32(3).run(kRecorder1, 1032);
  expect_exception(beyond, 3, "position out of range");
}

}  // namespace
