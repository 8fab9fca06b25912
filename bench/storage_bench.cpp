// The COMTRADE writer's cost: one event of six "16x96" channels written as
// its .cfg/.dat pair through the user-file interface (paths, limits, flash
// credits, 512-byte buffered writes over the drive's kit), beside the same
// bytes written with plain 512-byte writes into a folder of the host.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/record_fields.h"
#include "measure/wfscale.h"
#include "storage/cmt.h"
#include "storage/cmtfile.h"
#include "storage/flshacct.h"
#include "storage/ufsi.h"
#include "support/temp_drive.h"

namespace {

using record_field::put;

constexpr uint16_t kChannels = 6;
// Eight samples a half cycle over 192 half cycles are the 16 samples a cycle and 96 cycles of
// "16x96".
constexpr uint16_t kSamples = 8;
constexpr uint16_t kHalfCycles = 192;
// A slot holds one half cycle: 10 bytes ahead of the samples, then 8 samples of two bytes, 26
// bytes in all.
constexpr uint32_t kSlotSize = 2 * kSamples + 10;
// 51 bytes of headers and 192 slots of 26 bytes make 5043 bytes a channel; with the 4 bytes in
// front, the six channels take 30262.
constexpr uint32_t kRecordSize = 51 + kHalfCycles * kSlotSize;

// An event of six channels, every recorder triggered, as the module closes
// it (waveform headers of "16x96", demo-like samples), and its information.
struct Event {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(4 + kChannels * kRecordSize, 0);
  CmtEventInfo info;
  Event() {
    info.connected = kChannels;
    info.samples = kSamples;
    info.half_cycles = kHalfCycles;
    const char* units[] = {"V", "V", "V", "A", "A", "A"};
    for (uint16_t c = 0; c < kChannels; ++c) {
      // The codes run 0, 1, 2, 4, 5, 6: the three current channels skip code 3.
      info.codes[c] = c < 3 ? c : static_cast<uint16_t>(c + 1);
      info.units[c] = units[c];
      info.primary[c] = c < 3 ? 120.0f : 5.0f;
      info.secondary[c] = info.primary[c];
      uint8_t* r = buffer.data() + 4 + c * kRecordSize;
      put<uint32_t>(r, 1);
      // The waveform header starts 21 bytes into the record, so its 30 bytes end at offset 51,
      // where the first slot begins. The sizes put here must agree with the constants used to lay
      // out the slots below.
      uint8_t* h = r + 21;
      put<uint16_t>(h + 2, kHalfCycles);
      put<float>(h + 4, 960.0f);
      put<uint16_t>(h + 14, kHalfCycles);
      put<uint16_t>(h + 16, kSamples);
      put<uint16_t>(h + 18, static_cast<uint16_t>(kSlotSize));
      put<uint16_t>(h + 20, 1);
      // The values differ by channel, slot and sample, and peak at 5000 + 600 + 7 = 5607, well
      // inside an int16_t.
      for (uint32_t s = 0; s < kHalfCycles; ++s)
        for (uint32_t j = 0; j < kSamples; ++j)
          put<int16_t>(r + 51 + s * kSlotSize + 10 + 2 * j, static_cast<int16_t>(1000 * c + 100 * (s % 7) + j));
    }
    for (uint16_t g = 0; g < MAP3_WF_GAIN_CODES; ++g) info.figures[g] = Map3GainFigures{0, 690.0f, 1.0f};
    // Comes last, since it takes both the filled records and the completed info.
    cmt_prepareEvent(buffer.data(), info);
  }
};

// Built once on the first call and shared by both benchmarks, which call it ahead of their loops
// so that the building is not timed.
const Event& event() {
  static const Event e;
  return e;
}

void BM_ComtradePairThroughUserFiles(benchmark::State& state) {
  tempdrive::Drive drive;
  // The order matters: the drive has to be up before the writer registers as a file user, and the
  // registration comes before its change of directory. The first failure stops the chain.
  if (!drive.started() || UFSI_becomeFileUser(FsCaller::ComtradeWriter) != 0 ||
      UFSI_changeWorkingDirectory(FsCaller::ComtradeWriter, "/COMTRADE_1") != 0) {
    state.SkipWithError("no drive");
    return;
  }
  // The data file size is 192 half cycles * 8 samples * (8 + 2 * 6) bytes = 30720, the same figure
  // the throughput below is counted with.
  UFSI_initCmtUfsi(CMT_CONFIGURATION_FILE_SIZE, kHalfCycles * (2 * kChannels + 8) * kSamples, CMT_MAX_DEPTH, 0);
  const Event& e = event();
  uint16_t number = 0;
  for (auto _ : state) {
    if (!cmt_writeEventFiles(e.buffer.data(), e.info, number)) {
      state.SkipWithError("the pair was not written");
      break;
    }
    // Once CMT_MAX_DEPTH pairs exist, the folder is emptied and the flash accounting set back with
    // the clock stopped, so the numbers can start again from 0 and the clean-up does not count as
    // writing.
    if (++number == CMT_MAX_DEPTH) {
      state.PauseTiming();
      UFSI_deleteAllFilesInDir(FsCaller::ComtradeWriter, "/COMTRADE_1");
      FLSHACCT_factoryInit();
      number = 0;
      state.ResumeTiming();
    }
  }
  // Counts the .dat bytes alone, as the plain benchmark does, so the two rates compare directly;
  // the .cfg adds time but no bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (kHalfCycles * kSamples * (8 + 2 * kChannels)));
}
BENCHMARK(BM_ComtradePairThroughUserFiles);

// The same bytes, each file opened, written in 512-byte writes and closed.
void BM_ComtradePairPlainWrites(benchmark::State& state) {
  tempdrive::Drive drive(false);
  const std::string folder = drive.directory();
  const Event& e = event();
  // Both texts are made before the loop, so the loop times the file writes and not the formatting,
  // which the other benchmark leaves to cmt_writeEventFiles.
  const std::string cfg = cmt_configurationText(e.buffer.data(), e.info);
  const std::vector<uint8_t> dat = cmt_dataFile(e.buffer.data(), e.info);
  auto write_file = [](const std::string& path, const uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t at = 0; ok && at < size; at += 512) {
      // The last write takes the remainder: 1300 bytes go out as 512, 512 and 276. A short write
      // counts as a failure and is not resumed.
      const std::size_t n = std::min<std::size_t>(512, size - at);
      ok = ::write(fd, data + at, n) == static_cast<ssize_t>(n);
    }
    // The close stands first so that the descriptor is released even after a failed write.
    return ::close(fd) == 0 && ok;
  };
  uint16_t number = 0;
  for (auto _ : state) {
    char name[32];
    cmt_fileName(name, sizeof name, number, "");
    const std::string base = folder + "/" + name;
    if (!write_file(base + ".cfg", reinterpret_cast<const uint8_t*>(cfg.data()), cfg.size()) ||
        !write_file(base + ".dat", dat.data(), dat.size())) {
      state.SkipWithError("the pair was not written");
      break;
    }
    if (++number == CMT_MAX_DEPTH) {
      state.PauseTiming();
      // Removes the pairs by the names they were written under, 0 to number - 1, before the count
      // restarts.
      for (uint16_t k = 0; k < number; ++k) {
        cmt_fileName(name, sizeof name, k, "");
        ::unlink((folder + "/" + name + ".cfg").c_str());
        ::unlink((folder + "/" + name + ".dat").c_str());
      }
      number = 0;
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(dat.size()));
}
BENCHMARK(BM_ComtradePairPlainWrites);

}  // namespace

BENCHMARK_MAIN();
