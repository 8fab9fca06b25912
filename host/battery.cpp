// The battery service (see battery.h).
#include "host/battery.h"

#include <algorithm>

#include "host/ravo_interfaces.h"

// Capacity and shelf life start at 0, below their minimum of 1, and that is how the power-up init
// recognises settings that were never set.
float batt_capacity_mAh = 0.0f;
float batt_load_uA = 0.0f;
float batt_shelfLife_years = 0.0f;
float batt_percentLifeRemaining = 0.0f;
uint32_t batt_onSeconds = 0;
uint32_t batt_offSeconds = 0;

namespace {

// Codes of the battery service's reports (report_error).
constexpr uint32_t BATT_REPORT_COUNTERS_SUSPECT = 0x0B01;  // age or use above 300 %
constexpr uint32_t BATT_REPORT_OUTAGE_OVERFLOW = 0x0B02;   // outage would overflow the on seconds
constexpr uint32_t BATT_REPORT_CHANGED = 0x0B03;           // a counter or setting was changed

bool in_range(float v, float low, float high) { return v >= low && v <= high; }  // NaN is out

// A load of 0 is within its range, so it does not make the settings invalid.
bool settings_valid() {
  return in_range(batt_capacity_mAh, BATT_CAPACITY_MIN, BATT_CAPACITY_MAX) &&
         in_range(batt_load_uA, BATT_LOAD_MIN, BATT_LOAD_MAX) &&
         in_range(batt_shelfLife_years, BATT_SHELF_LIFE_MIN, BATT_SHELF_LIFE_MAX);
}

// The fractions of capacity used and of shelf life passed, unclamped.
double use_fraction(uint32_t on_seconds) {
  // A battery without load is never used up; this also keeps the division below away from 0.
  if (batt_load_uA <= 0.0f) return 0.0;
  // 1 mAh is 3,600,000 microampere-seconds. With 750 mAh and 20 uA the battery carries the load
  // for 135,000,000 seconds.
  const double carried_seconds = static_cast<double>(batt_capacity_mAh) * 3600000.0 / batt_load_uA;
  return on_seconds / carried_seconds;
}
double age_fraction(uint32_t on_seconds, uint32_t off_seconds) {
  const double life_seconds = static_cast<double>(batt_shelfLife_years) * BATT_SECONDS_PER_YEAR;
  // The sum is made in double, so two large counters cannot wrap around in 32 bits. Callers check
  // the settings first, which keeps the shelf life above 0.
  return (static_cast<double>(on_seconds) + off_seconds) / life_seconds;
}

void recompute() { batt_percentLifeRemaining = batt_calcPercentLifeRemaining(batt_onSeconds, batt_offSeconds); }

// A change made through a setter.
void changed(uint32_t detail) {
  // Setters store the new value before they come here, so the estimate is computed from it.
  recompute();
  VYNStore_Trigger_Backup();
  report_error(BATT_REPORT_CHANGED, detail);
}

}  // namespace

float batt_calcPercentLifeRemaining(uint32_t on_seconds, uint32_t off_seconds) {
  if (!settings_valid()) return 0.0f;
  // Both fractions are cut to 1 before they are multiplied: with 2 and 2 the two negative factors
  // would give 100 percent. With factory settings, 67,500,000 on seconds and no off seconds, use
  // is 0.5 and age about 0.107, which leaves about 44.7 percent.
  const double use = std::min(use_fraction(on_seconds), 1.0);
  const double age = std::min(age_fraction(on_seconds, off_seconds), 1.0);
  return static_cast<float>((1.0 - age) * (1.0 - use) * 100.0);
}

void BATT_factoryInit(int full) {
  if (full != 1) return;
  batt_capacity_mAh = BATT_FACTORY_CAPACITY_MAH;
  batt_load_uA = BATT_FACTORY_LOAD_UA;
  batt_shelfLife_years = BATT_FACTORY_SHELF_LIFE_YEARS;
  batt_onSeconds = 0;
  batt_offSeconds = 0;
  // With both counters at 0 the formula gives 100 too, so no recompute is needed.
  batt_percentLifeRemaining = 100.0f;
  VYNStore_Trigger_Backup();
}

void BATT_powerUpInit() {
  // Settings that were never set (0 at program start) or are out of range
  // give no estimate: the factory values go in before anything is computed.
  if (!settings_valid()) {
    // This clears the counters as well, so the check for suspect counters is needed only with
    // valid settings.
    BATT_factoryInit(1);
  } else if (age_fraction(batt_onSeconds, batt_offSeconds) * 100.0 > 300.0 ||
             use_fraction(batt_onSeconds) * 100.0 > 300.0) {
    // The counters are only reported, not corrected; the estimate cuts the fractions to 1 anyway.
    report_error(BATT_REPORT_COUNTERS_SUSPECT, 0);
  }

  const uint32_t down = INIT_getPowerDownSeconds();
  // The test keeps the unsigned subtraction from wrapping: 3 seconds down give an outage of 0, and
  // 100 seconds give 95.
  const uint32_t outage = down > BATT_POWER_UP_SECONDS ? down - BATT_POWER_UP_SECONDS : 0;
  // Comparing with the room left avoids an overflow in the test itself. When the outage does not
  // fit, neither counter changes and no backup is triggered.
  if (outage > UINT32_MAX - batt_onSeconds) {
    report_error(BATT_REPORT_OUTAGE_OVERFLOW, outage);
  } else {
    batt_onSeconds += outage;
    batt_offSeconds += BATT_POWER_UP_SECONDS;
    VYNStore_Trigger_Backup();
  }
  recompute();
}

// Must be called once per powered second. It does not go through changed(), which would send a
// report every second.
void BATT_oneSecondUpdate() {
  ++batt_offSeconds;
  recompute();
  VYNStore_Trigger_Backup();
}

float BATT_getPercentLifeRemaining() { return batt_percentLifeRemaining; }
float BATT_getBatteryCapacity() { return batt_capacity_mAh; }
float BATT_getBatteryLoad() { return batt_load_uA; }
float BATT_getBatteryShelfLife() { return batt_shelfLife_years; }
uint32_t BATT_getBatteryOnSeconds() { return batt_onSeconds; }
uint32_t BATT_getBatteryOffSeconds() { return batt_offSeconds; }

void BATT_setBatteryOnSeconds(uint32_t seconds) {
  batt_onSeconds = seconds;
  changed(seconds);
}

void BATT_setBatteryOffSeconds(uint32_t seconds) {
  batt_offSeconds = seconds;
  changed(seconds);
}

int BATT_setBatteryCapacity(float mAh) {
  // NaN fails the range test too, so it never reaches the stored settings.
  if (!in_range(mAh, BATT_CAPACITY_MIN, BATT_CAPACITY_MAX)) return 0;
  batt_capacity_mAh = mAh;
  changed(0);
  return 1;
}

int BATT_setBatteryLoad(float uA) {
  if (!in_range(uA, BATT_LOAD_MIN, BATT_LOAD_MAX)) return 0;
  batt_load_uA = uA;
  changed(0);
  return 1;
}

int BATT_setBatteryShelfLife(float years) {
  if (!in_range(years, BATT_SHELF_LIFE_MIN, BATT_SHELF_LIFE_MAX)) return 0;
  batt_shelfLife_years = years;
  changed(0);
  return 1;
}

void BATT_clearBatteryCounters() {
  batt_onSeconds = 0;
  batt_offSeconds = 0;
  // Both counters are cleared first, so one recompute, backup and report cover the pair.
  changed(0);
}
