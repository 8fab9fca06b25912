/*
 * Supplies the fallback table behind LOGMEM: stub functions with the signatures of LogMemory's
 * entries, gathered in kNoLogMemory. Callers can therefore go through LOGMEM without testing for a
 * provider; allocation stubs fail and set the handle to 0, and counts come back as 0.
 */
#include "framework/logmem.h"

namespace {

int no_allocate(uint16_t, uint16_t* handle, uint16_t, uint32_t) {
  *handle = 0;
  return 0;
}
int no_allocate_with_counter(uint16_t, uint16_t* handle, uint16_t, uint32_t, uint32_t, uint16_t) {
  *handle = 0;
  return 0;
}
int no_deallocate(uint16_t*) { return 0; }
int no_query(uint16_t, uint16_t, uint32_t) { return 0; }
int no_write(uint16_t, const void*) { return 0; }
int no_read(uint16_t, uint32_t, void*) { return 0; }
uint32_t no_count(uint16_t) { return 0; }
bool no_record_log(uint16_t, uint16_t, uint32_t) { return false; }
int no_allocate_waveform(uint16_t, uint16_t* handle, uint16_t, uint16_t, uint16_t, uint32_t, uint16_t) {
  *handle = 0;
  return 0;
}
int no_unfreeze(uint16_t, uint32_t) { return 0; }
int no_allocate_block(uint16_t, uint16_t* handle, uint32_t, uint8_t** address) {
  *handle = 0;
  *address = nullptr;
  return 0;
}
int no_deallocate_block(uint16_t) { return 0; }
int no_budget(uint32_t) { return 0; }
void nothing_given_back(uint32_t) {}
void no_figures() {}

// The initialisers are positional, so their order must follow the members of LogMemory. Swapping
// two entries of the same signature would still compile.
constexpr LogMemory kNoLogMemory{
    no_allocate,
    no_allocate_with_counter,
    no_deallocate,
    no_query,
    no_write,
    no_read,
    no_count,
    no_count,
    no_count,
    no_record_log,
    no_allocate_waveform,
    no_deallocate,
    no_unfreeze,
    no_allocate_block,
    no_deallocate_block,
    no_budget,
    nothing_given_back,
    no_figures,
};

}  // namespace

constinit Provided<LogMemory> LOGMEM{"the log memory", kNoLogMemory};
