// The framework lock: one lock for the whole object framework. Every thread
// that reaches the framework (connection threads around each request, the
// module-execution thread around each one-second pass, the high-speed thread
// around each step, the display thread around each front-panel action, the
// console around each install) holds it. The framework's own semaphores and
// critical sections are taken inside it, in the order documented in
// docs/design.md.
//
// The guard is re-entrant within one thread: an inner guard on a thread that
// already holds the lock does nothing, so code that may run both inside and
// outside a locked region can simply take it.
#pragma once

class FrameworkLock {
 public:
  FrameworkLock();
  ~FrameworkLock();
  FrameworkLock(const FrameworkLock&) = delete;
  FrameworkLock& operator=(const FrameworkLock&) = delete;

 private:
  bool owner_;
};

bool FWLOCK_held_by_this_thread();
