// An XY plot recording its two inputs for 4 * 10^6 steps against the curve monitor recording
// the same two, both kept in memory: the XY plot's thinned trace beside the monitor's scale
// bounds. Then drawing each of them from such a record, the XY plot's trace being full.

#include <benchmark/benchmark.h>

#include "draw/curve_drawing.h"
#include "draw/xy_drawing.h"
#include "kinds/tarn_output_xyplot.h"
#include "ratio.h"
#include "support/recording_frontend.h"

namespace {

using namespace tarn;

constexpr std::size_t kSteps = 4'000'000;

// Cheap values whose extremes keep growing, so that the monitor's scale moves and the plot's
// points spread; the cost of computing them stays small beside recording.
inline void Values(std::size_t k, double& time, double* values) {
  time = static_cast<double>(k) * 1e-3;
  const double r = 1.0 + 1e-6 * static_cast<double>(k);
  values[0] = r * (static_cast<double>(k & 1023) - 512.0);
  values[1] = r * (static_cast<double>((k * 7) & 1023) - 512.0);
}

// Steps `monitor` over the whole run, everything in memory.
void Record(Tarn_output_monitor& monitor, testing::RecordingFrontend& frontend) {
  MonitorRecord::Storage storage;
  storage.memory_budget = std::size_t{1} << 30;
  monitor.record.set_storage(storage);
  MonitorRecord::SetProcessMemoryBudget(std::size_t{1} << 31);
  TarnComponent& block = monitor;
  block.Init(RunContext{frontend, ""});
  double inputs[2];
  double time = 0;
  for (std::size_t k = 0; k < kSteps; ++k) {
    Values(k, time, inputs);
    block.Step(time, 1e-3, inputs, nullptr);
  }
}

template <class Kind>
void BM_Recording(benchmark::State& state) {
  testing::RecordingFrontend frontend;
  frontend.record_steps = false;
  Kind monitor;
  for (const char* name : {"x", "y"}) monitor.AddInput(nullptr, frontend, name, 1001, 0);
  for (auto _ : state) {
    Record(monitor, frontend);
    state.PauseTiming();
    if (monitor.record.size() != kSteps || !frontend.messages.empty()) {
      state.SkipWithError("recording stopped");
      break;
    }
    monitor.Release();
    state.ResumeTiming();
  }
  MonitorRecord::SetProcessMemoryBudget(MonitorRecord::kProcessMemoryBudget);
}
BENCHMARK(BM_Recording<Tarn_output_xyplot>)
    ->Name("BM_XYPlotRecording")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recording<Tarn_output_monitor>)
    ->Name("BM_MonitorRecordingTwoInputs")
    ->Unit(benchmark::kMillisecond);

template <class Kind, class Draw>
void Drawing(benchmark::State& state, Draw draw) {
  testing::RecordingFrontend frontend;
  frontend.record_steps = false;
  Kind monitor;
  for (const char* name : {"x", "y"}) monitor.AddInput(nullptr, frontend, name, 1001, 0);
  Record(monitor, frontend);
  for (auto _ : state) {
    const DisplayList list = draw(monitor);
    benchmark::DoNotOptimize(list.items.data());
  }
  MonitorRecord::SetProcessMemoryBudget(MonitorRecord::kProcessMemoryBudget);
}

void BM_XYPlotDrawing(benchmark::State& state) {
  Drawing<Tarn_output_xyplot>(state, [](const Tarn_output_xyplot& plot) {
    return DrawXYPlot(plot, kCurveWindowWidth, kCurveWindowHeight);
  });
}
BENCHMARK(BM_XYPlotDrawing)->Unit(benchmark::kMillisecond);

void BM_MonitorDrawingTwoInputs(benchmark::State& state) {
  Drawing<Tarn_output_monitor>(state, [](const Tarn_output_monitor& monitor) {
    return DrawMonitorCurves(monitor, kCurveWindowWidth, kCurveWindowHeight);
  });
}
BENCHMARK(BM_MonitorDrawingTwoInputs)->Unit(benchmark::kMillisecond);

}  // namespace

TARN_BENCH_RATIO("XY plot / curve monitor, recording two inputs per step (target at most 1.3)",
                 "BM_XYPlotRecording", "BM_MonitorRecordingTwoInputs");
TARN_BENCH_RATIO("XY plot / curve monitor, drawing 4 * 10^6 steps at the window's size",
                 "BM_XYPlotDrawing", "BM_MonitorDrawingTwoInputs");
