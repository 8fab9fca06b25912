// The real-time kernel interface the firmware is written against, provided on
// the host. Calls return 0 for success; callers test only for 0.
//
// Semaphores, the non-preemptible section (cjkspriv) and the interrupt-masked
// section (cjcfdi/cjcfei) exclude for real between host threads. Timers are
// accepted but never expire; task delays return at once; mailbox and
// event-group waits return success at once without data; the message-exchange
// wait returns 4 and posts are dropped.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Time-outs of cjsmwait, in kernel ticks (1 tick = 1 ms on the host):
//   0            wait as long as it takes
//   negative     do not wait: fail at once when the semaphore is taken
//   positive     wait at most that many ticks
inline constexpr int32_t CJ_WAIT_FOREVER = 0;
inline constexpr int32_t CJ_NO_WAIT = -1;

// Result codes of the host kernel calls.
inline constexpr int CJ_OK = 0;
inline constexpr int CJ_ERR_TIMEOUT = 4;    // also the "no message" answer of cjmxwait
inline constexpr int CJ_ERR_NOT_OWNER = 5;  // release of a semaphore the caller does not hold
inline constexpr int CJ_ERR_INVALID = 6;    // no semaphore given

// A kernel semaphore. A resource semaphore (initial count 1) is owned by the
// thread that took it and only that thread can release it; a counting
// semaphore (created with `counting`) has no owner. A release or signal by a
// thread that does not hold a resource semaphore (or of one that is free)
// returns CJ_ERR_NOT_OWNER and changes nothing. Waits are not re-entrant: a
// holder that waits again waits like any other thread.
class KernelSemaphore {
 public:
  explicit KernelSemaphore(int initial = 1, bool counting = false) : count_(initial), counting_(counting) {}
  KernelSemaphore(const KernelSemaphore&) = delete;
  KernelSemaphore& operator=(const KernelSemaphore&) = delete;

  int wait(int32_t timeout_ticks);
  int release();
  int signal();
  bool held_by_this_thread() const;
  int count() const;
  // The threads blocked in a wait now (tests wait on it before they release).
  int waiting() const;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  int count_;
  int waiting_ = 0;
  bool counting_;
  std::thread::id owner_{};
};

// A kernel mailbox: on the host a post is dropped and a wait returns at once
// without a message, so it holds nothing.
struct KernelMailbox {};

// A kernel timer: the expiry routine and its parameter are kept with the
// timer as the firmware declares them; on the host the timer records its
// period and never expires, so the routine is never called.
struct KernelTimer {
  void (*routine)(void* parameter) = nullptr;
  void* parameter = nullptr;
  uint32_t period = 0;
};

int cjsmwait(KernelSemaphore* sem, int priority, int32_t timeout);
int cjsmrls(KernelSemaphore* sem);
int cjsmsignal(KernelSemaphore* sem);

int cjtmwrite(KernelTimer* timer, uint32_t period_or_state);
int cjtmread(KernelTimer* timer, uint32_t* remaining);
uint32_t cjtmconvert(uint32_t milliseconds);
uint32_t cjtmtick();

void cjkspriv(int enter);  // 1 enter, 0 leave (in pairs; nesting allowed)
void cjcfdi();
void cjcfei();

// The non-preemptible section (cjkspriv) for the life of the object.
class KernelSection {
 public:
  KernelSection() { cjkspriv(1); }
  ~KernelSection() { cjkspriv(0); }
  KernelSection(const KernelSection&) = delete;
  KernelSection& operator=(const KernelSection&) = delete;
};

int cjtkdelay(uint32_t ticks);
int cjtkid();
int cjtktrigger(int task);
// The host gives each thread a task identity of its own choosing (0 unless
// set): connection threads, the front panel and the module threads each
// get a distinct one so per-task records are never shared between them.
void HOST_set_task_id(int id);
// The task identities of the program's threads: each thread that keeps
// per-task records (the security record above all) has its own. The console
// keeps 0, the identity of internal requests.
inline constexpr int MAIN_TASK_ID_CONSOLE = 0;
inline constexpr int MAIN_TASK_ID_FIRST_CONNECTION = 1;  // connection i: 1 + i
inline constexpr int MAIN_TASK_ID_MODULE_EXECUTION = 20;
inline constexpr int MAIN_TASK_ID_HIGH_SPEED = 21;
inline constexpr int MAIN_TASK_ID_STORAGE = 22;
inline constexpr int MAIN_TASK_ID_COMTRADE_WRITER = 23;
inline constexpr int MAIN_TASK_ID_FRONT_PANEL = 30;

// A message exchange that a task of ours serves: cjmxsend hands the
// message to `deliver` (0 taken, else refused). Posting to any other
// exchange (none is made on the desktop) is accepted and nothing is
// delivered.
struct KernelExchange {
  int (*deliver)(const void* message, int priority) = nullptr;
};
int cjmxsend(void* exchange, const void* message, int priority, int flags);
int cjmxwait(void* exchange, void* message, int priority, int32_t timeout);
int cjevsignal(void* group, uint32_t mask, uint32_t value, int flags);
int cjevwait(void* group, uint32_t mask, uint32_t value, int match, int32_t timeout);
int cjmbsend(void* mailbox, const void* message, int priority);
int cjmbwait(void* mailbox, void* buffer, int priority, int32_t timeout);
int cjtdfmt(char* text);
int cjtmslice(int ticks);
void cjtkmsgack();
void cp_prog();
