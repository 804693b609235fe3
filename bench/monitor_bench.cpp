// A monitor recording four inputs for 10^7 steps against appending the same values to vectors
// reserved in advance: once with the default budgets, so that most samples go to the temporary
// file, and once with everything kept in memory. Then what drawing such a record costs.

#include <benchmark/benchmark.h>

#include <vector>

#include "kinds/tarn_output_monitor.h"
#include "ratio.h"
#include "sim/monitor_record.h"
#include "support/recording_frontend.h"

namespace {

using namespace tarn;

constexpr std::size_t kSteps = 10'000'000;
constexpr std::size_t kInputs = 4;

// Cheap values that keep the scale moving as a clock does.
inline void Values(std::size_t k, double& time, double* values) {
  time = static_cast<double>(k) * 1e-3;
  values[0] = time;
  values[1] = -0.5 * time;
  values[2] = static_cast<double>(k & 1023) - 512.0;
  values[3] = 1.0;
}

void RunMonitor(benchmark::State& state, std::size_t memory_budget) {
  testing::RecordingFrontend frontend;
  frontend.record_steps = false;
  Tarn_output_monitor monitor;
  for (const char* name : {"a", "b", "c", "d"}) monitor.AddInput(nullptr, frontend, name, 1001, 0);
  MonitorRecord::Storage storage;
  storage.memory_budget = memory_budget;
  monitor.record.set_storage(storage);
  if (memory_budget > MonitorRecord::kProcessMemoryBudget) {
    MonitorRecord::SetProcessMemoryBudget(memory_budget);
  }
  TarnComponent& block = monitor;
  double inputs[kInputs];
  double time = 0;
  for (auto _ : state) {
    state.PauseTiming();
    block.Init(RunContext{frontend, ""});
    state.ResumeTiming();
    for (std::size_t k = 0; k < kSteps; ++k) {
      Values(k, time, inputs);
      block.Step(time, 1e-3, inputs, nullptr);
    }
    state.PauseTiming();
    if (monitor.record.size() != kSteps || !frontend.messages.empty()) {
      state.SkipWithError("recording stopped");
      break;
    }
    block.Release();
    state.ResumeTiming();
  }
  MonitorRecord::SetProcessMemoryBudget(MonitorRecord::kProcessMemoryBudget);
}

void BM_MonitorSpilling(benchmark::State& state) {
  RunMonitor(state, MonitorRecord::kMemoryBudget);
}
BENCHMARK(BM_MonitorSpilling)->Unit(benchmark::kMillisecond);

void BM_MonitorInMemory(benchmark::State& state) {
  RunMonitor(state, std::size_t{1} << 30);
}
BENCHMARK(BM_MonitorInMemory)->Unit(benchmark::kMillisecond);

void BM_VectorAppend(benchmark::State& state) {
  double inputs[kInputs];
  double time = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<double>> columns(kInputs + 1);
    for (auto& column : columns) column.reserve(kSteps);
    state.ResumeTiming();
    for (std::size_t k = 0; k < kSteps; ++k) {
      Values(k, time, inputs);
      columns[0].push_back(time);
      for (std::size_t i = 0; i < kInputs; ++i) columns[i + 1].push_back(inputs[i]);
    }
    benchmark::DoNotOptimize(columns.data());
    benchmark::ClobberMemory();
    state.PauseTiming();
    columns.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_VectorAppend)->Unit(benchmark::kMillisecond);

// What a picture of the whole record asks per pixel column and curve: the extent, and the
// first and last sample, over 10^7 steps of which most are in the temporary file.
void BM_MonitorColumnExtents(benchmark::State& state) {
  constexpr std::size_t kColumns = 288;
  MonitorRecord record;
  record.Reset(kInputs);
  double inputs[kInputs];
  double time = 0;
  for (std::size_t k = 0; k < kSteps; ++k) {
    Values(k, time, inputs);
    record.Append(time, inputs);
  }
  for (auto _ : state) {
    double sum = 0;
    for (std::size_t curve = 0; curve < kInputs; ++curve) {
      for (std::size_t x = 0; x < kColumns; ++x) {
        const std::size_t first = kSteps * x / kColumns, last = kSteps * (x + 1) / kColumns;
        const auto extent = record.CurveExtent(curve, first, last);
        sum += extent.min + extent.max + record.Value(curve, first) + record.Value(curve, last - 1);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_MonitorColumnExtents)->Unit(benchmark::kMillisecond);

}  // namespace

TARN_BENCH_RATIO("monitor over 10^7 steps, spilling / vector push_back (target at most 1.5)",
                 "BM_MonitorSpilling", "BM_VectorAppend");
TARN_BENCH_RATIO("monitor over 10^7 steps, in memory / vector push_back (target at most 1.5)",
                 "BM_MonitorInMemory", "BM_VectorAppend");
