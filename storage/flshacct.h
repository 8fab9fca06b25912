// Flash write credits: every recorder and every user-file folder has an
// account of credits that its writes pay for, refilled at intervals, with a
// shared contingency fund.
//
// Account types (credits per account):
//   type  name        accounts  maximum  refill  interval (s)  extra for write kind 0 / 1 / 2
//   0     "ELC"       1         10000    10      60            0 / 8 / 0
//   1     "DRE"       50        7000     7       60            6 / 8 / 0
//   2     "WRE"       14        20000    20      60            10 / 16 / 0
//   3     "CMT"       2         114000   114     60            0 / 0 / 16     (variant A only)
//   3/4   "IEC61850"  1         111200   1       744           0 / 0 / 16
// Variant A has 5 types and 68 accounts; B and C have no COMTRADE type, so
// "IEC61850" is type 3 there, and 66 accounts. Accounts are numbered
// across the types in this order.
//
// A write costs one credit per started 512 bytes (at least 1), plus the
// type's extra for the write kind (100 for a kind other than 0 to 2); for
// kind 2 (user files) only when the file is new or the write takes it
// across 57343 bytes.
//
// Balances and the fund change inside the kernel's interrupt-masked
// section, whichever thread pays or refills.
#pragma once
#include <array>
#include <cstdint>

#include "variant.h"

inline constexpr uint16_t FLSHACCT_ELC = 0;
inline constexpr uint16_t FLSHACCT_DRE = 1;
inline constexpr uint16_t FLSHACCT_WRE = 2;
inline constexpr uint16_t FLSHACCT_CMT = 3;  // variant A only
inline constexpr uint16_t FLSHACCT_IEC61850 = variant::kHasComtrade ? 4 : 3;
inline constexpr uint16_t FLSHACCT_NUM_TYPES = variant::kHasComtrade ? 5 : 4;
inline constexpr uint16_t FLSHACCT_NUM_ACCOUNTS = variant::kHasComtrade ? 68 : 66;
inline constexpr uint16_t FLSHACCT_NO_ACCOUNT = 0xFFFF;
inline constexpr uint64_t FLSHACCT_FACTORY_FUND = 50000;
inline constexpr uint32_t FLSHACCT_USER_FILE_MARK = 0xDFFF;  // 57343
inline constexpr uint32_t FLSHACCT_UNKNOWN_KIND_EXTRA = 100;

// Write kinds.
inline constexpr uint32_t FLSHACCT_WRITE_RECORD = 0;
inline constexpr uint32_t FLSHACCT_WRITE_OTHER = 1;
inline constexpr uint32_t FLSHACCT_WRITE_USER_FILE = 2;

struct FlshAcctTypeInfo {
  const char* name;
  uint16_t accounts;
  uint32_t max_balance;
  uint32_t refill;
  uint32_t* interval;  // seconds between refills
  uint32_t default_interval;
  std::array<uint32_t, 3> extra;
};
extern const std::array<FlshAcctTypeInfo, FLSHACCT_NUM_TYPES> flshAcctSys_accountInfo;

// The refill intervals, in seconds (the interrupt-masked section guards
// them too).
extern uint32_t flshacct_elcLogCreditInterval;
extern uint32_t flshacct_dreLogCreditInterval;
extern uint32_t flshacct_wreLogCreditInterval;
extern uint32_t flshacct_cmtCreditInterval;  // variant A only
extern uint32_t flshacct_iec61850CreditInterval;
extern std::array<uint32_t, FLSHACCT_NUM_ACCOUNTS> flshacct_accountBalance;
extern uint64_t flshacct_contingencyFundBalance;

// The account number of (type, index) across the types, FLSHACCT_NO_ACCOUNT
// when there is none.
uint16_t flshAcct_getAccountNumber(uint16_t type, int32_t index);
uint32_t flshacct_getCreditsToDebit(uint16_t type, uint32_t bytes, uint32_t current_size, uint32_t kind);
// 1 when paid (a shortfall taken from the fund), 0 when refused (no such
// account, or too few credits even with the fund: nothing changes).
int FLSHACCT_debitAccount(uint16_t type, int32_t index, uint32_t bytes, uint32_t current_size, uint32_t kind);
// Gives the account back what such a debit costs (up to its maximum).
void FLSHACCT_recreditAccount(uint16_t type, int32_t index, uint32_t bytes, uint32_t current_size, uint32_t kind);
// Every account at its maximum, the fund at 50000, the intervals at their
// defaults.
void FLSHACCT_factoryInit();
void FLSHACCT_reinitAccount(uint16_t type, int32_t index);
void FLSHACCT_powerUpInit();
// Sets the type's interval (0 only reads it); 0 for a type that does not
// exist.
uint32_t FLSHACCT_setAccountCreditInterval(uint16_t type, uint32_t interval);
// The refill at the host clock's time (see below).
void FLSHACCT_serviceAccountSystem();
// The refill at `now` (seconds): for each type, once for every multiple of
// its interval passed since the last service (the first service only
// notes the time). Each refill gives every account below its maximum up
// to the type's refill from a budget of accounts x refill; what is left
// goes to the fund.
void flshacct_serviceAt(uint32_t now);
// The account of a log-memory object by its owner: a Waveform Recorder's
// log type 2, the event log type 0, a Data Recorder's log type 1, each with
// the module index; anything else type 0xFFFF and index -1.
void FLSHACCT_getAccountInfoFromDmmIndex(uint16_t dmm_handle, uint16_t* type, int32_t* index);
uint32_t FLSHACCT_getAccountBalance(uint16_t type, int32_t index);
uint64_t FLSHACCT_getContingencyFund();

void FLSHACCT_dumpAccountBalances();
void FLSHACCT_clearAccountBalances();
void FLSHACCT_clearContingencyFund();
