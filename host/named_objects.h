// Named shared memory and named events between this program and the panel
// viewer, on POSIX shared memory and named semaphores.
//
// Both kinds of object are the calling user's own: one that another user
// owns (`Foreign`), or that group or others may open (`TooOpen`), is
// refused and never used. The program creates them with mode 0600; a
// viewer only opens what the program created.
//
// An event is auto-reset: taking it takes every count it holds, so any
// number of signals between two takes count as one.
#pragma once
#include <semaphore.h>

#include <cstddef>
#include <cstdint>
#include <string>

enum class NamedResult {
  Ok,
  Missing,  // open only: there is no object of that name
  Foreign,  // owned by another user
  TooOpen,  // ours, but group or others may open it (a mode wider than 0600)
  Failed,   // the system refused (the object's `error()` says why)
};

// What a refusal means, to follow the object's name: "does not exist",
// "belongs to another user", ...
const char* HOST_named_result_text(NamedResult result);

class NamedSharedMemory {
 public:
  NamedSharedMemory() = default;
  NamedSharedMemory(const NamedSharedMemory&) = delete;
  NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;
  ~NamedSharedMemory() { close(); }

  // Creates the block (or takes our own block of that name), sized and
  // zeroed, mapped for writing.
  NamedResult create(const std::string& name, std::size_t size);
  // Opens an existing block of at least `size` bytes; never creates one.
  NamedResult open_existing(const std::string& name, std::size_t size, bool writable);
  // Unmaps the view (the block stays for others until unlinked).
  void close();
  // Removes the name (the program does so at shut-down).
  void unlink();

  bool is_open() const { return data_ != nullptr; }
  uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // The host error (errno) of the last create or open that answered Failed.
  int error() const { return error_; }

 private:
  NamedResult failed(int error);
  std::string name_;
  int error_ = 0;
  uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

class NamedEvent {
 public:
  NamedEvent() = default;
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;
  ~NamedEvent() { close(); }

  // Creates the event not signalled, or opens our own event of that name
  // and drains it.
  NamedResult create(const std::string& name);
  // Opens an existing event; never creates one.
  NamedResult open_existing(const std::string& name);
  void close();
  void unlink();

  bool is_open() const { return sem_ != nullptr; }
  // Signals the event; false when it is not open or the post failed.
  bool signal();
  // Takes the event when it is signalled (draining its extra counts); false
  // at once when it is not.
  bool try_take();
  // Waits until the event is signalled, at most `ms`, and takes it
  // (draining its extra counts): 1 taken, 0 not signalled in time, -1 the
  // event is not open or the wait failed.
  int wait_for(unsigned ms);
  void drain();
  // The host error (errno) of the last create or open that answered Failed.
  int error() const { return error_; }

 private:
  NamedResult failed(int error);
  std::string name_;
  int error_ = 0;
  sem_t* sem_ = nullptr;
};

// Where the system keeps a named semaphore of that name (for the owner
// check; named semaphores have no descriptor to ask).
std::string HOST_semaphore_path(const std::string& name);
// Where the system keeps a shared-memory block of that name (for the owner
// of a block this user may not open).
std::string HOST_shared_memory_path(const std::string& name);
