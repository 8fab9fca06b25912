// Waiting in a test for what another thread or process does: on a
// condition, never on a fixed time.
#pragma once
#include <chrono>
#include <thread>

namespace fixture {

// Polls `condition` (holding no lock) until it holds or `limit` has passed;
// its last answer. The limit is generous: a loaded machine is slow, and a
// failing test waits it out only once.
template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace fixture
