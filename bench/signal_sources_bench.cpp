// Each signal source as 1000 blocks of a model under list over 1000 steps, beside a hand-written
// loop of its formula over as many blocks, per block and step. The blocks' settings differ a
// little, so that neither side computes one value for all.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kinds/block_factory.h"
#include "kinds/tarn_signal_sources.h"
#include "model/component_type.h"
#include "model/sim_model.h"
#include "ratio.h"
#include "rk4_bench.h"

namespace {

using namespace tarn;

// Times 1,000 independent source blocks run by the engine against loops that evaluate the same
// formulas directly. RunSources has BuildSources fill a model with one type of source and runs it
// through EngineRun, while HandLoop evaluates a formula for every block at every step. Both sides
// take a block's small offset from Spread, and the random ones take its number as the seed. The
// settings in SettingsOf and the formulas must be changed together, or the two sides no longer do
// the same work.
constexpr int kBlocks = 1000;
constexpr int kSteps = 1000;
constexpr double kStep = 1e-3;
constexpr double kBlockSteps = static_cast<double>(kBlocks) * kSteps;

// A little of each block's own, from 0 to just under 0.1.
double Spread(int block) {
  return 1e-4 * block;
}

// The order of the values can be read off the hand-written loops: a ramp has slope, start time and
// initial value, a pulse has height, period, width in percent of the period and delay. The empty
// default makes AddBlock leave the kind's own settings in place.
std::vector<SettingValue> SettingsOf(std::int32_t type, int block) {
  const double d = Spread(block);
  switch (type) {
    case kTypeRamp:
      return {1.0 + d, 0.5 + d, d};
    case kTypePulseGenerator:
      return {1.0 + d, 0.1 + d, 30.0, d};
    case kTypeSquareWave:
      return {1.0 + d, 0.1 + d, d};
    case kTypeChirp:
      // The amplitude, the frequency at the start, the frequency at the end and the time the sweep
      // takes, as BM_HandChirp uses them.
      return {1.0 + d, 1.0, 20.0 + d, 1.0};
    default:
      return {};
  }
}

void BuildSources(SimModel& model, Frontend& frontend, std::int32_t type,
                  const char* distribution) {
  for (int k = 0; k < kBlocks; ++k) {
    bench::AddBlock(model, frontend, type, "S" + std::to_string(k), {}, "y",
                    type == kTypeRandomNumber
                        ? std::vector<SettingValue>{std::string(distribution), -1.0, 1.0, 0.0, 1.0,
                                                    static_cast<double>(k)}
                        : SettingsOf(type, k));
  }
}

void RunSources(benchmark::State& state, std::int32_t type, const char* distribution = "") {
  // Ending at 0.9995 gives rows at 0 to 0.999, the kSteps rows that EngineRun checks for and the
  // same times that HandLoop steps through.
  bench::EngineRun(state, SimSettings{0, (kSteps - 0.5) * kStep, kStep}, kSteps,
                   "ns_per_block_step", kBlockSteps, [=](SimModel& model, Frontend& frontend) {
                     BuildSources(model, frontend, type, distribution);
                   });
}

void BM_RampList(benchmark::State& state) {
  RunSources(state, kTypeRamp);
}
BENCHMARK(BM_RampList)->Unit(benchmark::kMillisecond);

void BM_PulseGeneratorList(benchmark::State& state) {
  RunSources(state, kTypePulseGenerator);
}
BENCHMARK(BM_PulseGeneratorList)->Unit(benchmark::kMillisecond);

void BM_SquareWaveList(benchmark::State& state) {
  RunSources(state, kTypeSquareWave);
}
BENCHMARK(BM_SquareWaveList)->Unit(benchmark::kMillisecond);

void BM_ChirpList(benchmark::State& state) {
  RunSources(state, kTypeChirp);
}
BENCHMARK(BM_ChirpList)->Unit(benchmark::kMillisecond);

void BM_RandomUniformList(benchmark::State& state) {
  RunSources(state, kTypeRandomNumber, "uniform");
}
BENCHMARK(BM_RandomUniformList)->Unit(benchmark::kMillisecond);

void BM_RandomNormalList(benchmark::State& state) {
  RunSources(state, kTypeRandomNumber, "normal");
}
BENCHMARK(BM_RandomNormalList)->Unit(benchmark::kMillisecond);

// The hand-written loops: y[b] for every block b at every step t = s h.
template <class Formula>
void HandLoop(benchmark::State& state, Formula formula) {
  std::vector<double> y(kBlocks);
  for (auto _ : state) {
    for (int s = 0; s < kSteps; ++s) {
      // Multiplied out at each step, so that rounding errors do not add up over the run.
      const double t = s * kStep;
      for (int b = 0; b < kBlocks; ++b) y[b] = formula(t, b);
      benchmark::DoNotOptimize(y.data());
    }
    benchmark::DoNotOptimize(y.back());
  }
  bench::CountPerUnitStep(state, "ns_per_block_step", kBlockSteps);
}

void BM_HandRamp(benchmark::State& state) {
  HandLoop(state, [](double t, int b) {
    const double d = Spread(b), t0 = 0.5 + d;
    // Block 100 has d = 0.01 and starts at 0.51, so at t = 0.61 it gives 0.01 + 1.01 * 0.1 =
    // 0.111.
    return t < t0 ? d : d + (1 + d) * (t - t0);
  });
}
BENCHMARK(BM_HandRamp)->Unit(benchmark::kMillisecond);

// The pulse and the square wave by the remainder, without the edge tolerance.
void BM_HandPulseGenerator(benchmark::State& state) {
  HandLoop(state, [](double t, int b) {
    const double d = Spread(b), period = 0.1 + d;
    // The test against d has to come first: std::fmod keeps the sign of its first argument, so
    // before the delay a negative remainder would count as high. In block 0 the pulse is high for
    // the first 0.03 of each 0.1, thus 1 at t = 0.22 and 0 at t = 0.25.
    return t >= d && std::fmod(t - d, period) < 0.3 * period ? 1 + d : 0.0;
  });
}
BENCHMARK(BM_HandPulseGenerator)->Unit(benchmark::kMillisecond);

void BM_HandSquareWave(benchmark::State& state) {
  HandLoop(state, [](double t, int b) {
    const double d = Spread(b), period = 0.1 + d;
    // Three levels: 0 before the delay, then plus and minus the amplitude for half a period each.
    // Block 0 gives -1 at t = 0.27, where the remainder 0.07 is past 0.05.
    return t < d ? 0.0 : std::fmod(t - d, period) < period / 2 ? 1 + d : -(1 + d);
  });
}
BENCHMARK(BM_HandSquareWave)->Unit(benchmark::kMillisecond);

void BM_HandChirp(benchmark::State& state) {
  HandLoop(state, [](double t, int b) {
    const double f1 = 20 + Spread(b);
    // The phase in cycles is the integral of a frequency rising linearly from 1 to f1 within one
    // second, then constant. Both branches give (1 + f1) / 2 at t = 1, 10.5 cycles for block 0, so
    // the phase has no jump there. With steps up to 0.999 this loop stays in the first branch.
    const double cycles = t < 1 ? t + (f1 - 1) * t * t / 2 : (1 + f1) / 2 + f1 * (t - 1);
    return (1 + Spread(b)) * std::sin(2 * std::numbers::pi * cycles);
  });
}
BENCHMARK(BM_HandChirp)->Unit(benchmark::kMillisecond);

// The kind's own generator, one per block, called directly.
std::vector<RandomSequence> Generators() {
  std::vector<RandomSequence> generators;
  // Seeded with the block number, so each block draws its own sequence.
  for (int b = 0; b < kBlocks; ++b) generators.emplace_back(b);
  return generators;
}

void BM_HandRandomUniform(benchmark::State& state) {
  // Created before the timed loop and captured by reference, so seeding is not timed and the
  // sequences run on from one iteration to the next.
  std::vector<RandomSequence> generators = Generators();
  // Stretches a draw from 0 to 1 over the range -1 to 1: 0.25 becomes -0.5.
  HandLoop(state, [&](double, int b) { return -1 + 2 * generators[b].Uniform(); });
}
BENCHMARK(BM_HandRandomUniform)->Unit(benchmark::kMillisecond);

void BM_HandRandomNormal(benchmark::State& state) {
  std::vector<RandomSequence> generators = Generators();
  // Needs no scaling, because the model's blocks are set to mean 0 and deviation 1.
  HandLoop(state, [&](double, int b) { return generators[b].Normal(); });
}
BENCHMARK(BM_HandRandomNormal)->Unit(benchmark::kMillisecond);

// Both sides do 1,000 blocks by 1,000 steps per iteration, so the `per` counts can stay at 1 and
// the plain ratio of times is already the one per block-step. The strings must match the
// registered function names exactly.
TARN_BENCH_RATIO("ramps under list / hand-written loop, per block-step", "BM_RampList",
                 "BM_HandRamp");
TARN_BENCH_RATIO("pulse generators under list / hand-written loop, per block-step",
                 "BM_PulseGeneratorList", "BM_HandPulseGenerator");
TARN_BENCH_RATIO("square waves under list / hand-written loop, per block-step", "BM_SquareWaveList",
                 "BM_HandSquareWave");
TARN_BENCH_RATIO("chirps under list / hand-written loop, per block-step", "BM_ChirpList",
                 "BM_HandChirp");
// In the two random pairs the loop calls the kind's own generator, so the ratio shows what the
// engine adds around a draw.
TARN_BENCH_RATIO("uniform random numbers under list / hand-written loop, per block-step",
                 "BM_RandomUniformList", "BM_HandRandomUniform");
TARN_BENCH_RATIO("normal random numbers under list / hand-written loop, per block-step",
                 "BM_RandomNormalList", "BM_HandRandomNormal");

}  // namespace
