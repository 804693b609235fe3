// A run writing its rows through a file output block against a loop formatting the same rows
// with the same function and writing them with buffered fwrite.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/text_format.h"
#include "kinds/block_factory.h"
#include "kinds/tarn_output_filer.h"
#include "kinds/tarn_sources.h"
#include "model/component_type.h"
#include "model/sim_model.h"
#include "ratio.h"
#include "sim/sim_database.h"
#include "sim/sim_engine.h"
#include "sim/sim_run.h"
#include "support/recording_frontend.h"

namespace {

using namespace tarn;

// Rows per iteration on both sides: the run covers times 0 to 499999 in steps of 1, both ends
// included, and the loop counts as many.
constexpr int kSteps = 500000;
constexpr double kConstant = 2.5;
constexpr double kDefault = -1.25;

// The process id keeps two benchmark processes from writing the same file, and `name` keeps the
// two benchmarks apart; process 1234 gets tarn_bench_1234_filer.txt.
std::string BenchFile(const char* name) {
  return (std::filesystem::temp_directory_path() /
          ("tarn_bench_" + std::to_string(getpid()) + "_" + name + ".txt"))
      .string();
}

// Each iteration starts from an empty file, outside the timing.
void EmptyFile(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  // Mode "wb" cuts the file to zero length. The fwrite loop opens with "ab", so without this its
  // rows would pile up from one iteration to the next.
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
  state.ResumeTiming();
}

// The model is built once, and each iteration is a whole run, opening and writing the file
// included.
void BM_FilerRun(benchmark::State& state) {
  testing::RecordingFrontend frontend;
  frontend.record_steps = false;
  SimModel model;
  SimDatabase database;
  SimEngine engine(model, database);
  // A clock and a constant feed two inputs; the one between them reads its default.
  auto clock = CreateBlock(kTypeClock);
  clock->DefineName("Clock");
  clock->AddOutput(nullptr, frontend, "t", kVariableDouble);
  model.AddComponent(std::move(clock));
  auto constant = CreateBlock(kTypeConstant);
  constant->DefineName("K");
  constant->AddOutput(nullptr, frontend, "v", kVariableDouble);
  // Set through the block before the move below, which leaves `constant` null.
  static_cast<Tarn_source_const&>(*constant).value = kConstant;
  model.AddComponent(std::move(constant));
  auto filer = CreateBlock(kTypeFileOutput);
  filer->DefineName("F");
  filer->AddInput(nullptr, frontend, "a", kVariableDouble, 0);
  filer->AddInput(nullptr, frontend, "b", kVariableDouble, kDefault);
  filer->AddInput(nullptr, frontend, "c", kVariableDouble, 0);
  const std::string path = BenchFile("filer");
  static_cast<Tarn_output_filer&>(*filer).file_name = path;
  model.AddComponent(std::move(filer));
  // F.b is left out on purpose: it reads kDefault, the middle value of the hand-written row.
  for (const auto& [from, to] : {std::pair{"Clock.t", "F.a"}, std::pair{"K.v", "F.c"}}) {
    ConnLine line;
    line.outport = from;
    line.inport = to;
    model.AddConnection(line);
  }
  const SimSettings settings{0, kSteps - 1, 1};
  for (auto _ : state) {
    EmptyFile(state, path);
    // A run that ends early or takes another number of steps would falsify the time per row, so it
    // fails the benchmark. SkipWithError does not leave the loop; the break does.
    if (RunSimulation(engine, settings, RunContext{frontend, ""}) != RunOutcome::Complete ||
        engine.steps_done != kSteps) {
      state.SkipWithError("run failed");
      break;
    }
    frontend.opened_files.clear();
  }
  std::filesystem::remove(path);
  // Inverting the rate gives seconds per row: 0.1 s an iteration over 500000 rows is 2e-7, shown
  // as 200n.
  state.counters["ns_per_row"] =
      benchmark::Counter(static_cast<double>(kSteps) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilerRun)->Unit(benchmark::kMillisecond);

void BM_FormattedFwrite(benchmark::State& state) {
  const std::string path = BenchFile("fwrite");
  std::string line;
  for (auto _ : state) {
    EmptyFile(state, path);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
      state.SkipWithError("cannot open");
      break;
    }
    line = "\r\n/*-----------------------------------*\r\n * ";
    line += "2024, 03, 07, 14 : 05 :09";
    // The two tabs after Clock.t enclose an empty name, the column of the unconnected input.
    line += "\r\n *-----------------------------------*/\r\nsim_time\tClock.t\t\tK.v\t\r\n";
    std::fwrite(line.data(), 1, line.size(), file);
    double time = 0;
    for (int k = 0; k < kSteps; ++k, time = 1 + time) {
      // Clearing keeps the string's capacity, so rows after the first few need no allocation.
      line.clear();
      AppendFixed(line, time);
      line += '\t';
      // After the leading time come a, b and c in port order: the clock's time again, -1.25 and
      // 2.5, each followed by a tab.
      for (const double value : {time, kDefault, kConstant}) {
        AppendFixed(line, value);
        line += '\t';
      }
      line += "\r\n";
      std::fwrite(line.data(), 1, line.size(), file);
    }
    // Closing inside the timed loop counts the flush of the last buffered rows.
    std::fclose(file);
  }
  std::filesystem::remove(path);
  state.counters["ns_per_row"] =
      benchmark::Counter(static_cast<double>(kSteps) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FormattedFwrite)->Unit(benchmark::kMillisecond);

}  // namespace

TARN_BENCH_RATIO("file output run / formatting and fwrite (target at most 1.3)", "BM_FilerRun",
                 "BM_FormattedFwrite");
