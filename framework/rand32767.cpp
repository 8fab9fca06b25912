/*
 * Draws pseudo-random numbers by advancing one shared atomic state.
 */
#include "framework/rand32767.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_state{1};

constexpr uint32_t rand_step(uint32_t state) { return state * 1103515245u + 12345u; }

}  // namespace

void RAND32767_seed(uint32_t seed) { g_state.store(seed); }

int RAND32767_next() {
  uint32_t old = g_state.load();
  uint32_t next = rand_step(old);
  while (!g_state.compare_exchange_weak(old, next)) next = rand_step(old);
  // From state 1 the new state is 1103527590, giving 16838.
  return static_cast<int>((next >> 16) & 0x7FFFu);
}
