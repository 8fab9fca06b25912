// Flash write credits: the accounts, debits, refills and the terminal
// printouts.
#include "storage/flshacct.h"

#include <algorithm>

#include "framework/elc.h"
#include "host/amx_ravo.h"
#include "host/debug.h"
#include "host/time_ravo.h"
#include "storage/dmm.h"
#include "storage/dre.h"
#include "storage/wre.h"

// Refill intervals, in the units of the clock that the service reads. They can change at run time,
// so the constant table holds pointers to them; the factory initialisation restores the defaults.
uint32_t flshacct_elcLogCreditInterval = 60;
uint32_t flshacct_dreLogCreditInterval = 60;
uint32_t flshacct_wreLogCreditInterval = 60;
uint32_t flshacct_cmtCreditInterval = 60;
uint32_t flshacct_iec61850CreditInterval = 744;

namespace {

constexpr FlshAcctTypeInfo kElc{"ELC", 1, 10000, 10, &flshacct_elcLogCreditInterval, 60, {0, 8, 0}};
constexpr FlshAcctTypeInfo kDre{"DRE", 50, 7000, 7, &flshacct_dreLogCreditInterval, 60, {6, 8, 0}};
constexpr FlshAcctTypeInfo kWre{"WRE", 14, 20000, 20, &flshacct_wreLogCreditInterval, 60, {10, 16, 0}};
constexpr FlshAcctTypeInfo kCmt{"CMT", 2, 114000, 114, &flshacct_cmtCreditInterval, 60, {0, 0, 16}};
constexpr FlshAcctTypeInfo kIec{"IEC61850", 1, 111200, 1, &flshacct_iec61850CreditInterval, 744, {0, 0, 16}};

// The COMTRADE type exists in variant A only.
constexpr std::array<FlshAcctTypeInfo, FLSHACCT_NUM_TYPES> make_table() {
  // The order must match the type numbers, since a type number indexes the finished table. Without
  // COMTRADE the entries after it move down one place.
  constexpr std::array<FlshAcctTypeInfo, 5> all = {kElc, kDre, kWre, kCmt, kIec};
  std::array<FlshAcctTypeInfo, FLSHACCT_NUM_TYPES> table{};
  std::size_t n = 0;
  for (std::size_t k = 0; k < all.size(); ++k)
    if (k != FLSHACCT_CMT || variant::kHasComtrade) table[n++] = all[k];
  return table;
}

// The time of the last service, per type; 0 before the first.
std::array<uint32_t, FLSHACCT_NUM_TYPES> last_service{};

// The interrupt-masked section of the kernel, for one scope.
struct Masked {
  // Releasing in the destructor covers the early returns too. Copying is forbidden because a
  // copy's end would unmask interrupts while the original is still in scope.
  Masked() { cjcfdi(); }
  ~Masked() { cjcfei(); }
  Masked(const Masked&) = delete;
  Masked& operator=(const Masked&) = delete;
};

}  // namespace

constinit const std::array<FlshAcctTypeInfo, FLSHACCT_NUM_TYPES> flshAcctSys_accountInfo = make_table();
std::array<uint32_t, FLSHACCT_NUM_ACCOUNTS> flshacct_accountBalance{};
uint64_t flshacct_contingencyFundBalance = 0;

// Balances lie in one flat array, type after type. If the account counts did not add up to its
// size, the loops over all accounts would run past its end or leave slots unused.
static_assert([] {
  uint32_t n = 0;
  for (const FlshAcctTypeInfo& t : make_table()) n += t.accounts;
  return n == FLSHACCT_NUM_ACCOUNTS;
}());

// The number is the index plus the accounts of all earlier types: after a first type with 1
// account, index 3 of the second type is number 4. Callers depend on FLSHACCT_NO_ACCOUNT to reject
// a bad type or index before touching a balance.
uint16_t flshAcct_getAccountNumber(uint16_t type, int32_t index) {
  if (type >= FLSHACCT_NUM_TYPES || index < 0 || index >= flshAcctSys_accountInfo[type].accounts)
    return FLSHACCT_NO_ACCOUNT;
  uint32_t number = static_cast<uint32_t>(index);
  for (uint16_t t = 0; t < type; ++t) number += flshAcctSys_accountInfo[t].accounts;
  return static_cast<uint16_t>(number);
}

uint32_t flshacct_getCreditsToDebit(uint16_t type, uint32_t bytes, uint32_t current_size, uint32_t kind) {
  if (type >= FLSHACCT_NUM_TYPES) return 0;
  // Rounds up to 512-byte blocks: 513 bytes cost 2. The 64-bit sum cannot wrap, and the next line
  // makes an empty write cost 1.
  const uint32_t blocks = static_cast<uint32_t>((uint64_t{bytes} + 511) / 512);
  uint32_t credits = std::max<uint32_t>(blocks, 1);
  const FlshAcctTypeInfo& info = flshAcctSys_accountInfo[type];
  if (kind > FLSHACCT_WRITE_USER_FILE) return credits + FLSHACCT_UNKNOWN_KIND_EXTRA;
  if (kind != FLSHACCT_WRITE_USER_FILE) return credits + info.extra[kind];
  // A user file pays its extra when it is started and when a write takes it past the mark. A file
  // exactly at the mark still counts as crossing; one already beyond it does not pay again.
  const bool crosses =
      current_size <= FLSHACCT_USER_FILE_MARK && uint64_t{current_size} + bytes > FLSHACCT_USER_FILE_MARK;
  if (current_size == 0 || crosses) credits += info.extra[kind];
  return credits;
}

// Returns 1 when the cost was paid, 0 for an unknown account or too few credits, in which case
// nothing has changed. The cost is worked out before masking, to keep the masked section short.
int FLSHACCT_debitAccount(uint16_t type, int32_t index, uint32_t bytes, uint32_t current_size, uint32_t kind) {
  const uint16_t account = flshAcct_getAccountNumber(type, index);
  if (account == FLSHACCT_NO_ACCOUNT) return 0;
  const uint32_t cost = flshacct_getCreditsToDebit(type, bytes, current_size, kind);
  Masked masked;
  uint32_t& balance = flshacct_accountBalance[account];
  // The fund covers only what the account lacks. With balance 3 and cost 10, the fund gives 7 and
  // the balance ends at 0; a fund of 6 refuses the debit. Check and change share one masked
  // section, so no other debit can spend the same credits.
  if (balance < cost) {
    const uint32_t shortfall = cost - balance;
    if (flshacct_contingencyFundBalance < shortfall) return 0;
    flshacct_contingencyFundBalance -= shortfall;
    balance += shortfall;
  }
  balance -= cost;
  return 1;
}

// Undoes a debit by computing its cost again, so it needs the same arguments as the debit.
// Everything goes to the account, even what the fund had paid, and credits above the maximum are
// dropped.
void FLSHACCT_recreditAccount(uint16_t type, int32_t index, uint32_t bytes, uint32_t current_size, uint32_t kind) {
  const uint16_t account = flshAcct_getAccountNumber(type, index);
  if (account == FLSHACCT_NO_ACCOUNT) return;
  const uint64_t credits = flshacct_getCreditsToDebit(type, bytes, current_size, kind);
  Masked masked;
  uint32_t& balance = flshacct_accountBalance[account];
  balance = static_cast<uint32_t>(std::min<uint64_t>(balance + credits, flshAcctSys_accountInfo[type].max_balance));
}

void FLSHACCT_factoryInit() {
  Masked masked;
  uint16_t account = 0;
  for (const FlshAcctTypeInfo& t : flshAcctSys_accountInfo) {
    *t.interval = t.default_interval;
    // The running number follows the same type order as flshAcct_getAccountNumber().
    for (uint16_t k = 0; k < t.accounts; ++k) flshacct_accountBalance[account++] = t.max_balance;
  }
  flshacct_contingencyFundBalance = FLSHACCT_FACTORY_FUND;
  // With 0 as the last time, the next service only notes the time and refills nothing.
  last_service.fill(0);
}

void FLSHACCT_reinitAccount(uint16_t type, int32_t index) {
  const uint16_t account = flshAcct_getAccountNumber(type, index);
  if (account == FLSHACCT_NO_ACCOUNT) return;
  Masked masked;
  flshacct_accountBalance[account] = flshAcctSys_accountInfo[type].max_balance;
}

void FLSHACCT_powerUpInit() {}

// An interval of 0 changes nothing and just returns the current one; an unknown type returns 0.
uint32_t FLSHACCT_setAccountCreditInterval(uint16_t type, uint32_t interval) {
  if (type >= FLSHACCT_NUM_TYPES) return 0;
  Masked masked;
  if (interval != 0) *flshAcctSys_accountInfo[type].interval = interval;
  return *flshAcctSys_accountInfo[type].interval;
}

void FLSHACCT_serviceAccountSystem() { flshacct_serviceAt(HOST_clock_seconds()); }

void flshacct_serviceAt(uint32_t now) {
  Masked masked;
  uint16_t first = 0;
  for (uint16_t type = 0; type < FLSHACCT_NUM_TYPES; ++type) {
    const FlshAcctTypeInfo& t = flshAcctSys_accountInfo[type];
    // Keeps the divisions below from dividing by zero.
    const uint32_t interval = std::max<uint32_t>(*t.interval, 1);
    const uint32_t last = last_service[type];
    last_service[type] = now;
    // Counts the interval boundaries crossed, not the time elapsed. With interval 60, going from
    // 119 to 120 gives one refill and from 120 to 179 none, so frequent calls lose nothing. A
    // first service or a clock that went back gives none and starts again from `now`.
    const uint64_t passed = (last == 0 || now <= last) ? 0 : uint64_t{now / interval} - last / interval;
    if (passed > 0) {
      // `passed` refills one after another come to this: each account gets
      // min(passed x refill, its shortfall); the rest of every budget goes to
      // the fund.
      uint64_t given = 0;
      // For 3 refills of 10 and two accounts with room for 5 and 100, the accounts get 5 and 30,
      // and the fund gets the remaining 25 of the 60.
      for (uint16_t k = 0; k < t.accounts; ++k) {
        uint32_t& balance = flshacct_accountBalance[first + k];
        const uint64_t room = balance < t.max_balance ? t.max_balance - balance : 0;
        const uint64_t add = std::min<uint64_t>(passed * t.refill, room);
        balance += static_cast<uint32_t>(add);
        given += add;
      }
      flshacct_contingencyFundBalance += passed * t.accounts * t.refill - given;
    }
    // Must advance even when nothing was refilled, or the next type would credit this type's
    // accounts.
    first = static_cast<uint16_t>(first + t.accounts);
  }
}

void FLSHACCT_getAccountInfoFromDmmIndex(uint16_t dmm_handle, uint16_t* type, int32_t* index) {
  *type = FLSHACCT_NO_ACCOUNT;
  *index = -1;
  // Handles start at 1. The outputs are already set, so a bad handle or an owner that no module
  // claims yields index -1, which the account functions reject.
  if (dmm_handle < 1 || dmm_handle > DMM_NUM_OBJECTS) return;
  uint16_t owner = 0;
  {
    // Held only while the owner is copied; the module lookups run after its release.
    DmmLock allocation(DMM_AllocationLock);
    owner = DmmObject[dmm_handle - 1].owner;
  }
  uint16_t module = 0;
  int32_t elc = 0;
  if (WRE_getModuleIndexForLogRegister(owner, &module) == 1) {
    *type = FLSHACCT_WRE;
    *index = module;
  } else if (ELC_getModuleIndexForLogRegister(owner, &elc) == 1) {
    *type = FLSHACCT_ELC;
    *index = elc;
  } else if (DRE_getModuleIndexForLogRegister(owner, &module) == 1) {
    *type = FLSHACCT_DRE;
    *index = module;
  }
}

// An unknown account reads as 0, just like an empty one.
uint32_t FLSHACCT_getAccountBalance(uint16_t type, int32_t index) {
  const uint16_t account = flshAcct_getAccountNumber(type, index);
  if (account == FLSHACCT_NO_ACCOUNT) return 0;
  Masked masked;
  return flshacct_accountBalance[account];
}

uint64_t FLSHACCT_getContingencyFund() {
  // A 64-bit value may take more than one access to read, so masking prevents a mix of old and new
  // halves.
  Masked masked;
  return flshacct_contingencyFundBalance;
}

void FLSHACCT_dumpAccountBalances() {
  std::array<uint32_t, FLSHACCT_NUM_ACCOUNTS> balances{};
  std::array<uint32_t, FLSHACCT_NUM_TYPES> intervals{};
  uint64_t fund = 0;
  {
    // Copies everything in one masked section so that the figures belong together, then prints
    // with interrupts enabled again, as printing takes far longer.
    Masked masked;
    balances = flshacct_accountBalance;
    for (uint16_t t = 0; t < FLSHACCT_NUM_TYPES; ++t) intervals[t] = *flshAcctSys_accountInfo[t].interval;
    fund = flshacct_contingencyFundBalance;
  }
  uint16_t account = 0;
  for (uint16_t type = 0; type < FLSHACCT_NUM_TYPES; ++type) {
    const FlshAcctTypeInfo& t = flshAcctSys_accountInfo[type];
    varg_debugp(0, "\n\n");
    varg_debugp(0, "\tAccount Type:      %s\n", t.name);
    varg_debugp(0, "\tRecredit Interval: %d\n", static_cast<int>(intervals[type]));
    varg_debugp(0, "\tMax Balance:       %d\n", static_cast<int>(t.max_balance));
    varg_debugp(0, "\tNote: Max Balance is sufficient for at least 1000 records\n");
    varg_debugp(0, "\t\tAccount #        Balance\n");
    varg_debugp(0, "\t\t=========        =======\n");
    for (uint16_t k = 0; k < t.accounts; ++k)
      varg_debugp(0, "\t\t%s %d            %d\n", t.name, static_cast<int>(k), static_cast<int>(balances[account++]));
  }
  varg_debugp(0, "\n\nContingency Fund Balance: %lu\n\n", static_cast<unsigned long>(fund));
}

// The contingency fund is left alone, so debits can still succeed from it until the service
// refills the accounts.
void FLSHACCT_clearAccountBalances() {
  {
    Masked masked;
    flshacct_accountBalance.fill(0);
  }
  varg_debugp(0, "\n");
  varg_debugp(0, "Completed clearing account balances\n");
}

// The accounts keep their credits; until refills overflow into the fund again, a debit above its
// account's balance fails.
void FLSHACCT_clearContingencyFund() {
  {
    Masked masked;
    flshacct_contingencyFundBalance = 0;
  }
  varg_debugp(0, "\n");
  varg_debugp(0, "Completed clearing the contingency fund\n");
}
