#include "host/amx_ravo.h"

#include <chrono>

#include "host/time_ravo.h"

// ---------------------------------------------------------------------------
// Semaphores

int KernelSemaphore::wait(int32_t timeout_ticks) {
  std::unique_lock lock(m_);
  const auto available = [this] { return count_ > 0; };
  if (!available()) {
    if (timeout_ticks < 0) return CJ_ERR_TIMEOUT;
    ++waiting_;
    bool got = true;
    if (timeout_ticks == CJ_WAIT_FOREVER) {
      cv_.wait(lock, available);
    } else {
      got = cv_.wait_for(lock, std::chrono::milliseconds(timeout_ticks), available);
    }
    --waiting_;
    if (!got) return CJ_ERR_TIMEOUT;
  }
  --count_;
  if (!counting_) owner_ = std::this_thread::get_id();
  return CJ_OK;
}

int KernelSemaphore::release() {
  bool wake = false;
  {
    std::lock_guard lock(m_);
    if (!counting_) {
      // Only the holder gives a resource semaphore back; anyone else (and a
      // release of a free semaphore) changes nothing.
      if (count_ > 0 || owner_ != std::this_thread::get_id()) return CJ_ERR_NOT_OWNER;
      owner_ = std::thread::id{};
    }
    ++count_;
    // A waiter counts itself under the mutex before it waits, so none is
    // missed; without one there is nobody to wake.
    wake = waiting_ > 0;
  }
  if (wake) cv_.notify_one();
  return CJ_OK;
}

int KernelSemaphore::signal() { return release(); }

bool KernelSemaphore::held_by_this_thread() const {
  std::lock_guard lock(m_);
  return !counting_ && count_ == 0 && owner_ == std::this_thread::get_id();
}

int KernelSemaphore::count() const {
  std::lock_guard lock(m_);
  return count_;
}

int KernelSemaphore::waiting() const {
  std::lock_guard lock(m_);
  return waiting_;
}

int cjsmwait(KernelSemaphore* sem, int, int32_t timeout) {
  if (sem == nullptr) return CJ_ERR_INVALID;
  return sem->wait(timeout);
}

int cjsmrls(KernelSemaphore* sem) {
  if (sem == nullptr) return CJ_ERR_INVALID;
  return sem->release();
}

int cjsmsignal(KernelSemaphore* sem) {
  if (sem == nullptr) return CJ_ERR_INVALID;
  return sem->signal();
}

// ---------------------------------------------------------------------------
// Timers: accepted, never expire.

int cjtmwrite(KernelTimer* timer, uint32_t period_or_state) {
  if (timer != nullptr) timer->period = period_or_state;
  return CJ_OK;
}

int cjtmread(KernelTimer*, uint32_t* remaining) {
  if (remaining != nullptr) *remaining = 0;
  return CJ_OK;
}

uint32_t cjtmconvert(uint32_t milliseconds) { return milliseconds; }

uint32_t cjtmtick() { return HOST_clock_seconds(); }

// ---------------------------------------------------------------------------
// The non-preemptible section and the interrupt-masked section: each is one
// recursive mutex. A thread counts its own nesting so that a leave without a
// matching enter is ignored instead of unlocking a mutex it does not hold.

namespace {

std::recursive_mutex kernel_section;
std::recursive_mutex interrupt_section;
thread_local int kernel_section_depth = 0;
thread_local int interrupt_section_depth = 0;

void enter(std::recursive_mutex& section, int& depth) {
  section.lock();
  ++depth;
}

void leave(std::recursive_mutex& section, int& depth) {
  if (depth == 0) return;
  --depth;
  section.unlock();
}

thread_local int task_id = 0;

}  // namespace

void cjkspriv(int enter_section) {
  if (enter_section != 0) {
    enter(kernel_section, kernel_section_depth);
  } else {
    leave(kernel_section, kernel_section_depth);
  }
}

void cjcfdi() { enter(interrupt_section, interrupt_section_depth); }

void cjcfei() { leave(interrupt_section, interrupt_section_depth); }

// ---------------------------------------------------------------------------
// Tasks

int cjtkdelay(uint32_t) { return CJ_OK; }

int cjtkid() { return task_id; }

int cjtktrigger(int) { return CJ_OK; }

void HOST_set_task_id(int id) { task_id = id; }

// ---------------------------------------------------------------------------
// Message exchanges (but those our own tasks serve), event groups and
// mailboxes deliver nothing.

int cjmxsend(void* exchange, const void* message, int priority, int) {
  const auto* served = static_cast<const KernelExchange*>(exchange);
  if (served == nullptr || served->deliver == nullptr) return CJ_OK;
  return served->deliver(message, priority);
}

int cjmxwait(void*, void*, int, int32_t) { return CJ_ERR_TIMEOUT; }

int cjevsignal(void*, uint32_t, uint32_t, int) { return CJ_OK; }

int cjevwait(void*, uint32_t, uint32_t, int, int32_t) { return CJ_OK; }

int cjmbsend(void*, const void*, int) { return CJ_OK; }

int cjmbwait(void*, void*, int, int32_t) { return CJ_OK; }

int cjtdfmt(char* text) {
  if (text != nullptr) text[0] = '\0';
  return CJ_OK;
}

int cjtmslice(int) { return CJ_OK; }

void cjtkmsgack() {}

void cp_prog() {}
