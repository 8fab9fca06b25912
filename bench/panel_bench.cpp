// The front panel's draws as the display thread does them, each under the
// framework lock after a full start-up: one dialog served (code 17), the
// harmonics chart rasterized and shown, and an "All Segments" screen served
// (code 18 with a Show flag for a Display module of type 25); the data
// screens of the default framework served the same way, each with its
// status bar: four parameters, a harmonics chart, the vector diagram, and
// the first scan of a full event log (500 events); and in setup mode the
// first menu page redrawn (code 12) and the PT PRIMARY edit refreshed and
// redrawn (code 20).
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "display/dis_con.h"
#include "display/dis_dat.h"
#include "display/dis_tsk.h"
#include "display/dispdrv.h"
#include "display/screen.h"
#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/evr.h"
#include "framework/elc.h"
#include "framework/fwlock.h"
#include "framework/map2.h"
#include "host/console_io.h"
#include "host/dispmsg_ravo.h"
#include "host/main.h"
#include "host/startup.h"
#include "support/harmonics_chart.h"

namespace {

void drain() {
  DispMessage m{};
  while (DISPMSG_RAVO_getNextMsgFromQueue(&m) == 1) {
  }
}

void start_panel() {
  MAIN_reset_options();
  CON_set_sink([](std::string_view) {});
  STARTUP_run();
  FrameworkLock lock;
  DIS_TSK_start();
  drain();
}

void stop_panel() {
  drain();
  CON_set_sink(nullptr);
}

void BM_PanelDialog(benchmark::State& state) {
  start_panel();
  for (auto _ : state) {
    FrameworkLock lock;
    DIS_TSK_HandleMessage(DispMessage{17, 0, 0});
    DISPDRV_RAVO_writeToSharedMem();
  }
  stop_panel();
}
BENCHMARK(BM_PanelDialog)->Unit(benchmark::kMicrosecond);

void BM_PanelHarmonicsChart(benchmark::State& state) {
  start_panel();
  const rastertest::HarmonicsChart chart;
  for (auto _ : state) {
    FrameworkLock lock;
    FONTfillRasterMap(0, &DISPDRVscreen);
    SCREENrasterize(&chart.record, &DISPDRVscreen);
    DISPDRVshowBuffer(&DISPDRVscreen);
  }
  stop_panel();
}
BENCHMARK(BM_PanelHarmonicsChart)->Unit(benchmark::kMicrosecond);

void BM_PanelAllSegments(benchmark::State& state) {
  start_panel();
  {
    FrameworkLock lock;
    AnyBuffer<64> buffer{};
    AnyData a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_Handle_POINT(&a, 0x1D40);  // Display 65, free in the default framework
    Map2(169, 1500, &a, REQUESTER_INTERNAL);
    a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_UINT16_POINT(&a, 25);
    Map2(31879, 30014, &a, REQUESTER_INTERNAL);  // its "Screen Type"
  }
  for (auto _ : state) {
    FrameworkLock lock;
    DIS_TSK_HandleMessage(DispMessage{18, 0x1D40, 0x8000});
    DISPDRV_RAVO_writeToSharedMem();
  }
  if (DISPDRVscreen.data[0] != 0xFF) state.SkipWithError("the All Segments screen was not drawn");
  stop_panel();
}
BENCHMARK(BM_PanelAllSegments)->Unit(benchmark::kMicrosecond);

// A screen of the default framework (by its Display module) served as a
// Show pulse serves it.
void serve_screen(benchmark::State& state, uint16_t module) {
  start_panel();
  for (auto _ : state) {
    FrameworkLock lock;
    DIS_TSK_HandleMessage(DispMessage{18, module, 0x8000});
    DISPDRV_RAVO_writeToSharedMem();
  }
  stop_panel();
}
void BM_PanelFourParameters(benchmark::State& state) { serve_screen(state, 0x1D00); }
BENCHMARK(BM_PanelFourParameters)->Unit(benchmark::kMicrosecond);
void BM_PanelHarmonicsScreen(benchmark::State& state) { serve_screen(state, 0x1D11); }
BENCHMARK(BM_PanelHarmonicsScreen)->Unit(benchmark::kMicrosecond);
void BM_PanelVectorDiagram(benchmark::State& state) { serve_screen(state, 0x1D07); }
BENCHMARK(BM_PanelVectorDiagram)->Unit(benchmark::kMicrosecond);

// The event-log screen's first look at a full log of 500 events.
void BM_PanelEventLogFirstScan(benchmark::State& state) {
  start_panel();
  {
    FrameworkLock lock;
    const AnyData value = AnyData_Make(ADT_UINT32, 227);
    for (int k = 0; k < 600; ++k) {
      if (k % 60 == 0) ELC_reset_event_counter();
      EVR_writeEventWithCurrentTime(255, 0, RTD_DIAGNOSTICS_HANDLE, &value, RTD_DIAGNOSTICS_HANDLE, &value);
    }
  }
  for (auto _ : state) {
    FrameworkLock lock;
    DIS_DAT_FactoryInit();
    DIS_TSK_HandleMessage(DispMessage{18, 0x1D1F, 0x8000});
  }
  if (eventLogStatus.count < 500) state.SkipWithError("the log was not full");
  stop_panel();
}
BENCHMARK(BM_PanelEventLogFirstScan)->Unit(benchmark::kMicrosecond);

// Serves a list of codes as the display thread does, under the lock.
void serve(std::initializer_list<uint32_t> codes) {
  FrameworkLock lock;
  for (uint32_t code : codes) DIS_TSK_HandleMessage(DispMessage{code, 0, 0});
  drain();
}

void leave_setup() { serve({14}); }

void BM_PanelMenuPage(benchmark::State& state) {
  start_panel();
  serve({7});
  for (auto _ : state) {
    FrameworkLock lock;
    DIS_TSK_HandleMessage(DispMessage{12, 0, 0});
    DISPDRV_RAVO_writeToSharedMem();
  }
  if (cState.currentNode != 0) state.SkipWithError("not on the first menu page");
  leave_setup();
  stop_panel();
}
BENCHMARK(BM_PanelMenuPage)->Unit(benchmark::kMicrosecond);

void BM_PanelMenuNumericEdit(benchmark::State& state) {
  start_panel();
  // BASIC SETUP, then PT PRIMARY.
  serve({7, 3, 12, 1, 12, 3, 12, 3, 12, 1, 12});
  for (auto _ : state) {
    FrameworkLock lock;
    DIS_TSK_HandleMessage(DispMessage{20, 0, 0});
    DISPDRV_RAVO_writeToSharedMem();
  }
  if (cState.accessMode != DIS_CON_CHANGE) state.SkipWithError("no edit under way");
  leave_setup();
  stop_panel();
}
BENCHMARK(BM_PanelMenuNumericEdit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
