// The model check of 1,000 and 100,000 blocks in reversed chains, half of them closed into
// loops: its cost per block, texts included, should not grow with the model.

#include <benchmark/benchmark.h>

#include <string>

#include "kinds/block_factory.h"
#include "model/component_type.h"
#include "model/model_check.h"
#include "model/sim_model.h"
#include "ratio.h"
#include "support/recording_frontend.h"

namespace {

using namespace tarn;

constexpr int kChain = 10;

// Chains of kChain sums, each listed from its end to its start (a delay per line); every other
// chain is closed into a loop, and every fifth block feeds itself too.
void BuildModel(SimModel& model, int n) {
  testing::RecordingFrontend frontend;
  std::vector<std::unique_ptr<TarnComponent>> blocks;
  for (int i = 0; i < n; ++i) {
    auto block = CreateBlock(kTypeSum);
    block->DefineName("Sum" + std::to_string(i));
    block->AddInput(nullptr, frontend, "a", kVariableDouble, 0);
    block->AddInput(nullptr, frontend, "b", kVariableDouble, 0);
    block->AddOutput(nullptr, frontend, "y", kVariableDouble);
    blocks.push_back(std::move(block));
  }
  model.AddComponents(std::move(blocks));
  const auto connect = [&](int from, int to, const char* input) {
    ConnLine line;
    line.outport = "Sum" + std::to_string(from) + ".y";
    line.inport = "Sum" + std::to_string(to) + "." + input;
    model.connections.push_back(line);
  };
  for (int first = 0; first + kChain <= n; first += kChain) {
    // Place first + kChain - 1 - k holds the chain's k-th block.
    for (int k = 0; k + 1 < kChain; ++k)
      connect(first + kChain - 1 - k, first + kChain - 2 - k, "a");
    if ((first / kChain) % 2 == 1) connect(first, first + kChain - 1, "a");
    for (int k = 0; k < kChain; k += 5) connect(first + k, first + k, "b");
  }
}

void BM_ModelCheck(benchmark::State& state) {
  SimModel model;
  BuildModel(model, static_cast<int>(state.range(0)));
  std::size_t findings = 0;
  for (auto _ : state) {
    const auto result = CheckModel(model);
    findings = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["per_block"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModelCheck)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// What the panel adds to each paint while delayed lines are dashed.
void BM_DelayedLines(benchmark::State& state) {
  SimModel model;
  BuildModel(model, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto delayed = DelayedLines(model);
    benchmark::DoNotOptimize(delayed.data());
  }
}
BENCHMARK(BM_DelayedLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SignalFlowOrder(benchmark::State& state) {
  SimModel model;
  BuildModel(model, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto order = SignalFlowOrder(model);
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(BM_SignalFlowOrder)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

TARN_BENCH_RATIO("model check per block, 100,000 / 1,000 blocks (target at most 1.5)",
                 "BM_ModelCheck/100000", "BM_ModelCheck/1000", 100000, 1000);
TARN_BENCH_RATIO("signal-flow order per block, 100,000 / 1,000 blocks", "BM_SignalFlowOrder/100000",
                 "BM_SignalFlowOrder/1000", 100000, 1000);
