// Painting the model panel for a model of 100 blocks and 200 lines, as every pointer move of a
// block drag does; the budget for smooth dragging is 5 ms.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <string>

#include "editor/panel_drawing.h"
#include "kinds/block_factory.h"
#include "model/component_type.h"
#include "model/sim_model.h"
#include "ratio.h"
#include "support/recording_frontend.h"
#include "ui/widgets/display_painter.h"

namespace {

using namespace tarn;

// A 10 by 10 grid of blocks with two inputs and one output each, every input fed by a line.
void BuildModel(SimModel& model) {
  testing::RecordingFrontend frontend;
  for (int i = 0; i < 100; ++i) {
    auto block = CreateBlock(7);
    block->DefineName("Block" + std::to_string(i));
    block->AddInput(nullptr, frontend, "in_a", kVariableDouble, 0);
    block->AddInput(nullptr, frontend, "in_b", kVariableDouble, 0);
    block->AddOutput(nullptr, frontend, "out", kVariableDouble);
    block->MoveBy(nullptr, (i % 10) * 160, (i / 10) * 150);
    model.AddComponent(std::move(block));
  }
  for (int i = 0; i < 100; ++i) {
    for (int k = 0; k < 2; ++k) {
      const auto& from = *model.components[static_cast<std::size_t>((i + 1 + k * 7) % 100)];
      const auto& to = *model.components[static_cast<std::size_t>(i)];
      ConnLine line;
      line.outport = from.OutputReference(0);
      line.inport = to.InputReference(static_cast<std::size_t>(k));
      line.start_point = {from.outputs()[0].position.x + 5, from.outputs()[0].position.y};
      line.end_point = to.inputs()[static_cast<std::size_t>(k)].position;
      line.ResetRoute();
      model.AddConnection(line);
    }
  }
  model.components[3]->selected = 1;
}

void BM_PanelPaint(benchmark::State& state) {
  SimModel model;
  BuildModel(model);
  QImage image(1600, 1500, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintDisplayList(painter, DrawModel(model));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_PanelPaint)->Unit(benchmark::kMillisecond);

void BM_PanelDisplayList(benchmark::State& state) {
  SimModel model;
  BuildModel(model);
  for (auto _ : state) {
    const DisplayList list = DrawModel(model);
    benchmark::DoNotOptimize(list.items.data());
  }
}
BENCHMARK(BM_PanelDisplayList)->Unit(benchmark::kMicrosecond);

}  // namespace

TARN_BENCH_RATIO("panel paint, 100 blocks and 200 lines / 5 ms budget (target below 1)",
                 "BM_PanelPaint", "", 1, 1, 5e-3);
