// The module-execution thread's one-second pass with the default
// framework's nine IEC 61850 logical nodes, beside the same pass while the
// stand-in stack is not running, and the stand-in stack's own second (its
// folder scan and running work) on a drive of a temporary directory: a CID
// file configures deadbands for the MMXU, MSTA, MSQI and MHAI nodes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/main.h"
#include "bench_calls.h"
#include "netmods/iec61850glue.h"
#include "netmods/iec61850stack.h"
#include "support/cid_files.h"
#include "support/temp_drive.h"

namespace {

using namespace benchcalls;

// The meter after start-up, on a drive whose stack runs the CID file.
struct RunningStack {
  RunningStack() {
    start_meter();
    drive = std::make_unique<tempdrive::Drive>();
    IEC61850GLUE_resetStackStateForTest();
    IEC61850STACK_start();
    tempdrive::Drive::write(drive->user("/IEC61850/meter.cid"), cidfiles::cid());
    IEC61850STACK_pass();
    MAIN_module_execution_pass();  // the deadbands fetched
    IEC61850STACK_pass();          // and marked read
  }
  ~RunningStack() {
    IEC61850STACK_stop();
    IEC61850STACK_resetForTest();
    IEC61850GLUE_resetStackStateForTest();
    drive.reset();
    stop_meter();
  }
  std::unique_ptr<tempdrive::Drive> drive;
};

void BM_one_second_pass_stack_stopped(benchmark::State& state) {
  start_meter();
  IEC61850GLUE_resetStackStateForTest();
  for (auto _ : state) MAIN_module_execution_pass();
  stop_meter();
}
BENCHMARK(BM_one_second_pass_stack_stopped)->Unit(benchmark::kMicrosecond);

// The pass and the stack's second, as the two threads spend one second.
void BM_one_second_pass_stack_running(benchmark::State& state) {
  RunningStack stack;
  if (IEC61850GLUE_getIec61850StackState() != IEC61850GLUE_RUNNING) state.SkipWithError("the stack does not run");
  for (auto _ : state) {
    MAIN_module_execution_pass();
    IEC61850STACK_pass();
  }
}
BENCHMARK(BM_one_second_pass_stack_running)->Unit(benchmark::kMicrosecond);

void BM_stack_second(benchmark::State& state) {
  RunningStack stack;
  for (auto _ : state) IEC61850STACK_pass();
}
BENCHMARK(BM_stack_second)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
