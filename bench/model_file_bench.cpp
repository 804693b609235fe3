// Saving and loading model files of 1,000 and 10,000 blocks and lines: the cost per block should
// not grow with the size of the file. Recording, applying and undoing the move of one block:
// the cost of an edit should not grow with the model.

#include <benchmark/benchmark.h>

#include <string>

#include "kinds/block_factory.h"
#include "model/command_history.h"
#include "model/component_type.h"
#include "model/model_commands.h"
#include "model/sim_model.h"
#include "model_file/model_reader.h"
#include "model_file/model_writer.h"
#include "ratio.h"
#include "support/recording_frontend.h"

namespace {

using namespace tarn;

// n sum blocks in a grid, each fed by its predecessor: n blocks and n - 1 lines plus one loop.
void BuildModel(SimModel& model, int n) {
  testing::RecordingFrontend frontend;
  std::vector<std::unique_ptr<TarnComponent>> blocks;
  for (int i = 0; i < n; ++i) {
    auto block = CreateBlock(kTypeSum);
    block->DefineName("Sum" + std::to_string(i));
    block->comment = "block " + std::to_string(i);
    block->AddInput(nullptr, frontend, "a", kVariableDouble, 0);
    block->AddInput(nullptr, frontend, "b", kVariableDouble, 0.5);
    block->AddOutput(nullptr, frontend, "y", kVariableDouble);
    block->MoveBy(nullptr, (i % 50) * 150, (i / 50) * 150);
    blocks.push_back(std::move(block));
  }
  model.AddComponents(std::move(blocks));
  for (int i = 0; i < n; ++i) {
    ConnLine line;
    line.outport = "Sum" + std::to_string(i) + ".y";
    line.inport = "Sum" + std::to_string((i + 1) % n) + ".a";
    const auto& from = *model.components[static_cast<std::size_t>(i)];
    const auto& to = *model.components[static_cast<std::size_t>((i + 1) % n)];
    line.start_point = {from.outputs()[0].position.x + 5, from.outputs()[0].position.y};
    line.end_point = to.inputs()[0].position;
    line.ResetRoute();
    model.AddConnection(line);
  }
}

void BM_Save(benchmark::State& state) {
  SimModel model;
  BuildModel(model, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::string text = ModelFileText(model, {});
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["per_block"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  SimModel model;
  BuildModel(model, static_cast<int>(state.range(0)));
  const std::string text = ModelFileText(model, {});
  testing::RecordingFrontend frontend;
  for (auto _ : state) {
    SimModel loaded;
    SimSettings settings;
    if (LoadModelText(frontend, text, loaded, settings) != 1) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(loaded.components.data());
  }
  state.counters["per_block"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// One block in the middle of the model moved by a drag and taken back, as the panel does it.
void BM_MoveEdit(benchmark::State& state) {
  SimModel model;
  BuildModel(model, static_cast<int>(state.range(0)));
  CommandHistory history;
  TarnComponent* block = model.components[model.components.size() / 2].get();
  for (auto _ : state) {
    GeometryEdit edit(model, {block}, model.LinesOf(*block));
    block->MoveBy(&model, 7, 3);
    edit.Record(history);
    history.Undo();
  }
  if (block->rect().left % 150 != 0) state.SkipWithError("the undo did not put the block back");
}
BENCHMARK(BM_MoveEdit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

TARN_BENCH_RATIO("move edit, 10,000 / 1,000 blocks (target at most 1.5)", "BM_MoveEdit/10000",
                 "BM_MoveEdit/1000");
TARN_BENCH_RATIO("save per block, 10,000 / 1,000 blocks (target below 1.5)", "BM_Save/10000",
                 "BM_Save/1000", 10000, 1000);
TARN_BENCH_RATIO("load per block, 10,000 / 1,000 blocks (target below 1.5)", "BM_Load/10000",
                 "BM_Load/1000", 10000, 1000);
