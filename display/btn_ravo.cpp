#include "display/btn_ravo.h"

#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "display/dis_tsk.h"
#include "host/console_io.h"
#include "host/host_thread.h"
#include "host/named_objects.h"
#include "host/time_ravo.h"

namespace {

constexpr int kRelease = BTN_RELEASE_EVENT;
constexpr std::array<uint16_t, 4> kPressMask = {BTN_UP, BTN_DOWN, BTN_ENTER, BTN_DEMAND};

std::array<NamedEvent, BTN_EVENTS> btn_ravo_eventHandles;
std::atomic<bool> btn_ravo_eventsReady{false};
HostThread btn_ravo_thread;

// One watcher per event sleeps in the event's wait. When the viewer signals
// the event, its watcher marks it signalled, rings the button thread's
// doorbell and sleeps until the button thread has taken it; the button
// thread takes the events in the order they were marked, each drained of
// the signals that came meanwhile (they count as one, as for an event
// signalled twice). Taking them in their order, not by index, keeps a
// release followed at once by a press of a lower-numbered button a release
// and then a press: the new button stays held.
//
// A watcher is never woken by a signal of ours (a program of the same
// identifier would take it as a press): it looks at its stop flag after
// each second of waiting.
constexpr unsigned kWatchMs = 1000;
std::mutex btn_ravo_mutex;
std::condition_variable btn_ravo_marked;  // a mark set or taken
uint32_t btn_ravo_signalled = 0;          // one bit per event, under btn_ravo_mutex
// When each marked event was marked (a count of marks), under btn_ravo_mutex.
std::array<uint64_t, BTN_EVENTS> btn_ravo_markedAt{};
uint64_t btn_ravo_marks = 0;
bool btn_ravo_watchersStop = false;
HostSignal btn_ravo_doorbell;

void stop_watchers();

// The watchers; any still running when the program ends are stopped first.
struct Watchers {
  std::array<std::thread, BTN_EVENTS> threads;
  ~Watchers() { stop_watchers(); }
};
Watchers btn_ravo_watchers;

void watch(int index) {
  NamedEvent& event = btn_ravo_eventHandles[static_cast<std::size_t>(index)];
  const uint32_t bit = 1u << index;
  for (;;) {
    const int taken = event.wait_for(kWatchMs);
    std::unique_lock lock(btn_ravo_mutex);
    if (btn_ravo_watchersStop || taken < 0) return;
    if (taken == 0) continue;
    btn_ravo_signalled |= bit;
    btn_ravo_markedAt[static_cast<std::size_t>(index)] = ++btn_ravo_marks;
    btn_ravo_marked.notify_all();
    btn_ravo_doorbell.notify();
    btn_ravo_marked.wait(lock, [&] { return (btn_ravo_signalled & bit) == 0 || btn_ravo_watchersStop; });
    if (btn_ravo_watchersStop) return;
  }
}

void stop_watchers() {
  {
    std::lock_guard lock(btn_ravo_mutex);
    btn_ravo_watchersStop = true;
  }
  btn_ravo_marked.notify_all();
  for (std::thread& watcher : btn_ravo_watchers.threads)
    if (watcher.joinable()) watcher.join();
  std::lock_guard lock(btn_ravo_mutex);
  btn_ravo_signalled = 0;
  btn_ravo_watchersStop = false;
}

void start_watchers() {
  for (int i = 0; i < BTN_EVENTS; ++i) btn_ravo_watchers.threads[static_cast<std::size_t>(i)] = std::thread(watch, i);
}

// The event marked first, taken and drained; BTN_TIMEOUT when none is.
int take_first() {
  std::lock_guard lock(btn_ravo_mutex);
  if (btn_ravo_signalled == 0) return BTN_TIMEOUT;
  int i = std::countr_zero(btn_ravo_signalled);
  for (int j = i + 1; j < BTN_EVENTS; ++j)
    if ((btn_ravo_signalled & 1u << j) != 0 &&
        btn_ravo_markedAt[static_cast<std::size_t>(j)] < btn_ravo_markedAt[static_cast<std::size_t>(i)])
      i = j;
  btn_ravo_eventHandles[static_cast<std::size_t>(i)].drain();
  btn_ravo_signalled &= ~(1u << i);
  btn_ravo_marked.notify_all();
  return i;
}

uint16_t btn_ravo_buttonState = 0;
uint32_t btn_ravo_timePressed = 0;
int btn_ravo_btnPressed = 0;

struct ButtonMessages {
  uint16_t mask;
  uint32_t press;  // 0: none
  uint32_t long_hold;
};
constexpr std::array<ButtonMessages, 8> kMessages = {{
    {BTN_MASTER_RESET, 27, 9},
    {BTN_DEMAND, 17, 10},
    {BTN_TEST_MODE, 8, 0},
    {BTN_ENTER, 1, 7},
    {BTN_ENTER_DEMAND, 29, 28},
    {BTN_DOWN, 3, 0},
    {BTN_UP, 2, 0},
    {BTN_UP_DOWN, 0, 0},
}};

const ButtonMessages* messages_of(uint16_t mask) {
  for (const ButtonMessages& m : kMessages)
    if (m.mask == mask) return &m;
  return nullptr;
}

void post(uint32_t code) {
  if (code != 0) Send_To_Display(code);
}

void BTN_RAVO_thread(const std::atomic<bool>& stop) {
  BTN_RAVO_reset();
  while (!stop.load()) {
    const int signalled = BTN_RAVO_waitAny(BTN_WAIT_MS, stop);
    if (stop.load()) break;
    BTN_RAVO_handle(signalled);
  }
}

}  // namespace

std::string BTN_RAVO_eventName(int index, const char* identifier) {
  return std::string(BTN_RAVO_eventNames.at(static_cast<std::size_t>(index))) +
         (identifier != nullptr ? identifier : "");
}

int BTN_RAVO_createEvents(const char* identifier) {
  stop_watchers();
  bool ready = true;
  for (int i = 0; i < BTN_EVENTS; ++i) {
    const std::string name = BTN_RAVO_eventName(i, identifier);
    const NamedResult r = btn_ravo_eventHandles[static_cast<std::size_t>(i)].create(name);
    if (r != NamedResult::Ok) {
      CON_printf("Button event %s %s: the buttons are not read\n", name.c_str(), HOST_named_result_text(r));
      ready = false;
    }
  }
  btn_ravo_eventsReady = ready;
  if (ready) start_watchers();
  return ready ? 1 : 0;
}

void BTN_RAVO_start(const char* identifier) {
  BTN_RAVO_createEvents(identifier);
  btn_ravo_thread.start(BTN_RAVO_thread);
}

void BTN_RAVO_stop() { btn_ravo_thread.stop_and_join(); }

void BTN_RAVO_destroySharedMem() {
  stop_watchers();
  for (NamedEvent& e : btn_ravo_eventHandles) {
    e.close();
    e.unlink();
  }
  btn_ravo_eventsReady = false;
}

int BTN_RAVO_waitAny(uint32_t ms, const std::atomic<bool>& stop) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (const int i = take_first(); i != BTN_TIMEOUT) return i;
    // A mark made after the look above rings the doorbell, so the wait
    // returns at once.
    if (stop.load() || !btn_ravo_doorbell.wait_until(stop, deadline)) return BTN_TIMEOUT;
  }
}

bool BTN_RAVO_waitMarked(uint32_t mask, uint32_t ms) {
  std::unique_lock lock(btn_ravo_mutex);
  return btn_ravo_marked.wait_for(lock, std::chrono::milliseconds(ms),
                                  [&] { return (btn_ravo_signalled & mask) == mask; });
}

void BTN_RAVO_handle(int signalled) {
  if (signalled >= 0 && signalled < kRelease) {
    btn_ravo_buttonState = kPressMask[static_cast<std::size_t>(signalled)];
    btn_ravo_timePressed = HOST_clock_seconds();
    btn_ravo_btnPressed = 1;
    if (const ButtonMessages* m = messages_of(btn_ravo_buttonState)) post(m->press);
    return;
  }
  if (signalled == kRelease) {
    btn_ravo_buttonState = 0;
    btn_ravo_btnPressed = 0;
    post(12);
    return;
  }
  if (btn_ravo_buttonState == 0) {
    post(12);
  } else {
    const uint32_t elapsed = HOST_clock_seconds() - btn_ravo_timePressed;
    if (elapsed == 3) {
      if (const ButtonMessages* m = messages_of(btn_ravo_buttonState)) post(m->long_hold);
    } else if (elapsed == 1) {
      BTN_SendHoldMessage(btn_ravo_buttonState);
    }
  }
  btn_ravo_btnPressed = 0;
}

uint16_t BTN_RAVO_held() { return btn_ravo_buttonState; }

void BTN_RAVO_reset() {
  btn_ravo_buttonState = 0;
  btn_ravo_timePressed = 0;
  btn_ravo_btnPressed = 0;
}

void BTN_SendHoldMessage(uint16_t mask) {
  switch (mask) {
    case BTN_ENTER: post(4); break;
    case BTN_UP: post(5); break;
    case BTN_DOWN: post(6); break;
    case BTN_UP_DOWN: post(11); break;
    case 0: post(12); break;
    default: break;
  }
}

void BTN_PowerUpInit() {}
void BTN_DebounceTimer() {}
void BTN_PollTimer() {}
