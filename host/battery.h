// The battery service: how long the battery has carried the clock and memory
// (the meter powered down: "on" seconds) and how long it has sat idle (the
// meter powered: "off" seconds), and the percentage of battery life left
// estimated from its capacity, load and shelf life.
//
// The settings, the estimate and both counters start at 0 with the program;
// nothing restores them from an earlier run, so the power-up init finds the
// settings out of range and installs the factory values first. Every change
// of a counter or a setting triggers a backup of the persistent data and
// recomputes the estimate.
//
// Called under the framework lock (start-up, the Diagnostics module).
#pragma once
#include <cstdint>

// Factory values and valid ranges of the settings.
inline constexpr float BATT_FACTORY_CAPACITY_MAH = 750.0f;
inline constexpr float BATT_FACTORY_LOAD_UA = 20.0f;
inline constexpr float BATT_FACTORY_SHELF_LIFE_YEARS = 20.0f;
inline constexpr float BATT_CAPACITY_MIN = 1.0f;
inline constexpr float BATT_CAPACITY_MAX = 100000.0f;
inline constexpr float BATT_LOAD_MIN = 0.0f;
inline constexpr float BATT_LOAD_MAX = 1000.0f;
inline constexpr float BATT_SHELF_LIFE_MIN = 1.0f;
inline constexpr float BATT_SHELF_LIFE_MAX = 100.0f;
// Seconds of the 365-day year.
inline constexpr uint32_t BATT_SECONDS_PER_YEAR = 31536000;
// Seconds of each power-up that count as idle (and are taken off the outage).
inline constexpr uint32_t BATT_POWER_UP_SECONDS = 5;

extern float batt_capacity_mAh;
extern float batt_load_uA;
extern float batt_shelfLife_years;
extern float batt_percentLifeRemaining;
extern uint32_t batt_onSeconds;
extern uint32_t batt_offSeconds;

// The estimate for the given counters with the current settings:
// use = on / (capacity x 3,600,000 / load) and age = (on + off) / (shelf
// life x 31,536,000), each at most 1; (1 - age) x (1 - use) x 100. A load of
// 0 uses nothing; settings out of range (before the factory values are in)
// give 0 instead of a quotient of zeros.
float batt_calcPercentLifeRemaining(uint32_t on_seconds, uint32_t off_seconds);

// Start-up: settings out of range take the factory values; then the outage
// (power-down seconds less 5, 0 on the host) is added to the on seconds
// (unless that would overflow) and 5 to the off seconds; the estimate is
// recomputed. With stored settings in range, an age or use above 300 % is
// reported first.
void BATT_powerUpInit();
// full 1: factory settings, counters 0, estimate 100; anything else: nothing.
void BATT_factoryInit(int full);
// One second powered: off seconds + 1 and the estimate recomputed.
void BATT_oneSecondUpdate();

float BATT_getPercentLifeRemaining();
float BATT_getBatteryCapacity();
float BATT_getBatteryLoad();
float BATT_getBatteryShelfLife();
uint32_t BATT_getBatteryOnSeconds();
uint32_t BATT_getBatteryOffSeconds();

void BATT_setBatteryOnSeconds(uint32_t seconds);
void BATT_setBatteryOffSeconds(uint32_t seconds);
// Each setter takes only a value of its valid range (capacity 1 to 100,000
// mAh, load 0 to 1000 uA, shelf life 1 to 100 years) and returns 1; else 0
// and nothing changes.
int BATT_setBatteryCapacity(float mAh);
int BATT_setBatteryLoad(float uA);
int BATT_setBatteryShelfLife(float years);
// Both counters 0.
void BATT_clearBatteryCounters();
