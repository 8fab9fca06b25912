// Stand-ins for the access control's per-task security records and the
// login-attempt log, until those components are built (see
// comms/pending_net.h). No password security is on in this stand-in: every
// valid-password question is answered yes, passwords are not changed, and
// every login attempt keeps the caller's verdict.
//
// The records are kept per task, as the real ones are, so that each
// connection's login stays its own.
#include "comms/pending_net.h"

#include <array>
#include <cstring>
#include <mutex>

#include "host/amx_ravo.h"

namespace {

struct TaskRecord {
  bool in_use = false;
  uint32_t auth_valid = 0;
  uint32_t lockout = 0;
  int task_id = 0;
  uint32_t protocol = 0;
  std::array<uint8_t, REVLK_PASSWORD_FIELD_SIZE> password{};
  uint32_t comm_flag = 0;
};

std::mutex records_lock;
std::array<TaskRecord, 16> records;

// The calling task's record, created with `fresh` when it has none; null
// when the table is full.
template <typename Fresh>
TaskRecord* record_of_task(Fresh fresh) {
  const int task = cjtkid();
  for (auto& r : records)
    if (r.in_use && r.task_id == task) return &r;
  for (auto& r : records) {
    if (r.in_use) continue;
    r = TaskRecord{};
    r.in_use = true;
    r.task_id = task;
    fresh(r);
    return &r;
  }
  return nullptr;
}

void valid_by_default(TaskRecord& r) { r.auth_valid = 1; }

}  // namespace

void REVLK_setTaskAuthValidFlag(uint32_t valid) {
  std::lock_guard guard(records_lock);
  if (TaskRecord* r = record_of_task([valid](TaskRecord& n) { n.auth_valid = valid; })) r->auth_valid = valid;
}

void REVLK_setTaskLockoutFlag(uint32_t lockout) {
  std::lock_guard guard(records_lock);
  if (TaskRecord* r = record_of_task([lockout](TaskRecord& n) { n.lockout = lockout; })) r->lockout = lockout;
}

void REVLK_SetEightByteTaskPassword(const uint8_t* field) {
  std::lock_guard guard(records_lock);
  if (TaskRecord* r = record_of_task(valid_by_default)) std::memcpy(r->password.data(), field, r->password.size());
}

void REVLK_SetTaskProtocol(uint32_t protocol) {
  std::lock_guard guard(records_lock);
  if (TaskRecord* r = record_of_task(valid_by_default)) r->protocol = protocol;
}

void REVLK_SetTaskCommFlag(uint32_t flag) {
  std::lock_guard guard(records_lock);
  if (TaskRecord* r = record_of_task(valid_by_default)) r->comm_flag = flag;
}

void REVLK_ClearTaskPassword() {
  std::lock_guard guard(records_lock);
  const int task = cjtkid();
  for (auto& r : records)
    if (r.in_use && r.task_id == task) r = TaskRecord{};
}

int REVLK_GetTaskPassword(uint8_t* field) {
  std::lock_guard guard(records_lock);
  const int task = cjtkid();
  for (const auto& r : records) {
    if (r.in_use && r.task_id == task) {
      std::memcpy(field, r.password.data(), r.password.size());
      return 1;
    }
  }
  std::memset(field, 0, REVLK_PASSWORD_FIELD_SIZE);
  return 0;
}

int REVLK_ValidTaskPassword(uint32_t) { return 1; }
int REVLK_TimesyncAuthorizationRequired() { return 0; }

void REVLK_GetUserPassword(uint16_t user, uint8_t* field) {
  std::memset(field, 0, REVLK_PASSWORD_FIELD_SIZE);
  field[1] = static_cast<uint8_t>(user);
}

int REVLK_SetUserPassword(uint16_t, const uint8_t*) { return 0; }
void REVLK_Set_Password_Security_Disabled() {}

uint16_t AUTHLOG_getAuthlogIfaceFromCmmId(int comm_index) {
  return comm_index >= 0 && comm_index <= 5 ? static_cast<uint16_t>(comm_index) : AUTHLOG_NO_INTERFACE;
}

int AUTHLOG_registerAuthEvent(uint16_t, uint16_t, uint16_t, int success, const uint8_t*, uint32_t* locked_out) {
  if (locked_out != nullptr) *locked_out = 0;
  return success;
}
