/*
 * Drives the log registers in two ways: by VYN method calls to a register's handle, and by direct
 * LOG_ calls that take its index, the handle being 0x0F80 plus that index. A test creates the
 * register, creates a log with a fixed record size under it, writes raw records and reads them
 * back by number in a wider layout. Register and log have separate lives: destroying the log drops
 * its records but keeps the numbering, while destroying the register ends both. All of this is
 * global state, so SetUp resets it before each test.
 */
#include "framework/logreg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "framework/labels.h"
#include "measure/demo.h"
#include "storage/dmm.h"
#include "storage/dmm_wf.h"
#include "support/common_calls.h"
#include "support/log_read.h"

namespace {

using comtest::Call;
using comtest::expect_exception;

constexpr uint16_t kDataLog1 = 0x0F80;   // index 0, Data Recorder 1
constexpr uint16_t kDataLog21 = 0x0FA2;  // index 34, Data Recorder 21
constexpr uint16_t kWformLog1 = 0x0F94;  // index 20, Waveform Recorder 1

class LogRegisterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DMM_Factory_Init(1);
    LABELS_Factory_Init();
    LOG_Factory_Init();
  }

  static void create(uint16_t handle) {
    Call c;
    ASSERT_EQ(c.run(handle, VYN_INT_CREATE, 0), 1);
  }
};

// A stored Data Recorder record: the time stamp, then {tag; value} per source.
std::vector<uint8_t> dre_record(uint32_t seconds, uint32_t values, uint32_t first_value) {
  // Eight bytes of stamp, then five per source: a tag byte and four value bytes. One source gives
  // 13 bytes, two 18, three 23 and sixteen 88, which are the record sizes passed to LOG_Create
  // below. Only the first four stamp bytes are filled; the vector zeroes the rest.
  std::vector<uint8_t> r(8 + 5 * values);
  std::memcpy(r.data(), &seconds, 4);
  for (uint32_t k = 0; k < values; ++k) {
    r[8 + 5 * k] = ADT_UINT32;
    const uint32_t v = first_value + k;
    std::memcpy(&r[9 + 5 * k], &v, 4);
  }
  return r;
}

using logread::Read;

TEST_F(LogRegisterTest, ElementsAndCompactIndices) {
  EXPECT_EQ(LOG_Element[0].module, 0x0800);
  EXPECT_EQ(LOG_Element[19].module, 0x0813);
  EXPECT_EQ(LOG_Element[20].module, 0x0880);
  EXPECT_EQ(LOG_Element[33].module, 0x088D);
  // Index order and module order differ: the waveform recorders sit at 20 to 33, between Data
  // Recorders 20 and 21, so index 34 goes on with module 0x0814.
  EXPECT_EQ(LOG_Element[34].module, 0x0814);
  EXPECT_EQ(LOG_Element[63].module, 0x0831);
  EXPECT_EQ(LOG_Element[64].create_flag, nullptr);
  // The compact index puts the data recorders first: 34 to 63 move down by 14 to 20 to 49, and the
  // waveform logs at 20 to 33 move up by 30 to 50 to 63.
  EXPECT_EQ(LOG_get_compact_log_index(20), 50);
  EXPECT_EQ(LOG_get_compact_log_index(33), 63);
  EXPECT_EQ(LOG_get_compact_log_index(34), 20);
  EXPECT_EQ(LOG_get_compact_log_index(63), 49);
  EXPECT_EQ(LOG_get_compact_log_index(19), 19);
  EXPECT_EQ(LOG_is_handle_a_data_recorder_log(kDataLog21), 1);
  EXPECT_EQ(LOG_is_handle_a_data_recorder_log(kWformLog1), 0);
  EXPECT_EQ(LOG_is_handle_a_waveform_recorder_log(kWformLog1), 1);
  EXPECT_EQ(LOG_is_handle_a_data_recorder_log(4032), 0);
  EXPECT_EQ(LOG_is_handle_a_log_register(4037), 1);
  EXPECT_EQ(LOG_is_handle_a_log_register(4038), 0);
  EXPECT_EQ(LOG_get_log_handle_ptr(64), nullptr);
  LOG_Set_CreateFlag(66, 0);  // no element: nothing happens
}

TEST_F(LogRegisterTest, RegistersThatDoNotExist) {
  for (uint16_t handle : {kDataLog1, kWformLog1}) {
    Call c;
    c.run(handle, VYN_READ_CLASS);
    expect_exception(c, 9, "VYN Object Does Not Exist");
  }
  // These handles map to indices 64 to 69, which have no element behind them, so even the create
  // call is refused.
  for (uint16_t handle = 4032; handle <= 4037; ++handle) {
    Call c;
    c.run(handle, VYN_INT_CREATE, 0);
    expect_exception(c, 9, "VYN Object Does Not Exist");
  }
}

TEST_F(LogRegisterTest, MethodsAndTheirAnswers) {
  create(kDataLog1);
  ASSERT_EQ(LOG_Create(0, 13, 11, DMM_LOCATION_HIGH_SPEED), 1);
  for (uint32_t n = 0; n < 3; ++n) ASSERT_EQ(LOG_Write(0, dre_record(100 + n, 1, n).data()), 1);

  struct Number {
    uint16_t method;
    uint32_t answer;
  };
  // With records 0 to 2 written, method 35 counts the records held and 40 gives the number of the
  // next one. Both are 3 here; they part once a log is destroyed.
  for (const Number& k : {Number{1, 30}, Number{35, 3}, Number{37, 0xFFFFFFFF}, Number{40, 3}}) {
    Call c;
    ASSERT_EQ(c.run(kDataLog1, k.method), 1) << k.method;
    EXPECT_EQ(c.reply_u32(), k.answer) << k.method;
  }
  struct Refusal {
    uint16_t method;
    uint16_t code;
    const char* text;
  };
  // Code 4 marks a method the register knows but does not offer, code 6 one it does not know.
  for (const Refusal& k :
       {Refusal{20, 4, "Not Available"}, Refusal{36, 4, "Not Available"}, Refusal{41, 4, "Not Available"},
        Refusal{1000, 6, "Invalid Method"}, Refusal{45, 6, "Invalid Method"}}) {
    Call c;
    c.run(kDataLog1, k.method);
    expect_exception(c, k.code, k.text);
  }
  Call parent;
  ASSERT_EQ(parent.run(kDataLog1, VYN_READ_PARENT), 1);
  EXPECT_EQ(parent.reply_u32(), 0x0800u);
  Call is_a;
  ASSERT_EQ(is_a.u32(30).run(kDataLog1, VYN_IS_A), 1);
  EXPECT_EQ(is_a.reply_u32(), 1u);
  Call level;
  ASSERT_EQ(level.u16(22).run(kDataLog1, VYN_READ_SECURITY_LEVEL), 1);
  EXPECT_EQ(level.reply_u32(), 32u);
  Call all;
  ASSERT_EQ(all.run(kDataLog1, VYN_READ_ALL_SECURITY_LEVELS), 1);
  EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&all.a, 0), 34);  // 17 pairs

  // A read needs a uint32 pointer.
  Call bad;
  bad.u16(1).run(kDataLog1, VYN_READ_VALUE);
  expect_exception(bad, 3, "Qrav Int. Fault");
  // A record the log does not hold carries its number.
  Read missing(kDataLog1, 3);
  EXPECT_EQ(missing.result, 0);
  ExtException e{};
  ASSERT_TRUE(AnyData_Get_ExtExcept(&missing.a, &e));
  EXPECT_EQ(e.code, 5);
  EXPECT_EQ(e.value, 3);
  EXPECT_STREQ(e.text, "Not Available");
}

TEST_F(LogRegisterTest, ARecordOfSixteenValuesReadsAsSize104) {
  create(kDataLog21);
  ASSERT_EQ(LOG_Create(34, 88, 21, DMM_LOCATION_HIGH_SPEED), 1);
  for (uint32_t n = 0; n < 10; ++n) ASSERT_EQ(LOG_Write(34, dre_record(1000 + n, 16, 10 * n).data()), 1);
  Read r(kDataLog21, 7);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.a.type, ADT_DRE_RECORD);
  // The length word counts the bytes after itself: 8 for the stamp and 6 for each of 16 sources, 8
  // + 96 = 104. A source takes 5 bytes when stored but 6 in the answer, with the tag in the second
  // byte and the value from the third.
  EXPECT_EQ(r.at<uint32_t>(0), 104u);
  EXPECT_EQ(r.at<uint32_t>(4), 1007u);
  EXPECT_EQ(r.at<uint32_t>(8), 0u);
  for (uint32_t k = 0; k < 16; ++k) {
    EXPECT_EQ(r.buffer.bytes[12 + 6 * k + 1], ADT_UINT32) << k;
    EXPECT_EQ(r.at<uint32_t>(12 + 6 * k + 2), 70 + k) << k;
  }
}

TEST_F(LogRegisterTest, NumberingContinuesOverARecreation) {
  create(kDataLog1);
  ASSERT_EQ(LOG_Create(0, 13, 200, DMM_LOCATION_HIGH_SPEED), 1);
  for (uint32_t n = 0; n < 120; ++n) ASSERT_EQ(LOG_Write(0, dre_record(n, 1, n).data()), 1);
  ASSERT_EQ(LOG_Destroy(0), 1);
  EXPECT_EQ(LOG_get_log_handle(0), 0);
  Call position;
  // The position outlives the log: records 0 to 119 are gone, yet the next one will still be
  // number 120.
  ASSERT_EQ(position.run(kDataLog1, 40), 1);
  EXPECT_EQ(position.reply_u32(), 120u);
  Call held;
  ASSERT_EQ(held.run(kDataLog1, 35), 1);
  EXPECT_EQ(held.reply_u32(), 0u);
  EXPECT_EQ(Read(kDataLog1, 119).result, 0);  // the records are gone

  ASSERT_EQ(LOG_Create(0, 13, 200, DMM_LOCATION_HIGH_SPEED), 1);
  // The new log has taken the saved position over, so the saved value is 0 while the register
  // still answers 120.
  EXPECT_EQ(LOG_get_saved_log_position(0), 0u);
  EXPECT_EQ(LOG_LogReg_read_position(0), 120u);
  ASSERT_EQ(LOG_Write(0, dre_record(500, 1, 9).data()), 1);
  Read r(kDataLog1, 120);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.at<uint32_t>(4), 500u);
  // Destroying the register frees the memory; a new register starts at 0.
  Call destroy;
  ASSERT_EQ(destroy.run(kDataLog1, VYN_INT_DESTROY, 0), 1);
  EXPECT_EQ(LOG_get_log_handle(0), 0);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120);
  create(kDataLog1);
  Call fresh;
  ASSERT_EQ(fresh.run(kDataLog1, 40), 1);
  EXPECT_EQ(fresh.reply_u32(), 0u);
}

TEST_F(LogRegisterTest, WritesTakeExactlyOneRecordThatCarriesItsLength) {
  create(kDataLog1);
  ASSERT_EQ(LOG_Create(0, 18, 5, DMM_LOCATION_HIGH_SPEED), 1);  // two sources: 18 bytes
  const std::vector<uint8_t> record = dre_record(77, 2, 5);

  // Copies the full 18-byte record whatever count says, so the cases differ only in the length
  // they claim: 9 elements make 18 bytes, 8 only 16.
  auto counted16 = [&](Call& c, uint16_t count) {
    c.a = AnyData_MakeBuffer(c.buffer.data());
    c.a.type = ADT_UINT16_ARRAY;
    std::memcpy(c.buffer.bytes, &count, 2);
    std::memcpy(c.buffer.bytes + 2, record.data(), record.size());
  };
  Call text;
  text.text("abcdefghijklmnopq");  // 17 characters and the NUL: no length of its own
  text.run(kDataLog1, VYN_WRITE_VALUE);
  expect_exception(text, 3, "Invalid Method");
  Call short_one;
  counted16(short_one, 8);
  short_one.run(kDataLog1, VYN_WRITE_VALUE);
  expect_exception(short_one, 3, "Invalid Method");
  Call void_one;
  void_one.erase().run(kDataLog1, VYN_WRITE_VALUE);
  expect_exception(void_one, 3, "Invalid Method");
  EXPECT_EQ(DMM_GetCounter(LOG_get_log_handle(0)), 0u);

  Call exact;
  counted16(exact, 9);
  ASSERT_EQ(exact.run(kDataLog1, VYN_WRITE_VALUE), 1);
  Read r(kDataLog1, 0);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.at<uint32_t>(0), 20u);
  EXPECT_EQ(r.at<uint32_t>(4), 77u);
  EXPECT_EQ(r.at<uint32_t>(12 + 2), 5u);
  EXPECT_EQ(r.at<uint32_t>(18 + 2), 6u);

  // An odd record size: a byte array of 23.
  ASSERT_EQ(LOG_Destroy(0), 1);
  ASSERT_EQ(LOG_Create(0, 23, 5, DMM_LOCATION_HIGH_SPEED), 1);
  Call bytes;
  bytes.a = AnyData_MakeBuffer(bytes.buffer.data());
  bytes.a.type = ADT_INT8_ARRAY;
  bytes.buffer.bytes[0] = 23;
  const std::vector<uint8_t> three = dre_record(78, 3, 1);
  std::memcpy(bytes.buffer.bytes + 1, three.data(), three.size());
  ASSERT_EQ(bytes.run(kDataLog1, VYN_WRITE_VALUE), 1);
  // The record is number 1 because numbering went on over the destroyed log, even with a new
  // record size. Its length is 8 + 3 * 6 = 26.
  EXPECT_EQ(Read(kDataLog1, 1).at<uint32_t>(0), 26u);
}

TEST_F(LogRegisterTest, WaveformLogsAnswerTheDemoRecord) {
  create(kWformLog1);
  ASSERT_EQ(LOG_WF_Create(20, 8, 192, 3, DMM_LOCATION_HIGH_SPEED), 1);
  const uint16_t memory = LOG_get_log_handle(20);
  EXPECT_EQ(Read(kWformLog1, 0).result, 0);  // nothing frozen yet
  ASSERT_EQ(DMM_WF_Write_Header(memory, 192, 8), 1);
  // Freezing is what makes a waveform record readable: the same read fails before this step and
  // succeeds after it.
  ASSERT_EQ(DMM_WF_Is_Full_So_TriggerFreeze(memory, TimeStamp{9, 0}, 0, 1.0f), 1);
  Read r(kWformLog1, 0);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.a.type, ADT_WAVEFORM_RECORD);
  std::array<uint8_t, WFDEMO_RECORD_SIZE> demo{};
  ASSERT_EQ(WF_DEMO_Read(0, demo.data()), 1);
  EXPECT_EQ(std::memcmp(r.buffer.bytes, demo.data(), demo.size()), 0);
  // Writes never reach a waveform log.
  Call write;
  write.u32(1).run(kWformLog1, VYN_WRITE_VALUE);
  expect_exception(write, 3, "Invalid Method");
  ASSERT_EQ(LOG_WF_UnFreezeSome(20, 0), 1);
  EXPECT_EQ(Read(kWformLog1, 0).result, 0);
  ASSERT_EQ(LOG_WF_Destroy(20), 1);
  // The one frozen record still counts in the position, although it was unfrozen and its log
  // destroyed.
  EXPECT_EQ(LOG_LogReg_read_position(20), 1u);
}

}  // namespace
