/*
 * Checks the battery estimate, which multiplies the share of charge left by the share of shelf
 * life left. Settings and counters are globals, so the fixture clears them before each test, and a
 * start or a full factory init must then install usable settings before the estimate means
 * anything. The tests drive the counters through the setters and read the percentage back.
 */
#include "host/battery.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The battery as the program starts: everything 0.
class Battery : public ::testing::Test {
 protected:
  // Writes the globals directly because the setters refuse 0 for capacity and shelf life.
  void SetUp() override {
    batt_capacity_mAh = 0;
    batt_load_uA = 0;
    batt_shelfLife_years = 0;
    batt_percentLifeRemaining = 0;
    batt_onSeconds = 0;
    batt_offSeconds = 0;
  }
};

constexpr uint32_t kTwentyYears = 20 * BATT_SECONDS_PER_YEAR;

TEST_F(Battery, EachStartInstallsFactoryValuesOnceAndAddsFiveIdleSeconds) {
  BATT_powerUpInit();
  EXPECT_EQ(BATT_getBatteryCapacity(), 750.0f);
  EXPECT_EQ(BATT_getBatteryLoad(), 20.0f);
  EXPECT_EQ(BATT_getBatteryShelfLife(), 20.0f);
  EXPECT_EQ(BATT_getBatteryOnSeconds(), 0u);
  EXPECT_EQ(BATT_getBatteryOffSeconds(), 5u);
  EXPECT_FALSE(std::isnan(BATT_getPercentLifeRemaining()));
  // Five seconds of age lower the result by less than a millionth of a percent, hence the
  // tolerance.
  EXPECT_NEAR(BATT_getPercentLifeRemaining(), 100.0f, 1e-4f);

  BATT_setBatteryCapacity(1000.0f);
  BATT_powerUpInit();  // settings in range: kept
  EXPECT_EQ(BATT_getBatteryCapacity(), 1000.0f);
  EXPECT_EQ(BATT_getBatteryOnSeconds(), 0u);
  EXPECT_EQ(BATT_getBatteryOffSeconds(), 10u);
}

TEST_F(Battery, Estimates) {
  BATT_factoryInit(1);
  const struct {
    uint32_t on, off;
    float percent;
    // clang-format off
  } rows[] = {
      {0, 0, 100.0f},
      {0, kTwentyYears, 0.0f},          // shelf life over
      {0, kTwentyYears / 2, 50.0f},
      {135000000, 0, 0.0f},             // 750 mAh at 20 uA: use reaches 1
      {67500000, 0, 50.0f * (1.0f - 67500000.0f / kTwentyYears)},
      {200000000, kTwentyYears, 0.0f},  // both beyond: clamped, never negative
  };
  // clang-format on
  for (const auto& r : rows) {
    // On seconds count as age too: at 67500000 half the charge is used, and the remaining 50
    // percent is scaled by the shelf life left. The stored percentage must follow the setters with
    // no update call between.
    BATT_setBatteryOnSeconds(r.on);
    BATT_setBatteryOffSeconds(r.off);
    EXPECT_NEAR(BATT_getPercentLifeRemaining(), r.percent, 1e-3f) << r.on << " " << r.off;
    EXPECT_NEAR(batt_calcPercentLifeRemaining(r.on, r.off), r.percent, 1e-3f);
  }
  // Clears the counters but keeps the settings, so the estimate is exactly 100 again.
  BATT_clearBatteryCounters();
  EXPECT_EQ(BATT_getBatteryOnSeconds(), 0u);
  EXPECT_EQ(BATT_getBatteryOffSeconds(), 0u);
  EXPECT_EQ(BATT_getPercentLifeRemaining(), 100.0f);

  BATT_oneSecondUpdate();
  EXPECT_EQ(BATT_getBatteryOffSeconds(), 1u);

  BATT_factoryInit(2);  // only a full factory init resets
  EXPECT_EQ(BATT_getBatteryOffSeconds(), 1u);
}

TEST_F(Battery, SettersTakeOnlyTheirValidRanges) {
  BATT_factoryInit(1);
  const struct {
    int (*set)(float);
    float (*get)();
    float low, high, factory;
  } rows[] = {
      {BATT_setBatteryCapacity, BATT_getBatteryCapacity, 1.0f, 100000.0f, 750.0f},
      {BATT_setBatteryLoad, BATT_getBatteryLoad, 0.0f, 1000.0f, 20.0f},
      {BATT_setBatteryShelfLife, BATT_getBatteryShelfLife, 1.0f, 100.0f, 20.0f},
  };
  for (const auto& r : rows) {
    // NAN fails every comparison, so a check that only looks for values below low or above high
    // would let it through.
    for (float bad : {r.low - 0.5f, r.high + 1.0f, NAN}) {
      EXPECT_EQ(r.set(bad), 0) << bad;
      EXPECT_EQ(r.get(), r.factory);
    }
    EXPECT_EQ(r.set(r.low), 1);
    EXPECT_EQ(r.get(), r.low);
    EXPECT_EQ(r.set(r.high), 1);
    EXPECT_EQ(r.get(), r.high);
    // Puts the factory value back, which the checks after the loop rely on.
    EXPECT_EQ(r.set(r.factory), 1);
  }
  EXPECT_EQ(BATT_setBatteryCapacity(0.5f), 0);
  EXPECT_EQ(BATT_getBatteryCapacity(), 750.0f);

  // No load: nothing is used, only age counts.
  ASSERT_EQ(BATT_setBatteryLoad(0.0f), 1);
  BATT_setBatteryOnSeconds(kTwentyYears / 4);
  EXPECT_NEAR(BATT_getPercentLifeRemaining(), 75.0f, 1e-3f);
}

TEST_F(Battery, OutOfRangeStoredSettingsAreReplacedAtPowerUp) {
  batt_capacity_mAh = 750;
  batt_load_uA = 20;
  batt_shelfLife_years = 0;  // would divide by zero
  // One bad setting resets the counters as well: had they been kept, the start would give 1005.
  batt_offSeconds = 1000;
  BATT_powerUpInit();
  EXPECT_EQ(BATT_getBatteryShelfLife(), 20.0f);
  EXPECT_EQ(BATT_getBatteryOffSeconds(), 5u);  // factory counters, then the start
  EXPECT_NEAR(BATT_getPercentLifeRemaining(), 100.0f, 1e-4f);
}

TEST_F(Battery, OutageThatWouldOverflowChangesNothing) {
  BATT_factoryInit(1);
  BATT_setBatteryOnSeconds(UINT32_MAX);
  BATT_setBatteryOffSeconds(3);
  BATT_powerUpInit();  // the host's outage is 0: the on seconds do not overflow
  EXPECT_EQ(BATT_getBatteryOnSeconds(), UINT32_MAX);
  EXPECT_EQ(BATT_getBatteryOffSeconds(), 8u);
  EXPECT_EQ(BATT_getPercentLifeRemaining(), 0.0f);
}

}  // namespace
