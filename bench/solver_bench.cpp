// rk4 on a chain of integrators beside a hand-written RK4 of the same system, per state and
// step: x0' = 1, xk' = x(k-1).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "kinds/block_factory.h"
#include "kinds/kinds.h"
#include "model/component_type.h"
#include "model/sim_model.h"
#include "ratio.h"
#include "sim/sim_database.h"
#include "sim/sim_engine.h"
#include "sim/sim_run.h"
#include "support/recording_frontend.h"

namespace {

using namespace tarn;

constexpr int kStates = 1000;
constexpr int kSteps = 1000;
constexpr double kStateSteps = static_cast<double>(kStates) * kSteps;

void BuildIntegratorChain(SimModel& model, Frontend& frontend) {
  auto source = CreateBlock(kTypeConstant);
  source->DefineName("One");
  source->AddOutput(nullptr, frontend, "y", kVariableDouble);
  source->SetSettings({1.0});
  model.AddComponent(std::move(source));
  std::string previous = "One.y";
  for (int k = 0; k < kStates; ++k) {
    auto block = CreateBlock(kFirstReservedKindCode);
    const std::string name = "I" + std::to_string(k);
    block->DefineName(name);
    block->AddInput(nullptr, frontend, "u", kVariableDouble, 0);
    block->AddOutput(nullptr, frontend, "y", kVariableDouble);
    model.AddComponent(std::move(block));
    ConnLine line;
    line.outport = previous;
    line.inport = name + ".u";
    model.AddConnection(line);
    previous = name + ".y";
  }
}

void BM_EngineRk4(benchmark::State& state) {
  testing::RecordingFrontend frontend;
  frontend.record_steps = false;
  SimModel model;
  SimDatabase database;
  SimEngine engine(model, database);
  BuildIntegratorChain(model, frontend);
  SimSettings settings{0, 1.0, 1.0 / kSteps};
  settings.solver = Solver::kRk4;
  for (auto _ : state) {
    if (RunSimulation(engine, settings, RunContext{frontend, ""}) != RunOutcome::Complete ||
        engine.stats.accepted != kSteps) {
      state.SkipWithError("run failed");
      break;
    }
    benchmark::DoNotOptimize(engine.output_values[0]);
  }
  state.counters["ns_per_state_step"] =
      benchmark::Counter(kStateSteps * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineRk4)->Unit(benchmark::kMillisecond);

void Chain(const std::vector<double>& x, std::vector<double>& dx) {
  dx[0] = 1.0;
  for (std::size_t k = 1; k < x.size(); ++k) dx[k] = x[k - 1];
}

void BM_HandRk4(benchmark::State& state) {
  const std::size_t n = kStates;
  std::vector<double> x(n), k1(n), k2(n), k3(n), k4(n), stage(n);
  const double h = 1.0 / kSteps;
  for (auto _ : state) {
    std::fill(x.begin(), x.end(), 0.0);
    for (int s = 0; s < kSteps; ++s) {
      Chain(x, k1);
      for (std::size_t j = 0; j < n; ++j) stage[j] = x[j] + 0.5 * h * k1[j];
      Chain(stage, k2);
      for (std::size_t j = 0; j < n; ++j) stage[j] = x[j] + 0.5 * h * k2[j];
      Chain(stage, k3);
      for (std::size_t j = 0; j < n; ++j) stage[j] = x[j] + h * k3[j];
      Chain(stage, k4);
      for (std::size_t j = 0; j < n; ++j) x[j] += h / 6 * (k1[j] + 2 * (k2[j] + k3[j]) + k4[j]);
    }
    benchmark::DoNotOptimize(x.back());
  }
  state.counters["ns_per_state_step"] =
      benchmark::Counter(kStateSteps * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HandRk4)->Unit(benchmark::kMillisecond);

TARN_BENCH_RATIO("rk4 on 1,000 integrators / hand-written RK4, per state-step", "BM_EngineRk4",
                 "BM_HandRk4");

}  // namespace
