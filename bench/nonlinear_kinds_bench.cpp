// The nonlinear and logic kinds under list, each as a chain of 1,000 blocks down from a sine,
// beside a hand-written loop of the same formula, per block and output step.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "kinds/block_factory.h"
#include "model/component_type.h"
#include "model/sim_model.h"
#include "ratio.h"
#include "rk4_bench.h"

namespace {

using namespace tarn;

// Times a chain of 1,000 equal blocks run by the engine against a plain loop that computes the
// same chain. Chain gives a kind's settings and wiring, BuildModel hangs the blocks one after
// another behind a single sine, and BM_NonlinearList runs that model through EngineRun. Each
// BM_Hand function hands its formula to HandChain, which visits the blocks in chain order at every
// step. Apart from the lookup's shared table, the numbers in Chain and in the formulas are written
// out separately, so a change to one side needs the same change on the other.
constexpr int kBlocks = 1000;
constexpr int kSteps = 1000;
constexpr double kStep = 1.0 / kSteps;
constexpr double kBlockSteps = static_cast<double>(kBlocks) * kSteps;

// The lookup's table: y = x^3 at nine points over [-1, 1].
std::vector<double> TableBreakpoints() {
  std::vector<double> x;
  for (int i = -4; i <= 4; ++i) x.push_back(i / 4.0);
  return x;
}
std::vector<double> TableValues() {
  std::vector<double> y;
  for (const double x : TableBreakpoints()) y.push_back(x * x * x);
  return y;
}

// A block's inputs read the block before it ("previous", the sine for the first) or the sine.
enum Source { kPrevious, kSine };

// The position in `inputs` decides the input's name: the first entry becomes u1, the second u2 and
// so on.
struct ChainKind {
  std::int32_t code;
  std::vector<SettingValue> settings;
  std::vector<Source> inputs;
};

ChainKind Chain(std::int32_t code) {
  switch (code) {
    case kTypeSaturation:
      return {code, {-0.5, 0.5}, {kPrevious}};
    case kTypeDeadZone:
      // Each block takes 0.01 off its input, so a value of 0.25 reaches 0 after about 25 blocks
      // and the rest of the chain passes on 0.
      return {code, {-0.01, 0.01}, {kPrevious}};
    case kTypeRateLimiter:
      // These limits are per unit of time; BM_HandRateLimiter applies them per step, as plus and
      // minus kStep.
      return {code, {1.0, -1.0}, {kPrevious}};
    case kTypeRelay:
      return {code, {0.5, -0.5, 1.0, -1.0}, {kPrevious}};
    case kTypeQuantizer:
      return {code, {0.1}, {kPrevious}};
    case kTypeLookup1D:
      return {code, {TableBreakpoints(), TableValues()}, {kPrevious}};
    case kTypeCompare:
      return {code, {std::string("<")}, {kPrevious, kSine}};
    case kTypeLogic:
      return {code, {std::string("xor")}, {kPrevious, kSine}};
    default:  // the switch: u1 while the sine is at least 0, else the sine
      return {code, {std::string("u2>=threshold"), 0.0}, {kPrevious, kSine, kSine}};
  }
}

void BuildModel(SimModel& model, Frontend& frontend, const ChainKind& kind) {
  bench::AddBlock(model, frontend, kTypeSine, "Sine", {}, "y");
  std::string previous = "Sine.y";
  for (int k = 0; k < kBlocks; ++k) {
    const std::string name = "B" + std::to_string(k);
    std::vector<bench::FedInput> inputs;
    for (std::size_t i = 0; i < kind.inputs.size(); ++i) {
      inputs.push_back(
          {"u" + std::to_string(i + 1), kind.inputs[i] == kPrevious ? previous : "Sine.y"});
    }
    bench::AddBlock(model, frontend, kind.code, name, inputs, "y", kind.settings);
    // Moved on only once the block is complete, so that its kPrevious inputs read the block before
    // it and not the block itself.
    previous = name + ".y";
  }
}

void BM_NonlinearList(benchmark::State& state, std::int32_t code) {
  // The end lies half a step before 1, at 0.9995, so the rows fall at 0, 0.001 up to 0.999. That
  // makes exactly the kSteps rows EngineRun insists on; an end of 1 would add a row and the
  // benchmark would be skipped with an error.
  const SimSettings settings{0, 1.0 - 0.5 * kStep, kStep};
  const ChainKind kind = Chain(code);
  bench::EngineRun(
      state, settings, kSteps, "ns_per_block_step", kBlockSteps,
      [&kind](SimModel& model, Frontend& frontend) { BuildModel(model, frontend, kind); });
}

// `formula(b, previous, sine)` for block b of the chain at each step; `reset` before each run.
template <class Reset, class Formula>
void HandChain(benchmark::State& state, Reset reset, Formula formula) {
  std::vector<double> y(kBlocks);
  for (auto _ : state) {
    reset();
    for (int s = 0; s < kSteps; ++s) {
      // Computed once per step and shared by all blocks, as the model has one sine block.
      const double sine = std::sin(s * kStep);
      double previous = sine;
      for (std::size_t b = 0; b < kBlocks; ++b) {
        y[b] = formula(b, previous, sine);
        previous = y[b];
      }
      // Lets the array escape at every step, so the compiler cannot drop the stores of steps that
      // are overwritten later.
      benchmark::DoNotOptimize(y.data());
    }
    benchmark::DoNotOptimize(y.back());
  }
  bench::CountPerUnitStep(state, "ns_per_block_step", kBlockSteps);
}

// For formulas without memory between runs: it passes on an empty reset, and the third argument
// selects the overload above.
template <class Formula>
void HandChain(benchmark::State& state, Formula formula) {
  HandChain(
      state, [] {}, formula);
}

void BM_HandSaturation(benchmark::State& state) {
  HandChain(state, [](std::size_t, double u, double) { return std::clamp(u, -0.5, 0.5); });
}

void BM_HandDeadZone(benchmark::State& state) {
  HandChain(state, [](std::size_t, double u, double) {
    return u > 0.01 ? u - 0.01 : (u >= -0.01 ? 0.0 : u + 0.01);
  });
}

void BM_HandRateLimiter(benchmark::State& state) {
  std::vector<double> last(kBlocks);
  std::vector<char> started(kBlocks);
  HandChain(
      state, [&] { std::fill(started.begin(), started.end(), 0); },
      [&](std::size_t b, double u, double) {
        // The first step after a reset takes the input as it is, so `last` itself need not be
        // cleared. After that the output moves by at most 0.001 per step: from 0.2 towards 0.5 it
        // goes to 0.201.
        last[b] = started[b] ? last[b] + std::clamp(u - last[b], -kStep, kStep) : u;
        started[b] = 1;
        return last[b];
      });
}

void BM_HandRelay(benchmark::State& state) {
  std::vector<char> on(kBlocks);
  HandChain(
      state, [&] { std::fill(on.begin(), on.end(), 0); },
      [&](std::size_t b, double u, double) {
        // Between the two thresholds neither branch runs and the block keeps its state. The first
        // block therefore stays at -1 until the sine reaches 0.5, at step 524, and the others
        // follow within the same step, since they read -1 or 1.
        if (u >= 0.5) {
          on[b] = 1;
        } else if (u <= -0.5) {
          on[b] = 0;
        }
        return on[b] ? 1.0 : -1.0;
      });
}

void BM_HandQuantizer(benchmark::State& state) {
  HandChain(state, [](std::size_t, double u, double) { return 0.1 * std::round(u / 0.1); });
}

void BM_HandLookup1D(benchmark::State& state) {
  const std::vector<double> x = TableBreakpoints(), y = TableValues();
  HandChain(state, [&](std::size_t, double u, double) {
    // The two early returns hold the end values outside the table and keep i between 1 and 8
    // below. For u = 0.6 the first larger breakpoint is 0.75, so i = 7 and the result is 0.125 +
    // 0.296875 * 0.4 = 0.24375.
    if (u <= x.front()) return y.front();
    if (u >= x.back()) return y.back();
    const auto i = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), u) - x.begin());
    return y[i - 1] + (y[i] - y[i - 1]) * ((u - x[i - 1]) / (x[i] - x[i - 1]));
  });
}

void BM_HandCompare(benchmark::State& state) {
  // Once the sine is above 0 the outputs alternate along the chain: the first block compares the
  // sine with itself and gives 0, the next gives 1, the one after that 0.
  HandChain(state, [](std::size_t, double u, double sine) { return u < sine ? 1.0 : 0.0; });
}

void BM_HandLogic(benchmark::State& state) {
  HandChain(state, [](std::size_t, double u, double sine) {
    return (u != 0.0) != (sine != 0.0) ? 1.0 : 0.0;
  });
}

// The position is kept per block, as the switch keeps it between accepted points.
void BM_HandSwitch(benchmark::State& state) {
  std::vector<char> first(kBlocks);
  HandChain(state, [&](std::size_t b, double u, double sine) {
    first[b] = sine >= 0.0;
    return first[b] ? u : sine;
  });
}

// `Kind` must be spelled as in both kType and BM_Hand names, because it is pasted into them and
// into the names the ratio looks up. A second ratio in this macro would clash with the first:
// TARN_BENCH_RATIO names its variable after the line, which is the same for the whole expansion.
#define TARN_NONLINEAR_BENCH(Kind)                                                       \
  BENCHMARK_CAPTURE(BM_NonlinearList, Kind, kType##Kind)->Unit(benchmark::kMillisecond); \
  BENCHMARK(BM_Hand##Kind)->Unit(benchmark::kMillisecond);                               \
  TARN_BENCH_RATIO(#Kind " chain under list / hand-written loop, per block-step",        \
                   "BM_NonlinearList/" #Kind, "BM_Hand" #Kind)

TARN_NONLINEAR_BENCH(Saturation);
TARN_NONLINEAR_BENCH(DeadZone);
TARN_NONLINEAR_BENCH(RateLimiter);
TARN_NONLINEAR_BENCH(Relay);
TARN_NONLINEAR_BENCH(Quantizer);
TARN_NONLINEAR_BENCH(Lookup1D);
TARN_NONLINEAR_BENCH(Compare);
TARN_NONLINEAR_BENCH(Logic);
TARN_NONLINEAR_BENCH(Switch);

}  // namespace
