// Engine stepping against a hand-written loop doing the same arithmetic with one virtual call
// per block per step.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kinds/block_factory.h"
#include "kinds/tarn_sources.h"
#include "model/component_type.h"
#include "model/frontend.h"
#include "model/sim_model.h"
#include "ratio.h"
#include "rk4_bench.h"

namespace {

using namespace tarn;

// Times a chain of blocks stepped by the engine against the same chain stepped through RefBlock
// pointers. BuildChain names and connects the engine's blocks, while BM_Reference keeps one output
// per block in values and copies each predecessor's output into the next block's input. Both cover
// the same block-steps per iteration, so the closing ratio can divide their times directly.
constexpr int kBlocks = 100;
constexpr int kSteps = 100000;
constexpr double kDefault = 0.25;
constexpr double kBlockSteps = static_cast<double>(kBlocks) * kSteps;

// Sine, 98 sums each adding its predecessor and a default-valued input, a product at the end.
void BuildChain(SimModel& model, Frontend& frontend) {
  auto add = [&](std::int32_t type, const std::string& name, bool has_inputs) {
    auto block = CreateBlock(type);
    block->DefineName(name);
    if (has_inputs) {
      block->AddInput(nullptr, frontend, "prev", kVariableDouble, 0);
      // No line is connected to this input, so it keeps kDefault, the number the reference loop
      // writes to in[1].
      block->AddInput(nullptr, frontend, "k", kVariableDouble, kDefault);
    }
    block->AddOutput(nullptr, frontend, "y", kVariableDouble);
    model.AddComponent(std::move(block));
  };
  add(kTypeSine, "B0", false);
  for (int i = 1; i < kBlocks - 1; ++i) add(kTypeSum, "B" + std::to_string(i), true);
  add(kTypeProduct, "B" + std::to_string(kBlocks - 1), true);
  // B0 has no input, so the lines start with B0.y to B1.prev and number 99.
  for (int i = 1; i < kBlocks; ++i) {
    ConnLine line;
    line.outport = "B" + std::to_string(i - 1) + ".y";
    line.inport = "B" + std::to_string(i) + ".prev";
    model.AddConnection(line);
  }
}

void BM_Engine(benchmark::State& state) {
  // The end time is itself a step: 0 to 99999 by 1 makes kSteps steps, the times the reference
  // loop runs through.
  bench::EngineRun(state, SimSettings{0, kSteps - 1, 1}, kSteps, "ns_per_block_step", kBlockSteps,
                   [](SimModel& model, Frontend& frontend) { BuildChain(model, frontend); });
}
BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond);

struct RefBlock {
  // The blocks are deleted through RefBlock pointers, which needs a virtual destructor.
  virtual ~RefBlock() = default;
  virtual void Step(double time, double step, const double* in, double* out) = 0;
};
struct RefSine : RefBlock {
  double A = 1, B = 1, C = 0;
  void Step(double time, double, const double*, double* out) override {
    out[0] = A * std::sin(B * time + C);
  }
};
struct RefSum : RefBlock {
  void Step(double, double, const double* in, double* out) override {
    // The output doubles as the accumulator, so in and out must not overlap: this line would wipe
    // the first input. With inputs 0.5 and 0.25 it goes 0, 0.5, 0.75.
    out[0] = 0;
    for (int i = 0; i < 2; ++i) out[0] = in[i] + out[0];
  }
};
struct RefProduct : RefBlock {
  void Step(double, double, const double* in, double* out) override {
    out[0] = 1;
    for (int i = 0; i < 2; ++i) out[0] = in[i] * out[0];
  }
};

void BM_Reference(benchmark::State& state) {
  std::vector<std::unique_ptr<RefBlock>> blocks;
  blocks.push_back(std::make_unique<RefSine>());
  for (int i = 1; i < kBlocks - 1; ++i) blocks.push_back(std::make_unique<RefSum>());
  blocks.push_back(std::make_unique<RefProduct>());
  std::vector<double> values(kBlocks, 0.0);
  double in[100] = {};
  double out[100] = {};
  for (auto _ : state) {
    double time = 0;
    for (int k = 0; k < kSteps; ++k, time = 1 + time) {
      blocks[0]->Step(time, 1, in, out);
      values[0] = out[0];
      // Ascending order lets each block read its predecessor's output of this same step. At time 0
      // the sine gives 0, the 98 sums bring it to 24.5, and the product leaves 6.125.
      for (int i = 1; i < kBlocks; ++i) {
        in[0] = values[static_cast<std::size_t>(i - 1)];
        in[1] = kDefault;
        blocks[static_cast<std::size_t>(i)]->Step(time, 1, in, out);
        values[static_cast<std::size_t>(i)] = out[0];
      }
    }
    benchmark::DoNotOptimize(values.back());
  }
  // The inverted rate is time per block-step: an iteration of 100 ms over 10^7 block-steps shows
  // as 10 ns.
  state.counters["ns_per_block_step"] =
      benchmark::Counter(kBlockSteps * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond);

}  // namespace

TARN_BENCH_RATIO("engine / reference loop (target at most 2.0)", "BM_Engine", "BM_Reference");
