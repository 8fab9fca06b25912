// Flash wear: the write credits and their refills, the statistics file and
// its counters, and the terminal reports.
#include <gtest/gtest.h>

#include <string>

#include "framework/record_fields.h"
#include "host/time_ravo.h"
#include "storage/flashstat.h"
#include "storage/flshacct.h"
#include "support/calibration.h"
#include "support/temp_drive.h"

namespace {

using tempdrive::Drive;

struct CreditCase {
  uint16_t type;
  uint32_t bytes;
  uint32_t size;
  uint32_t kind;
  uint32_t credits;
};

TEST(FlashCredits, CostOfAWrite) {
  // clang-format off
  const CreditCase cases[] = {
      {FLSHACCT_IEC61850, 100, 0, FLSHACCT_WRITE_USER_FILE, 17},     // a new file: 1 + 16
      {FLSHACCT_IEC61850, 600, 1000, FLSHACCT_WRITE_USER_FILE, 2},   // two blocks
      {FLSHACCT_CMT, 1000, 57000, FLSHACCT_WRITE_USER_FILE, 18},     // across 57343: 16 again
      {FLSHACCT_CMT, 1, 57343, FLSHACCT_WRITE_USER_FILE, 17},        // from 57343 on
      {FLSHACCT_CMT, 1, 57344, FLSHACCT_WRITE_USER_FILE, 1},         // past it already
      {FLSHACCT_DRE, 88, 0, FLSHACCT_WRITE_RECORD, 7},
      {FLSHACCT_WRE, 5022, 0, FLSHACCT_WRITE_OTHER, 10 + 16},
      {FLSHACCT_ELC, 0, 0, 7, 1 + 100},  // an unknown kind
  };
  // clang-format on
  for (const CreditCase& c : cases)
    EXPECT_EQ(flshacct_getCreditsToDebit(c.type, c.bytes, c.size, c.kind), c.credits)
        << c.type << " " << c.bytes << " " << c.size;
  EXPECT_EQ(flshAcct_getAccountNumber(FLSHACCT_DRE, 0), 1);
  EXPECT_EQ(flshAcct_getAccountNumber(FLSHACCT_IEC61850, 0), 67);
  EXPECT_EQ(flshAcct_getAccountNumber(FLSHACCT_IEC61850, 1), FLSHACCT_NO_ACCOUNT);
  EXPECT_EQ(FLSHACCT_setAccountCreditInterval(9, 5), 0u);
}

TEST(FlashCredits, ShortfallComesFromTheFund) {
  FLSHACCT_factoryInit();
  flshacct_accountBalance[0] = 5;
  flshacct_contingencyFundBalance = 3;
  // 10 credits: 5 in the account, 3 in the fund: refused, nothing changes.
  EXPECT_EQ(FLSHACCT_debitAccount(FLSHACCT_ELC, 0, 10 * 512, 0, FLSHACCT_WRITE_RECORD), 0);
  EXPECT_EQ(FLSHACCT_getAccountBalance(FLSHACCT_ELC, 0), 5u);
  EXPECT_EQ(FLSHACCT_getContingencyFund(), 3u);
  flshacct_contingencyFundBalance = 5;
  EXPECT_EQ(FLSHACCT_debitAccount(FLSHACCT_ELC, 0, 10 * 512, 0, FLSHACCT_WRITE_RECORD), 1);
  EXPECT_EQ(FLSHACCT_getAccountBalance(FLSHACCT_ELC, 0), 0u);
  EXPECT_EQ(FLSHACCT_getContingencyFund(), 0u);
  EXPECT_EQ(FLSHACCT_debitAccount(FLSHACCT_ELC, 1, 1, 0, FLSHACCT_WRITE_RECORD), 0);  // no such account
  FLSHACCT_recreditAccount(FLSHACCT_ELC, 0, 10 * 512, 0, FLSHACCT_WRITE_RECORD);
  EXPECT_EQ(FLSHACCT_getAccountBalance(FLSHACCT_ELC, 0), 10u);
  FLSHACCT_factoryInit();
}

TEST(FlashCredits, RefillsCatchUpEveryIntervalPassed) {
  FLSHACCT_factoryInit();
  constexpr uint32_t t0 = 1700000000 - 1700000000 % 60;
  flshacct_accountBalance[flshAcct_getAccountNumber(FLSHACCT_DRE, 3)] = 0;
  flshacct_accountBalance[flshAcct_getAccountNumber(FLSHACCT_DRE, 4)] = 6995;
  flshacct_contingencyFundBalance = 0;
  flshacct_serviceAt(t0 + 10);  // the first service notes the time
  EXPECT_EQ(FLSHACCT_getAccountBalance(FLSHACCT_DRE, 3), 0u);
  flshacct_serviceAt(t0 + 59);  // no boundary passed
  EXPECT_EQ(FLSHACCT_getAccountBalance(FLSHACCT_DRE, 3), 0u);
  // The clock jumps three boundaries at once: three refills.
  flshacct_serviceAt(t0 + 185);
  EXPECT_EQ(FLSHACCT_getAccountBalance(FLSHACCT_DRE, 3), 21u);
  EXPECT_EQ(FLSHACCT_getAccountBalance(FLSHACCT_DRE, 4), 7000u);  // up to the maximum
  // Every budget not given went to the fund: DRE 3 x 50 x 7 less 21 + 5,
  // and the other types' whole budgets (their accounts are full).
  uint64_t expected = 3 * 50 * 7 - 26;
  expected += 3 * 10 + 3 * 14 * 20 + 3 * 2 * 114;  // ELC, WRE, CMT every 60 s
  EXPECT_EQ(FLSHACCT_getContingencyFund(), expected);
  FLSHACCT_factoryInit();
}

TEST(FlashStatistics, FileAndCounters) {
  Drive drive;
  ASSERT_TRUE(drive.started());
  // Start-up made a new file: time not set, every erase counter 1.
  const auto made = Drive::read(drive.host("C:/flash_stats.bin"));
  ASSERT_TRUE(made.has_value());
  ASSERT_EQ(made->size(), FLASHSTAT_FILE_SIZE);
  EXPECT_EQ(record_field::get<uint32_t>(made->data()), 1u);
  for (std::size_t b = 0; b < FLASHSTAT_BLOCKS; ++b)
    ASSERT_EQ(record_field::get<uint32_t>(made->data() + 8 + 4 * b), 1u);
  // Its start time is set now and saved when needed.
  ASSERT_EQ(flashstat_update_needed.load(), 1u);
  ASSERT_EQ(FLASHSTAT_saveStatsToFile(), 1);
  const auto saved = Drive::read(drive.host("C:/flash_stats.bin"));
  EXPECT_EQ(record_field::get<uint32_t>(saved->data()), 0u);
  EXPECT_NE(record_field::get<uint32_t>(saved->data() + 4), 0u);
  EXPECT_EQ(record_field::get<uint32_t>(saved->data() + 4104 + 4 * FLASHSTAT_FLASH_STATS), 1u);  // its own save

  // Loading reads the file back.
  flash_status_tracker.erase_counts[7] = 41;
  ASSERT_EQ(flashstat_update_needed.exchange(1), 0u);
  ASSERT_EQ(FLASHSTAT_saveStatsToFile(), 1);
  flash_status_tracker.erase_counts[7] = 0;
  flashstat_load_counters();
  EXPECT_EQ(flash_status_tracker.erase_counts[7].load(), 41u);

  struct PathCase {
    const char* path;
    FlashstatFile file;
  };
  for (const PathCase& c : {PathCase{"/flash_stats.bin", FLASHSTAT_FLASH_STATS},
                            {"/vyn_logs/dmm.bin", FLASHSTAT_DMM},
                            {"/vyn_logs/dre3.bin", FLASHSTAT_VYN_LOGS},
                            {"/vyn_logsx", FLASHSTAT_VYN_LOGS},
                            {"/diags.bin", FLASHSTAT_DIAGNOSTICS},
                            {"/upgrade_info.bin", FLASHSTAT_UPGRADE},
                            {"/Upgrade_info.bin", FLASHSTAT_OTHER},
                            {"/ufsi_root/x", FLASHSTAT_OTHER}})
    EXPECT_EQ(flashstat_fileOf(c.path), c.file) << c.path;
}

class FlashReports : public ::testing::Test {
 protected:
  void SetUp() override {
    registerDebugOutput(0, fixture::capture_port<0>);
    fixture::port_text(0).clear();
    for (auto& c : flash_status_tracker.erase_counts) c = 1;
  }
  void TearDown() override {
    registerDebugOutput(0, nullptr);
    HOST_clear_fixed_time();
  }
  static std::string lifetime_at(uint32_t age) {
    constexpr uint32_t now = 1700000000;
    flash_status_tracker.time_not_set = 0;
    flash_status_tracker.start_time = now - age;
    HOST_set_fixed_time(now);
    fixture::port_text(0).clear();
    FLASHSTAT_displayEstimatedLifetime(0);
    return fixture::port_text(0);
  }
};

TEST_F(FlashReports, HistogramMarksAFailedErase) {
  FLASHSTAT_updateEraseCounters(5, 1, 0);
  EXPECT_EQ(flash_status_tracker.erase_counts[5].load(), 2u | FLASHSTAT_FAILED_ERASE);
  EXPECT_EQ(flashstat_get_total_erase_count(), 1025u);  // bit 31 is no erase
  FLASHSTAT_displayBlockHistogram(0);
  const std::string& out = fixture::port_text(0);
  EXPECT_EQ(out.rfind("\nBlock erase histogram:\n===== ===== =========\n\nBlock    0: 1       Block    1: 1  ", 0), 0u);
  EXPECT_NE(out.find("Block    5: 2     !FBlock    6: 1     "), std::string::npos) << out.substr(0, 200);
  EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
}

TEST_F(FlashReports, LifetimeAndTheDaysCounted) {
  flash_status_tracker.time_not_set = 1;
  FLASHSTAT_displayEstimatedLifetime(0);
  EXPECT_EQ(fixture::port_text(0),
            "Estimated lifetime remaining: undetermined (try setting time on the meter)\n"
            "Maximum erase count per block: 1\n");
  // 1024 erases over half a day: 1 per block per 43200 s, 99999 to go
  // (years of 12 months of 30 days).
  EXPECT_EQ(lifetime_at(43200),
            "Estimated lifetime remaining: 138.89 years\n"
            "Maximum erase count per block = 1, counted over 0 days.\n");
  EXPECT_EQ(lifetime_at(86400 * 31 + 3600),
            "Estimated lifetime remaining: 8622.60 years\n"
            "Maximum erase count per block = 1, counted over 1 months and 2 days.\n");
  EXPECT_EQ(lifetime_at(86400 * 3),
            "Estimated lifetime remaining: 833.33 years\n"
            "Maximum erase count per block = 1, counted over 4 days.\n");
  // A worn block: 10 erases left at 101013 erases a day over 1024 blocks.
  flash_status_tracker.erase_counts[0] = 99990;
  EXPECT_EQ(lifetime_at(86400),
            "Estimated lifetime remaining: 2.43 hours\n"
            "Maximum erase count per block = 99990, counted over 2 days.\n");  // the day under way counts
}

}  // namespace
