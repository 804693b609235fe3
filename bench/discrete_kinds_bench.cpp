// The PID controller under rk4, and chains of unit delays and of zero-order holds under list and
// rk4, each beside a hand-written loop of the same formula, per block and output step.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

// Times three kinds of block in the engine against plain loops over vectors. BuildModel wires the
// blocks, RunEngine adds the solver and passes both to bench::EngineRun, and the BM_Hand functions
// repeat the arithmetic without a model. The ratios at the end divide the two times of an
// iteration, so both sides must cover the same kBlocks times kSteps block-steps. They find their
// benchmarks by name, and a name that matches no run prints nothing.
constexpr int kBlocks = 1000;
constexpr int kSteps = 1000;
constexpr double kStep = 1.0 / kSteps;
constexpr double kBlockSteps = static_cast<double>(kBlocks) * kSteps;

constexpr double kKp = 0.5, kKi = 2.0, kKd = 0.01, kN = 50.0, kUmin = -0.8, kUmax = 0.8;

// kBlocks PIDs each taking one sine as its error, or a chain of kBlocks delays or holds of a
// sine, each sampled at every output step.
void BuildModel(SimModel& model, Frontend& frontend, std::int32_t type) {
  bench::AddBlock(model, frontend, kTypeSine, "Sine", {}, "y");
  std::string previous = "Sine.y";
  for (int k = 0; k < kBlocks; ++k) {
    const std::string name = "B" + std::to_string(k);
    TarnComponent& block = bench::AddBlock(model, frontend, type, name,
                                           {{type == kTypePid ? "e" : "u", previous}}, "y");
    if (type == kTypePid) {
      block.SetSettings({kKp, kKi, kKd, kN, kUmin, kUmax});
    } else {
      // The delay takes a 0.0 ahead of its period, matching the zeros the hand-written loop starts
      // xd from; the hold takes the period alone.
      block.SetSettings(type == kTypeUnitDelay ? std::vector<SettingValue>{0.0, kStep}
                                               : std::vector<SettingValue>{kStep});
      // Only the chained kinds move the source on; the PIDs all stay on Sine.y.
      previous = name + ".y";
    }
  }
}

void RunEngine(benchmark::State& state, std::int32_t type, Solver solver) {
  // The end, 0.9995, lies midway between two output times, so rounding can neither add nor drop a
  // step: outputs fall at 0, 0.001 and so on to 0.999, which makes kSteps of them.
  SimSettings settings{0, 1.0 - 0.5 * kStep, kStep};
  settings.solver = solver;
  bench::EngineRun(
      state, settings, kSteps, "ns_per_block_step", kBlockSteps,
      [type](SimModel& model, Frontend& frontend) { BuildModel(model, frontend, type); });
}

void BM_PidRk4(benchmark::State& state) {
  RunEngine(state, kTypePid, Solver::kRk4);
}
BENCHMARK(BM_PidRk4)->Unit(benchmark::kMillisecond);

void BM_UnitDelayList(benchmark::State& state) {
  RunEngine(state, kTypeUnitDelay, Solver::kList);
}
BENCHMARK(BM_UnitDelayList)->Unit(benchmark::kMillisecond);

void BM_UnitDelayRk4(benchmark::State& state) {
  RunEngine(state, kTypeUnitDelay, Solver::kRk4);
}
BENCHMARK(BM_UnitDelayRk4)->Unit(benchmark::kMillisecond);

void BM_ZeroOrderHoldList(benchmark::State& state) {
  RunEngine(state, kTypeZeroOrderHold, Solver::kList);
}
BENCHMARK(BM_ZeroOrderHoldList)->Unit(benchmark::kMillisecond);

void BM_ZeroOrderHoldRk4(benchmark::State& state) {
  RunEngine(state, kTypeZeroOrderHold, Solver::kRk4);
}
BENCHMARK(BM_ZeroOrderHoldRk4)->Unit(benchmark::kMillisecond);

// The PID's right-hand side for one block: clamp, anti-windup and the filtered derivative.
inline double Pid(double e, double xi, double xd, double& dxi, double& dxd) {
  // From zero states an error of 1 gives v = 0.5 + 0 + 0.01 * 50 * 1 = 1.0, which is clamped to
  // 0.8.
  const double v = kKp * e + kKi * xi + kKd * kN * (e - xd);
  // The integral stops only while the error pushes v further past the limit it has crossed. An
  // error of the other sign still integrates, which brings v back into range.
  const bool winding = (v > kUmax && kKi * e > 0) || (v < kUmin && kKi * e < 0);
  dxi = winding ? 0.0 : e;
  dxd = kN * (e - xd);
  return std::clamp(v, kUmin, kUmax);
}

void BM_HandPidRk4(benchmark::State& state) {
  // Each block owns two neighbouring states, xi at 2b and xd at 2b + 1, so block 3 uses 6 and 7.
  const std::size_t n = 2 * kBlocks;
  std::vector<double> x(n), k1(n), k2(n), k3(n), k4(n), stage(n), u(kBlocks);
  // All blocks share one error, so the sine is taken once per call. Each call overwrites u, which
  // ends up holding the outputs of the last stage.
  const auto f = [&](double t, const std::vector<double>& s, std::vector<double>& dx) {
    const double e = std::sin(t);
    for (std::size_t b = 0; b < kBlocks; ++b) {
      u[b] = Pid(e, s[2 * b], s[2 * b + 1], dx[2 * b], dx[2 * b + 1]);
    }
  };
  const double h = kStep;
  for (auto _ : state) {
    std::fill(x.begin(), x.end(), 0.0);
    for (int s = 0; s < kSteps; ++s) {
      const double t = s * h;
      f(t, x, k1);
      // Every stage starts from the x of the step's beginning, so the trial states go to a vector
      // of their own and x changes only once k4 is known.
      for (std::size_t j = 0; j < n; ++j) stage[j] = x[j] + 0.5 * h * k1[j];
      f(t + 0.5 * h, stage, k2);
      for (std::size_t j = 0; j < n; ++j) stage[j] = x[j] + 0.5 * h * k2[j];
      f(t + 0.5 * h, stage, k3);
      for (std::size_t j = 0; j < n; ++j) stage[j] = x[j] + h * k3[j];
      f(t + h, stage, k4);
      for (std::size_t j = 0; j < n; ++j) x[j] += h / 6 * (k1[j] + 2 * (k2[j] + k3[j]) + k4[j]);
    }
    benchmark::DoNotOptimize(x.back());
    benchmark::DoNotOptimize(u.back());
  }
  bench::CountPerUnitStep(state, "ns_per_block_step", kBlockSteps);
}
BENCHMARK(BM_HandPidRk4)->Unit(benchmark::kMillisecond);

// y = xd, then xd = u, down the chain; a hold is the same without the state.
void BM_HandUnitDelay(benchmark::State& state) {
  std::vector<double> xd(kBlocks), y(kBlocks);
  for (auto _ : state) {
    std::fill(xd.begin(), xd.end(), 0.0);
    for (int s = 0; s < kSteps; ++s) {
      double u = std::sin(s * kStep);
      for (std::size_t b = 0; b < kBlocks; ++b) {
        // The old state must go out before the input replaces it, or the delay would vanish. Each
        // block thus adds one step: at step 5, block 2 puts out the sine of step 2.
        y[b] = xd[b];
        xd[b] = u;
        u = y[b];
      }
      benchmark::DoNotOptimize(y.data());
    }
    benchmark::DoNotOptimize(y.back());
  }
  bench::CountPerUnitStep(state, "ns_per_block_step", kBlockSteps);
}
BENCHMARK(BM_HandUnitDelay)->Unit(benchmark::kMillisecond);

void BM_HandZeroOrderHold(benchmark::State& state) {
  std::vector<double> y(kBlocks);
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s) {
      double u = std::sin(s * kStep);
      for (std::size_t b = 0; b < kBlocks; ++b) {
        y[b] = u;
        u = y[b];
      }
      // Exposes the outputs after every step, so that the compiler cannot drop the steps whose
      // values the next one overwrites.
      benchmark::DoNotOptimize(y.data());
    }
    benchmark::DoNotOptimize(y.back());
  }
  bench::CountPerUnitStep(state, "ns_per_block_step", kBlockSteps);
}
BENCHMARK(BM_HandZeroOrderHold)->Unit(benchmark::kMillisecond);

TARN_BENCH_RATIO("PID under rk4 / hand-written RK4 of its formula, per block-step", "BM_PidRk4",
                 "BM_HandPidRk4");
TARN_BENCH_RATIO("unit delays under list / hand-written loop, per block-step", "BM_UnitDelayList",
                 "BM_HandUnitDelay");
// The same loop is the denominator for both solvers, so the two delay ratios differ only by the
// engine's time.
TARN_BENCH_RATIO("unit delays under rk4 / hand-written loop, per block-step", "BM_UnitDelayRk4",
                 "BM_HandUnitDelay");
TARN_BENCH_RATIO("zero-order holds under list / hand-written loop, per block-step",
                 "BM_ZeroOrderHoldList", "BM_HandZeroOrderHold");
TARN_BENCH_RATIO("zero-order holds under rk4 / hand-written loop, per block-step",
                 "BM_ZeroOrderHoldRk4", "BM_HandZeroOrderHold");

}  // namespace
