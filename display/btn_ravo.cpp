#include "display/btn_ravo.h"

#include <chrono>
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
  return ready ? 1 : 0;
}

void BTN_RAVO_start(const char* identifier) {
  BTN_RAVO_createEvents(identifier);
  btn_ravo_thread.start(BTN_RAVO_thread);
}

void BTN_RAVO_stop() { btn_ravo_thread.stop_and_join(); }

void BTN_RAVO_destroySharedMem() {
  for (NamedEvent& e : btn_ravo_eventHandles) {
    e.close();
    e.unlink();
  }
  btn_ravo_eventsReady = false;
}

int BTN_RAVO_waitAny(uint32_t ms, const std::atomic<bool>& stop) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (btn_ravo_eventsReady)
      for (int i = 0; i < BTN_EVENTS; ++i)
        if (btn_ravo_eventHandles[static_cast<std::size_t>(i)].try_take()) return i;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || stop.load()) return BTN_TIMEOUT;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    const auto slice = static_cast<unsigned>(left < BTN_SLICE_MS ? left : BTN_SLICE_MS);
    HOST_sleep_unless_stopped(stop, slice, slice);
  }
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
