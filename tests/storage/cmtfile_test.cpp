// The COMTRADE file writer over a drive: the pairs it writes for the
// module's events, read back with a reader of the 1999 layout; Depth kept
// in both Record Modes, deleting on request, failed pairs, going offline
// while the writer runs, and the demo waveform at the line frequency in the
// log and in the pair.
#include "storage/cmtfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "framework/fac.h"
#include "framework/logreg.h"
#include "framework/record_fields.h"
#include "framework/time.h"
#include "host/host_thread.h"
#include "measure/calc_JZ.h"
#include "measure/calibrat.h"
#include "storage/cmt.h"
#include "storage/dmm_wf.h"
#include "storage/flshacct.h"
#include "storage/ufsi.h"
#include "support/comtrade_kit.h"
#include "support/comtrade_reader.h"
#include "support/demo_wave.h"
#include "support/temp_drive.h"

namespace {

using cmtkit::Meter;
using tempdrive::Drive;

std::string text_of(const std::optional<std::vector<uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

class ComtradeWriter : public ::testing::Test {
 protected:
  ComtradeWriter() {
    CMT_comtradeEventGrp.clear(0xFFFFFFFFu);
    CMT_setWriterPresent(true);
    cmtkit::make_triggers();
    // The channel scales as start-up leaves them (its neutral full scale
    // marked changed and the full scales written again).
    VN_FullScale.flag = 1;
    cali_FullScales_Init();
    CalcInit();
  }
  ~ComtradeWriter() override {
    CMT_setWriterPresent(false);
    CMT_comtradeEventGrp.clear(0xFFFFFFFFu);
  }
  void SetUp() override {
    ASSERT_TRUE(drive_.started());
    ASSERT_TRUE(cmt_writerStart());
  }
  // The writer until it has nothing to do.
  static void serve() {
    for (int k = 0; k < 1000 && cmt_writerPass(); ++k) {
    }
  }
  // Online, and the writer's handler started.
  void online(uint16_t i) {
    Meter::online(cmtkit::module(i));
    serve();
  }
  // Offline, with the writer served meanwhile from a thread of its own (as
  // its task would be): going offline waits for it to stop.
  static void offline(uint16_t i) {
    std::atomic<bool> done{false};
    std::thread writer([&done] {
      while (!done.load())
        if (!cmt_writerPass()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Meter::offline(cmtkit::module(i));
    done = true;
    writer.join();
  }
  // An event of the recorders, written by the writer; then a pass for the
  // module to count it.
  void event(std::initializer_list<uint16_t> recorders, uint16_t trigger = cmtkit::kTrigger) {
    cmtkit::fill(recorders);
    cmtkit::trigger(meter_, trigger);
    serve();
    meter_.pass();
  }
  std::set<std::string> files(uint16_t i = 0) const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(drive_.user(cmt_folderOf(i))))
      names.insert(e.path().filename().string());
    return names;
  }
  comtrade::Recording pair(const std::string& stem, uint16_t i = 0) const {
    const std::string base = drive_.user(std::string(cmt_folderOf(i)) + "/" + stem);
    const auto dat = Drive::read(base + ".dat");
    return comtrade::read(text_of(Drive::read(base + ".cfg")), dat.value_or(std::vector<uint8_t>{}));
  }

  Drive drive_;
  Meter meter_;
};

TEST_F(ComtradeWriter, APairOfThreeChannelsReadsBack) {
  for (uint16_t n = 0; n < 3; ++n) cmtkit::make_recorder(n, static_cast<uint16_t>(cmtkit::kV1 + n));
  cmtkit::make_comtrade(0, {1, 2, 3}, "Circular", "High Speed Continuous", 2);
  online(0);
  event({0, 1, 2});
  EXPECT_EQ(files(), (std::set<std::string>{"cmt00000.cfg", "cmt00000.dat"}));
  EXPECT_EQ(CMT_RecordComplete[0].v.u16, 1);
  const comtrade::Recording r = pair("cmt00000");
  ASSERT_EQ(r.error, "");
  const comtrade::Config& c = r.config;
  EXPECT_EQ(c.revision, 2001);
  EXPECT_EQ(c.analogs, 3);
  EXPECT_EQ(c.digitals, 0);
  EXPECT_EQ(c.line_frequency, 60.0);
  EXPECT_EQ(c.sample_rate, 960.0);
  EXPECT_EQ(c.end_sample, 1536u);  // 8 samples x 192 half cycles
  EXPECT_EQ(std::filesystem::file_size(drive_.user("/COMTRADE_1/cmt00000.dat")), 1536u * 14);
  const char* names[] = {"V1", "V2", "V3"};
  const char* phases[] = {"3", "4", "5"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(c.channels[k].id, names[k]);
    EXPECT_EQ(c.channels[k].phase, phases[k]);
    EXPECT_EQ(c.channels[k].unit, "V");
    EXPECT_EQ(c.channels[k].primary, 120.0);
    EXPECT_EQ(c.channels[k].scaling, "S");
    EXPECT_GT(c.channels[k].a, 0.0);
  }
  EXPECT_EQ(c.format, "BINARY");
  EXPECT_EQ(c.time_multiplier, 1.0);
  for (const comtrade::Sample& s : r.samples) {
    EXPECT_FALSE(s.time.has_value());
    for (const auto& v : s.raw) EXPECT_TRUE(v.has_value());
  }
  // The folder's counts, as the module sees them.
  EXPECT_EQ(CMT_getNumDatFilesInDir(0), 1);
  EXPECT_EQ(cmt_getNumCfgFilesInDir(0), 1);
}

TEST_F(ComtradeWriter, ConfigurationByteForByte) {
  cmtkit::make_recorder(0, cmtkit::kV1);
  cmtkit::make_recorder(1, static_cast<uint16_t>(cmtkit::kV1 + 3));  // I1
  cmtkit::make_recorder(2, static_cast<uint16_t>(cmtkit::kV1 + 2), cmtkit::kOtherTrigger);
  cmtkit::make_comtrade(0, {1, 2, 3});
  online(0);
  cmtkit::fill({0, 1, 2});
  // The half cycles of the head buffer: 3 February 2012, 04:06:05 and one
  // microsecond, then one every 8333 microseconds, sample j of each =
  // 100 x channel + j; V1 on its gain stage (with a sample offset of -3),
  // I1 on its own.
  WFR_Offset[0] = -3;
  const uint32_t start = TIME_Convert_From_Calendar_To_Seconds(12, 2, 3, 4, 6, 5);
  uint8_t* head = cmt_getWfBufferPointerAtHead(0);
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t s = 0; s < 192; ++s) {
      uint8_t* slot = cmt_getHalfCycleAddr(cmt_determineWreRecAddr(head, cmt_getWfRecSize(0), c), s, 8);
      const uint64_t us = uint64_t{start} * 1000000u + 1 + uint64_t{s} * 8333;
      record_field::put<uint16_t>(slot, c == 1 ? 1 : 0);  // I1O for I1
      record_field::put<uint32_t>(slot + 2, static_cast<uint32_t>(us / 1000000));
      record_field::put<uint32_t>(slot + 6, static_cast<uint32_t>(us % 1000000));
      for (int16_t j = 0; j < 8; ++j) record_field::put<int16_t>(slot + 10 + 2 * j, static_cast<int16_t>(100 * c + j));
    }
  cmtkit::trigger(meter_);
  WFR_Offset[0] = 0;
  serve();
  const std::string cfg = text_of(Drive::read(drive_.user("/COMTRADE_1/cmt00000.cfg")));
  EXPECT_EQ(cfg,
            ",,2001\r\n"
            "3,3A,0D\r\n"
            "1,V1,3,,V,0.029779,-0.089338,0,-32767,32767,120.000000,120.000000,S\r\n"
            "2,I1,7,,A,0.001036,0.000000,0,-32767,32767,5.000000,5.000000,S\r\n"
            "3,,,,kV,0.000000,0.000000,0,-99999,99999,1,1,S\r\n"
            "60\r\n"
            "1\r\n"
            "960.000000,1536\r\n"
            "3/2/2012,4:6:5.000001\r\n"
            "1/1/1970,0:0:0.000000\r\n"
            "BINARY\r\n"
            "1.0\r\n");
  const comtrade::Recording r = pair("cmt00000");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.config.first.year, 2012);
  EXPECT_NEAR(*r.value(0, 0), 0.029779 * (0 - 3), 1e-5);  // a x + b
  EXPECT_EQ(r.config.first.microseconds, 1);
  // Oldest half cycle first: sample k of the file is sample k % 8 of half
  // cycle k / 8; the channel without a record is missing throughout.
  for (uint32_t k = 0; k < 1536; ++k) {
    ASSERT_EQ(r.samples[k].raw[0], static_cast<int16_t>(k % 8));
    ASSERT_EQ(r.samples[k].raw[1], static_cast<int16_t>(100 + k % 8));
    ASSERT_FALSE(r.samples[k].raw[2].has_value());
  }
}

TEST_F(ComtradeWriter, CircularKeepsDepthPairsAndNamesWrapAround) {
  cmtkit::make_recorder(0, cmtkit::kV1);
  cmtkit::make_comtrade(0, {1}, "Circular", "Normal", 2);
  online(0);
  for (int k = 0; k < 3; ++k) event({0});
  // Writing the third pair first deleted the oldest .cfg and .dat.
  EXPECT_EQ(files(), (std::set<std::string>{"cmt00001.cfg", "cmt00001.dat", "cmt00002.cfg", "cmt00002.dat"}));
  EXPECT_EQ(CMT_RecordComplete[0].v.u16, 3);
  cmt_setRecordNumber(0, 42);
  event({0});
  EXPECT_TRUE(files().count("cmt00042.cfg") == 1 && files().count("cmt00042.dat") == 1);
  cmt_setRecordNumber(0, 65535);
  event({0});
  EXPECT_EQ(files(), (std::set<std::string>{"cmt00042.cfg", "cmt00042.dat", "cmt65535.cfg", "cmt65535.dat"}));
  EXPECT_EQ(cmt_getCurrentRecordNumber(0), 0);
  event({0});
  EXPECT_EQ(files().count("cmt00000.dat"), 1u);
  for (const char* stem : {"cmt65535", "cmt00000"}) EXPECT_EQ(pair(stem).error, "") << stem;
  // Going offline deletes them all.
  offline(0);
  EXPECT_TRUE(files().empty());
}

TEST_F(ComtradeWriter, StopWhenFullUntilTheFilesAreDeleted) {
  cmtkit::make_recorder(0, cmtkit::kV1);
  cmtkit::make_comtrade(0, {1}, "Stop-when-Full", "Normal", 2);
  online(0);
  event({0});
  event({0});
  EXPECT_EQ(files().size(), 4u);
  EXPECT_EQ(AnyData_CastTo_INT32(&CMT_RecordsLeft[0]), 0);
  EXPECT_EQ(AnyData_CastTo_UINT32(&CMT_LogState[0]), 1u);
  event({0});
  EXPECT_EQ(AnyData_CastTo_INT32(&CMT_RecordsLeft[0]), -1);
  EXPECT_EQ(files().size(), 4u);
  // The delete-all trigger empties the folder; Records Left is Depth again.
  ASSERT_EQ(Meter::pulse(cmtkit::kDeleteAll), 1);
  meter_.pass();
  serve();
  meter_.pass();
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(AnyData_CastTo_INT32(&CMT_RecordsLeft[0]), 2);
  EXPECT_EQ(AnyData_CastTo_UINT32(&CMT_LogState[0]), 0u);
  event({0});
  // The refused event made no buffer, so it took no record number.
  EXPECT_EQ(files(), (std::set<std::string>{"cmt00002.cfg", "cmt00002.dat"}));
}

TEST_F(ComtradeWriter, APairNotWrittenWholeIsDeletedAndNotCounted) {
  cmtkit::make_recorder(0, cmtkit::kV1);
  cmtkit::make_comtrade(0, {1});
  online(0);
  FLSHACCT_clearAccountBalances();
  FLSHACCT_clearContingencyFund();
  event({0});
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(CMT_RecordComplete[0].v.u16, 0);
  EXPECT_EQ(cmt_getCurrentRecordNumber(0), 1);
  FLSHACCT_factoryInit();
  event({0});
  EXPECT_EQ(files(), (std::set<std::string>{"cmt00001.cfg", "cmt00001.dat"}));
  EXPECT_EQ(CMT_RecordComplete[0].v.u16, 1);
}

TEST_F(ComtradeWriter, OfflineWaitsForTheWriterAtMostFiveSeconds) {
  using clock = std::chrono::steady_clock;
  cmtkit::make_recorder(0, cmtkit::kV1);
  cmtkit::make_comtrade(0, {1});
  {
    // With the writer's thread serving, the pair appears and going offline
    // returns once the writer has deleted it.
    HostThread writer;
    writer.start(cmtFileHandlerTask);
    Meter::online(cmtkit::module(0));
    const auto until = clock::now() + std::chrono::seconds(5);
    while (cmt_handlerInRunningState(0) == 0 && clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cmtkit::fill({0});
    cmtkit::trigger(meter_);
    while (files().size() < 2 && clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(files().size(), 2u);
    const auto began = clock::now();
    Meter::offline(cmtkit::module(0));
    EXPECT_LT(clock::now() - began, std::chrono::seconds(2));
    EXPECT_TRUE(files().empty());
    writer.request_stop();
    cmt_writerShutdown();
  }
  // A writer that does not answer holds going offline up 5 s, no longer.
  Meter::online(cmtkit::module(0));
  CMT_comtradeEventGrp.set(CMT_EV_RUNNING(0));
  const auto began = clock::now();
  Meter::offline(cmtkit::module(0));
  const auto took = clock::now() - began;
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::milliseconds(6500));
}

// The demo waveform of one recorder at the line frequency, for a format
// and a nominal frequency: its record in the waveform log memory and the
// pair written of it, with every half-cycle slot filled (one half cycle a
// second, as the COMTRADE module's half-cycle index moves on once a pass).
struct LineFrequencyCase {
  const char* format;
  uint32_t frequency;
};

void PrintTo(const LineFrequencyCase& c, std::ostream* os) { *os << c.format << " at " << c.frequency << " Hz"; }

class DemoWaveformAtTheLineFrequency : public ComtradeWriter, public ::testing::WithParamInterface<LineFrequencyCase> {
 protected:
  DemoWaveformAtTheLineFrequency() {
    FAC_NomFreq.v.u16 = GetParam().frequency == 50 ? 1 : 0;
    AnyData_Set_UINT32(&FAC_NomFreqNum, GetParam().frequency);
  }
  ~DemoWaveformAtTheLineFrequency() override {
    FAC_NomFreq.v.u16 = 0;
    AnyData_Set_UINT32(&FAC_NomFreqNum, 60);
  }
};

TEST_P(DemoWaveformAtTheLineFrequency, SlotsJoinIntoPeriodsInTheLogAndInThePair) {
  const LineFrequencyCase& param = GetParam();
  WreFormat format{};
  for (const EnumEntry& e : WRE_Format_Enums)
    if (std::string(e.text) == param.format) format = WRE_WF_Samples_Cycles_Or_Half_Cycles[e.value];
  const uint16_t n = format.samples;
  const uint16_t half_cycles = format.half_cycles;
  ASSERT_NE(n, 0);
  cmtkit::make_recorder(0, cmtkit::kV1, cmtkit::kTrigger, param.format);
  cmtkit::make_comtrade(0, {1}, "Circular", "High Speed Continuous");
  online(0);
  // A varying number of 8 ms steps a second, as on the desktop: the log's
  // slots and the module's half-cycle index do not move in step.
  for (uint16_t k = 0; k < half_cycles; ++k) {
    for (int step = 0; step <= k % 2; ++step) WRE_WF_Operate(0);
    meter_.pass();
  }
  cmtkit::trigger(meter_);
  serve();
  const std::vector<int16_t> period = demowave::period(0, n);
  const double rate = 2.0 * param.frequency * n;

  // The log's record: slot 2k holds the first half of the period, slot
  // 2k + 1 its second half, which continues it.
  std::vector<uint8_t> record(DMM_WF_RecordSize(half_cycles, n));
  ASSERT_EQ(DMM_WF_Read(LOG_get_log_handle(LOG_FIRST_WF_INDEX), 0, record.data(), 0), 1);
  EXPECT_EQ(record_field::get<float>(record.data() + dmm_wf_field::kFrequency), static_cast<float>(rate));
  std::vector<double> logged;
  for (uint32_t s = 0; s < half_cycles; ++s)
    for (uint32_t j = 0; j < n; ++j)
      logged.push_back(record_field::get<int16_t>(record.data() + DMM_WF_HEADER_SIZE +
                                                  std::size_t{s} * (2u * n + DMM_WF_SLOT_HEADER_SIZE) +
                                                  DMM_WF_SLOT_HEADER_SIZE + 2 * std::size_t{j}));
  EXPECT_NEAR(demowave::sign_change_frequency(logged, rate), param.frequency, 0.01);
  for (std::size_t m = 0; m < logged.size(); ++m)
    ASSERT_EQ(logged[m], period[m % period.size()]) << "slot " << m / n << " sample " << m % n;

  // The pair, read as a COMTRADE reader reads it: at the configuration's
  // own rate the channel runs at the line frequency, each half cycle
  // continuing the one before, oldest first.
  const comtrade::Recording r = pair("cmt00000");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.config.line_frequency, param.frequency);
  EXPECT_EQ(r.config.sample_rate, rate);
  ASSERT_EQ(r.samples.size(), std::size_t{n} * half_cycles);
  std::vector<double> read;
  for (std::size_t m = 0; m < r.samples.size(); ++m) read.push_back(r.value(m, 0).value_or(0));
  EXPECT_NEAR(demowave::sign_change_frequency(read, r.config.sample_rate), param.frequency, 0.01);
  const std::size_t phase = r.samples[0].raw[0] == period[0] ? 0 : n;
  for (std::size_t m = 0; m < r.samples.size(); ++m)
    ASSERT_EQ(r.samples[m].raw[0], period[(phase + m) % period.size()]) << "sample " << m;
}

INSTANTIATE_TEST_SUITE_P(Formats, DemoWaveformAtTheLineFrequency,
                         ::testing::Values(LineFrequencyCase{"16x96", 60}, LineFrequencyCase{"256x7", 60},
                                           LineFrequencyCase{"512x4", 60}, LineFrequencyCase{"1024x2", 60},
                                           LineFrequencyCase{"16x96", 50}, LineFrequencyCase{"256x7", 50},
                                           LineFrequencyCase{"512x4", 50}, LineFrequencyCase{"1024x2", 50}),
                         [](const ::testing::TestParamInfo<LineFrequencyCase>& info) {
                           std::string name =
                               std::string("F") + info.param.format + "_" + std::to_string(info.param.frequency) + "Hz";
                           for (char& ch : name)
                             if (ch == 'x') ch = '_';
                           return name;
                         });

}  // namespace
