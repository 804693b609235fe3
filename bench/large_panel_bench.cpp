// The model panel at 10,000 blocks and 10,000 lines against the same operation at 100 blocks and
// 100 lines, in one run: a view's paint with culling (from the display list, and through the
// panel widget), the whole model zoomed to fit without details, hit tests, deleting everything
// selected, and drag steps of everything selected and of one block. The grid spaces blocks alike at
// both sizes, so a view shows the same number of blocks.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "editor/panel_drawing.h"
#include "editor/panel_editor.h"
#include "editor/panel_index.h"
#include "kinds/block_factory.h"
#include "kinds/kinds.h"
#include "model/command_history.h"
#include "model/component_type.h"
#include "model/model_commands.h"
#include "model/sim_model.h"
#include "ratio.h"
#include "support/recording_frontend.h"

#if defined(TARN_BENCH_WITH_QT)
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include "palette/component_library.h"
#include "ui/editor/mdl_panel.h"
#include "ui/widgets/display_painter.h"
#endif

namespace {

using namespace tarn;

constexpr int kPitchX = 160;
constexpr int kPitchY = 150;

// A line from output 0 of block `from` to input `input` of block `to`.
void Join(SimModel& model, std::size_t from, std::size_t to, std::size_t input) {
  const TarnComponent& a = *model.components[from];
  const TarnComponent& b = *model.components[to];
  ConnLine line;
  line.outport = a.OutputReference(0);
  line.inport = b.InputReference(input);
  line.start_point = ConnLine::StartAtOutput(a.outputs()[0].position);
  line.end_point = b.inputs()[input].position;
  line.ResetRoute();
  model.AddConnection(line);
}

// n blocks in a square grid, two inputs and one output each. Each block's first input is fed
// from its left neighbour (three segments), or in the first column from the block above (five
// segments); block 0's second input from block 1: n lines.
void BuildGrid(SimModel& model, int n) {
  testing::RecordingFrontend frontend;
  const int columns = static_cast<int>(std::lround(std::sqrt(n)));
  std::vector<std::unique_ptr<TarnComponent>> blocks;
  for (int i = 0; i < n; ++i) {
    auto block = CreateBlock(kTypeSum);
    block->DefineName("Block" + std::to_string(i));
    block->AddInput(nullptr, frontend, "in_a", kVariableDouble, 0);
    block->AddInput(nullptr, frontend, "in_b", kVariableDouble, 0);
    block->AddOutput(nullptr, frontend, "out", kVariableDouble);
    block->MoveBy(nullptr, (i % columns) * kPitchX, (i / columns) * kPitchY);
    blocks.push_back(std::move(block));
  }
  model.AddComponents(std::move(blocks));
  const auto join = [&](int from, int to, std::size_t input) {
    Join(model, static_cast<std::size_t>(from), static_cast<std::size_t>(to), input);
  };
  for (int i = 1; i < n; ++i) join(i % columns == 0 ? i - columns : i - 1, i, 0);
  join(1, 0, 1);
}

Rect ModelExtent(const SimModel& model) {
  Rect e = model.components.front()->Extent();
  for (const auto& block : model.components) {
    const Rect b = block->Extent();
    e = {std::min(e.left, b.left), std::min(e.top, b.top), std::max(e.right, b.right),
         std::max(e.bottom, b.bottom)};
  }
  return e;
}

// A view of 1000 by 700 at 100 % in the middle of the model.
Rect MiddleView(const SimModel& model) {
  const Rect e = ModelExtent(model);
  const Point centre{(e.left + e.right) / 2, (e.top + e.bottom) / 2};
  return {centre.x - 500, centre.y - 350, centre.x + 500, centre.y + 350};
}

void BM_PanelHitTest(benchmark::State& state) {
  SimModel model;
  BuildGrid(model, static_cast<int>(state.range(0)));
  const PanelIndex index(model);
  index.Refresh();
  // Points anywhere on the model, near grips and lines as often as not.
  const Rect e = ModelExtent(model);
  std::mt19937 random(1);
  std::vector<Point> points;
  for (int i = 0; i < 256; ++i) {
    points.push_back({std::uniform_int_distribution<int>(e.left, e.right)(random),
                      std::uniform_int_distribution<int>(e.top, e.bottom)(random)});
  }
  std::size_t hits = 0;
  for (auto _ : state) {
    for (const Point p : points) {
      hits += index.OutputGripAt(p).has_value();
      hits += index.TopmostBlockAt(p).has_value();
      hits += index.LineAt(p).has_value();
    }
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_PanelHitTest)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PanelIndexBuild(benchmark::State& state) {
  SimModel model;
  BuildGrid(model, static_cast<int>(state.range(0)));
  const PanelIndex index(model);
  for (auto _ : state) {
    model.Touch();
    index.Refresh();
  }
}
BENCHMARK(BM_PanelIndexBuild)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void SelectAll(SimModel& model) {
  for (auto& block : model.components) block->selected = 1;
  for (auto& line : model.connections) line.selected = 1;
}

// What the panel does for a deletion without questions: everything selected goes, one command.
void BM_PanelDeleteSelected(benchmark::State& state) {
  SimModel model;
  BuildGrid(model, static_cast<int>(state.range(0)));
  SelectAll(model);
  CommandHistory history;
  for (auto _ : state) {
    Removal removal(model);
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < model.components.size(); ++i) {
      if (model.components[i]->selected == 1) places.push_back(i);
    }
    removal.RemoveBlocks(places);
    places.clear();
    for (std::size_t i = 0; i < model.connections.size(); ++i) {
      if (model.connections[i].selected == 1) places.push_back(i);
    }
    removal.RemoveLines(places);
    removal.Record(history);
    state.PauseTiming();
    history.Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PanelDeleteSelected)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A grid of n blocks, those that `select` selects selected, and the panel's editor on it.
struct EditedGrid {
  template <class Select>
  EditedGrid(int n, Select&& select) {
    BuildGrid(model, n);
    select(model);
  }
  // A point inside the block, clear of its grips and lines.
  Point Inside(std::size_t block) const {
    const Rect& r = model.components[block]->rect();
    return {(r.left + r.right) / 2, r.top + 10};
  }

  SimModel model;
  CommandHistory history;
  testing::RecordingFrontend frontend;
  PanelEditor editor{model, history, frontend};
};

// Pointer moves of a drag in the panel's editor, pressed on block `pressed`: one move a step,
// back and forth. The press and the release, which gather and record what moves, are outside
// the steps.
template <class Select>
void DragSteps(benchmark::State& state, std::size_t pressed, Select&& select) {
  EditedGrid grid(static_cast<int>(state.range(0)), select);
  Point at = grid.Inside(pressed);
  grid.editor.LeftButtonDown(at, false, false);
  if (grid.editor.mode != PanelMode::Select) state.SkipWithError("the press started no move");
  std::int32_t dx = 1;
  for (auto _ : state) {
    at.x += dx;
    grid.editor.MouseMove(at, true);
    dx = -dx;
  }
  grid.editor.LeftButtonUp();
}

// One pointer move of a drag of everything selected.
void BM_PanelMoveSelected(benchmark::State& state) {
  DragSteps(state, 0, SelectAll);
}
BENCHMARK(BM_PanelMoveSelected)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One pointer move of a drag of one block in the middle, with its three lines re-routed.
void BM_PanelMoveOne(benchmark::State& state) {
  const auto middle = static_cast<std::size_t>(state.range(0) / 2);
  DragSteps(state, middle, [&](SimModel& model) { model.components[middle]->selected = 1; });
}
BENCHMARK(BM_PanelMoveOne)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A whole drag of everything selected: the press, one move and the release, recorded as one
// command.
void BM_PanelDragSelected(benchmark::State& state) {
  EditedGrid grid(static_cast<int>(state.range(0)), SelectAll);
  const Point at = grid.Inside(0);
  for (auto _ : state) {
    grid.editor.LeftButtonDown(at, false, false);
    grid.editor.MouseMove({at.x + 1, at.y}, true);
    grid.editor.LeftButtonUp();
    state.PauseTiming();
    grid.history.Undo();
    grid.history.Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PanelDragSelected)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

#if defined(TARN_BENCH_WITH_QT)

// Display list and paint of the middle 1000 by 700 of the model at 100 %, culled by the index.
void BM_PanelView(benchmark::State& state) {
  SimModel model;
  BuildGrid(model, static_cast<int>(state.range(0)));
  model.components[3]->selected = 1;
  const PanelIndex index(model);
  index.Refresh();
  const Rect view = MiddleView(model);
  QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
  std::size_t items = 0;
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(-view.left, -view.top);
    const DisplayList list = DrawModel(model, {view, true, &index});
    items = list.items.size();
    PaintDisplayList(painter, list);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_PanelView)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// n blocks of every kind in turn, with the ports a new block has, on the grid; each block's
// first output feeds the next block's first input where both have one.
void BuildKindGrid(SimModel& model, int n) {
  testing::RecordingFrontend frontend;
  const int columns = static_cast<int>(std::lround(std::sqrt(n)));
  const auto kinds = Kinds();
  std::vector<std::unique_ptr<TarnComponent>> blocks;
  for (int i = 0; i < n; ++i) {
    const KindDescription& kind = *kinds[static_cast<std::size_t>(i) % kinds.size()];
    auto block = CreateBlock(kind.code);
    block->DefineName(kind.block_name + std::to_string(i));
    for (const PortDescription& port : kind.inputs.ports) {
      block->AddInput(nullptr, frontend, port.name, kVariableDouble, port.default_value);
    }
    for (const PortDescription& port : kind.outputs.ports) {
      block->AddOutput(nullptr, frontend, port.name, kVariableDouble);
    }
    block->MoveBy(nullptr, (i % columns) * kPitchX, (i / columns) * kPitchY);
    blocks.push_back(std::move(block));
  }
  model.AddComponents(std::move(blocks));
  for (std::size_t i = 1; i < model.components.size(); ++i) {
    if (!model.components[i - 1]->outputs().empty() && !model.components[i]->inputs().empty()) {
      Join(model, i - 1, i, 0);
    }
  }
}

// 10,000 blocks of every kind and what draws all of them with details, with their faces or
// without.
struct KindGrid {
  explicit KindGrid(bool faces) {
    BuildKindGrid(model, 10000);
    index.Refresh();
    options.visible = ModelExtent(model);
    options.index = &index;
    options.faces = faces;
  }
  SimModel model;
  PanelIndex index{model};
  PanelDrawOptions options;
};

// The paint of 10,000 blocks of every kind, all in view at 30 % (the least zoom that draws
// details, so faces among them), with their faces (range 0 = 1) or without.
void BM_PanelFaces(benchmark::State& state) {
  const KindGrid grid(state.range(0) != 0);
  const Rect e = *grid.options.visible;
  constexpr double kScale = 0.3;
  QImage image(static_cast<int>(e.Width() * kScale) + 1, static_cast<int>(e.Height() * kScale) + 1,
               QImage::Format_ARGB32_Premultiplied);
  std::size_t items = 0;
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(kScale, kScale);
    painter.translate(-e.left, -e.top);
    const DisplayList list = DrawModel(grid.model, grid.options);
    items = list.items.size();
    PaintDisplayList(painter, list);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_PanelFaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The display list alone of the paint above.
void BM_PanelFacesList(benchmark::State& state) {
  const KindGrid grid(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(DrawModel(grid.model, grid.options).items.data());
}
BENCHMARK(BM_PanelFacesList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole model zoomed to fit 1000 by 700, outlines and lines only.
void BM_PanelFitLowDetail(benchmark::State& state) {
  SimModel model;
  BuildGrid(model, static_cast<int>(state.range(0)));
  const PanelIndex index(model);
  index.Refresh();
  const Rect e = ModelExtent(model);
  const double scale = std::min(1000.0 / e.Width(), 700.0 / e.Height());
  QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.translate(-e.left, -e.top);
    PaintDisplayList(painter, DrawModel(model, {e, false, &index}));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_PanelFitLowDetail)->Arg(10000)->Unit(benchmark::kMillisecond);

// A paint of n different texts, as a view showing that many captions does; the per-text cost
// should not jump once n passes what the text cache holds (8192).
void BM_PanelTexts(benchmark::State& state) {
  DisplayList list;
  const auto n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    const int x = (i % 40) * 25, y = (i / 40) % 70 * 10;
    list.Text("Block" + std::to_string(i) + "(" + std::to_string(i) + ")", {x, y, x + 60, y + 10},
              kTextCenter | kTextNoClip, FontRole::Default);
  }
  QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintDisplayList(painter, list);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_PanelTexts)->Arg(8100)->Arg(8300)->Unit(benchmark::kMillisecond);

// The model panel widget itself, its viewport 1000 by 700, painted into an image: the middle of
// the model at 100 %, or (with `fit`) all of it fitted to the window.
void PaintWidget(benchmark::State& state, bool fit) {
  SimModel model;
  BuildGrid(model, static_cast<int>(state.range(0)));
  model.components[3]->selected = 1;
  CommandHistory history;
  testing::RecordingFrontend frontend;
  const ComponentLibrary library;
  CMdlPanel panel(model, history, frontend, library);
  panel.resize(1000, 700);
  panel.show();
  QApplication::processEvents();
  // Room for the scroll bars, so that the viewport is the size asked for.
  panel.resize(2000 - panel.viewport()->width(), 1400 - panel.viewport()->height());
  QApplication::processEvents();
  if (panel.viewport()->size() != QSize(1000, 700)) state.SkipWithError("the viewport's size");
  if (fit) {
    panel.FitToWindow();
  } else {
    panel.ActualSize();
    const Rect view = MiddleView(model);
    panel.horizontalScrollBar()->setValue(view.left);
    panel.verticalScrollBar()->setValue(view.top);
    if (panel.view().scroll_x() != view.left) state.SkipWithError("the scroll");
  }
  QApplication::processEvents();
  QImage image(panel.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    panel.viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["zoom %"] = panel.view().zoom() * 100;
}

void BM_PanelWidgetView(benchmark::State& state) {
  PaintWidget(state, false);
}
BENCHMARK(BM_PanelWidgetView)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PanelWidgetFit(benchmark::State& state) {
  PaintWidget(state, true);
}
BENCHMARK(BM_PanelWidgetFit)->Arg(10000)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

TARN_BENCH_RATIO("panel view 1000x700 at 100 %, 10,000 / 100 blocks (target at most 1.5)",
                 "BM_PanelView/10000", "BM_PanelView/100");
TARN_BENCH_RATIO("panel of 10,000 blocks fitted, low detail / view of 100 at 100 % (at most 6)",
                 "BM_PanelFitLowDetail/10000", "BM_PanelView/100");
TARN_BENCH_RATIO("panel widget 1000x700 at 100 %, 10,000 / 100 blocks (target at most 1.5)",
                 "BM_PanelWidgetView/10000", "BM_PanelWidgetView/100");
TARN_BENCH_RATIO("panel widget of 10,000 blocks fitted / 100 blocks at 100 % (at most 6)",
                 "BM_PanelWidgetFit/10000", "BM_PanelWidgetView/100");
TARN_BENCH_RATIO("panel paint of 10,000 blocks of every kind in view, faces / none (at most 1.3)",
                 "BM_PanelFaces/1", "BM_PanelFaces/0");
TARN_BENCH_RATIO("panel hit test, 10,000 / 100 blocks (target at most 1.5)",
                 "BM_PanelHitTest/10000", "BM_PanelHitTest/100");
TARN_BENCH_RATIO("delete all selected, 10,000 / 100 blocks (target at most 150)",
                 "BM_PanelDeleteSelected/10000", "BM_PanelDeleteSelected/100");
TARN_BENCH_RATIO("drag step of all selected, 10,000 / 100 blocks (target at most 150)",
                 "BM_PanelMoveSelected/10000", "BM_PanelMoveSelected/100");
TARN_BENCH_RATIO("drag step of one block and its lines, 10,000 / 100 blocks (target at most 1.5)",
                 "BM_PanelMoveOne/10000", "BM_PanelMoveOne/100");
TARN_BENCH_RATIO("press, step and release of all selected, 10,000 / 100 blocks (linear: about 100)",
                 "BM_PanelDragSelected/10000", "BM_PanelDragSelected/100");
TARN_BENCH_RATIO("panel index build per block, 10,000 / 100 blocks (linear: about 1)",
                 "BM_PanelIndexBuild/10000", "BM_PanelIndexBuild/100", 10000, 100);
TARN_BENCH_RATIO("paint per text, 8,300 / 8,100 texts, past the text cache's bound (about 1)",
                 "BM_PanelTexts/8300", "BM_PanelTexts/8100", 8300, 8100);
