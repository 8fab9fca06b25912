// The Sliding Window Demand module's state, registers, initialisation and
// step.
#include <algorithm>
#include <numeric>

#include "framework/dtreg.h"
#include "framework/regdecl.h"
#include "host/time_ravo.h"
#include "modules/swd.h"

// Keeps a sliding average of Source over N sub-intervals of P seconds and predicts its value at
// the end of the current one. Each slot of SwdWindow holds a sub-interval's average already
// divided by N, so adding up the slots gives the demand. SWD_Operate handles Reset, then a missing
// Source or Enable, then samples and publishes in one of two modes, and last works out the
// prediction from the same record. In the Every Second mode catch_up must run before the new
// sample, so that clock steps are settled first.
std::array<SwdWindow, SWD_NUM_INSTANCES> SWD_Window{};
std::array<AnyData, SWD_NUM_INSTANCES> SWD_NVReg{};
std::array<TimeStamp, SWD_NUM_INSTANCES> SWD_SW_UpTime{};
std::array<AnyData, SWD_NUM_INSTANCES> SWD_Pred{}, SWD_Time_Left{}, SWD_Interval_End{};
std::array<AnyData, SWD_NUM_INSTANCES> SWD_Period{}, SWD_NumPer{}, SWD_Speed{}, SWD_UpdateRate{};
MODHELP_DEFINE_STATE(SWD, SWD_NUM_INSTANCES, SWD_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 13> SWD_Register_Names = {
    "Source",      "Enable",     "Sync",       "Reset",     "Sub Intvl",    "#SubIntvls", "Pred Resp",
    "Update Rate", "SWinDemand", "PredDemand", "Time Left", "Interval End", "Event"};

constexpr NBBounds SWD_PerBounds{ADT_UINT32, 1, 1800, 5940, ADT_UINT32};
constexpr NBBounds SWD_NumPBounds{ADT_UINT32, 1, 1, 15, ADT_UINT32};
constexpr NBBounds SWD_SpBounds{ADT_FLOAT, regdecl::f32(0.0f), regdecl::f32(70.0f), regdecl::f32(99.0f), ADT_FLOAT};
constexpr std::array<EnumEntry, 2> SWD_Demand_UpdateRate_Entries = {{{0, "End of Sub-Interval"}, {1, "Every Second"}}};
constexpr EnumList SWD_Demand_UpdateRate_Enums{SWD_Demand_UpdateRate_Entries.data(), 2};

// The seven handle runs of the setup and first two output registers.
constexpr ModuleRuns runs7(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f, uint16_t g) {
  // The runs must cover instances 1 to 200 without gaps. Their lengths are 16, 24, 40, 20, 28, 22
  // and 50, so a neighbouring register's run can start right behind: 0x5880 + 16 is 0x5890.
  return MODHELP_runs(
      {{1, 16, a}, {17, 40, b}, {41, 80, c}, {81, 100, d}, {101, 128, e}, {129, 150, f}, {151, 200, g}});
}
// The six runs of Time Left and Interval End.
constexpr ModuleRuns runs6(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f) {
  return MODHELP_runs({{1, 40, a}, {41, 80, b}, {81, 100, c}, {101, 128, d}, {129, 150, e}, {151, 200, f}});
}

constexpr std::array<RegisterDecl, 4> SWD_Outputs = {
    MODHELP_numeric(8, runs7(0x5880, 0x5DDA, 0x5F09, 0x4B02, 0x4FAA, 0x3F56, 0x8480), SWD_NVReg, SWD_SW_UpTime),
    MODHELP_numeric(9, runs7(0x5890, 0x5DF2, 0x5F31, 0x4B16, 0x4FC6, 0x3F6C, 0x84B2), SWD_Pred),
    MODHELP_numeric(10, runs6(0x5EDE, 0x5F59, 0x4B2A, 0x4FE2, 0x3F82, 0x84E4), SWD_Time_Left),
    MODHELP_pulse(11, runs6(0x6B08, 0x6B30, 0x6EC2, 0x6FAC, 0x3138, 0x31A4), SWD_Interval_End),
};
constexpr std::array<RegisterDecl, 4> SWD_Setups = {
    MODHELP_bounded(4, runs7(0x70B4, 0x7555, 0x75D7, 0x4000, 0x421B, 0x4657, 0x9000), SWD_Period, &SWD_PerBounds),
    MODHELP_bounded(5, runs7(0x70C4, 0x756D, 0x75FF, 0x4014, 0x4237, 0x466D, 0x9032), SWD_NumPer, &SWD_NumPBounds),
    MODHELP_bounded(6, runs7(0x70D4, 0x7585, 0x7627, 0x4028, 0x4253, 0x4683, 0x9064), SWD_Speed, &SWD_SpBounds),
    MODHELP_enumerated(7, MODHELP_run(0x8BB9, SWD_NUM_INSTANCES), SWD_UpdateRate, &SWD_Demand_UpdateRate_Enums),
};

// The window of a cleared instance; `last_second` as given.
void clear_window(SwdWindow& w) {
  w.buffer.fill(0.0f);
  w.index = 0;
  w.elapsed = 0;
  w.acc_value = 0.0f;
  w.acc_count = 0;
  w.es_acc_count = 0;
  w.prev_slide = 0.0f;
  w.prev_therm = 0.0f;
}

void outputs_not_available(uint16_t i) {
  MODHELP_not_available(&SWD_NVReg[i]);
  MODHELP_not_available(&SWD_Pred[i]);
  MODHELP_not_available(&SWD_Time_Left[i]);
}

// Only the first n slots count, and n must not exceed 15. With n = 3, averages of 90, 120 and 150
// are stored as 30, 40 and 50 and add up to 120.
float slots_sum(const SwdWindow& w, uint32_t n) {
  return std::accumulate(w.buffer.begin(), w.buffer.begin() + n, 0.0f);
}

void publish(AnyData* cell, float value) { AnyData_Set_Float(cell, value); }

// "Every Second" catch-up after the clock moved by g seconds since the last
// step (only while Time Left is counting).
void catch_up(SwdWindow& w, int64_t g, uint32_t t, uint32_t p, uint32_t n) {
  if (g == 1) return;
  // The last step lowered the counter after showing it, so it is one less than the seconds from
  // that step to the boundary.
  const int64_t counter = w.time_left;
  if (g > 1) {
    if (g <= counter) {
      // Still inside the same sub-interval. The step adds the present second itself, hence g - 1:
      // a gap of 20 adds 19 here and 1 there.
      w.acc_count += g - 1;
    } else {
      const int64_t k = (g - counter) / p;
      const int64_t r = (g - counter) % p;
      // The gap spans the whole window, so no old slot is worth keeping; with P = 900 and N = 4
      // this starts at 3600 seconds.
      if (g >= static_cast<int64_t>(p) * n) {
        clear_window(w);
      } else {
        if (counter != 0) {
          // The slot left behind needs no closing write, as every step of this mode has already
          // stored its average so far.
          w.index = static_cast<uint8_t>((w.index + 1) % n);
          ++w.elapsed;
        }
        // Each skipped sub-interval enters as a zero slot and counts as completed.
        for (int64_t skipped = 0; skipped < k; ++skipped) {
          w.buffer[w.index] = 0.0f;
          w.index = static_cast<uint8_t>((w.index + 1) % n);
          ++w.elapsed;
        }
        w.acc_value = 0.0f;
        w.buffer[w.index] = 0.0f;
        w.acc_count = r - 1;
        // The completed sub-intervals are the shifted slots now.
        w.prev_slide = slots_sum(w, n) - w.buffer[w.index];
      }
    }
  } else {
    // The clock stood still or went back. A g of zero comes here too, and the same second is then
    // not counted twice in acc_count.
    int64_t b = -g;
    int64_t c = 0;
    // The clock went back past the start of the current sub-interval, so its position is taken
    // from t. With P = 60, going from second 10 back by 20 lands on second 50: 10 old samples and
    // 11 still to come make 21, so c is -39.
    if (b > static_cast<int64_t>(p) - counter) {
      const int64_t s = p - t % p;
      w.acc_count = static_cast<int64_t>(t % p) - 1;
      b %= p;
      c = s > counter ? b + 1 : (s == counter ? 0 : s - counter);
    } else {
      // Still in the same sub-interval, where some seconds are sampled again. With P = 60, going
      // from second 40 back to 30 sets acc_count to 29, and the step makes it 30; c is 11, because
      // 40 old and 31 coming samples make 71.
      w.acc_count -= b + 1;
      c = b + 1;
    }
    // The lower limit keeps P + time_change at 1 or more, since it serves as a divisor.
    const int64_t change = std::max<int64_t>(static_cast<int64_t>(w.time_change) + c, 1 - static_cast<int64_t>(p));
    w.time_change = static_cast<int32_t>(std::min<int64_t>(change, INT32_MAX));
  }
  w.time_left_flag = SWD_FLAG_COMPUTE;
}

}  // namespace

constinit const ModuleRegisters SWD_registers{
    SWD_CLASS_ID, SWD_FIRST_HANDLE,  SWD_SECOND_BLOCK, SWD_NUM_INSTANCES, SWD_Outputs, SWD_Setups,
    {},           SWD_Register_Names};

// The index counts from zero: 127 gives 0x47F and 128 gives 0x2600.
uint16_t SWD_convert_index_to_handle(uint16_t index) {
  return static_cast<uint16_t>(index < 128 ? SWD_FIRST_HANDLE + index : SWD_SECOND_BLOCK + index - 128);
}

void SWD_reinitialize(uint16_t i) {
  SwdWindow& w = SWD_Window[i];
  clear_window(w);
  // A zero here is not taken for a huge clock step, because catch_up runs only while the flag says
  // counting.
  w.last_second = 0;
  w.time_left = 0;
  w.time_left_flag = SWD_FLAG_COMPUTE;
  outputs_not_available(i);
}

void SWD_reinitialize_PowerUp(uint16_t i) {
  // Every Second keeps last_second and the counting flag along with the window; catch_up needs
  // both to see how long the instance was off.
  if (AnyData_CastTo_UINT16(&SWD_UpdateRate[i]) == SWD_EVERY_SECOND)
    outputs_not_available(i);
  else
    SWD_reinitialize(i);
}

void SWD_forward_subintvl_step(uint16_t i, uint32_t n) {
  SwdWindow& w = SWD_Window[i];
  w.index = static_cast<uint8_t>((w.index + 1) % n);
  ++w.elapsed;
}

void SWD_Factory_Init() {
  MODHELP_factory_init(SWD_Type);
  for (uint16_t i = 0; i < SWD_NUM_INSTANCES; ++i) {
    SWD_Window[i] = SwdWindow{};
    outputs_not_available(i);
  }
}

void SWD_PowerUp_Init() {
  MODHELP_powerup_init(SWD_Type);
  // After MODHELP_powerup_init, which checks the links first.
  for (uint16_t i = 0; i < SWD_NUM_INSTANCES; ++i) SWD_reinitialize_PowerUp(i);
}

void SWD_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  const uint32_t t = now.seconds;
  SwdWindow& w = SWD_Window[i];
  ModuleInput* in = SWD_Input[i].data();
  // Keeps both settings usable as divisors, and N within the buffer, whatever the registers hold.
  const uint32_t p = std::clamp<uint32_t>(AnyData_CastTo_UINT32(&SWD_Period[i]), 1, 5940);
  const uint32_t n = std::clamp<uint32_t>(AnyData_CastTo_UINT32(&SWD_NumPer[i]), 1, SWD_MAX_SUB_INTERVALS);
  const float r = AnyData_CastTo_Float(&SWD_Speed[i]);
  // The smoothing length, at least one second so that the smoothed value
  // cannot diverge.
  const float f = std::max(1.0f, (100.0f - r) / 100.0f * static_cast<float>(p));
  const bool every_second = AnyData_CastTo_UINT16(&SWD_UpdateRate[i]) == SWD_EVERY_SECOND;

  // Handled before the Source and Enable test, so Reset works on a disabled instance too.
  if (MODHELP_pulses(in[SWD_RESET]) != 0) {
    const uint32_t last_second = w.last_second;
    SWD_reinitialize(i);
    w.last_second = last_second;
    SWD_SW_UpTime[i] = now;
    MODHELP_reset_event(now, in[SWD_RESET].handle, SWD_convert_index_to_handle(i));
  }

  const AnyData* source = in[SWD_SOURCE].value;
  if (!MODHELP_is_available(source) || AnyData_CastTo_Boolean(in[SWD_ENABLE].value) == 0) {
    // Only an instance that has published loses its window. Samples gathered before the first
    // SWinDemand stay, and sampling continues from them.
    if (MODHELP_is_available(&SWD_NVReg[i])) {
      clear_window(w);
      MODHELP_not_available(&SWD_NVReg[i]);
      MODHELP_not_available(&SWD_Pred[i]);
    }
    w.time_left = 0;
    // Having left the counting state, the instance does not treat the time without samples as a
    // clock step when it resumes.
    w.time_left_flag = SWD_FLAG_COMPUTE;
    MODHELP_not_available(&SWD_Time_Left[i]);
    MODHELP_forget_pulses(in[SWD_RESET]);
    // A Sync pulse from this time must not close a sub-interval later.
    MODHELP_forget_pulses(in[SWD_SYNC]);
    return;
  }

  const float x = AnyData_CastTo_Float(source);
  const bool internal = w.sync_mode == 1;
  // With P = 900 the clock gives a boundary at each quarter of an hour. Sync pulses are used up
  // only when they do the timing.
  const bool boundary = internal ? t % p == 0 : MODHELP_pulses(in[SWD_SYNC]) != 0;
  // Moves the smoothed value by 1/f of its distance to the sample: with f = 4, 100 and a sample of
  // 200 give 125. After a clear it climbs from zero.
  auto smooth = [&] { w.prev_therm = ((f - 1.0f) * w.prev_therm + x) / f; };
  // Shows first, then lowers, so the step that sets the counter to P also shows P.
  auto set_time_left = [&] {
    AnyData_Set_INT32(&SWD_Time_Left[i], w.time_left);
    w.time_left -= 1;
  };

  if (!every_second) {
    w.acc_count += 1;
    smooth();
    w.acc_value += x;
    if (boundary) {
      // Missing seconds count as zero: 600 samples of 90 with P = 900 average 60, not 90. A
      // sub-interval longer than P, as a late Sync pulse makes it, is divided by its own length.
      const float length = static_cast<float>(std::max<int64_t>(p, w.acc_count));
      w.buffer[w.index] = w.acc_value / length / static_cast<float>(n);
      w.prev_slide = slots_sum(w, n);
      w.elapsed += 1;
      if (w.elapsed >= n) {
        publish(&SWD_NVReg[i], w.prev_slide);
        SWD_SW_UpTime[i] = now;
        DT_GenPulse(&SWD_Interval_End[i]);
        w.time_left_flag = SWD_FLAG_COUNTING;
        w.time_left = static_cast<int32_t>(p);
      }
      w.acc_count = 0;
      w.acc_value = 0.0f;
      w.index = static_cast<uint8_t>((w.index + 1) % n);
      // The new current slot still holds the oldest sub-interval. Taking it out leaves the N - 1
      // latest, which the prediction builds on; with N = 1 nothing is left.
      w.prev_slide -= w.buffer[w.index];
    }
    // Counts down to the first publication: with P = 900, N = 4 and 300 seconds into the first
    // sub-interval, 3600 - 300 = 3300. With Sync the start of a sub-interval is unknown until a
    // first pulse, so the countdown waits for it.
    if (w.time_left_flag == SWD_FLAG_COMPUTE && (internal || w.elapsed >= 1)) {
      const int64_t remaining = static_cast<int64_t>(p) * (static_cast<int64_t>(n) - w.elapsed);
      w.time_left = static_cast<int32_t>(internal ? remaining - t % p : remaining);
      w.time_left_flag = SWD_FLAG_COUNTING;
      set_time_left();
    } else if (w.time_left_flag == SWD_FLAG_COUNTING) {
      set_time_left();
    }
  } else {
    if (w.time_left_flag == SWD_FLAG_COUNTING)
      catch_up(w, static_cast<int64_t>(t) - static_cast<int64_t>(w.last_second), t, p, n);
    // Not an else branch: catch_up may just have asked for this.
    if (w.time_left_flag == SWD_FLAG_COMPUTE) {
      if (internal) {
        w.time_left = static_cast<int32_t>(p - t % p);
        w.time_left_flag = SWD_FLAG_COUNTING;
      } else if (w.elapsed >= 1) {
        w.time_left = static_cast<int32_t>((static_cast<int64_t>(n) - w.elapsed) * p);
        w.time_left_flag = SWD_FLAG_COUNTING;
      }
    }
    w.acc_count += 1;
    w.es_acc_count += 1;
    w.acc_value += x;
    smooth();
    // Divides by the full sub-interval from the first second on, so its share grows as samples
    // arrive. time_change makes the divisor match the samples that a clock step added or removed.
    const float length = static_cast<float>(std::max<int64_t>(w.acc_count, static_cast<int64_t>(p) + w.time_change));
    w.buffer[w.index] = w.acc_value / length / static_cast<float>(n);
    publish(&SWD_NVReg[i], slots_sum(w, n));
    SWD_SW_UpTime[i] = now;
    if (boundary) {
      // The finished slot is stored and published above, before the index moves on. time_change
      // belongs to the finished sub-interval and ends with it.
      w.elapsed += 1;
      DT_GenPulse(&SWD_Interval_End[i]);
      w.index = static_cast<uint8_t>((w.index + 1) % n);
      w.prev_slide = slots_sum(w, n) - w.buffer[w.index];
      w.acc_count = 0;
      w.acc_value = 0.0f;
      w.es_acc_count = 0;
      w.time_left = static_cast<int32_t>(p);
      w.time_change = 0;
    }
    set_time_left();
    w.last_second = t;
  }

  // The prediction: the completed sub-intervals and the current one
  // completed with the smoothed value.
  const float pf = static_cast<float>(p), nf = static_cast<float>(n);
  // The number of samples really taken. In the Every Second mode acc_count also follows clock
  // steps, so it cannot serve here.
  const float c = static_cast<float>(every_second ? w.es_acc_count : std::max<int64_t>(w.acc_count, 0));
  float pred = 0.0f;
  // Longer than P already, so no remainder is left to estimate and the average so far stands in
  // for the sub-interval.
  if (w.acc_count > static_cast<int64_t>(p))
    pred = w.acc_value / std::max(c, 1.0f) / nf + w.prev_slide;
  else
    pred = ((pf - c) * w.prev_therm + w.acc_value + pf * w.prev_slide * nf) / (nf * pf);
  // With P = 900, N = 3, earlier averages of 100 and 110 (prev_slide 70), 300 samples summing to
  // 30000 and a smoothed 130, the current one would end at 120 and the prediction is 110.
  if (w.elapsed >= n) {
    publish(&SWD_Pred[i], pred);
    return;
  }
  // In this mode SWinDemand needs N completed sub-intervals, so a value left over while there are
  // fewer is withdrawn.
  if (!every_second && MODHELP_is_available(&SWD_NVReg[i])) {
    MODHELP_not_available(&SWD_NVReg[i]);
    SWD_SW_UpTime[i] = now;
  }
  // The current sub-interval will be the Nth, so a prediction for its end already covers a full
  // window; with N = 3 it appears after two.
  if (w.elapsed + 1 == n)
    publish(&SWD_Pred[i], pred);
  else
    MODHELP_not_available(&SWD_Pred[i]);
}
