// Chains of derivatives, transport delays, discrete transfer functions, discrete integrators and
// discrete state-space blocks from a constant, under list and rk4, each beside a hand-written
// loop of its formula, per block and output step.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kinds/block_factory.h"
#include "model/component_type.h"
#include "model/sim_model.h"
#include "ratio.h"
#include "rk4_bench.h"

namespace {

using namespace tarn;

constexpr int kBlocks = 1000;
constexpr int kSteps = 1000;
constexpr double kStep = 1.0 / kSteps;
constexpr double kBlockSteps = static_cast<double>(kBlocks) * kSteps;

constexpr double kTau = 0.1;
// 10.5 output steps: every output interpolates between two samples.
constexpr double kDelay = 10.5 * kStep;
constexpr std::array kNum{0.2, 0.1, 0.05}, kDen{1.0, -0.5, 0.2};
constexpr double kGain = 2.0;
constexpr std::array kA{0.5, 0.1, -0.2, 0.3};
constexpr std::array kB{1.0, 0.5};
constexpr std::array kC{1.0, -1.0};
constexpr double kD = 0.25;

std::vector<SettingValue> SettingsOf(std::int32_t type) {
  switch (type) {
    case kTypeDerivative:
      return {kTau};
    case kTypeTransportDelay:
      return {kDelay, 0.0};
    case kTypeDiscreteTransferFunction:
      return {std::vector<double>(kNum.begin(), kNum.end()),
              std::vector<double>(kDen.begin(), kDen.end()), kStep};
    case kTypeDiscreteIntegrator:
      return {kGain, 0.0, kStep, std::string("trapezoidal")};
    default:
      return {Matrix{2, 2, {kA.begin(), kA.end()}},
              Matrix{2, 1, {kB.begin(), kB.end()}},
              Matrix{1, 2, {kC.begin(), kC.end()}},
              Matrix{1, 1, {kD}},
              std::vector<double>{},
              kStep};
  }
}

// A chain of derivatives would grow as (1 / tau)^k: kBlocks of them side by side, each of the
// constant.
void BuildDerivatives(SimModel& model, Frontend& frontend) {
  bench::BuildChain(model, frontend, 0, kTypeDerivative, {}, "u", "y");
  for (int k = 0; k < kBlocks; ++k) {
    bench::AddBlock(model, frontend, kTypeDerivative, "B" + std::to_string(k), {{"u", "One.y"}},
                    "y", {kTau});
  }
}

void RunChain(benchmark::State& state, std::int32_t type, Solver solver) {
  SimSettings settings{0, 1.0 - 0.5 * kStep, kStep};
  settings.solver = solver;
  const bool ports_numbered = type == kTypeDiscreteStateSpace;
  bench::EngineRun(state, settings, kSteps, "ns_per_block_step", kBlockSteps,
                   [&](SimModel& model, Frontend& frontend) {
                     if (type == kTypeDerivative) {
                       BuildDerivatives(model, frontend);
                     } else {
                       bench::BuildChain(model, frontend, kBlocks, type, SettingsOf(type),
                                         ports_numbered ? "u1" : "u", ports_numbered ? "y1" : "y");
                     }
                   });
}

// A hand-written chain (or the blocks side by side, each of the constant): each block's state,
// and its output from the input and that state.
template <class Block>
void HandChain(benchmark::State& state, Block block, bool side_by_side = false) {
  std::vector<typename Block::State> states(kBlocks);
  std::vector<double> y(kBlocks);
  for (auto _ : state) {
    std::fill(states.begin(), states.end(), typename Block::State{});
    for (int s = 0; s < kSteps; ++s) {
      double u = 1.0;
      for (std::size_t b = 0; b < kBlocks; ++b) {
        y[b] = block(states[b], u, s);
        if (!side_by_side) u = y[b];
      }
      benchmark::DoNotOptimize(y.data());
    }
  }
  bench::CountPerUnitStep(state, "ns_per_block_step", kBlockSteps);
}

// y = (u − x) / tau, x += h y: the list engine's forward-Euler step.
struct Derivative {
  struct State {
    double x = 0;
  };
  double operator()(State& own, double u, int) const {
    const double y = (u - own.x) / kTau;
    own.x += kStep * y;
    return y;
  }
};

// The input 10 and 11 steps back, halved, from a ring of the last 12.
struct Delay {
  struct State {
    std::array<double, 12> past{};
  };
  double operator()(State& own, double u, int s) const {
    const double y = s < 11 ? 0.0 : 0.5 * (own.past[(s - 10) % 12] + own.past[(s - 11) % 12]);
    own.past[s % 12] = u;
    return y;
  }
};

// Transposed direct form II of second order.
struct TransferFunction {
  struct State {
    double s0 = 0, s1 = 0;
  };
  double operator()(State& own, double u, int) const {
    const double y = kNum[0] * u + own.s0;
    own.s0 = own.s1 + kNum[1] * u - kDen[1] * y;
    own.s1 = kNum[2] * u - kDen[2] * y;
    return y;
  }
};

// The trapezoidal rule.
struct Integrator {
  struct State {
    double x = 0;
  };
  double operator()(State& own, double u, int) const {
    const double y = own.x + 0.5 * kGain * kStep * u;
    own.x += kGain * kStep * u;
    return y;
  }
};

struct StateSpace {
  struct State {
    double x0 = 0, x1 = 0;
  };
  double operator()(State& own, double u, int) const {
    const double y = kC[0] * own.x0 + kC[1] * own.x1 + kD * u;
    const double next0 = kA[0] * own.x0 + kA[1] * own.x1 + kB[0] * u;
    own.x1 = kA[2] * own.x0 + kA[3] * own.x1 + kB[1] * u;
    own.x0 = next0;
    return y;
  }
};

// The derivatives under rk4, beside a hand-written RK4 of them.
void BM_DerivativeRk4(benchmark::State& state) {
  bench::EngineRk4(state, kSteps, "ns_per_block_step", kBlocks, BuildDerivatives);
}
BENCHMARK(BM_DerivativeRk4)->Unit(benchmark::kMillisecond);

void BM_HandDerivativeRk4(benchmark::State& state) {
  bench::HandRk4(state, kSteps, kBlocks, "ns_per_block_step", kBlocks,
                 [](const std::vector<double>& x, std::vector<double>& dx) {
                   for (std::size_t b = 0; b < kBlocks; ++b) dx[b] = (1.0 - x[b]) / kTau;
                 });
}
BENCHMARK(BM_HandDerivativeRk4)->Unit(benchmark::kMillisecond);

void BM_DerivativeList(benchmark::State& state) {
  RunChain(state, kTypeDerivative, Solver::kList);
}
BENCHMARK(BM_DerivativeList)->Unit(benchmark::kMillisecond);

void BM_HandDerivative(benchmark::State& state) {
  HandChain(state, Derivative{}, true);
}
BENCHMARK(BM_HandDerivative)->Unit(benchmark::kMillisecond);

TARN_BENCH_RATIO("Derivative under list / hand-written forward Euler, per block-step",
                 "BM_DerivativeList", "BM_HandDerivative");
TARN_BENCH_RATIO("Derivative under rk4 / hand-written RK4, per block-step", "BM_DerivativeRk4",
                 "BM_HandDerivativeRk4");

// Each of the other kinds under list and rk4 beside its hand-written loop. Without states, rk4
// evaluates these at the output times only, the delay twice (before and after it records the
// input).
template <class Hand>
void RegisterChain(const std::string& kind, std::int32_t type) {
  const std::string list = "BM_" + kind + "List", rk4 = "BM_" + kind + "Rk4",
                    hand = "BM_Hand" + kind;
  benchmark::RegisterBenchmark(list.c_str(), [type](benchmark::State& state) {
    RunChain(state, type, Solver::kList);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(rk4.c_str(), [type](benchmark::State& state) {
    RunChain(state, type, Solver::kRk4);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(hand.c_str(), [](benchmark::State& state) {
    HandChain(state, Hand{});
  })->Unit(benchmark::kMillisecond);
  bench::Ratios().push_back({kind + " under list / hand-written loop, per block-step", list, hand});
  bench::Ratios().push_back({kind + " under rk4 / hand-written loop, per block-step", rk4, hand});
}

const bool kChainsRegistered = [] {
  RegisterChain<Delay>("TransportDelay", kTypeTransportDelay);
  RegisterChain<TransferFunction>("DiscreteTransferFunction", kTypeDiscreteTransferFunction);
  RegisterChain<Integrator>("DiscreteIntegrator", kTypeDiscreteIntegrator);
  RegisterChain<StateSpace>("DiscreteStateSpace", kTypeDiscreteStateSpace);
  return true;
}();

}  // namespace
