// Data-file sources playing back one CSV table, linearly interpolated or held, under list,
// each beside a hand-written loop of the same lookup, per block and output step. The engine's
// figure includes reading the file at each run's start, once per block.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kinds/block_factory.h"
#include "model/component_type.h"
#include "model/sim_model.h"
#include "ratio.h"
#include "rk4_bench.h"

namespace {

using namespace tarn;

constexpr int kBlocks = 100;
constexpr int kSteps = 10000;
constexpr double kStep = 1.0 / kSteps;
constexpr int kRows = 101;  // a row every 100 output steps
constexpr double kBlockSteps = static_cast<double>(kBlocks) * kSteps;

double RowTime(int row) {
  return static_cast<double>(row) / (kRows - 1);
}
double RowValue(int row) {
  return (row % 7) * 0.25 - 0.5;
}

// The table, written once to the temporary folder.
const std::string& TablePath() {
  static const std::string path = [] {
    const std::string file =
        (std::filesystem::temp_directory_path() / "tarn_data_file_bench.csv").string();
    std::ofstream out(file);
    out << "time,u\n";
    for (int r = 0; r < kRows; ++r) out << RowTime(r) << ',' << RowValue(r) << '\n';
    return file;
  }();
  return path;
}

void RunEngine(benchmark::State& state, const char* interpolation) {
  const SimSettings settings{0, 1.0 - 0.5 * kStep, kStep};
  bench::EngineRun(state, settings, kSteps, "ns_per_block_step", kBlockSteps,
                   [interpolation](SimModel& model, Frontend& frontend) {
                     for (int k = 0; k < kBlocks; ++k) {
                       auto block = CreateBlock(kTypeDataFile);
                       block->DefineName("D" + std::to_string(k));
                       block->AddOutput(nullptr, frontend, "u", kVariableDouble);
                       block->SetSettings({TablePath(), std::string(interpolation)});
                       model.AddComponent(std::move(block));
                     }
                   });
}

void BM_DataFileLinear(benchmark::State& state) {
  RunEngine(state, "linear");
}
BENCHMARK(BM_DataFileLinear)->Unit(benchmark::kMillisecond);

void BM_DataFileHold(benchmark::State& state) {
  RunEngine(state, "hold");
}
BENCHMARK(BM_DataFileHold)->Unit(benchmark::kMillisecond);

// Each block keeps the row it is in and moves on when the time passes the next one.
template <bool kHold>
void HandLookup(benchmark::State& state) {
  std::vector<double> t(kRows), v(kRows), y(kBlocks);
  for (int r = 0; r < kRows; ++r) {
    t[static_cast<std::size_t>(r)] = RowTime(r);
    v[static_cast<std::size_t>(r)] = RowValue(r);
  }
  std::vector<std::size_t> row(kBlocks);
  for (auto _ : state) {
    std::fill(row.begin(), row.end(), 0);
    for (int s = 0; s < kSteps; ++s) {
      const double time = s * kStep;
      for (std::size_t b = 0; b < kBlocks; ++b) {
        std::size_t& i = row[b];
        while (i + 2 < t.size() && time >= t[i + 1]) ++i;
        if constexpr (kHold) {
          y[b] = time >= t[i + 1] ? v[i + 1] : v[i];
        } else {
          const double w = (time - t[i]) / (t[i + 1] - t[i]);
          y[b] = v[i] + w * (v[i + 1] - v[i]);
        }
      }
      benchmark::DoNotOptimize(y.data());
    }
    benchmark::DoNotOptimize(y.back());
  }
  bench::CountPerUnitStep(state, "ns_per_block_step", kBlockSteps);
}

void BM_HandLinearLookup(benchmark::State& state) {
  HandLookup<false>(state);
}
BENCHMARK(BM_HandLinearLookup)->Unit(benchmark::kMillisecond);

void BM_HandHoldLookup(benchmark::State& state) {
  HandLookup<true>(state);
}
BENCHMARK(BM_HandHoldLookup)->Unit(benchmark::kMillisecond);

TARN_BENCH_RATIO("data files, linear, under list / hand-written lookup, per block-step",
                 "BM_DataFileLinear", "BM_HandLinearLookup");
TARN_BENCH_RATIO("data files, hold, under list / hand-written lookup, per block-step",
                 "BM_DataFileHold", "BM_HandHoldLookup");

}  // namespace
