// The front panel's draws as the display thread does them, each under the
// framework lock after a full start-up: one dialog served (code 17), the
// harmonics chart rasterized and shown, and an "All Segments" screen served
// (code 18 with a Show flag for a Display module of type 25).
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "display/dis_tsk.h"
#include "display/dispdrv.h"
#include "display/screen.h"
#include "framework/anydata.h"
#include "framework/common.h"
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
    AnyData_Set_Handle_POINT(&a, 0x1D00);
    Map2(169, 1500, &a, REQUESTER_INTERNAL);
    a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_UINT16_POINT(&a, 25);
    Map2(31673, 30014, &a, REQUESTER_INTERNAL);
  }
  for (auto _ : state) {
    FrameworkLock lock;
    DIS_TSK_HandleMessage(DispMessage{18, 0x1D00, 0x8000});
    DISPDRV_RAVO_writeToSharedMem();
  }
  if (DISPDRVscreen.data[0] != 0xFF) state.SkipWithError("the All Segments screen was not drawn");
  stop_panel();
}
BENCHMARK(BM_PanelAllSegments)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
