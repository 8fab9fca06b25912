// Variant C: the storage without COMTRADE.
#include "support/no_comtrade.h"

TEST(StorageWithoutComtrade, ThreeUserFoldersAndFourAccountTypes) { nocomtrade::user_folders_and_accounts(); }

TEST(StorageWithoutComtrade, TheComtradeClassDoesNotExist) { nocomtrade::comtrade_does_not_exist(); }
