// Chains of the math kinds (gain, divide, a math function, min/max and an expression) under the
// list solver, each beside a hand-written loop of the same formula, per block and output step.
// The runs are long, so that a run's start (an expression's parser, some 15 µs a block) weighs
// little in the figure of a step.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "model/component_type.h"
#include "model/sim_model.h"
#include "ratio.h"
#include "rk4_bench.h"

namespace {

using namespace tarn;

constexpr int kBlocks = 100;
constexpr int kSteps = 10000;
constexpr double kStep = 1.0 / kSteps;
constexpr double kBlockSteps = static_cast<double>(kBlocks) * kSteps;

constexpr double kGain = 0.999;
// What the second input of a two-input block reads, unconnected.
constexpr double kSecond = 0.5;

// The constant 1, then kBlocks blocks of `code` with `settings`, each reading the one before at
// its first input; a second input, where the kind takes one, is left to its default.
void BuildChain(SimModel& model, Frontend& frontend, std::int32_t code,
                const std::vector<SettingValue>& settings, bool second_input) {
  bench::BuildChain(model, frontend, kBlocks, code, settings, "u1", "y");
  if (!second_input) return;
  for (std::size_t b = 1; b < model.components.size(); ++b) {
    model.components[b]->AddInput(&model, frontend, "u2", kVariableDouble, kSecond);
  }
}

void BM_KindList(benchmark::State& state, std::int32_t code, std::vector<SettingValue> settings,
                 bool second_input) {
  bench::EngineRun(state, SimSettings{0, 1.0 - 0.5 * kStep, kStep}, kSteps, "ns_per_block_step",
                   kBlockSteps, [&](SimModel& model, Frontend& frontend) {
                     BuildChain(model, frontend, code, settings, second_input);
                   });
}

// The sum of one input: what any block costs the engine, beside which a kind's own work shows.
BENCHMARK_CAPTURE(BM_KindList, Sum, kTypeSum, {}, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KindList, Gain, kTypeGain, {kGain}, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KindList, Divide, kTypeDivide, {}, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KindList, MathFunctionSin, kTypeMathFunction, {std::string("sin")}, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KindList, MathFunctionAbs, kTypeMathFunction, {std::string("abs")}, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KindList, MinMax, kTypeMinMax, {std::string("max")}, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KindList, Expression, kTypeExpression, {std::string("sin(u1)*u2 + t")}, true)
    ->Unit(benchmark::kMillisecond);

// The chain's formula written out: y[b] = f(y[b-1], second, t) from the constant down.
template <class Formula>
void HandChain(benchmark::State& state, Formula f) {
  std::vector<double> y(kBlocks);
  double second = kSecond;
  double one = 1.0;
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s) {
      const double t = s * kStep;
      // As the engine's: nothing it reads is known to the compiler ahead of the step.
      benchmark::DoNotOptimize(second);
      benchmark::DoNotOptimize(one);
      double u = one;
      for (std::size_t b = 0; b < kBlocks; ++b) {
        y[b] = f(u, second, t);
        u = y[b];
      }
      benchmark::DoNotOptimize(y.data());
    }
    benchmark::DoNotOptimize(y.back());
  }
  bench::CountPerUnitStep(state, "ns_per_block_step", kBlockSteps);
}

BENCHMARK_CAPTURE(HandChain, Gain, [](double u, double, double) {
  return kGain * u;
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HandChain, Divide, [](double u, double v, double) {
  return u / v;
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HandChain, Sin, [](double u, double, double) {
  return std::sin(u);
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HandChain, Abs, [](double u, double, double) {
  return std::fabs(u);
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HandChain, Max, [](double u, double v, double) {
  return u < v ? v : u;
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HandChain, Expression, [](double u, double v, double t) {
  return std::sin(u) * v + t;
})->Unit(benchmark::kMillisecond);

TARN_BENCH_RATIO("gains under list / hand-written loop, per block-step", "BM_KindList/Gain",
                 "HandChain/Gain");
TARN_BENCH_RATIO("gains / sums of one input under list, per block-step", "BM_KindList/Gain",
                 "BM_KindList/Sum");
TARN_BENCH_RATIO("dividers under list / hand-written loop, per block-step", "BM_KindList/Divide",
                 "HandChain/Divide");
TARN_BENCH_RATIO("math functions (sin) under list / hand-written loop, per block-step",
                 "BM_KindList/MathFunctionSin", "HandChain/Sin");
TARN_BENCH_RATIO("math functions (abs) under list / hand-written loop, per block-step",
                 "BM_KindList/MathFunctionAbs", "HandChain/Abs");
TARN_BENCH_RATIO("min/max (max of 2) under list / hand-written loop, per block-step",
                 "BM_KindList/MinMax", "HandChain/Max");
TARN_BENCH_RATIO("expressions sin(u1)*u2 + t under list / hand-written loop, per block-step",
                 "BM_KindList/Expression", "HandChain/Expression");

}  // namespace
