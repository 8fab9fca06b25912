// The sampling-rate setting: samples per cycle. This build knows one
// configuration (key 1024) whose only valid rate is 1024.
#pragma once
#include <cstdint>

inline constexpr uint32_t SMP_RATE_DEFAULT = 1024;
inline constexpr uint32_t SMP_RATE_CONFIGURATION_KEY = 1024;

// {configuration key; zero-terminated list of rates}; the table ends with a
// record of key 0.
struct SmpRateConfig {
  uint32_t key;
  const uint32_t* rates;
};

extern uint32_t SMP_RATE_SamplingRate;
extern const SmpRateConfig SMP_RATE_ConfigTable[];

// 1 when the rate is in the list of the configuration of key 1024; 0 else
// (also without such a record or list).
int SMP_RATE_IsValidSamplingRate(uint32_t rate);
// Keeps the rate valid (1024 when it is not), then takes `requested` when it
// is not 0 and valid. The program entry calls it with 1024 at start-up.
void SMP_RATE_FactoryInit(uint32_t requested);
uint32_t SMP_RATE_GetSamplingRate();
