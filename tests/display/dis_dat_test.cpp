// The data screens on the panel: frozen rasters of each kind of screen over
// fixture registers (External Numeric modules, the harmonics registers, the
// phasor table, events written for the purpose), and the screen table's
// answers to the display messages.
#include "display/dis_dat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "display/dis.h"
#include "display/dis_fmt.h"
#include "display/dispdrv.h"
#include "display/screen.h"
#include "framework/elc.h"
#include "framework/evl.h"
#include "framework/evr.h"
#include "framework/man.h"
#include "host/battery.h"
#include "measure/harmonics.h"
#include "measure/pow.h"
#include "modules/ext.h"
#include "support/golden.h"
#include "support/panel.h"

namespace {

using modkit::Call;
using modkit::Meter;

constexpr uint16_t kScreen = 0x1D40;  // a Display module the default framework leaves free

rastertest::Raster panel_raster() {
  rastertest::Raster r;
  std::copy(DISPDRVscreen.data, DISPDRVscreen.data + DISP_RASTER_BYTES, r.bytes.begin());
  return r;
}

int pixels(const rastertest::Raster& r, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += r.at(x, y) ? 1 : 0;
  return n;
}

class Screens : public ::testing::Test {
 protected:
  paneltest::Panel panel;

  // An External Numeric holding a value, among those the default framework
  // leaves free (from the 31st); its output register.
  static constexpr uint16_t kFreeNumbers = ENV_FIRST_HANDLE + 30;
  static uint16_t number(uint16_t instance, float value) {
    const auto module = static_cast<uint16_t>(kFreeNumbers + instance);
    Meter::create(ENV_MANAGER_HANDLE, module);
    Meter::online(module);
    Call out;
    EXPECT_EQ(out.run(module, VYN_READ_OUTPUT_HANDLES), 1);
    const uint16_t reg = out.list().at(0);
    Call w;
    w.a = AnyData_MakeBuffer(w.buffer.data());
    AnyData_Set_Float_Point(&w.a, value);
    EXPECT_EQ(w.run(reg, VYN_WRITE_VALUE), 1) << w.exception().text;
    return reg;
  }
  static void write_enum(uint16_t reg, uint16_t v) {
    Call c;
    ASSERT_EQ(c.u16(v).run(reg, 30014), 1) << reg;
  }
  // A Display module of one type with its sources and setups (by setup index).
  void screen(uint16_t type, std::initializer_list<uint16_t> sources,
              std::initializer_list<std::pair<uint16_t, uint16_t>> setups = {}, uint16_t module = kScreen) {
    const auto i = static_cast<uint16_t>(module - DIS_FIRST_HANDLE);
    Call exists;
    if (exists.run(module, VYN_READ_STATE) != 1) Meter::create(DIS_MANAGER_HANDLE, module);
    Meter::offline(module);
    write_enum(DIS_setup_handle(i, DIS_SETUP_SCREEN_TYPE), type);
    for (const auto& [which, v] : setups) write_enum(DIS_setup_handle(i, which), v);
    for (uint16_t k = 0; k < 4; ++k)  // each source's own label
      ASSERT_EQ(Meter::write_text(DIS_setup_handle(i, static_cast<uint16_t>(DIS_SETUP_SOURCE_TITLE + k)), "N/A"), 1);
    std::array<uint16_t, 7> links{};
    std::copy(sources.begin(), sources.end(), links.begin());
    Meter::link(module, {links[0], links[1], links[2], links[3], 0, 0, 0});
    Meter::online(module);
    for (const DispMessage& m : paneltest::take_messages()) panel.serve(m);  // as the display thread would
  }
  // The screen brought to the panel as a Show pulse brings it.
  void show(uint16_t module = kScreen) { panel.serve(DispMessage{18, module, 0x8000}); }
  rastertest::Raster shown(uint16_t module = kScreen) {
    show(module);
    return panel_raster();
  }
  static void set_volts_mode(uint16_t mode) {
    Meter::offline(256);
    write_enum(0x7800, mode);
    Meter::online(256);
  }
  static void harmonics(float order4, bool readable = true) {
    for (uint32_t k = 0; k <= 64; ++k) {
      AnyData& cell = HarmonicReg[0][k];
      if (!readable)
        cell.type = ADT_EXCEPTION;
      else
        AnyData_Set_Float(&cell, k == 4 ? order4 : k == 1 ? 100.0F : k == 64 ? 3.456F : 0.5F);
    }
  }
};

TEST_F(Screens, ParameterScreensFrozen) {
  const uint16_t a = number(0, 120.5F), b = number(1, -3.25F), c = number(2, 1234567.891F), d = number(3, 0.25F);
  screen(5, {a, b, c, d},
         {{DIS_SETUP_SOURCE_UNITS, 1},
          {DIS_SETUP_SOURCE_UNITS + 1, 4},
          {DIS_SETUP_SOURCE_UNITS + 2, 8},
          {DIS_SETUP_SOURCE_UNITS + 3, 34}});
  golden::expect_matches(shown(), "screen_four_parameter");
  screen(0, {a}, {{DIS_SETUP_RESOLUTION, 7}});
  golden::expect_matches(shown(), "screen_one_parameter");
  screen(12, {a, b, c});
  golden::expect_matches(shown(), "screen_three_timestamps");
}

TEST_F(Screens, AFailedSourceReadKeepsItsLabel) {
  const uint16_t a = number(0, 10), b = number(1, 20);
  screen(3, {a, b});
  Meter::offline(kScreen);
  ASSERT_EQ(Meter::write_text(DIS_setup_handle(kScreen - DIS_FIRST_HANDLE, DIS_SETUP_SOURCE_TITLE + 1), "Second"), 1);
  Meter::online(kScreen);
  for (const DispMessage& m : paneltest::take_messages()) panel.serve(m);
  // Its module destroyed, Source2 still names the register, whose reads fail.
  Meter::offline(static_cast<uint16_t>(kFreeNumbers + 1));
  Call gone;
  ASSERT_EQ(gone.u16(static_cast<uint16_t>(kFreeNumbers + 1)).run(ENV_MANAGER_HANDLE, MAN_DESTROY_MODULE), 1)
      << gone.exception().text;
  Call v;
  ASSERT_EQ(v.run(b, VYN_READ_VALUE), 0) << "the fixture needs a read that fails";
  const rastertest::Raster r = shown();
  EXPECT_GT(pixels(r, 0, 40, 100, 48), 0);    // second label
  EXPECT_EQ(pixels(r, 110, 34, 247, 50), 0);  // no second value, no unit
  EXPECT_GT(pixels(r, 110, 10, 247, 26), 0);  // first value
}

TEST_F(Screens, NoValidModuleShowsTheBlankScreenWithTheStatusBar) {
  modkit::Meter bare;  // no templates: no Display module at all
  FrameworkLock lock;
  DIS_TSK_start();
  paneltest::take_messages();
  EXPECT_EQ(DIS_DAT_CurrentScreen(), 0U);
  DIS_TSK_HandleMessage(DispMessage{20, 0, 0});
  const rastertest::Raster r = panel_raster();
  rastertest::Raster blank;
  SCREENrasterize(&startupScreen, &blank.map);  // the start-up picture without its status line
  EXPECT_EQ(r.row(30, 0, 247), blank.row(30, 0, 247));
  EXPECT_GT(pixels(r, 0, 57, 247, 64), 0);  // the status bar
}

TEST_F(Screens, AShownModuleGoingOfflineGivesWayWithoutADraw) {
  screen(5, {number(0, 1), number(1, 2)});
  show();
  EXPECT_EQ(DIS_DAT_CurrentScreen(), kScreen - DIS_FIRST_HANDLE);
  const rastertest::Raster before = panel_raster();
  {
    FrameworkLock lock;
    DIS_DAT_HandleEvent(DispMessage{18, kScreen, 0x1});
  }
  EXPECT_EQ(DIS_DAT_CurrentScreen(), 0U);  // the first valid screen
  EXPECT_EQ(panel_raster().bytes, before.bytes);
  panel.serve(DispMessage{20, 0, 0});
  EXPECT_NE(panel_raster().bytes, before.bytes);
}

TEST_F(Screens, StatusBar) {
  const uint16_t a = number(0, 5);
  screen(0, {a});
  const rastertest::Raster normal = shown();
  EXPECT_GT(pixels(normal, 0, 57, 100, 64), 0);    // time and date
  EXPECT_GT(pixels(normal, 155, 57, 180, 64), 0);  // "NORM"
  golden::expect_matches(normal, "status_normal");

  screen(0, {a}, {{DIS_SETUP_STATUS_BAR, 1}});
  const rastertest::Raster hidden = shown();
  EXPECT_EQ(pixels(hidden, 0, 57, 100, 64), 0);
  EXPECT_EQ(pixels(hidden, 150, 57, 247, 64), 0);
  EXPECT_EQ(pixels(hidden, 105, 57, 150, 64), pixels(normal, 105, 57, 150, 64));  // phases and quadrant stay

  // Phase reversal with rotation ABC: the second and third letters swap.
  screen(0, {a});
  PhaseReversalRT = AnyData_Make(ADT_BOOLEAN, 1);
  const rastertest::Raster reversed = shown();
  EXPECT_EQ(reversed.row(60, 109, 116), normal.row(60, 109, 116));
  EXPECT_EQ(reversed.row(60, 117, 124), normal.row(60, 125, 132));
  EXPECT_EQ(reversed.row(60, 125, 132), normal.row(60, 117, 124));
  // In delta both pairs read "BC".
  set_volts_mode(1);
  const rastertest::Raster delta = shown();
  EXPECT_EQ(delta.row(60, 106, 118), delta.row(60, 121, 133));
  EXPECT_GT(pixels(delta, 106, 57, 133, 64), 0);
  PhaseReversalRT = AnyData_Make(ADT_BOOLEAN, 0);
}

TEST_F(Screens, ScaledValuesAlternateWithTheTime) {
  screen(27, {number(0, 5000)});
  const rastertest::Raster first = shown();
  panel.serve(DispMessage{20, 0, 0});
  const rastertest::Raster second = panel_raster();
  panel.serve(DispMessage{20, 0, 0});
  const rastertest::Raster third = panel_raster();
  EXPECT_NE(first.row(60, 0, 100), second.row(60, 0, 100));
  EXPECT_EQ(first.bytes, third.bytes);
  golden::expect_matches(first, "screen_scaled");
}

TEST_F(Screens, HarmonicsCharts) {
  screen(13, {});
  harmonics(3.45F);
  golden::expect_matches(shown(), "harmonics_3_45");  // full scale 10 %: "10%" and "5%"
  harmonics(10.0F);
  golden::expect_matches(shown(), "harmonics_10");  // 20 %: "20%" and "10%"
  harmonics(0, false);
  golden::expect_matches(shown(), "harmonics_none");  // empty bars, 10 %, THD "N/A"
}

TEST_F(Screens, VectorDiagrams) {
  screen(22, {});
  const float table[14] = {120, 121, 119, 0, 5, 4, 3, 0, -120, 120, 0, -20, -140, 100};
  std::copy(std::begin(table), std::end(table), phase_data);
  golden::expect_matches(shown(), "vectors_wye");
  set_volts_mode(1);  // delta, instrument display: V1 and V3 turned, two currents
  std::copy(std::begin(table), std::end(table), phase_data);
  golden::expect_matches(shown(), "vectors_delta_instrument");
}

TEST_F(Screens, EventLog) {
  screen(26, {});
  auto diagnostic = [](uint32_t effect, uint8_t priority = 255) {
    const AnyData cause = AnyStr_Warning;
    const AnyData value = AnyData_Make(ADT_UINT32, effect);
    FrameworkLock lock;
    EVR_writeEventWithCurrentTime(priority, 0, RTD_DIAGNOSTICS_HANDLE, &cause, RTD_DIAGNOSTICS_HANDLE, &value);
  };
  comtest::reset_event_log();
  DIS_DAT_ClearEventLogs();
  diagnostic(227);  // record 0
  golden::expect_matches(shown(), "event_log_one");
  for (uint32_t e : {9999U, 124U, 9000U, 221U, 705U}) diagnostic(e);
  diagnostic(300, 128);  // another priority: not counted
  EXPECT_EQ(eventLogStatus.count, 1U);
  golden::expect_matches(shown(), "event_log_six");  // 3 rows and the note
  EXPECT_EQ(eventLogStatus.count, 6U);
  comtest::reset_event_log();  // cleared: counted again from record 0
  diagnostic(9999);
  golden::expect_matches(shown(), "event_log_cleared");  // a code without a description: the number
  EXPECT_EQ(eventLogStatus.count, 1U);
  EXPECT_EQ(eventLogStatus.newest[0], 0U);
}

TEST_F(Screens, EventLogAfterAWrapExaminesTheOldestRecordHeld) {
  screen(26, {});
  Meter::offline(ELC_MODULE_HANDLE);
  ASSERT_EQ(Meter::write_u32(ELC_DEPTH_HANDLE, 10), 1);  // a new, empty log of 10
  Meter::online(ELC_MODULE_HANDLE);
  DIS_DAT_FactoryInit();
  const uint32_t first = EVL_Record_Counter();  // after the events of the depth change
  const AnyData value = AnyData_Make(ADT_UINT32, 227);
  {
    FrameworkLock lock;
    for (int k = 0; k < 15; ++k)  // the last 10 held, only the oldest of them diagnostic
      EVR_writeEventWithCurrentTime(k == 5 ? 255 : 128, 0, RTD_DIAGNOSTICS_HANDLE, &value, RTD_DIAGNOSTICS_HANDLE,
                                    &value);
  }
  show();
  EXPECT_EQ(eventLogStatus.count, 1U);
  EXPECT_EQ(eventLogStatus.newest[0], first + 5);
  EXPECT_EQ(eventLogStatus.nextRecord, first + 15);
  show();  // nothing new: nothing counted twice
  EXPECT_EQ(eventLogStatus.count, 1U);
}

TEST_F(Screens, NamePlatesAndDiskSimulator) {
  batt_percentLifeRemaining = 0.0f;  // the estimate of a fresh program, whatever other tests left
  screen(23, {});
  golden::expect_matches(shown(), "nameplate_1");
  screen(24, {});
  golden::expect_matches(shown(), "nameplate_2");
  for (uint16_t mode : {2, 5}) {  // modes of other meters: not in the enumeration, so set in place
    AnyData_Set_UINT16(&POW_VoltsMode, mode);
    golden::expect_matches(shown(), "nameplate_2_no_max");
  }
  AnyData_Set_UINT16(&POW_VoltsMode, 0);
  AnyData_Set_Float(&VSec, 0);  // a PT secondary of 0 (below its bounds, so set in place): no ratio
  golden::expect_matches(shown(), "nameplate_2_no_max");
  screen(33, {number(0, 50), number(1, 0)});
  golden::expect_matches(shown(), "disk_zero_full_scale");
  screen(33, {number(2, 25), number(3, 100)});
  golden::expect_matches(shown(), "disk_quarter");
}

TEST_F(Screens, DateTimeAndAllSegments) {
  screen(36, {});
  golden::expect_matches(shown(), "date_and_time");
  screen(25, {});
  const rastertest::Raster all = shown();
  EXPECT_EQ(all.count(), static_cast<int>(DISP_RASTER_BYTES * 8));
  panel.serve(DispMessage{0, 0, 0});
  panel.serve(DispMessage{21, 0, 0});
  EXPECT_EQ(panel_raster().bytes, all.bytes);
}

}  // namespace
