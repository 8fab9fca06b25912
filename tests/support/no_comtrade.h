// What variants B and C share of the storage without COMTRADE: three user
// folders, four flash account types (66 accounts, the IEC 61850 folder's
// account type 3, number 65) and a COMTRADE class that answers every
// request with exception 9 and has no inits and no registers. Each variant's test runs these checks against
// its own build.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "framework/map2.h"
#include "framework/modreg.h"
#include "storage/cmt.h"
#include "storage/flshacct.h"
#include "storage/ufsi.h"
#include "storage/ufsi_dirs.h"
#include "support/common_calls.h"
#include "support/temp_drive.h"

namespace nocomtrade {

inline void user_folders_and_accounts() {
  tempdrive::Drive drive;
  ASSERT_TRUE(drive.started());
  ASSERT_EQ(UFSI_NUM_DIRS, 3u);
  EXPECT_STREQ(ufsi_theUfsiDirs[0].path, "/");
  EXPECT_STREQ(ufsi_theUfsiDirs[1].path, "/IEC61850");
  EXPECT_STREQ(ufsi_theUfsiDirs[2].path, "/CALIBRATION");
  EXPECT_EQ(ufsi_theUfsiDirs[2].permissions, UFSI_READ_ONLY);
  EXPECT_FALSE(std::filesystem::exists(drive.user("/COMTRADE_1")));

  // No COMTRADE folder: such a path names none, and no account pays for it.
  UfsiFile file;
  EXPECT_EQ(UFSI_openFile(FsCaller::Iec61850Stack, "/COMTRADE_1/cmt00001.cfg", "w", &file), 1);
  UfsiLastError e{};
  UFSI_getLastError(FsCaller::Iec61850Stack, &e);
  EXPECT_EQ(e.kind, UFSI_ERR_NAME);
  EXPECT_EQ(UFSI_initCmtUfsi(808, 1000, 2, 0), 0);

  ASSERT_EQ(FLSHACCT_NUM_TYPES, 4);
  ASSERT_EQ(FLSHACCT_NUM_ACCOUNTS, 66);
  EXPECT_EQ(FLSHACCT_IEC61850, 3);
  EXPECT_STREQ(flshAcctSys_accountInfo[3].name, "IEC61850");
  EXPECT_EQ(flshAcct_getAccountNumber(FLSHACCT_IEC61850, 0), 65);
  // A write into "/IEC61850" pays from that account: 1 + 16 for a new file.
  const uint32_t before = flshacct_accountBalance[65];
  ASSERT_EQ(UFSI_openFile(FsCaller::Iec61850Stack, "/IEC61850/a.cid", "w", &file), 0);
  EXPECT_EQ(UFSI_writeFile(FsCaller::Iec61850Stack, "cid", 1, 3, &file), 3);
  UFSI_closeFile(FsCaller::Iec61850Stack, &file);
  EXPECT_EQ(flshacct_accountBalance[65], before - 17);
}

inline void comtrade_does_not_exist() {
  for (uint16_t handle : {uint16_t{0xCA40}, uint16_t{0xCA41}}) {
    comtest::Call c;
    EXPECT_EQ(c.run(handle, VYN_READ_CLASS), 0);
    EXPECT_EQ(c.exception().code, 9);
    EXPECT_STREQ(c.exception().text, "VYN Object Does Not Exist");
  }
  comtest::Call create;
  create.u16(0xCA40).a.type = ADT_HANDLE_PTR;
  EXPECT_EQ(create.run(CMT_MANAGER_HANDLE, 1500), 0);
  // The class keeps its rows, but the start-up passes leave out its inits
  // and the catalogue its registers.
  const ModregTables& t = MODREG_tables();
  for (const auto* pass : {&t.factory, &t.powerup})
    for (const ModuleInit& init : *pass) EXPECT_NE(std::string_view(init.name).substr(0, 6), "CMTOBJ") << init.place;
  EXPECT_EQ(std::count(t.catalogue.begin(), t.catalogue.end(), &CMT_registers), 0);
}

}  // namespace nocomtrade
