/*
 * Checks the host's replacements for device routines: start-up tables, dotted-quad address parsing
 * and printing, small memory and text helpers, and stubs with fixed answers. Most tests first fill
 * the output with a value the routine must overwrite, or leave room behind it that must stay
 * untouched. The stub counters are globals and are cleared before they are counted.
 */
#include "host/ravo_interfaces.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

TEST(RavoInit, SetsCommCardAndGcb) {
  // Junk in every element shows that the zeros in the expected table are really written.
  commCard.fill(0xDEAD);
  gcb.bytes = {9, 9, 9, 9};
  gcb.word = 0;
  RAVO_INT_Init();
  EXPECT_EQ(commCard, (std::array<uint32_t, 9>{0, 0, 2, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(gcb.bytes, (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(gcb.word, 1);

  std::array<uint32_t, 9> out{};
  COMM_getCommCardType(out.data());
  EXPECT_EQ(out, commCard);
}

// NONE passes in any letter case and leading zeros are allowed, but the all-zero and all-255
// addresses are refused even though they are well formed.
TEST(DottedQuad, VerifyINetString) {
  struct Case {
    const char* text;
    int expected;
  };
  // clang-format off
  const Case cases[] = {
      {"NONE", 1},
      {"none", 1},
      {"NoNe", 1},
      {"nonex", 0},
      {"10.0.0.1", 1},
      {"192.168.001.010", 1},
      {"0.0.0.0", 0},
      {"255.255.255.255", 0},
      {"10.0.1", 0},
      {"10.0.0.256", 0},
      {"256.0.0.1", 0},
      {"10.0.0.1.", 0},
      {"10..0.1", 0},
      {"10.0.0.1x", 0},
      {"", 0},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(ravo::verifyINetString(c.text), c.expected) << c.text;
  EXPECT_EQ(ravo::verifyINetString(nullptr), 0);
}

TEST(DottedQuad, InetAtonAndInetAddr) {
  uint32_t address = 0x12345678;
  // Success is -1 and failure 0. Unlike the C library's routine, this one reads 010 as decimal 10,
  // not octal 8, and puts the first number in the highest byte whatever the host's byte order.
  EXPECT_EQ(ravo::inet_aton("010.000.000.001", &address), -1);
  EXPECT_EQ(address, 0x0A000001u);
  EXPECT_EQ(ravo::inet_aton("192.168.1.254", &address), -1);
  EXPECT_EQ(address, 0xC0A801FEu);
  EXPECT_EQ(ravo::inet_aton("0000000000000000001.2.3.4", &address), -1);
  EXPECT_EQ(address, 0x01020304u);

  // A refused text must leave the caller's address as it was.
  address = 0x12345678;
  for (const char* bad : {"1.2.3", "1.2.3.4.5", "1.2.3.256", " 1.2.3.4", "1.2.3.4 ", "1.-2.3.4", "a.b.c.d", ""}) {
    EXPECT_EQ(ravo::inet_aton(bad, &address), 0) << bad;
    EXPECT_EQ(address, 0x12345678u) << bad;
  }
  EXPECT_EQ(ravo::inet_addr("10.0.0.1"), 0x0A000001u);
  EXPECT_EQ(ravo::inet_addr("10.0.0"), 0xFFFFFFFFu);
}

TEST(DottedQuad, InetToStr) {
  // The longest address has 15 characters, plus the terminator; the returned length leaves the
  // terminator out.
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(ravo::InetToStr(buffer, 0x0A000001u), 8);
  EXPECT_STREQ(buffer, "10.0.0.1");
  EXPECT_EQ(ravo::InetToStr(buffer, 0xFFFFFFFFu), 15);
  EXPECT_STREQ(buffer, "255.255.255.255");
  EXPECT_EQ(ravo::InetToStr(buffer, 0), 7);
  EXPECT_STREQ(buffer, "0.0.0.0");
}

TEST(HostRoutines, NvstoreMemcpy16CopiesWholeWords) {
  const uint16_t source[3] = {0x1111, 0x2222, 0x3333};
  uint16_t destination[3] = {0xAAAA, 0xAAAA, 0xAAAA};
  // The size is in bytes: 5 bytes make two whole words and the odd byte is dropped. The result is
  // the last word copied, or 0 when the size is too small for one.
  EXPECT_EQ(NVSTORE_memcpy16(destination, source, 5), 0x2222);
  EXPECT_EQ(destination[0], 0x1111);
  EXPECT_EQ(destination[1], 0x2222);
  EXPECT_EQ(destination[2], 0xAAAA);
  EXPECT_EQ(NVSTORE_memcpy16(destination, source, 1), 0);
  EXPECT_EQ(destination[0], 0x1111);
}

TEST(HostRoutines, TermConverToUpperOnlyFirstNLetters) {
  // The characters { and ` sit just outside a to z in ASCII and must not change; y is the seventh
  // character, past the limit of 6.
  char text[] = "ab-z{`y";
  TERM_ConverToUpper(text, 6);
  EXPECT_STREQ(text, "AB-Z{`y");
}

TEST(HostRoutines, FontFillRasterMap) {
  // The last two bytes catch a fill that runs past its length of 10.
  std::array<uint8_t, 12> raster{};
  FONTfillRasterMap(0x5A, raster.data(), 10);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(raster[i], 0x5A);
  EXPECT_EQ(raster[10], 0);
  EXPECT_EQ(raster[11], 0);
}

TEST(HostRoutines, PlatformFunctionsAreAllNone) {
  int dummy = 0;
  std::array<CMM_PlatformFunction, CMM_PLATFORM_FUNCTIONS> table;
  // Non-null entries first, so the nulls must come from the call.
  table.fill(CMM_PlatformFunction{&dummy, [] {}});
  CMM_get_platform_functions(table.data());
  for (const auto& entry : table) {
    EXPECT_EQ(entry.pointer, nullptr);
    EXPECT_EQ(entry.routine, nullptr);
  }
}

TEST(HostRoutines, TemperaturesAndFixedAnswers) {
  int32_t t = 0;
  EXPECT_EQ(iicGetHighPrecisionDSPTemperature(&t), 1);
  EXPECT_EQ(t, 255);
  EXPECT_EQ(iicGetLCDTemperature(&t), 1);
  EXPECT_EQ(t, 40);
  EXPECT_EQ(COMMTASK_Get_CommPortHandle_for_Task(0), 0x0C04);
  EXPECT_EQ(CommTaskToModule(), 0x0C04);
  EXPECT_EQ(commTaskToIndex(1), -1);
  EXPECT_EQ(COMM_TASK_Module_Handle_To_Comm_Index(0x0C00), 5);
  EXPECT_EQ(CTTP_SERV_Service(nullptr, 0, nullptr, 0), -1);
  EXPECT_EQ(EMAIL_SMTP_Open_Connection("mail", 25), 18);
  EXPECT_EQ(EMAIL_SMTP_Read_Response_Code(18), -1);
  EXPECT_EQ(get_TMB(), 0u);
  EXPECT_FLOAT_EQ(ICALCPU_getCorrectionFactor(0, 120.0f), 1.0f);
}

TEST(HostRoutines, BackupAndErrorReportStubsCountTheirCalls) {
  HOST_backupRequests.clear();
  HOST_errorReports.clear();
  VYNStore_Trigger_Backup();
  VYNStore_Trigger_Backup(151);
  report_error(0xF0, 0xDE);
  EXPECT_EQ(HOST_backupRequests.count.load(), 2u);
  // The code comes from the latest call, while the count covers both.
  EXPECT_EQ(HOST_backupRequests.last_code.load(), 151u);
  EXPECT_EQ(HOST_backupRequests.last_detail.load(), 0u);
  EXPECT_EQ(HOST_errorReports.count.load(), 1u);
  EXPECT_EQ(HOST_errorReports.last_code.load(), 0xF0u);
  EXPECT_EQ(HOST_errorReports.last_detail.load(), 0xDEu);
}

}  // namespace
