#pragma once

// What the rk4 benchmarks share: the engine's rk4 run of a model and a hand-written RK4 of a
// system, both over `steps` output steps of 1/steps from 0 to 1, and their figure per unit (a
// state, a block) and step.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kinds/block_factory.h"
#include "model/component_type.h"
#include "model/sim_model.h"
#include "sim/sim_database.h"
#include "sim/sim_engine.h"
#include "sim/sim_run.h"
#include "support/recording_frontend.h"

namespace tarn::bench {

inline void CountPerUnitStep(benchmark::State& state, const std::string& counter,
                             double unit_steps) {
  state.counters[counter] =
      benchmark::Counter(unit_steps * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One input of a block added by AddBlock and the output its line comes from ("" for none).
struct FedInput {
  std::string name;
  std::string source;
};

// Adds the block `name` of kind `code` with `inputs` fed as they say, one output `output` and
// `settings` (none: the kind's defaults).
inline TarnComponent& AddBlock(SimModel& model, Frontend& frontend, std::int32_t code,
                               const std::string& name, const std::vector<FedInput>& inputs,
                               const std::string& output,
                               const std::vector<SettingValue>& settings = {}) {
  auto block = CreateBlock(code);
  block->DefineName(name);
  for (const FedInput& input : inputs) {
    block->AddInput(nullptr, frontend, input.name, kVariableDouble, 0);
    if (input.source.empty()) continue;
    ConnLine line;
    line.outport = input.source;
    line.inport = name + "." + input.name;
    model.AddConnection(line);
  }
  block->AddOutput(nullptr, frontend, output, kVariableDouble);
  if (!settings.empty()) block->SetSettings(settings);
  TarnComponent& added = *block;
  model.AddComponent(std::move(block));
  return added;
}

// A constant 1, "One", then `count` blocks of the kind `code` with `settings` (none: the
// kind's defaults), each of one input and one output and reading the one before.
inline void BuildChain(SimModel& model, Frontend& frontend, int count, std::int32_t code,
                       const std::vector<SettingValue>& settings, const char* input,
                       const char* output) {
  AddBlock(model, frontend, kTypeConstant, "One", {}, "y", {1.0});
  std::string previous = "One.y";
  for (int k = 0; k < count; ++k) {
    const std::string name = "B" + std::to_string(k);
    AddBlock(model, frontend, code, name, {{input, previous}}, output, settings);
    previous = name + "." + output;
  }
}

// Runs the model that `build` makes (given the model and a frontend) with `settings`, which
// must make `rows` output rows, and counts the time per one of `unit_steps`.
template <class Build>
void EngineRun(benchmark::State& state, const SimSettings& settings, std::int64_t rows,
               const std::string& counter, double unit_steps, Build build) {
  testing::RecordingFrontend frontend;
  frontend.record_steps = false;
  SimModel model;
  SimDatabase database;
  SimEngine engine(model, database);
  build(model, frontend);
  for (auto _ : state) {
    if (RunSimulation(engine, settings, RunContext{frontend, ""}) != RunOutcome::Complete ||
        engine.steps_done != rows) {
      state.SkipWithError("run failed");
      break;
    }
    benchmark::DoNotOptimize(engine.output_values[0]);
  }
  CountPerUnitStep(state, counter, unit_steps);
}

// The same under rk4 over `steps` output steps of 1/steps from 0 to 1.
template <class Build>
void EngineRk4(benchmark::State& state, int steps, const std::string& counter, double units,
               Build build) {
  SimSettings settings{0, 1.0, 1.0 / steps};
  settings.solver = Solver::kRk4;
  EngineRun(state, settings, steps + 1, counter, units * steps, build);
}

// The classical RK4 of dx/dt = f(x, dx), `states` states from 0.
template <class F>
void HandRk4(benchmark::State& state, int steps, std::size_t states, const std::string& counter,
             double units, F f) {
  std::vector<double> x(states), k1(states), k2(states), k3(states), k4(states), stage(states);
  const double h = 1.0 / steps;
  for (auto _ : state) {
    std::fill(x.begin(), x.end(), 0.0);
    for (int s = 0; s < steps; ++s) {
      f(x, k1);
      for (std::size_t j = 0; j < states; ++j) stage[j] = x[j] + 0.5 * h * k1[j];
      f(stage, k2);
      for (std::size_t j = 0; j < states; ++j) stage[j] = x[j] + 0.5 * h * k2[j];
      f(stage, k3);
      for (std::size_t j = 0; j < states; ++j) stage[j] = x[j] + h * k3[j];
      f(stage, k4);
      for (std::size_t j = 0; j < states; ++j) {
        x[j] += h / 6 * (k1[j] + 2 * (k2[j] + k3[j]) + k4[j]);
      }
    }
    benchmark::DoNotOptimize(x.back());
  }
  CountPerUnitStep(state, counter, units * steps);
}

}  // namespace tarn::bench
