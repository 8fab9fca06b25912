// The IEC 61850 glue: the stack state machine and what it publishes, the
// log ring and "log.txt", the CID file's name and the parse bookkeeping,
// the data map's categories and getters, the RDRE nodes.
#include "netmods/iec61850glue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/dia.h"
#include "framework/fwlock.h"
#include "storage/flshacct.h"
#include "support/common_calls.h"
#include "support/iec61850_kit.h"

namespace {

using iec61850kit::Stack;

std::string ring_entry(uint32_t k) {
  Iec61850LogView view{};
  IEC61850GLUE_readLogArray(&view);
  return view.entries[(view.tail + k) % IEC61850GLUE_LOG_ENTRIES];
}
Iec61850LogView ring() {
  Iec61850LogView view{};
  IEC61850GLUE_readLogArray(&view);
  return view;
}

class Iec61850Glue : public ::testing::Test {
 protected:
  void SetUp() override { IEC61850GLUE_resetStackStateForTest(); }
  void TearDown() override { IEC61850GLUE_resetStackStateForTest(); }
};

// The whole transition table: from each state, each event, the new state,
// the published value and the deadband state (-1: unchanged, here 7).
TEST_F(Iec61850Glue, StateTable) {
  struct Row {
    int32_t from;
    int32_t event;
    int32_t to;
    uint32_t published;
    int32_t deadband;
  };
  // clang-format off
  const Row rows[] = {
      {0, 2, 1, 1, -1}, {0, 0, 0, 0, -1}, {0, 4, 0, 0, -1}, {0, 5, 0, 4, -1}, {1, 3, 2, 2, -1},
      {1, 2, 1, 1, -1}, {1, 4, 1, 1, -1}, {1, 6, 1, 1, -1}, {1, 9, 1, 1, -1}, {1, 0, 0, 0, -1},
      {1, 1, 0, 0, -1}, {1, 5, 0, 4, -1}, {1, 7, 0, 4, -1}, {1, 8, 0, 0, -1}, {2, 4, 3, 3, 1},
      {2, 2, 1, 1, -1}, {2, 3, 1, 1, -1}, {2, 6, 1, 1, -1}, {2, 8, 1, 1, -1}, {2, 0, 0, 0, -1},
      {2, 1, 0, 0, -1}, {2, 5, 0, 4, -1}, {2, 7, 0, 4, -1}, {3, 1, 0, 0, 0},  {3, 7, 0, 4, 0},
      {3, 2, 1, 1, 0},  {3, 5, 1, 1, 0},  {3, 4, 1, 1, 0},  {9, 2, 0, 0, -1},
  };
  // clang-format on
  for (const Row& r : rows) {
    IEC61850GLUE_resetStackStateForTest(r.from);
    IEC61850GLUE_setIec61850DeadbandState(7);
    IEC61850GLUE_updateIec61850StackState(r.event);
    EXPECT_EQ(IEC61850GLUE_getIec61850StackState(), r.to) << r.from << " " << r.event;
    EXPECT_EQ(IEC61850GLUE_getPublishedIec61850State(), r.published) << r.from << " " << r.event;
    EXPECT_EQ(IEC61850GLUE_getIec61850DeadbandState(), r.deadband < 0 ? 7u : uint32_t(r.deadband))
        << r.from << " " << r.event;
  }
  // Only 3 then 4 reach RUNNING from 1; the modules then fetch, the stack
  // marks them read.
  IEC61850GLUE_resetStackStateForTest(1);
  IEC61850GLUE_updateIec61850StackState(4);
  EXPECT_EQ(IEC61850GLUE_getIec61850StackState(), 1);
  IEC61850GLUE_updateIec61850StackState(3);
  IEC61850GLUE_updateIec61850StackState(4);
  EXPECT_EQ(IEC61850GLUE_getIec61850DeadbandState(), 1u);
  IEC61850GLUE_markDeadbandsRead();
  EXPECT_EQ(IEC61850GLUE_getIec61850DeadbandState(), 2u);
  IEC61850GLUE_markDeadbandsRead();
  EXPECT_EQ(IEC61850GLUE_getIec61850DeadbandState(), 2u);
  EXPECT_STREQ(IEC61850GLUE_stackStateText(3), "\n*** IEC61850 STACK RUNNING ***\n");
  EXPECT_STREQ(IEC61850GLUE_stackStateText(5), "\n*** IEC61850 STACK IN AN UNKNOWN STATE ***\n");
}

TEST_F(Iec61850Glue, FileNoticesAndTheDiagnosticsRegister) {
  modkit::Meter meter;
  IEC61850GLUE_resetStackStateForTest(0);
  char name[IEC61850GLUE_CID_NAME_SIZE];
  IEC61850GLUE_newFileIn61850Dir("log.txt");
  EXPECT_EQ(IEC61850GLUE_getIec61850StackState(), 0);
  IEC61850GLUE_newFileIn61850Dir("model.cid");
  EXPECT_EQ(IEC61850GLUE_getIec61850StackState(), 1);
  IEC61850GLUE_getCurrentCidFileName(name);
  EXPECT_STREQ(name, "model.cid");
  IEC61850GLUE_fileDeletedIn61850Dir("log.txt");
  EXPECT_EQ(IEC61850GLUE_getIec61850StackState(), 1);
  IEC61850GLUE_fileDeletedIn61850Dir("model.cid");
  EXPECT_EQ(IEC61850GLUE_getIec61850StackState(), 0);
  IEC61850GLUE_getCurrentCidFileName(name);
  EXPECT_STREQ(name, "NONE");

  // The register follows the published state at the next pass.
  IEC61850GLUE_resetStackStateForTest(3);
  IEC61850GLUE_updateIec61850StackState(7);
  meter.pass();
  comtest::Call c;
  ASSERT_EQ(c.run(46744, VYN_READ_VALUE), 1);
  EXPECT_EQ(c.reply_u32(), 4u);
  // A name longer than the glue keeps is cut.
  IEC61850GLUE_newFileIn61850Dir(std::string(300, 'a').c_str());
  IEC61850GLUE_getCurrentCidFileName(name);
  EXPECT_EQ(std::strlen(name), IEC61850GLUE_CID_NAME_SIZE - 1);
}

TEST_F(Iec61850Glue, RingDropsTheOldestAndTheFileFollows) {
  Stack s;
  for (int k = 1; k <= 51; ++k) IEC61850GLUE_addEntryToLogFile(("entry " + std::to_string(k) + "\r\n").c_str());
  const Iec61850LogView view = ring();
  EXPECT_EQ(view.count, 50u);
  EXPECT_EQ(ring_entry(0), "entry 2\r\n");
  EXPECT_EQ(ring_entry(49), "entry 51\r\n");
  std::string expected = IEC61850GLUE_LOG_HEADER;
  for (int k = 2; k <= 51; ++k) expected += "entry " + std::to_string(k) + "\r\n";
  EXPECT_EQ(s.log_file(), expected);
  // Read-only between writes.
  EXPECT_EQ(std::filesystem::status(s.folder_file("log.txt")).permissions() & std::filesystem::perms::owner_write,
            std::filesystem::perms::none);
  // A text longer than a slot is cut to 346 characters.
  IEC61850GLUE_addEntryToLogFile(std::string(400, 'x').c_str());
  EXPECT_EQ(ring_entry(49), std::string(346, 'x'));
}

TEST_F(Iec61850Glue, LoadingTheLogFile) {
  Stack s;
  // The header and three lines (one empty between them, one too long).
  std::string file = IEC61850GLUE_LOG_HEADER;
  file += "first\r\n\r\nsecond\n" + std::string(400, 'y') + "\r\n";
  std::filesystem::permissions(s.folder_file("log.txt"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  tempdrive::Drive::write(s.folder_file("log.txt"), file);
  IEC61850GLUE_initializeLogFile();
  const Iec61850LogView view = ring();
  EXPECT_EQ(view.count, 3u);
  EXPECT_EQ(view.head, 3u);
  EXPECT_EQ(view.tail, 0u);
  EXPECT_EQ(ring_entry(0), "first\r\n");
  EXPECT_EQ(ring_entry(1), "second\r\n");
  EXPECT_EQ(ring_entry(2), std::string(344, 'y') + "\r\n");

  // No file: an empty ring and an empty read-only file with nothing else.
  std::filesystem::permissions(s.folder_file("log.txt"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  std::filesystem::remove(s.folder_file("log.txt"));
  IEC61850GLUE_initializeLogFile();
  EXPECT_EQ(ring().count, 0u);
  EXPECT_EQ(s.log_file(), "");
}

TEST_F(Iec61850Glue, ParsingErrorTextsAndTheTimeStampedLine) {
  Stack s;
  IEC61850GLUE_setParsingErrorType(13);
  IEC61850GLUE_addParsingErrorMessageToLogFileAndResetError();
  EXPECT_EQ(IEC61850GLUE_getParsingErrorType(), 0u);
  IEC61850GLUE_setParsingErrorType(17);  // no text
  IEC61850GLUE_addParsingErrorMessageToLogFileAndResetError();
  IEC61850GLUE_addEntryWithTimeStampToLogFile("done\r\n", "a.cid");
  IEC61850GLUE_addEntryWithTimeStampToLogFile("plain\r\n", nullptr);
  // modkit's clock: 2023-11-14 22:13:20 UTC.
  EXPECT_EQ(s.log_file(), std::string(IEC61850GLUE_LOG_HEADER) +
                              "   Maximum number of 4 buffered report control blocks exceeded\r\n"
                              "2023-11-14 22:13:20 - a.cid - done\r\n2023-11-14 22:13:20 - plain\r\n");
}

// A write the folder has no room or credits for: once a day one event.
TEST_F(Iec61850Glue, NoSpaceEventOnceADay) {
  Stack s;
  FLSHACCT_clearAccountBalances();
  FLSHACCT_clearContingencyFund();
  comtest::reset_event_log();
  auto no_space_events = [] {
    int n = 0;
    for (const EventRecord& e : comtest::logged_events())
      n += e.cause_handle == 0x0C04 && comtest::event_text(e.cause_value) == "No space in IEC61850 FTP folder." &&
           comtest::event_text(e.effect_value) == "Could not write IEC61850 log file." && e.priority == 30;
    return n;
  };
  IEC61850GLUE_addEntryToLogFile("one\r\n");
  IEC61850GLUE_addEntryToLogFile("two\r\n");
  EXPECT_EQ(no_space_events(), 1);
  s.meter.set_clock(s.meter.now() + 86400);
  IEC61850GLUE_addEntryToLogFile("three\r\n");
  EXPECT_EQ(no_space_events(), 2);
  // The entries wait in the ring for the next write that succeeds.
  EXPECT_EQ(ring().count, 3u);
  FLSHACCT_factoryInit();
  IEC61850GLUE_addEntryToLogFile("four\r\n");
  EXPECT_EQ(s.log_file(), std::string(IEC61850GLUE_LOG_HEADER) + "one\r\ntwo\r\nthree\r\nfour\r\n");
}

// Without a drive every file operation answers "offline": the glue tries
// a bounded number of times and gives up (no spin).
TEST_F(Iec61850Glue, WithoutADriveNothingIsWritten) {
  IEC61850GLUE_setRetryPauseForTest(0);
  IEC61850GLUE_clearLogFileArray();
  EXPECT_EQ(IEC61850GLUE_addEntryToLogFile("lost\r\n"), 0);
  EXPECT_EQ(ring().count, 1u);
  IEC61850GLUE_initializeLogFile();
  EXPECT_EQ(ring().count, 0u);
  char name[IEC61850GLUE_CID_NAME_SIZE];
  EXPECT_EQ(IEC61850GLUE_getValidCidFileName(name), 0);
  UfsiFile f;
  EXPECT_EQ(IEC61850GLUE_fileOpen("a.cid", "r", &f), 0);
  IEC61850GLUE_setRetryPauseForTest(IEC61850GLUE_RETRY_PAUSE_MS);
}

TEST_F(Iec61850Glue, CidFileNameClasses) {
  Stack s;
  char name[IEC61850GLUE_CID_NAME_SIZE];
  // Only the log (and a folder) in the folder: none.
  std::filesystem::create_directory(s.folder_file("sub.cid"));
  EXPECT_EQ(IEC61850GLUE_getValidCidFileName(name), 0);
  struct Case {
    const char* name;
    int kind;
  };
  for (const Case c : {Case{"config.cid", 2}, Case{"config.icd", 1}, Case{"cid", 2}, Case{"a.b.CiD", 2},
                       Case{"x.cidx", 1}, Case{"noextension", 1}}) {
    IEC61850GLUE_setUploadedCidFileName(c.name);
    EXPECT_EQ(IEC61850GLUE_getValidCidFileName(name), c.kind) << c.name;
    EXPECT_STREQ(name, c.name);
  }
  // With the name "NONE" the folder's first file but the log is taken,
  // not stored.
  IEC61850GLUE_setUploadedCidFileName("NONE");
  s.copy_in("found.cid", "x");
  EXPECT_EQ(IEC61850GLUE_getValidCidFileName(name), 2);
  EXPECT_STREQ(name, "found.cid");
  IEC61850GLUE_getCurrentCidFileName(name);
  EXPECT_STREQ(name, "NONE");
}

TEST_F(Iec61850Glue, ParseBookkeeping) {
  FrameworkLock lock;
  IEC61850GLUE_initializeParsedInformation();
  EXPECT_EQ(IEC61850GLUE_validateLogicalNodeFullName("MMXU1"), 0);
  EXPECT_EQ(IEC61850GLUE_validateLogicalNodeFullName("LLN0"), 1);
  EXPECT_EQ(IEC61850GLUE_validateLogicalNodeFullName("LLN0"), 0);
  EXPECT_EQ(IEC61850GLUE_validateLogicalNodeFullName("ONB1_GGIO1"), 1);
  EXPECT_EQ(IEC61850GLUE_validateLogicalNodeFullName("ONB2_GGIO1"), 0);
  EXPECT_STREQ(IEC61850GLUE_getOnboardGGIOLogicalNodeName(), "ONB1_GGIO1");
  EXPECT_EQ(IEC61850GLUE_validateLogicalNodeFullName("EXP3_GGIO2"), 1);
  EXPECT_EQ(IEC61850GLUE_validateLogicalNodeFullName("EXP1_GGIO2"), 0);
  EXPECT_STREQ(IEC61850GLUE_getExpansionGGIOLogicalNodeName(), "EXP3_GGIO2");
  EXPECT_EQ(IEC61850GLUE_areAllDefaultLogicalNodesPresent(), 0);
  for (const char* n : {"LPHD1", "M03_MMXU1", "MMTR1", "MSTA1", "MSQI1", "CUS1_GGIO3", "CUS2_GGIO4", "MHAI1", "RDRE1"})
    EXPECT_EQ(IEC61850GLUE_validateLogicalNodeFullName(n), 1) << n;
  EXPECT_EQ(IEC61850GLUE_areAllDefaultLogicalNodesPresent(), 0);
  EXPECT_EQ(IEC61850GLUE_validateLogicalNodeFullName("RDRE2"), 1);
  EXPECT_EQ(IEC61850GLUE_areAllDefaultLogicalNodesPresent(), 1);

  for (int k = 1; k <= 6; ++k) EXPECT_EQ(IEC61850GLUE_incDataSetCountAndValidateCount(), 1);
  EXPECT_EQ(IEC61850GLUE_incDataSetCountAndValidateCount(), 0);
  uint32_t number = 0;
  for (uint32_t k = 7; k <= 10; ++k) {
    EXPECT_EQ(IEC61850GLUE_updateBrcbInformation(&number), 1);
    EXPECT_EQ(number, k);
  }
  EXPECT_EQ(IEC61850GLUE_updateBrcbInformation(&number), 0);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(IEC61850GLUE_updateUrcbInformation(&number), 1);
    EXPECT_EQ(number, 12u);
  }
  EXPECT_EQ(IEC61850GLUE_updateUrcbInformation(&number), 0);
  IEC61850GLUE_storeThisReportDataSetName(1, "A");
  IEC61850GLUE_storeThisReportDataSetName(2, "B");
  EXPECT_EQ(IEC61850GLUE_validateReportControlBlockDataSets(), 1);
  IEC61850GLUE_storeThisReportDataSetName(2, "A");
  EXPECT_EQ(IEC61850GLUE_validateReportControlBlockDataSets(), 0);

  // Names are cut to 64 characters.
  IEC61850GLUE_setLogicalDeviceName(std::string(100, 'L').c_str());
  EXPECT_EQ(std::string(IEC61850GLUE_getLogicalDeviceName()), std::string(64, 'L'));
  IEC61850GLUE_initializeParsedInformation();
  EXPECT_EQ(IEC61850GLUE_wasLogicalDeviceNameSet(), 0);
  EXPECT_STREQ(IEC61850GLUE_getOnboardGGIOLogicalNodeName(), "");
}

TEST_F(Iec61850Glue, TokensAndCategories) {
  char text[] = "HA.0.1.50.0.9";
  char empty[] = "";
  char *t0 = empty, *t1 = empty, *t2 = empty, *t3 = empty, *t4 = empty;
  IEC61850GLUE_breakStringIntoTokens(text, &t0, &t1, &t2, &t3, &t4);
  EXPECT_STREQ(t0, "HA");
  EXPECT_STREQ(t1, "0");
  EXPECT_STREQ(t3, "50");
  EXPECT_STREQ(t4, "0.9");  // at most four dots
  char short_text[] = "F.B5A1";
  t2 = empty;
  IEC61850GLUE_breakStringIntoTokens(short_text, &t0, &t1, &t2, &t3, &t4);
  EXPECT_STREQ(t1, "B5A1");
  EXPECT_EQ(t2, empty);  // untouched beyond the last dot
  EXPECT_EQ(IEC61850GLUE_getDataMapCategory("HPPV_Q"), 29);
  EXPECT_EQ(IEC61850GLUE_getDataMapCategory("hppv_q"), 32);
  EXPECT_EQ(IEC61850GLUE_getDataMapCategory("X"), 32);
  EXPECT_EQ(IEC61850GLUE_getDataMapCategory("LLN0_CONFIGREV"), 11);
  EXPECT_EQ(IEC61850GLUE_getDataMapCategory("F_INST"), 3);
}

// The getters read live registers as requester 0.
TEST_F(Iec61850Glue, GettersOnLiveRegisters) {
  modkit::Meter meter;
  meter.pass();
  FrameworkLock lock;
  // 0x5827: the Power Meter's frequency (60 Hz from the demo).
  EXPECT_NEAR(IEC61850GLUE_getFloatValueFromVyn("5827"), 60.0, 0.5);
  EXPECT_EQ(IEC61850GLUE_getInt32ValueFromVyn("5827"), 60);
  EXPECT_EQ(IEC61850GLUE_getQualityByte1ForThisLeaf("5827"), 0);
  EXPECT_EQ(IEC61850GLUE_getQualityByte1ForThisLeaf("ffff"), 64);
  EXPECT_EQ(IEC61850GLUE_getFloatValueFromVyn("ffff"), 0.0f);
  // The MMXU instantaneous TotW while the stack does not run: not available,
  // its float conversion as it is.
  EXPECT_EQ(IEC61850GLUE_getFloatValueFromVyn("B5A1"), 0.0f);
  char buffer[8];
  EXPECT_EQ(IEC61850GLUE_getStringValueFromVyn("5744", buffer, sizeof buffer), 1);  // "EnterDeviceNameHere"
  EXPECT_STREQ(buffer, "EnterDe");
  EXPECT_EQ(IEC61850GLUE_getStringValueFromVyn("5827", buffer, sizeof buffer), 1);
  EXPECT_EQ(std::string(buffer).substr(0, 3), "60.");
  EXPECT_EQ(IEC61850GLUE_getStringValueFromVyn("ffff", buffer, sizeof buffer), -1);
  EXPECT_EQ(IEC61850GLUE_getBooleanValueFromVyn("ffff"), 0u);
  TimeStamp t{};
  EXPECT_EQ(IEC61850GLUE_getTimeStampFromVyn("ffff", &t), -1);
  EXPECT_EQ(t.seconds, 0u);
  // Common attributes: the Diagnostics module is online, the MMXU node is not
  // created, 0x1234 is nothing.
  EXPECT_EQ(IEC61850GLUE_getCommonAttributeMod("D80"), 1u);
  EXPECT_EQ(IEC61850GLUE_getCommonAttributeHealth("C800"), 3u);
  EXPECT_EQ(IEC61850GLUE_getCommonAttributeHealth("1234"), 3u);
  EXPECT_EQ(IEC61850GLUE_getCommonAttributeBeh("C800"), 5u);
  EXPECT_EQ(IEC61850GLUE_getCommonAttributeTimeStamp("C800", &t), -1);
  EXPECT_EQ(IEC61850GLUE_getTimeStamp("D80", "", 15, &t), 0);
  EXPECT_EQ(t.seconds, meter.now());
  IEC61850GLUE_setLln0TimeStamp();
  EXPECT_EQ(IEC61850GLUE_getTimeStamp("", "", 9, &t), 0);
  EXPECT_EQ(t.seconds, meter.now());
  // Harmonics: bad texts and categories answer "not available".
  EXPECT_EQ(IEC61850GLUE_getHarmonicValue("0", "0", "51", "0", 20), IEC61850GLUE_NOT_AVAILABLE_FLOAT);
  EXPECT_EQ(IEC61850GLUE_getHarmonicValue("0", "0", "5", "0", 22), IEC61850GLUE_NOT_AVAILABLE_FLOAT);
  EXPECT_EQ(IEC61850GLUE_getHarmonicValue("x", "0", "5", "0", 20), IEC61850GLUE_NOT_AVAILABLE_FLOAT);
  EXPECT_EQ(IEC61850GLUE_getQualityByte1ForThisHarmonics("0", "0", "5", "0", 21), 64);
  EXPECT_EQ(IEC61850GLUE_getKeepAliveValue(), 2u);
  EXPECT_EQ(IEC61850GLUE_getTimeSyncStatus(), 1u);
  // No stack: the lookups' answers.
  EXPECT_EQ(IEC61850GLUE_iec61850DeadbandLookUp("CF$TotW$db", "M03_MMXU1"), 0xFFFFFFFFu);
  EXPECT_EQ(IEC61850GLUE_iec61850BooleanCtlValLookUp("CO$SPCSO1$Oper$ctlVal", "ONB1_GGIO1"), 0u);
  EXPECT_EQ(IEC61850GLUE_iec61850IntegerCtlValLookUp("CO$ISCSO1$Oper$ctlVal", "EXP1_GGIO2"), 2147483647);
}

TEST_F(Iec61850Glue, RdreFollowsTheComtradeModules) {
  modkit::Meter meter;
  FrameworkLock lock;
  IEC61850GLUE_initRdreLogicalNodeParameters();
  IEC61850GLUE_updateRdreLogicalNodeParameters();
  TimeStamp t{1, 1};
  // No COMTRADE module online: the records stay cleared.
  EXPECT_EQ(IEC61850GLUE_getRdreRcdMade("0"), 0u);
  EXPECT_EQ(IEC61850GLUE_getRdreFltNum("1"), 0u);
  IEC61850GLUE_getRdreTimeStamp("0", &t);
  EXPECT_EQ(t.seconds, 0u);
  // Bad instances.
  EXPECT_EQ(IEC61850GLUE_getRdreRcdMade("2"), 0u);
  EXPECT_EQ(IEC61850GLUE_getRdreRcdMade("256"), 0u);
  EXPECT_EQ(IEC61850GLUE_getRdreFltNum("a"), 0u);
}

}  // namespace
