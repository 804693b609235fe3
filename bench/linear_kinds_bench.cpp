// rk4 on a chain of first-order lags, of second-order transfer functions and of the same as
// state-space blocks, each beside a hand-written RK4 of its formula, per block and step. Each
// block reads the one before it; the first reads a constant 1.

#include <benchmark/benchmark.h>

#include <vector>

#include "model/component_type.h"
#include "ratio.h"
#include "rk4_bench.h"

namespace {

using namespace tarn;

// One run is 200 * 1000 = 200000 block-steps, the unit in which the engine and the hand-written
// loops are compared.
constexpr int kBlocks = 200;
constexpr int kSteps = 1000;
constexpr const char* kCounter = "ns_per_block_step";

// 4 / (s^2 + 0.5 s + 4): den's normalised coefficients and the output's, by state.
constexpr double kAlpha[2] = {4.0, 0.5};
// The output is 4 * x[0] + 0 * x[1]: the numerator has no s term.
constexpr double kGamma[2] = {4.0, 0.0};

// `input` and `output` are the port names the chain is joined by; they differ between kinds, "u"
// and "y" against "u1" and "y1".
void RunChain(benchmark::State& state, std::int32_t code, const std::vector<SettingValue>& settings,
              const char* input, const char* output) {
  bench::EngineRk4(state, kSteps, kCounter, kBlocks, [&](SimModel& model, Frontend& frontend) {
    bench::BuildChain(model, frontend, kBlocks, code, settings, input, output);
  });
}

void BM_LagChainRk4(benchmark::State& state) {
  // Gain 1 and time constant 0.5, the same values as in BM_HandLagRk4; change both together or the
  // ratio compares different systems.
  RunChain(state, kTypeFirstOrderLag, {1.0, 0.5}, "u", "y");
}
BENCHMARK(BM_LagChainRk4)->Unit(benchmark::kMillisecond);

void BM_TransferFunctionChainRk4(benchmark::State& state) {
  // Coefficients run from the highest power down: 4 over 1 s^2 + 0.5 s + 4.
  RunChain(state, kTypeTransferFunction, {std::vector<double>{4}, std::vector<double>{1, 0.5, 4}},
           "u", "y");
}
BENCHMARK(BM_TransferFunctionChainRk4)->Unit(benchmark::kMillisecond);

void BM_StateSpaceChainRk4(benchmark::State& state) {
  // A, B, C and D of the same transfer function, matrices row by row: the second row of A holds -4
  // and -0.5, the negated kAlpha.
  RunChain(state, kTypeStateSpace,
           {Matrix{2, 2, {0, 1, -4, -0.5}}, Matrix{2, 1, {0, 1}}, Matrix{1, 2, {4, 0}},
            Matrix{1, 1, {0}}, std::vector<double>{}},
           "u1", "y1");
}
BENCHMARK(BM_StateSpaceChainRk4)->Unit(benchmark::kMillisecond);

void BM_HandLagRk4(benchmark::State& state) {
  // One state per lag, so kBlocks states.
  bench::HandRk4(state, kSteps, kBlocks, kCounter, kBlocks,
                 [](const std::vector<double>& x, std::vector<double>& dx) {
                   const double gain = 1.0, tau = 0.5;
                   double u = 1.0;
                   for (std::size_t k = 0; k < x.size(); ++k) {
                     dx[k] = (gain * u - x[k]) / tau;
                     // A lag's output is its state, so the next one reads x[k] of the same RK4
                     // stage, not a value just computed. With all states 0, dx[0] = (1 - 0) / 0.5
                     // = 2 and the other derivatives are 0.
                     u = x[k];
                   }
                 });
}
BENCHMARK(BM_HandLagRk4)->Unit(benchmark::kMillisecond);

void BM_HandTransferFunctionRk4(benchmark::State& state) {
  // Two states per block, stored side by side: block b owns x[2b] and x[2b + 1].
  bench::HandRk4(state, kSteps, 2 * kBlocks, kCounter, kBlocks,
                 [](const std::vector<double>& x, std::vector<double>& dx) {
                   double u = 1.0;
                   for (std::size_t k = 0; k < x.size(); k += 2) {
                     dx[k] = x[k + 1];
                     // At rest with u = 1, x[k] is 0.25 and x[k + 1] is 0: the derivative is 1 - 4
                     // * 0.25 = 0 and the output 4 * 0.25 = 1, so each block passes the constant
                     // on unchanged.
                     dx[k + 1] = u - (kAlpha[0] * x[k] + kAlpha[1] * x[k + 1]);
                     u = kGamma[0] * x[k] + kGamma[1] * x[k + 1];
                   }
                 });
}
BENCHMARK(BM_HandTransferFunctionRk4)->Unit(benchmark::kMillisecond);

void BM_HandStateSpaceRk4(benchmark::State& state) {
  bench::HandRk4(state, kSteps, 2 * kBlocks, kCounter, kBlocks,
                 [](const std::vector<double>& x, std::vector<double>& dx) {
                   // The products are written out in full, zeros included, to match a block that
                   // takes general matrices; D is 0 and has no term.
                   const double a[2][2] = {{0, 1}, {-4, -0.5}}, b[2] = {0, 1}, c[2] = {4, 0};
                   double u = 1.0;
                   for (std::size_t k = 0; k < x.size(); k += 2) {
                     for (int i = 0; i < 2; ++i) {
                       dx[k + i] = a[i][0] * x[k] + a[i][1] * x[k + 1] + b[i] * u;
                     }
                     // Assigned only after both derivatives, which still need this block's own
                     // input.
                     u = c[0] * x[k] + c[1] * x[k + 1];
                   }
                 });
}
BENCHMARK(BM_HandStateSpaceRk4)->Unit(benchmark::kMillisecond);

// Both names must match the registered benchmarks.
TARN_BENCH_RATIO("rk4 on 200 lags / hand-written RK4, per block-step", "BM_LagChainRk4",
                 "BM_HandLagRk4");
TARN_BENCH_RATIO("rk4 on 200 transfer functions of 2nd order / hand-written RK4, per block-step",
                 "BM_TransferFunctionChainRk4", "BM_HandTransferFunctionRk4");
TARN_BENCH_RATIO("rk4 on 200 state-space blocks of 2nd order / hand-written RK4, per block-step",
                 "BM_StateSpaceChainRk4", "BM_HandStateSpaceRk4");

}  // namespace
