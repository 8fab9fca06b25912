// The Time Of Use calendar at its limits: the parse of the longest
// alternative-days text (271 tokens), and the module's once-a-minute step on
// a full calendar (four seasons of 21 dated ranges each over 21 years, 264
// holidays and alternative dates, 190 self-reads with times (as many as the
// register's text holds), every schedule with two sub-schedules of 32
// rates).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "bench_calls.h"
#include "framework/fwlock.h"
#include "modules/ext.h"
#include "modules/tou.h"

namespace {

using namespace benchcalls;

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string join(const std::string& a, const std::string& b) { return a.empty() ? b : a + ", " + b; }

// `count` dated dates, 13 a year from 2014 on (the first of each month and
// December 15): 264 of them reach 2034, the 21st year.
std::string dated_dates(int count, const char* time = "") {
  std::string out;
  for (int k = 0; k < count; ++k) {
    const int slot = k % 13;
    char token[32];
    std::snprintf(token, sizeof token, "%s%02d %d%s", kMonths[static_cast<std::size_t>(slot < 12 ? slot : 11)],
                  slot < 12 ? 1 : 15, 2014 + k / 13, time);
    out = join(out, token);
  }
  return out;
}

// 32 rates in 45-minute steps, and again from 1 June 2020.
std::string schedule_text() {
  std::string day;
  for (int k = 0; k < 32; ++k) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "%c %02d:%02d", "ABCD"[k % 4], k * 45 / 60, k * 45 % 60);
    day = join(day, entry);
  }
  return day + ". JUN01 2020, " + day;
}

// Season s: quarter s of each year from 2014 to 2034.
std::string season_text(int s) {
  static constexpr std::array<const char*, 4> kStart = {"JAN01", "APR01", "JUL01", "OCT01"};
  static constexpr std::array<const char*, 4> kEnd = {"MAR31", "JUN30", "SEP30", "DEC31"};
  std::string out;
  for (int year = 2014; year <= 2034; ++year)
    out = join(out, std::string(kStart[s]) + " " + std::to_string(year) + "-" + kEnd[s] + " " + std::to_string(year));
  return out;
}

void BM_parse_full_alternative_days(benchmark::State& state) {
  auto block = std::make_unique<TouConfiguration>();
  TOU_initialize_configuration(*block);
  const std::string text = join("MON, TUE, WED, THU, FRI, SAT, SUN", dated_dates(264));
  for (auto _ : state) {
    if (!TOU_parse_alternative_dates_string(text.c_str(), *block, 0, static_cast<uint16_t>(text.size()))) {
      state.SkipWithError(block->exception.data());
      break;
    }
    benchmark::DoNotOptimize(block->alternatives[0].dates.count);
  }
  state.counters["characters"] = static_cast<double>(text.size());
  state.counters["dates"] = block->alternatives[0].dates.count;
}
BENCHMARK(BM_parse_full_alternative_days);

// Time Of Use 2 (the default framework has the first) on the full calendar,
// its Time an External Numeric set to each minute of 2034 in turn, the last
// year of the calendar, so that the look-ups walk to the ends of their lists.
void BM_minute_step_on_a_full_calendar(benchmark::State& state) {
  start_meter();
  {
    FrameworkLock lock;
    constexpr uint16_t kTou2 = 0x1F01, kTime = 0x5ADC;  // Ext Num 1
    bool ok = create(0x8F, 0x0D00) && create(0xAD, kTou2);
    for (uint16_t s = 0; s < 4 && ok; ++s) {
      ok = write_text(static_cast<uint16_t>(0x50B0 + 8 * s), season_text(s));
      for (uint16_t k = 0; k < 5 && ok; ++k)
        ok = write_text(static_cast<uint16_t>(0x50D0 + 8 * (5 * s + k)), schedule_text());
    }
    ok = ok && write_text(0x5170, "MON-FRI") && write_text(0x5178, "SAT-SUN") && write_text(0x5180, dated_dates(264)) &&
         write_text(0x5188, dated_dates(264)) && write_text(0x5190, dated_dates(264)) &&
         write_text(0x5198, dated_dates(190, " 06:30")) && link(kTou2, {0, kTime}) && benchcalls::state(kTou2, 1);
    if (!ok) state.SkipWithError("the full calendar was refused");
  }
  constexpr uint32_t k2034 = 2019686400 + 1, k2035 = 2051222400;  // 2034-01-01 00:00:01, 2035-01-01
  uint32_t t = k2034;
  for (auto _ : state) {
    FrameworkLock lock;
    AnyData_Set_UINT32(&ENV_NVReg[0], t);
    TOU_Operate(1);
    t = t + 60 < k2035 ? t + 60 : k2034;
  }
  state.counters["rate changes"] = AnyData_CastTo_UINT16(&TOU_Rate_Change[1]);
  stop_meter();
}
BENCHMARK(BM_minute_step_on_a_full_calendar);

}  // namespace

BENCHMARK_MAIN();
