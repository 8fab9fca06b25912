// Access control, the common half: per-task security records, the lock
// lists, the user names, password fields and the gate of every Map2 call.
#include "framework/revlk.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <string_view>

#include "framework/common.h"
#include "framework/map2.h"
#include "framework/sec.h"
#include "framework/sop.h"
#include "framework/str_texts.h"
#include "framework/template_data.h"
#include "host/amx_ravo.h"

extern const TemplateText TEMPLATE_revenue_lock;

// ---- password fields ------------------------------------------------------------------

int REVLK_PasswordFieldsEqual(const uint8_t* a, const uint8_t* b) {
  uint8_t difference = 0;
  for (std::size_t i = 0; i < REVLK_PASSWORD_FIELD_SIZE; ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  return difference == 0 ? 1 : 0;
}

void REVLK_BuildPassword_From_UserNumValueNum(uint16_t user, uint32_t number, uint8_t* field) {
  field[0] = 0;
  field[1] = static_cast<uint8_t>(user);
  field[2] = 0;
  field[3] = 0;
  field[4] = static_cast<uint8_t>(number >> 24);
  field[5] = static_cast<uint8_t>(number >> 16);
  field[6] = static_cast<uint8_t>(number >> 8);
  field[7] = static_cast<uint8_t>(number);
}

uint32_t REVLK_PasswordNumber(const uint8_t* field) {
  return (static_cast<uint32_t>(field[4]) << 24) | (static_cast<uint32_t>(field[5]) << 16) |
         (static_cast<uint32_t>(field[6]) << 8) | field[7];
}

int REVLK_IsNumericPasswordField(const uint8_t* field) {
  return field[0] == 0 && field[2] == 0 && field[3] == 0 ? 1 : 0;
}

int REVLK_buildPasswordFieldFromStrings(char* user_text, const char* password_text, uint8_t* field) {
  if (user_text == nullptr || password_text == nullptr || field == nullptr) return 0;
  for (char* c = user_text; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  const std::string_view user(user_text);
  uint32_t number = 0;
  if (user == "FACTORY") {
    number = REVLK_USER_FACTORY;
  } else if (user.starts_with("USER") && user.size() > 4 && user.size() <= 7) {
    for (char c : user.substr(4)) {
      if (c < '0' || c > '9') return 0;
      number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    if (number > REVLK_NUM_SECURITY_USERS && number != REVLK_USER_FACTORY) return 0;
  } else {
    return 0;
  }

  const std::string_view value(password_text);
  if (value.empty()) return 0;
  const bool digits_only = value.find_first_not_of("0123456789") == std::string_view::npos;
  if (digits_only && value.size() <= 8) {
    uint32_t n = 0;
    for (char c : value) n = n * 10 + static_cast<uint32_t>(c - '0');
    REVLK_BuildPassword_From_UserNumValueNum(static_cast<uint16_t>(number), n, field);
    return 1;
  }
  // User 0 and the factory user take only numbers.
  if (value.size() > 6 || number == REVLK_USER_METER || number == REVLK_USER_FACTORY) return 0;
  std::memset(field, 0, REVLK_PASSWORD_FIELD_SIZE);
  field[0] = REVLK_PASSWORD_ALPHANUMERIC;
  field[1] = static_cast<uint8_t>(number);
  std::memcpy(field + REVLK_PASSWORD_FIELD_SIZE - value.size(), value.data(), value.size());
  return 1;
}

int REVLK_GetUserPassword(uint16_t user, uint8_t* field) {
  if (user >= 1 && user <= REVLK_NUM_SECURITY_USERS) {
    if (SOP_get_user_password(static_cast<uint16_t>(user - 1), field)) return 1;
    std::memset(field, 0, REVLK_PASSWORD_FIELD_SIZE);
    return 0;
  }
  REVLK_BuildPassword_From_UserNumValueNum(user, REVLKJQ_GetUserPassword(user), field);
  return 1;
}

int REVLK_SetUserPassword(uint16_t user, const uint8_t* field) {
  if (user >= 1 && user <= REVLK_NUM_SECURITY_USERS)
    return SOP_set_user_password(static_cast<uint16_t>(user - 1), field);
  // User 0 and the factory user have numbers only: a field of another form
  // would be stored as a number no login could ever present.
  if (!REVLK_IsNumericPasswordField(field)) return 0;
  return REVLKJQ_SetUserPassword(user, REVLK_PasswordNumber(field));
}

// ---- task records ------------------------------------------------------------------------

namespace {

struct TaskRecord {
  uint32_t in_use = 0;
  uint32_t auth_valid = 0;
  uint32_t lockout = 0;
  int32_t task_id = 0;
  uint32_t protocol = 0;
  PasswordField password{};
  uint32_t comm_flag = 0;
  bool has_password = false;  // a login set the field; until then it names no user
};

KernelSemaphore sempass;
std::array<TaskRecord, REVLK_NUM_TASK_RECORDS> revlk_securityData;

// Holds `sempass` for one use of the table; `held()` is false when the wait
// failed, and the table is then left alone.
class RecordLock {
 public:
  RecordLock() : held_(cjsmwait(&sempass, 0, REVLK_RECORD_WAIT_MS) == CJ_OK) {}
  ~RecordLock() {
    if (held_) cjsmrls(&sempass);
  }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

// How many records run a factory protocol (3 or 200), counted under the
// lock after every change. The framework's own requests pass the gate
// without a look at the table while there is none: the caller's record
// can then not be one, and only its own thread changes it.
std::atomic<int> factory_protocol_records{0};

bool runs_factory_protocol(const TaskRecord& r) {
  return r.in_use != 0 && (r.protocol == REVLK_PROTOCOL_FACTORY || r.protocol == REVLK_PROTOCOL_FACTORY_200);
}

void count_factory_protocol_records() {
  int n = 0;
  for (const TaskRecord& r : revlk_securityData) n += runs_factory_protocol(r) ? 1 : 0;
  factory_protocol_records.store(n, std::memory_order_release);
}

TaskRecord* find_record(int32_t task) {
  for (TaskRecord& r : revlk_securityData)
    if (r.in_use != 0 && r.task_id == task) return &r;
  return nullptr;
}

// A copy of the calling task's record; `exists` is false without one (also
// when the lock could not be had).
struct RecordCopy {
  bool exists = false;
  TaskRecord record{};
};

// The copy of the request being served on this thread (RevlkRequestRecord),
// or none.
thread_local RecordCopy t_request_copy;
thread_local RecordCopy* t_request_record = nullptr;

// With `sempass` held: the calling task's record as it stands.
RecordCopy copy_held() {
  RecordCopy out;
  if (const TaskRecord* r = find_record(cjtkid())) {
    out.exists = true;
    out.record = *r;
  }
  return out;
}

// With `sempass` held, after a change of the calling task's record: the
// copy of the request in hand follows it.
void changed_own_record() {
  count_factory_protocol_records();
  if (t_request_record != nullptr) *t_request_record = copy_held();
}

// Runs `change` on the calling task's record, made by `fresh` when the task
// has none. Nothing happens when the lock cannot be had or the table is full.
template <typename Fresh, typename Change>
void update_record(Fresh fresh, Change change) {
  RecordLock lock;
  if (!lock.held()) return;
  const int32_t task = cjtkid();
  TaskRecord* r = find_record(task);
  if (r == nullptr) {
    for (TaskRecord& free : revlk_securityData) {
      if (free.in_use != 0) continue;
      free = TaskRecord{};
      free.in_use = 1;
      free.task_id = task;
      fresh(free);
      changed_own_record();
      return;
    }
    return;  // the table is full
  }
  change(*r);
  changed_own_record();
}

void set_password(TaskRecord& r, const PasswordField& field) {
  r.password = field;
  r.has_password = true;
}

// The calling task's record: the copy of the request in hand, else read
// under the lock.
RecordCopy copy_task_record() {
  if (t_request_record != nullptr) return *t_request_record;
  RecordLock lock;
  if (!lock.held()) return RecordCopy{};
  return copy_held();
}

// The task's password is valid: a login set its field, the login stands, and
// the field is the current password of its user.
bool password_valid(const RecordCopy& c) {
  if (!c.exists || c.record.auth_valid == 0 || !c.record.has_password) return false;
  PasswordField expected{};
  if (!REVLK_GetUserPassword(c.record.password[1], expected.data())) return false;
  return REVLK_PasswordFieldsEqual(expected.data(), c.record.password.data()) != 0;
}

// The task's user holds the bits m.
bool level_held(const RecordCopy& c, uint16_t m, bool advanced, bool password_on) {
  if ((!advanced && !password_on) || m == 0) return true;
  if (!c.exists || c.record.auth_valid == 0 || !c.record.has_password) return false;
  const uint8_t user = c.record.password[1];
  if (user == REVLK_USER_FACTORY) return SOP_check_user_security_level(0, m) != 0;
  if (user >= 1 && user <= REVLK_NUM_SECURITY_USERS) return advanced && SOP_check_user_security_level(user, m) != 0;
  if (user == REVLK_USER_METER) return !(advanced && c.record.comm_flag != 0);
  return false;
}

}  // namespace

void REVLK_SetTaskPassword(uint32_t n) {
  PasswordField field{};
  REVLK_BuildPassword_From_UserNumValueNum(REVLK_USER_METER, n, field.data());
  update_record(
      [&](TaskRecord& r) {
        r.auth_valid = 1;
        set_password(r, field);
      },
      [&](TaskRecord& r) { set_password(r, field); });
}

void REVLK_SetEightByteTaskPassword(const uint8_t* field) {
  PasswordField copy{};
  std::memcpy(copy.data(), field, copy.size());
  update_record(
      [&](TaskRecord& r) {
        r.auth_valid = 1;
        set_password(r, copy);
      },
      [&](TaskRecord& r) { set_password(r, copy); });
}

void REVLK_SetTaskProtocol(uint32_t protocol) {
  update_record([&](TaskRecord& r) { r.protocol = protocol; }, [&](TaskRecord& r) { r.protocol = protocol; });
}

void REVLK_SetTaskCommFlag(uint32_t flag) {
  update_record([&](TaskRecord& r) { r.comm_flag = flag; }, [&](TaskRecord& r) { r.comm_flag = flag; });
}

void REVLK_setTaskAuthValidFlag(uint32_t valid) {
  update_record([&](TaskRecord& r) { r.auth_valid = valid; }, [&](TaskRecord& r) { r.auth_valid = valid; });
}

void REVLK_setTaskLockoutFlag(uint32_t lockout) {
  update_record([&](TaskRecord& r) { r.lockout = lockout; }, [&](TaskRecord& r) { r.lockout = lockout; });
}

void REVLK_ClearTaskPassword() {
  RecordLock lock;
  if (!lock.held()) return;
  if (TaskRecord* r = find_record(cjtkid())) *r = TaskRecord{};
  changed_own_record();
}

RevlkRequestRecord::RevlkRequestRecord() : owner_(t_request_record == nullptr) {
  if (!owner_) return;
  t_request_copy = copy_task_record();
  t_request_record = &t_request_copy;
}

RevlkRequestRecord::~RevlkRequestRecord() {
  if (owner_) t_request_record = nullptr;
}

int REVLK_GetTaskPassword(uint8_t* field) {
  const RecordCopy c = copy_task_record();
  if (!c.exists || !c.record.has_password) {
    std::memset(field, 0, REVLK_PASSWORD_FIELD_SIZE);
    return 0;
  }
  std::memcpy(field, c.record.password.data(), REVLK_PASSWORD_FIELD_SIZE);
  return 1;
}

int REVLK_GetTaskUser(uint8_t* user) {
  const RecordCopy c = copy_task_record();
  if (!c.exists || !c.record.has_password) return 0;
  *user = c.record.password[1];
  return 1;
}

int REVLK_ValidTaskPassword(uint32_t bits) {
  const bool advanced = REVLK_Get_Phase2_Security_Enabled() != 0;
  const bool password_on = REVLK_Get_Password_Security_Enable() != 0;
  if (!advanced && !password_on) return 1;
  const RecordCopy c = copy_task_record();
  return password_valid(c) && level_held(c, static_cast<uint16_t>(bits), advanced, password_on) ? 1 : 0;
}

void REVLK_PowerUpInitCommon() {
  RecordLock lock;
  if (!lock.held()) return;
  revlk_securityData.fill(TaskRecord{});
  changed_own_record();
}

// ---- security modes --------------------------------------------------------------------------

int REVLK_Get_Phase2_Security_Enabled() { return SOP_is_the_security_phase_2_system_enabled(); }

int REVLK_Get_Security_Enabled() {
  return REVLK_Get_Phase2_Security_Enabled() != 0 || REVLK_Get_Password_Security_Enable() != 0 ? 1 : 0;
}

int REVLK_TimesyncAuthorizationRequired() {
  return REVLK_Get_Phase2_Security_Enabled() != 0 && SOP_are_broadcast_timesyncs_allowed() == 0 ? 1 : 0;
}

// ---- lock lists -------------------------------------------------------------------------------

namespace {

// One hexadecimal handle of 1 to 4 digits; false for anything else.
bool parse_handle(std::string_view text, uint16_t* out) {
  if (text.empty() || text.size() > 4) return false;
  uint32_t v = 0;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isxdigit(u)) return false;
    v = v * 16 + static_cast<uint32_t>(std::isdigit(u) ? c - '0' : std::toupper(u) - 'A' + 10);
  }
  *out = static_cast<uint16_t>(v);
  return true;
}

template <std::size_t N>
void append(RevlkHandleList<N>& list, uint16_t handle) {
  if (list.count < N) list.handles[list.count++] = handle;
}

template <std::size_t N>
int append_items(RevlkHandleList<N>& list, std::string_view items) {
  int problems = 0;
  while (!items.empty()) {
    const std::size_t start = items.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    items.remove_prefix(start);
    const std::size_t end = items.find(' ');
    const std::string_view item = items.substr(0, end);
    items.remove_prefix(end == std::string_view::npos ? items.size() : end);
    const std::size_t dash = item.find('-');
    uint16_t first = 0;
    uint16_t last = 0;
    const bool ok = dash == std::string_view::npos
                        ? parse_handle(item, &first) && parse_handle(item, &last)
                        : parse_handle(item.substr(0, dash), &first) && parse_handle(item.substr(dash + 1), &last);
    if (!ok || last < first) {
      ++problems;
      continue;
    }
    for (uint32_t h = first; h <= last; ++h) append(list, static_cast<uint16_t>(h));
  }
  return problems;
}

template <std::size_t N>
void write_list(RevlkHandleList<N>& list, uint16_t count, const uint16_t* handles) {
  list.count = 0;
  if (handles == nullptr) return;
  for (uint16_t i = 0; i < count && i < N; ++i) list.handles[list.count++] = handles[i];
}

}  // namespace

int REVLK_parse_locked_lists(const char* text, std::size_t size, RevlkLockLists* out) {
  *out = RevlkLockLists{};
  int problems = 0;
  for (std::string_view line : TEMPLATE_lines(TemplateText{text, size})) {
    const std::size_t blank = line.find(' ');
    const std::string_view name = line.substr(0, blank);
    const std::string_view items = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
    if (name == "fully_locked")
      problems += append_items(out->fully_locked, items);
    else if (name == "writable_locked")
      problems += append_items(out->writable_locked, items);
    else if (name == "front_panel_locked")
      problems += append_items(out->front_panel_locked, items);
    else if (name == "persistent")
      problems += append_items(out->persistent, items);
    else
      ++problems;
  }
  return problems;
}

const RevlkStaticLists& REVLK_Static_Locked_Lists() {
  static const RevlkStaticLists lists = [] {
    RevlkStaticLists l;
    l.problems = REVLK_parse_locked_lists(TEMPLATE_revenue_lock.data, TEMPLATE_revenue_lock.size, &l.lists);
    return l;
  }();
  return lists;
}

RevlkLockLists REVLK_Configurable_Lists;

void REVLK_CopyStaticLockedLists() { REVLK_Configurable_Lists = REVLK_Static_Locked_Lists().lists; }

void REVLK_WriteFullyLockedList(uint16_t count, const uint16_t* handles) {
  write_list(REVLK_Configurable_Lists.fully_locked, count, handles);
}
void REVLK_WriteWritableLockedList(uint16_t count, const uint16_t* handles) {
  write_list(REVLK_Configurable_Lists.writable_locked, count, handles);
}
void REVLK_WriteFrontPanelLockedList(uint16_t count, const uint16_t* handles) {
  write_list(REVLK_Configurable_Lists.front_panel_locked, count, handles);
}
void REVLK_WritePersistentLockedList(uint16_t count, const uint16_t* handles) {
  write_list(REVLK_Configurable_Lists.persistent, count, handles);
}

int REVLK_Is_Module_Persistent(uint16_t handle) { return REVLK_Configurable_Lists.persistent.contains(handle) ? 1 : 0; }

// ---- user names ---------------------------------------------------------------------------------

namespace {

struct UserNameRow {
  uint8_t user;
  const AnyData* text;
};

// clang-format off
constexpr std::array<UserNameRow, 18> revlk_userIdStringMapTable = {{
    {0, &AnyStr_DefaultUser},  {1, &AnyStr_User1},   {2, &AnyStr_User2},   {3, &AnyStr_User3},
    {4, &AnyStr_User4},        {5, &AnyStr_User5},   {6, &AnyStr_User6},   {7, &AnyStr_User7},
    {8, &AnyStr_User8},        {9, &AnyStr_User9},   {10, &AnyStr_User10}, {11, &AnyStr_User11},
    {12, &AnyStr_User12},      {13, &AnyStr_User13}, {14, &AnyStr_User14}, {15, &AnyStr_User15},
    {16, &AnyStr_User16},      {255, &AnyStr_FactoryUser},
}};
// clang-format on

const UserNameRow& user_row(uint16_t user) {
  if (user == REVLK_USER_FACTORY) return revlk_userIdStringMapTable[17];
  if (user <= REVLK_NUM_SECURITY_USERS) return revlk_userIdStringMapTable[user];
  return revlk_userIdStringMapTable[0];
}

}  // namespace

const char* REVLK_getUserStringFromId(uint16_t user) { return static_cast<const char*>(user_row(user).text->v.ptr); }

const AnyData* REVLK_getUserAnyDataStringFromId(uint16_t user) { return user_row(user).text; }

// ---- the gate -------------------------------------------------------------------------------------

namespace {

constexpr uint16_t CLASS_REGISTER = 20;
constexpr uint16_t CLASS_MODBUS_SLAVE = 553;
constexpr uint16_t METHOD_CREATE_MODULE = 1500;
constexpr uint16_t METHOD_DELETE_MODULE = 1501;
constexpr uint16_t METHOD_TEST_MODE_ONLY = 1041;

// Lock results of a method's classification.
enum class Lock { None, FrontPanelPrivilege, FrontPanelLocked, Persistent, HardwareLocked };

// An internal call of the gate (requester 0) into a buffer of its own.
struct GateCall {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a{};
  int run(uint16_t handle, uint16_t method) {
    a = AnyData_MakeBuffer(buffer.data());
    return Map2(handle, method, &a, REQUESTER_INTERNAL);
  }
};

// The parent of an object (method 131), 0 when it cannot be read.
uint16_t parent_of(uint16_t handle) {
  GateCall c;
  return c.run(handle, VYN_READ_PARENT) ? AnyData_CastTo_UINT16(&c.a) : 0;
}

// The class of an object (method 1); false when it cannot be read.
bool class_of(uint16_t handle, int32_t* cls) {
  GateCall c;
  if (!c.run(handle, VYN_READ_CLASS)) return false;
  *cls = static_cast<int32_t>(AnyData_CastTo_UINT32(&c.a));
  return true;
}

bool is_register(uint16_t handle) {
  int32_t cls = 0;
  return class_of(handle, &cls) && pic_is_a(cls, CLASS_REGISTER);
}

// The methods the lock lists or the object decide on.
bool object_dependent(uint16_t method) {
  switch (method) {
    case VYN_WRITE_VALUE:
    case VYN_WRITE_LABEL:
    case VYN_WRITE_STATE:
    case METHOD_TEST_MODE_ONLY:
    case METHOD_CREATE_MODULE:
    case METHOD_DELETE_MODULE: return true;
    default: return false;
  }
}

// The bits of the methods whose bits do not depend on the object.
uint16_t plain_bits(uint16_t m) {
  switch (m) {
    case 1:
    case 2:
    case 3:
    case 20:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 35:
    case 37:
    case 40:
    case 45:
    case 80:
    case 81:
    case 100:
    case 101:
    case 129:
    case 130:
    case 131:
    case 132:
    case 133:
    case 520:
    case 540:
    case 560:
    case 601:
    case 603:
    case 605:
    case 607:
    case 608:
    case 1000:
    case 1002:
    case 1003:
    case 1004:
    case 1005:
    case 1006:
    case 1007:
    case 1030:
    case 1033:
    case 1502:
    case 1505:
    case 1506: return REVLK_ACCESS_READ;
    case 36:
    case 41:
    case 46:
    case 128:
    case 300:
    case 500:
    case 501:
    case 541:
    case 602:
    case 604:
    case 606:
    case 1001:
    case 1020:
    case 1021:
    case 1022:
    case 1031:
    case 1032:
    case 1041:
    case 1503:
    case 1504: return REVLK_ACCESS_FULL_CONFIG;
    default: return 0;
  }
}

bool is_security_manager(uint16_t handle) { return handle == SEC_MANAGER_HANDLE || handle == SOP_MANAGER_HANDLE; }

// The bits a method needs; `parent` is the object's parent for 21 and 22.
uint16_t bits_for(uint16_t handle, uint16_t method, uint16_t parent) {
  switch (method) {
    case VYN_READ_VALUE:
      return SOP_is_module_handle_related_to_security(parent) ? REVLK_ACCESS_SECURITY_CONFIG : REVLK_ACCESS_READ;
    case VYN_WRITE_VALUE:
      if (SOP_is_module_handle_related_to_security(parent)) return REVLK_ACCESS_SECURITY_CONFIG;
      if (REVLKJQ_Is_Handle_PeakDemandReset(handle)) return REVLK_ACCESS_PEAK_DEMAND_RESET;
      if (REVLKJQ_Is_Handle_TestMode(handle)) return REVLK_ACCESS_TEST_MODE;
      return REVLK_ACCESS_FULL_CONFIG;
    case METHOD_CREATE_MODULE:
    case METHOD_DELETE_MODULE:
      return is_security_manager(handle) ? REVLK_ACCESS_SECURITY_CONFIG : REVLK_ACCESS_FULL_CONFIG;
    default: return plain_bits(method);
  }
}

bool in_any_locked_list(uint16_t key) {
  const RevlkLockLists& l = REVLK_Configurable_Lists;
  return l.fully_locked.contains(key) || l.front_panel_locked.contains(key) || l.writable_locked.contains(key);
}

int refuse(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

}  // namespace

uint16_t REVLK_required_bits(uint16_t handle, uint16_t method) {
  const bool needs_parent = method == VYN_READ_VALUE || method == VYN_WRITE_VALUE;
  return bits_for(handle, method, needs_parent ? parent_of(handle) : 0);
}

int REVLK_Map2_Approve_Modbus(uint16_t handle) {
  if (SOP_is_the_modbus_map_accessible()) return 1;
  int32_t cls = 0;
  if (!class_of(handle, &cls)) return 0;
  if (pic_is_a(cls, CLASS_REGISTER) && !class_of(parent_of(handle), &cls)) return 0;
  return cls == CLASS_MODBUS_SLAVE ? 1 : 0;
}

namespace {

// The gate's steps from the caller's record on.
[[gnu::noinline]] int approve_with_record(uint16_t handle, uint16_t method, AnyData* a, uint16_t requester,
                                          bool framework_request, bool advanced, bool password_on) {
  const bool any_security = advanced || password_on;

  // 1. The caller's record.
  const RecordCopy record = copy_task_record();
  const uint32_t protocol = record.exists ? record.record.protocol : REVLK_PROTOCOL_VYN;

  // 2. The framework's own requests pass, unless they run for a factory
  // protocol.
  const bool factory_protocol =
      record.exists && (protocol == REVLK_PROTOCOL_FACTORY || protocol == REVLK_PROTOCOL_FACTORY_200);
  if (!factory_protocol && framework_request) return 1;

  // 3. Modbus clients under advanced security reach only what the Modbus
  // map allows (a refusal without exception). Modbus carries no login, so
  // what the map allows them is what password security allows a client
  // without one: reads, and no configuration change. Every other protocol
  // goes on to the checks.
  const bool modbus = protocol == REVLK_PROTOCOL_MODBUS_RTU || protocol == REVLK_PROTOCOL_MODBUS_TCP;
  if (advanced && modbus && !REVLK_Map2_Approve_Modbus(handle)) return 0;

  // 4. Without advanced security (and always for the front panel) what
  // changes no configuration passes at once. Under password security a
  // client's configuration methods all go on to the checks.
  if (!advanced || requester == REQUESTER_FRONT_PANEL || modbus) {
    if (requester == REQUESTER_FRONT_PANEL || (!password_on && !advanced)) {
      if (!object_dependent(method)) return 1;
    } else if (method == VYN_READ_VALUE || (!object_dependent(method) && plain_bits(method) <= REVLK_ACCESS_READ)) {
      return 1;
    }
  }

  // 5. Classification: the lock lists, then the bits the method needs.
  const bool enabled = REVLK_Get_Hardware_Lock_Enable() != 0;
  const RevlkLockLists& lists = REVLK_Configurable_Lists;
  const bool needs_parent =
      method == VYN_WRITE_VALUE ? (enabled || any_security) : method == VYN_READ_VALUE && any_security;
  const uint16_t parent = needs_parent ? parent_of(handle) : 0;
  Lock lock = Lock::None;
  switch (method) {
    case VYN_WRITE_VALUE:
      if (!enabled) break;
      if (lists.front_panel_locked.contains(parent))
        lock = requester == REQUESTER_FRONT_PANEL ? Lock::FrontPanelPrivilege : Lock::FrontPanelLocked;
      else if (lists.fully_locked.contains(parent) && REVLK_Get_Hardware_Lock_State())
        lock = Lock::HardwareLocked;
      break;
    case VYN_WRITE_LABEL:
    case VYN_WRITE_STATE:
      if (enabled && REVLK_Get_Hardware_Lock_State()) {
        const uint16_t key = method == VYN_WRITE_LABEL && is_register(handle) ? parent_of(handle) : handle;
        if (in_any_locked_list(key)) lock = Lock::HardwareLocked;
      }
      break;
    case METHOD_TEST_MODE_ONLY:
      if (REVLK_Get_Hardware_Lock_State()) return refuse(a, REVLK_EXC_LOCKED_OUT, REVLK_Str_NotInTestMode);
      break;
    case METHOD_DELETE_MODULE: {
      const uint16_t key = AnyData_CastTo_UINT16(a);
      if (lists.persistent.contains(key))
        lock = Lock::Persistent;
      else if (enabled && in_any_locked_list(key))
        lock = Lock::HardwareLocked;
      break;
    }
    default: break;
  }

  // 6. The login. Bits matter only while some security is on.
  const uint16_t m = any_security ? bits_for(handle, method, parent) : 0;
  const bool valid = any_security && m != 0 ? password_valid(record) : true;
  if (!valid) {
    const bool locked_out = record.exists && record.record.auth_valid == 0 && record.record.lockout != 0;
    return refuse(a, locked_out ? REVLK_EXC_LOCKED_OUT : REVLK_EXC_NO_ACCESS, Str_InvalidPassword);
  }

  // 7. The user's rights and the lock result.
  if (lock == Lock::FrontPanelPrivilege) return 1;
  if (!level_held(record, m, advanced, password_on))
    return refuse(a, REVLK_EXC_NO_ACCESS, REVLK_Str_InvalidSecurityLevel);
  switch (lock) {
    case Lock::FrontPanelLocked: return refuse(a, REVLK_EXC_LOCKED_OUT, REVLK_Str_FrontPanelLocked);
    case Lock::Persistent: return refuse(a, REVLK_EXC_LOCKED_OUT, REVLK_Str_PersistentModule);
    case Lock::HardwareLocked: return refuse(a, REVLK_EXC_LOCKED_OUT, Str_HardwareLockout);
    default: return 1;
  }
}

}  // namespace

int REVLK_Map2_Approve_Revenue(uint16_t handle, uint16_t method, AnyData* a, uint16_t requester) {
  const bool framework_request = requester == REQUESTER_INTERNAL || requester == REVLK_REQUESTER_ALERT_MANAGER ||
                                 method == VYN_INT_DEFAULT_LABEL || method == VYN_INT_REGISTER_NAME;
  if (framework_request && factory_protocol_records.load(std::memory_order_acquire) == 0) return 1;

  // With no security on, what changes no configuration passes whoever asks
  // (step 4): the two flags answer before the caller's record is looked at.
  const bool advanced = REVLK_Get_Phase2_Security_Enabled() != 0;
  const bool password_on = REVLK_Get_Password_Security_Enable() != 0;
  if (!advanced && !password_on && !object_dependent(method)) return 1;
  return approve_with_record(handle, method, a, requester, framework_request, advanced, password_on);
}
