// The login-attempt log (see authlog.h).
#include "framework/authlog.h"

#include <array>
#include <cstring>
#include <mutex>
#include <random>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/evr.h"
#include "framework/map2.h"
#include "framework/revlk.h"
#include "framework/sec.h"
#include "framework/sop.h"
#include "host/amx_ravo.h"
#include "host/debug.h"
#include "host/time_ravo.h"

namespace {

// ---- slots -----------------------------------------------------------------------------

// One user's attempts on one interface and protocol. No password is kept:
// the last value presented only as its keyed digest.
struct AuthSlot {
  uint16_t failures = 0;
  uint32_t locked = 0;
  int64_t lockout_start = 0;  // lockout counter when the lockout began
  int64_t lockout_end = 0;    // lockout counter when it ends
  uint32_t last_attempt = 0;  // seconds since 1970 of the last counted attempt
  bool has_value = false;
  uint64_t value_digest = 0;
};

constexpr std::size_t AUTHLOG_SLOTS = 18;  // users 0 to 16, then the factory user
using SessionTable = std::array<AuthSlot, AUTHLOG_SLOTS>;

std::array<SessionTable, 3> authlog_com1AuthInfo;  // VYN, Factory, Factory L2
std::array<SessionTable, 3> authlog_com2AuthInfo;
std::array<SessionTable, 3> authlog_com3AuthInfo;
std::array<SessionTable, 3> authlog_com4AuthInfo;
std::array<SessionTable, 1> authlog_fpAuthInfo;   // front panel
std::array<SessionTable, 5> authlog_ethAuthInfo;  // VYN, HTTP, Telnet, FTP, Factory L2

using TableRow = std::array<SessionTable*, AUTHLOG_NUM_PROTOCOLS>;
const std::array<TableRow, AUTHLOG_NUM_INTERFACES> authlog_userSessionInfo = {{
    {&authlog_com1AuthInfo[0], nullptr, nullptr, nullptr, &authlog_com1AuthInfo[1], &authlog_com1AuthInfo[2], nullptr},
    {&authlog_com2AuthInfo[0], nullptr, nullptr, nullptr, &authlog_com2AuthInfo[1], &authlog_com2AuthInfo[2], nullptr},
    {&authlog_com3AuthInfo[0], nullptr, nullptr, nullptr, &authlog_com3AuthInfo[1], &authlog_com3AuthInfo[2], nullptr},
    {&authlog_com4AuthInfo[0], nullptr, nullptr, nullptr, &authlog_com4AuthInfo[1], &authlog_com4AuthInfo[2], nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &authlog_fpAuthInfo[0]},
    {&authlog_ethAuthInfo[0], &authlog_ethAuthInfo[1], &authlog_ethAuthInfo[2], &authlog_ethAuthInfo[3], nullptr,
     &authlog_ethAuthInfo[4], nullptr},
}};

// The slots' own lock (after the settings are read, never over an event).
std::mutex authlog_slot_lock;

// ---- protocol configuration -------------------------------------------------------------

struct ProtocolConfig {
  uint32_t count_every_attempt;
  uint32_t lockout_enabled;
  uint32_t log_successes;
  uint32_t log_failures;
  uint32_t log_lockouts;
  const AnyData* lock_attempts;
  uint16_t silence_handle;
};

// Two configurations per protocol, without and with advanced security; in
// this build they are equal.
struct ProtocolConfigRow {
  std::array<ProtocolConfig, 2> by_mode;
};

constexpr ProtocolConfigRow config_row(uint32_t every, const AnyData* attempts, uint16_t silence) {
  const ProtocolConfig c{every, 1, 1, 1, 1, attempts, silence};
  return ProtocolConfigRow{{c, c}};
}

// clang-format off
constexpr std::array<ProtocolConfigRow, AUTHLOG_NUM_PROTOCOLS> authlog_protocolConfigSettings = {{
      config_row(0, &SOP_VYN_Lock_Attempts, SOP_VYN_SILENCE_HANDLE),
      config_row(0, &SOP_Http_Lock_Attempts, SOP_HTTP_SILENCE_HANDLE),
      config_row(1, &SOP_Telnet_Lock_Attempts, 0),
      config_row(1, &SOP_Ftp_Lock_Attempts, 0),
      config_row(1, &SOP_Factory_Lock_Attempts, 0),
      config_row(1, &SOP_Factory_Lock_Attempts, 0),
      config_row(1, &SOP_Frontpanel_Lock_Attempts, 0),
}};
// clang-format on

const ProtocolConfig& authlog_getProtCfgCurrentSecMode(uint16_t protocol) {
  return authlog_protocolConfigSettings[protocol].by_mode[REVLK_Get_Phase2_Security_Enabled() != 0 ? 1 : 0];
}

// ---- time -------------------------------------------------------------------------------

std::atomic<uint32_t> authlog_powerupTime{0};  // clock seconds of the counter's 0
uint32_t authlog_factoryAccessTime = 0;        // meter time the factory window last opened

// ---- the digest of a value ---------------------------------------------------------------

// SipHash-2-4 of the 6 value bytes under the key drawn at power-up, and
// the digest of "no value" (six zero bytes) under that key.
std::array<uint64_t, 2> authlog_digestKey{};
uint64_t authlog_noValueDigest = 0;

constexpr uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

uint64_t keyed_digest(const uint8_t* value) {
  uint64_t v0 = 0x736f6d6570736575ULL ^ authlog_digestKey[0];
  uint64_t v1 = 0x646f72616e646f6dULL ^ authlog_digestKey[1];
  uint64_t v2 = 0x6c7967656e657261ULL ^ authlog_digestKey[0];
  uint64_t v3 = 0x7465646279746573ULL ^ authlog_digestKey[1];
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  };
  // One block: the six bytes with the length in the top byte.
  uint64_t m = static_cast<uint64_t>(AUTHLOG_VALUE_SIZE) << 56;
  for (unsigned i = 0; i < AUTHLOG_VALUE_SIZE; ++i) m |= static_cast<uint64_t>(value[i]) << (8 * i);
  v3 ^= m;
  round();
  round();
  v0 ^= m;
  v2 ^= 0xFF;
  for (int i = 0; i < 4; ++i) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// ---- settings ---------------------------------------------------------------------------

// A Security Options register's value; 0 when it cannot be read.
uint32_t read_setting(uint16_t handle) {
  if (handle == 0) return 0;
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_UINT32_POINT(&a, 0);
  return Map2(handle, VYN_READ_VALUE, &a, REQUESTER_INTERNAL) ? AnyData_CastTo_UINT32(&a) : 0;
}

// What one attempt needs to know, read before the slots are locked.
struct Settings {
  const ProtocolConfig* config = nullptr;
  uint32_t limit = 0;
  uint32_t silence_seconds = 0;
  uint32_t lockout_seconds = 0;
  bool any_security = false;
};

// `for_failure`: the lockout's length is read too.
Settings read_settings(uint16_t protocol, bool for_failure) {
  Settings s;
  s.config = &authlog_getProtCfgCurrentSecMode(protocol);
  s.limit = s.config->lock_attempts != nullptr ? AnyData_CastTo_UINT32(s.config->lock_attempts) : 0;
  s.silence_seconds = read_setting(s.config->silence_handle) * 60u;
  if (for_failure) s.lockout_seconds = read_setting(SOP_LOCKOUT_DURATION_HANDLE) * 60u;
  s.any_security = REVLK_Get_Security_Enabled() != 0;
  return s;
}

SessionTable* table_of(uint16_t interface, uint16_t protocol) {
  if (interface >= AUTHLOG_NUM_INTERFACES || protocol >= AUTHLOG_NUM_PROTOCOLS) return nullptr;
  return authlog_userSessionInfo[interface][protocol];
}

// The slot of a user in a table; null for a user that is not tracked.
AuthSlot* slot_of(SessionTable* table, uint16_t user) {
  if (table == nullptr) return nullptr;
  if (user <= REVLK_NUM_SECURITY_USERS) return &(*table)[user];
  if (user == REVLK_USER_FACTORY) return &(*table)[AUTHLOG_SLOTS - 1];
  return nullptr;
}

void clear_lockout(AuthSlot& slot) {
  slot.failures = 0;
  slot.lockout_end = 0;
  slot.lockout_start = 0;
  slot.locked = 0;
}

// The lockout check of a slot, under the slot lock: 1 while it is locked.
int authlog_checkLockout(AuthSlot& slot, const Settings& s, uint16_t user, int64_t counter) {
  const bool expired = slot.locked != 0 && (slot.lockout_end < counter || counter < slot.lockout_start);
  const bool meter_user_unguarded = user == REVLK_USER_METER && !s.any_security;
  if (s.config->lockout_enabled == 0 || expired || meter_user_unguarded || s.limit == 0) {
    clear_lockout(slot);
    return 0;
  }
  return slot.locked != 0 ? 1 : 0;
}

// The value differs from the last one presented (it is then kept). A slot
// that has seen none holds six zero bytes.
bool value_changed(AuthSlot& slot, const uint8_t* value) {
  if (value == nullptr) return false;
  const uint64_t stored = slot.has_value ? slot.value_digest : authlog_noValueDigest;
  slot.value_digest = keyed_digest(value);
  slot.has_value = true;
  return slot.value_digest != stored;
}

// ---- events -----------------------------------------------------------------------------

constexpr std::array<uint16_t, AUTHLOG_NUM_INTERFACES> kCauseByInterface = {0x0C00, 0x0C02, 0x0C03,
                                                                            0x0C05, 0x0C01, 0x0C04};
// clang-format off
constexpr std::array<const AnyData*, AUTHLOG_NUM_PROTOCOLS> kProtocolName = {
    &AnyStr_AuthVYN, &AnyStr_AuthHTTP, &AnyStr_AuthTelnet, &AnyStr_AuthFTP,
    &AnyStr_AuthFactory, &AnyStr_AuthFactoryL2, &AnyStr_AuthFrontPanel,
};
// clang-format on

uint16_t effect_of_user(uint16_t user) {
  if (user == REVLK_USER_METER) return REQUESTER_FRONT_PANEL;
  if (user >= 1 && user <= REVLK_NUM_SECURITY_USERS) return static_cast<uint16_t>(SEC_MODULE_HANDLE + user - 1);
  if (user == REVLK_USER_FACTORY) return HANDLE_FACTORY;
  return 0;
}

// The event an attempt leaves, written once the slots are released.
struct PendingEvent {
  const AnyData* text = nullptr;  // none
  uint16_t priority_handle = 0;
};

void write_event(const PendingEvent& e, uint16_t interface, uint16_t protocol, uint16_t user) {
  if (e.text == nullptr) return;
  const auto priority = static_cast<uint8_t>(read_setting(e.priority_handle) & 0xFF);
  const AnyData* cause_value = protocol < AUTHLOG_NUM_PROTOCOLS ? kProtocolName[protocol] : &AnyStr_Void;
  EVR_writeEventWithCurrentTime(priority, 0, kCauseByInterface[interface], cause_value, effect_of_user(user), e.text);
}

constexpr PendingEvent kAuthOk{&AnyStr_AuthOK, SOP_VALID_AUTH_PRIORITY_HANDLE};
constexpr PendingEvent kAuthFail{&AnyStr_AuthFail, SOP_INVALID_AUTH_PRIORITY_HANDLE};
constexpr PendingEvent kAuthLockedOut{&AnyStr_AuthLockedOut, SOP_LOCKOUT_AUTH_PRIORITY_HANDLE};

}  // namespace

int64_t AUTHLOG_lockoutCounter() {
  return static_cast<int64_t>(HOST_clock_seconds()) - static_cast<int64_t>(authlog_powerupTime.load());
}

int AUTHLOG_registerAuthEvent(uint16_t interface, uint16_t protocol, uint16_t user, int success, const uint8_t* value,
                              uint32_t* locked_out) {
  if (locked_out != nullptr) *locked_out = 0;
  // 1. The factory user only while the factory window is open; nothing is
  // recorded otherwise.
  if (user == REVLK_USER_FACTORY && !AUTHLOG_isFactoryAccessAllowed()) return 0;
  // 2. Combinations that are not tracked keep the caller's verdict.
  SessionTable* table = table_of(interface, protocol);
  if (slot_of(table, user) == nullptr) return success;

  const Settings s = read_settings(protocol, success != 1);
  const uint32_t now = HOST_clock_seconds();
  const int64_t counter = AUTHLOG_lockoutCounter();
  PendingEvent event;
  int answer = success;
  uint32_t out = 0;
  {
    std::lock_guard guard(authlog_slot_lock);
    AuthSlot& slot = *slot_of(table, user);
    // 3. A locked-out user is refused before the attempt is looked at.
    if (authlog_checkLockout(slot, s, user, counter)) {
      out = 1;
      answer = 0;
    } else {
      const ProtocolConfig& c = *s.config;
      bool changed = c.count_every_attempt != 0;
      bool silence_passed = false;
      if (!changed) {
        changed = value_changed(slot, value);
        silence_passed = s.silence_seconds != 0 && now - slot.last_attempt > s.silence_seconds;
        changed = changed || silence_passed;
      }
      if (success == 1) {
        // 4. A success.
        if (c.count_every_attempt == 0) slot.last_attempt = now;
        slot.failures = 0;
        if (changed && c.log_successes != 0) event = kAuthOk;
      } else {
        // 5. A failure: the last attempt time moves only once the silence
        // has passed.
        if (silence_passed) slot.last_attempt = now;
        const bool counting = c.lockout_enabled != 0 && s.limit != 0;
        if (changed && counting && slot.failures < UINT16_MAX) slot.failures += 1;
        if (counting && slot.failures >= s.limit) {
          out = 1;
          slot.locked = 1;
          slot.lockout_start = counter;
          slot.lockout_end = counter + s.lockout_seconds;
          if (c.log_lockouts != 0)
            event = kAuthLockedOut;
          else if (c.log_failures != 0)
            event = kAuthFail;
        } else if (changed && c.log_failures != 0) {
          event = kAuthFail;
        }
      }
    }
  }
  write_event(event, interface, protocol, user);
  if (locked_out != nullptr) *locked_out = out;
  return answer;
}

int AUTHLOG_isLockedOut(uint16_t interface, uint16_t protocol, uint16_t user) {
  SessionTable* table = table_of(interface, protocol);
  if (slot_of(table, user) == nullptr) return 0;
  const Settings s = read_settings(protocol, false);
  const int64_t counter = AUTHLOG_lockoutCounter();
  std::lock_guard guard(authlog_slot_lock);
  return authlog_checkLockout(*slot_of(table, user), s, user, counter);
}

int AUTHLOG_isFactoryAccessAllowed() {
  const uint64_t window = static_cast<uint64_t>(read_setting(SOP_FACTORY_ACCESS_MINUTES_HANDLE)) * 60u;
  if (window == 0) return 0;
  cjcfdi();
  const uint32_t now = HOST_clock_seconds();
  const uint32_t start = authlog_factoryAccessTime;
  cjcfei();
  return static_cast<uint64_t>(now - start) <= window ? 1 : 0;
}

void AUTHLOG_updateFactoryAccessTime() {
  const uint32_t now = HOST_clock_seconds();
  cjcfdi();
  authlog_factoryAccessTime = now;
  cjcfei();
}

void AUTHLOG_resetSessionData() {
  std::lock_guard guard(authlog_slot_lock);
  for (const TableRow& row : authlog_userSessionInfo)
    for (SessionTable* table : row)
      if (table != nullptr) table->fill(AuthSlot{});
}

void AUTHLOG_powerupInit() {
  AUTHLOG_resetSessionData();
  {
    std::lock_guard guard(authlog_slot_lock);
    std::random_device source;
    for (uint64_t& k : authlog_digestKey) k = (static_cast<uint64_t>(source()) << 32) ^ source();
    constexpr uint8_t kNone[AUTHLOG_VALUE_SIZE] = {};
    authlog_noValueDigest = keyed_digest(kNone);
  }
  authlog_powerupTime.store(HOST_clock_seconds());
  // The factory window stays closed until "Factory Access Minutes" is
  // written.
  cjcfdi();
  authlog_factoryAccessTime = 0;
  cjcfei();
}

uint16_t AUTHLOG_getAuthlogIfaceFromCmmId(int comm_index) {
  return comm_index >= 0 && comm_index < AUTHLOG_NUM_INTERFACES ? static_cast<uint16_t>(comm_index)
                                                                : AUTHLOG_NO_INTERFACE;
}

void AUTHLOG_displayLoginAttempts(uint32_t slot, uint16_t interface, uint16_t protocol, uint16_t user) {
  varg_debugp(slot, "\ninterface: %d, protocol: %d, user: %d\n", interface, protocol, user);
  SessionTable* table = table_of(interface, protocol);
  if (slot_of(table, user) == nullptr) {
    varg_debugp(slot, "Invalid Parameters\n");
    AUTHLOG_displayLoginAttemptsHelp(slot);
    return;
  }
  const Settings s = read_settings(protocol, false);
  const int64_t counter = AUTHLOG_lockoutCounter();
  int attempts = 0;
  int locked = 0;
  {
    std::lock_guard guard(authlog_slot_lock);
    AuthSlot& entry = *slot_of(table, user);
    locked = authlog_checkLockout(entry, s, user, counter);
    attempts = entry.failures;
  }
  varg_debugp(slot, "Number of auth attempts: %d\n", attempts);
  varg_debugp(slot, "Locked out: %d\n", locked);
}

void AUTHLOG_displayLoginAttemptsHelp(uint32_t slot) {
  varg_debugp(slot, "\nUsage: VA <interface> <protocol> <user>\n");
  varg_debugp(slot, "\nINTERFACES: \n");
  varg_debugp(slot, "COM1 = %d\n", AUTHLOG_IFACE_COM1);
  varg_debugp(slot, "COM2 = %d\n", AUTHLOG_IFACE_COM2);
  varg_debugp(slot, "COM3 = %d\n", AUTHLOG_IFACE_COM3);
  varg_debugp(slot, "COM4 = %d\n", AUTHLOG_IFACE_COM4);
  varg_debugp(slot, "FRONT_PANEL = %d\n", AUTHLOG_IFACE_FRONT_PANEL);
  varg_debugp(slot, "ETHERNET = %d\n", AUTHLOG_IFACE_ETHERNET);
  varg_debugp(slot, "\nPROTOCOLS: \n");
  varg_debugp(slot, "VYN = %d\n", AUTHLOG_PROTOCOL_VYN);
  varg_debugp(slot, "HTTP = %d\n", AUTHLOG_PROTOCOL_HTTP);
  varg_debugp(slot, "TELNET = %d\n", AUTHLOG_PROTOCOL_TELNET);
  varg_debugp(slot, "FTP = %d\n", AUTHLOG_PROTOCOL_FTP);
  varg_debugp(slot, "FACTORY = %d\n", AUTHLOG_PROTOCOL_FACTORY);
  varg_debugp(slot, "FACTORY_L2 = %d\n", AUTHLOG_PROTOCOL_FACTORY_L2);
  varg_debugp(slot, "FRONT_PANEL_PROT = %d\n", AUTHLOG_PROTOCOL_FRONT_PANEL);
  varg_debugp(slot, "\nUSERS: \n");
  varg_debugp(slot, "The number of valid users depends on the protocol\n");
  varg_debugp(slot, "Active user numbers can be 0-%d or 255\n", REVLK_NUM_SECURITY_USERS);
}
