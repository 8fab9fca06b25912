// The sampling-rate setting (see smp_rate.h).
#include "measure/smp_rate.h"

namespace {
constexpr uint32_t kRates1024[] = {1024, 0};
}  // namespace

uint32_t SMP_RATE_SamplingRate = SMP_RATE_DEFAULT;

const SmpRateConfig SMP_RATE_ConfigTable[] = {
    {SMP_RATE_CONFIGURATION_KEY, kRates1024},
    {0, nullptr},
};

int SMP_RATE_IsValidSamplingRate(uint32_t rate) {
  // Records with another key are skipped, and the record of key 0 ends the scan.
  for (const SmpRateConfig* c = SMP_RATE_ConfigTable; c->key != 0; ++c) {
    if (c->key != SMP_RATE_CONFIGURATION_KEY) continue;
    if (c->rates == nullptr) return 0;
    // A rate of 0 is never valid, because the list's closing 0 stops the loop before it is
    // compared.
    for (const uint32_t* r = c->rates; *r != 0; ++r)
      if (*r == rate) return 1;
    return 0;
  }
  return 0;
}

void SMP_RATE_FactoryInit(uint32_t requested) {
  // The stored rate is repaired before the request is looked at, so a refused request still leaves
  // a valid rate: a stored 500 with a request of 2000 ends as 1024.
  if (SMP_RATE_IsValidSamplingRate(SMP_RATE_SamplingRate) == 0) SMP_RATE_SamplingRate = SMP_RATE_DEFAULT;
  if (requested != 0 && SMP_RATE_IsValidSamplingRate(requested) != 0) SMP_RATE_SamplingRate = requested;
}

uint32_t SMP_RATE_GetSamplingRate() { return SMP_RATE_SamplingRate; }
