// rk4 on a chain of integrators beside a hand-written RK4 of the same system, per state and
// step: x0' = 1, xk' = x(k-1).

#include <benchmark/benchmark.h>

#include <vector>

#include "model/component_type.h"
#include "ratio.h"
#include "rk4_bench.h"

namespace {

using namespace tarn;

constexpr int kStates = 1000;
constexpr int kSteps = 1000;

void BM_EngineRk4(benchmark::State& state) {
  bench::EngineRk4(state, kSteps, "ns_per_state_step", kStates,
                   [](SimModel& model, Frontend& frontend) {
                     bench::BuildChain(model, frontend, kStates, kTypeIntegrator, {}, "u", "y");
                   });
}
BENCHMARK(BM_EngineRk4)->Unit(benchmark::kMillisecond);

void BM_HandRk4(benchmark::State& state) {
  bench::HandRk4(state, kSteps, kStates, "ns_per_state_step", kStates,
                 [](const std::vector<double>& x, std::vector<double>& dx) {
                   dx[0] = 1.0;
                   for (std::size_t k = 1; k < x.size(); ++k) dx[k] = x[k - 1];
                 });
}
BENCHMARK(BM_HandRk4)->Unit(benchmark::kMillisecond);

TARN_BENCH_RATIO("rk4 on 1,000 integrators / hand-written RK4, per state-step", "BM_EngineRk4",
                 "BM_HandRk4");

}  // namespace
