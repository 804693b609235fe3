#include "editor/panel_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "draw/svg_writer.h"
#include "editor/panel_drawing.h"
#include "editor/panel_editor.h"
#include "model/component_type.h"
#include "palette/component_library.h"
#include "support/model_builder.h"

namespace tarn::testing {
namespace {

// A view of 800 x 600 pixels over a drawing that spans (x0, y0)-(x1, y1).
PanelView ViewOver(Rect content, int width = 800, int height = 600) {
  PanelView view;
  view.SetSize(width, height);
  view.SetContent(content);
  return view;
}

bool Covers(const Rect& outer, const Rect& inner) {
  return outer.left <= inner.left && inner.right <= outer.right && outer.top <= inner.top &&
         inner.bottom <= outer.bottom;
}

TEST(PanelView, ZoomGoesByItsStepsAndStopsAtTheEnds) {
  PanelView view = ViewOver({0, 0, 5000, 5000});
  std::vector<double> seen;
  while (view.ZoomIn(view.Centre())) seen.push_back(view.zoom() * 100);
  EXPECT_EQ(seen, (std::vector<double>{125, 150, 200, 300, 400}));
  EXPECT_EQ(view.zoom(), 4.0);
  seen.clear();
  while (view.ZoomOut(view.Centre())) seen.push_back(view.zoom() * 100);
  const std::vector<double> down{300, 200, 150, 125, 100, 80, 67, 50, 25, 10, 5, 2, 1, 0.5};
  ASSERT_EQ(seen.size(), down.size());
  for (std::size_t i = 0; i < down.size(); ++i) EXPECT_DOUBLE_EQ(seen[i], down[i]);
  EXPECT_EQ(view.zoom(), 0.005);

  // From between two steps, to the neighbours; requests outside the range are clamped.
  EXPECT_DOUBLE_EQ(PanelView::StepAbove(0.73), 0.8);
  EXPECT_DOUBLE_EQ(PanelView::StepBelow(0.73), 0.67);
  for (const auto& [asked, got] : {std::pair{20.0, 4.0}, std::pair{0.001, 0.005},
                                   std::pair{-3.0, 0.005}, std::pair{0.73, 0.73}}) {
    view.ZoomAt(asked, {0, 0});
    EXPECT_DOUBLE_EQ(view.zoom(), got) << asked;
  }
  view.ZoomAt(std::nan(""), {0, 0});
  EXPECT_DOUBLE_EQ(view.zoom(), 0.73);
}

// The model point under the pointer stays under it, at every step, within the half pixel that
// the scroll's whole pixels allow.
TEST(PanelView, ZoomKeepsThePointUnderThePointer) {
  // Larger than the view at every step, the pointer far from its edges.
  PanelView view = ViewOver({0, 0, 400000, 400000});
  view.ScrollTo(200000, 190000);
  const PointF pointer{310, 170};
  const auto step = [&](bool in) {
    const PointF at = view.ToModelF(pointer);
    if (!(in ? view.ZoomIn(pointer) : view.ZoomOut(pointer))) return false;
    const PointF now = view.ToModelF(pointer);
    EXPECT_NEAR(now.x, at.x, 0.5 / view.zoom() + 1e-9) << view.zoom();
    EXPECT_NEAR(now.y, at.y, 0.5 / view.zoom() + 1e-9) << view.zoom();
    return true;
  };
  while (step(true)) {
  }
  while (step(false)) {
  }
  EXPECT_EQ(view.zoom(), PanelView::kMinZoom);
}

TEST(PanelView, ViewPixelsAndModelUnits) {
  struct Case {
    double zoom;
    std::int64_t scroll_x, scroll_y;
    PointF pixel;
    Point model;
  };
  for (const Case& c :
       {Case{1.0, 0, 0, {10.7, 20.2}, {10, 20}}, Case{0.5, 300, 100, {10, 20}, {620, 240}},
        Case{2.5, 1500, 1000, {100, 50}, {640, 420}},
        Case{2.5, 1500, 1000, {101.2, 51.3}, {640, 420}},
        Case{2.5, 1500, 1000, {102.5, 52.5}, {641, 421}}}) {
    PanelView view = ViewOver({0, 0, 10000, 10000});
    view.ZoomAt(c.zoom, {0, 0});
    view.ScrollTo(c.scroll_x, c.scroll_y);
    ASSERT_EQ(view.scroll_x(), c.scroll_x);
    EXPECT_EQ(view.ToModel(c.pixel), c.model) << c.zoom << " " << c.pixel.x;
    const PointF back =
        view.ToView({static_cast<double>(c.model.x), static_cast<double>(c.model.y)});
    EXPECT_LE(back.x, c.pixel.x);
    EXPECT_GT(back.x + c.zoom, c.pixel.x);
  }
}

TEST(PanelView, ThePlaneIsTheDrawingWithAMarginAndWhatIsShown) {
  // Near the origin a model shows from the origin, as it always did: no scrolling.
  PanelView small = ViewOver({20, 10, 400, 300});
  EXPECT_EQ(small.ScrollRange(), (PanelView::Range{0, 0, 0, 0}));
  small.ScrollTo(50, 50);
  EXPECT_EQ(small.scroll_x(), 0);

  // A larger one scrolls to its far edge plus the margin, not beyond.
  PanelView view = ViewOver({0, 0, 3000, 2000});
  EXPECT_EQ(view.ScrollRange(), (PanelView::Range{0, 3000 + PanelView::kMargin - 800, 0,
                                                  2000 + PanelView::kMargin - 600}));
  view.ScrollTo(100000, -5000);
  EXPECT_EQ(view.scroll_x(), 3000 + PanelView::kMargin - 800);
  EXPECT_EQ(view.scroll_y(), 0);
  // At 50 % the plane is half as many pixels.
  view.ZoomAt(0.5, {0, 0});
  EXPECT_EQ(view.ScrollRange().max_x, (3000 + PanelView::kMargin) / 2 - 800);

  // Content on the far side of the origin gets its margin there.
  PanelView negative = ViewOver({-500, -100, 300, 200});
  EXPECT_EQ(negative.ScrollRange().min_x, -500 - PanelView::kMargin);
  EXPECT_EQ(negative.ScrollRange().min_y, -100 - PanelView::kMargin);

  // The plane grows with the drawing; where the view is stays reachable when it shrinks.
  view.ZoomAt(1.0, {0, 0});
  view.ScrollTo(2000, 1000);
  view.SetContent(Rect{0, 0, 5000, 2000});
  EXPECT_EQ(view.ScrollRange().max_x, 5000 + PanelView::kMargin - 800);
  view.SetContent(Rect{0, 0, 300, 200});
  EXPECT_EQ(view.ScrollRange(), (PanelView::Range{0, 2000, 0, 1000}));
  view.ScrollBy(-500, 0);
  EXPECT_EQ(view.scroll_x(), 1500);
  EXPECT_EQ(view.ScrollRange().max_x, 1500);  // the part left behind is gone
  view.ScrollBy(700, 0);
  EXPECT_EQ(view.scroll_x(), 1500);
}

TEST(PanelView, FitShowsTheWholeDrawingAndOpeningFitsOnlyWhatDoesNotShow) {
  struct Case {
    Rect content;
    double max_zoom;
    double zoom;  // 0: anything that shows it whole
  };
  for (const Case& c :
       {Case{{0, 0, 3000, 1000}, 4.0, 800.0 / 3040}, Case{{-4000, 200, -1000, 5000}, 4.0, 0},
        Case{{100, 100, 140, 130}, 4.0, 4.0}, Case{{100, 100, 140, 130}, 1.0, 1.0},
        // 10,000 blocks, 400 to a row at 200 units (as bench/large_model.sh lays them out).
        Case{{40, 40, 80000, 5000}, 1.0, 0}, Case{{0, 0, 4000000, 10}, 4.0, 0.005}}) {
    PanelView view = ViewOver(c.content);
    view.ScrollTo(77, 77);
    view.Fit(c.max_zoom);
    if (c.zoom != 0) {
      EXPECT_NEAR(view.zoom(), c.zoom, 1e-9) << c.content.right;
    }
    EXPECT_LE(view.zoom(), c.max_zoom);
    if (view.zoom() > PanelView::kMinZoom) {
      EXPECT_TRUE(Covers(view.Visible(), c.content)) << c.content.left;
      // Fitted, the plane is what is shown: no scroll bars.
      const PanelView::Range r = view.ScrollRange();
      EXPECT_TRUE(r.min_x == r.max_x && r.min_y == r.max_y) << c.content.left;
    } else {
      // Too large: from the left, and centred across.
      EXPECT_EQ(view.scroll_x(), 0);
      EXPECT_EQ(view.scroll_y(),
                std::llround((10 + PanelView::kMargin) / 2 * PanelView::kMinZoom - 300));
    }
  }

  // Opening: a model that shows as it is stays at 100 % from the origin; others are fitted, at
  // most 100 %.
  PanelView fits = ViewOver({30, 20, 700, 500});
  fits.ZoomAt(2.0, {0, 0});
  fits.ShowWhole();
  EXPECT_EQ(fits.zoom(), 1.0);
  EXPECT_EQ(std::pair(fits.scroll_x(), fits.scroll_y()),
            std::pair(std::int64_t{0}, std::int64_t{0}));
  PanelView wide = ViewOver({0, 0, 1600, 500});
  wide.ShowWhole();
  EXPECT_NEAR(wide.zoom(), 800.0 / 1640, 1e-9);
  EXPECT_TRUE(Covers(wide.Visible(), {0, 0, 1600, 500}));
  PanelView away = ViewOver({900, 900, 1000, 1000});  // small, but not where the view is
  away.ShowWhole();
  EXPECT_EQ(away.zoom(), 1.0);
  EXPECT_TRUE(Covers(away.Visible(), {900, 900, 1000, 1000}));
  PanelView empty;
  empty.SetSize(800, 600);
  empty.ZoomAt(3.0, {0, 0});
  empty.ShowWhole();
  EXPECT_EQ(empty.zoom(), 1.0);
}

TEST(PanelView, TheDrawingsBoundsHoldArrowheadsCaptionsAndLines) {
  RecordingFrontend frontend;
  SimModel model;
  EXPECT_FALSE(DrawingBounds(model));
  AddBlock(model, frontend, kTypeSum, "A", {{"a"}}, {"y"});  // (0,0)-(100,120), y at (100, 60)
  const Rect one = *DrawingBounds(model);
  // The caption's box, 20 wider than the block on either side.
  EXPECT_EQ(one.left, -20);
  EXPECT_GE(one.right, 120);
  EXPECT_GE(one.bottom, 131);  // the caption below
  EXPECT_LE(one.top, -5);
  auto& b = AddBlock(model, frontend, kTypeSum, "B", {{"a"}}, {"y"});
  b.MoveBy(&model, 600, 400);
  Connect(model, "B.y", "A.a");  // routed round to the right of B and back left
  const Rect both = *DrawingBounds(model);
  EXPECT_GE(both.right, 700 + 5 + 20);
  EXPECT_GE(both.bottom, 531);
}

// The plane's bounds, estimated from the model at every edit, hold what a picture of the whole
// drawing measures from its display list: a model is never shown with less than it prints.
TEST(PanelView, TheDrawingsBoundsHoldWhatAPictureMeasures) {
  RecordingFrontend frontend;
  SimModel model;
  const std::string names[] = {"A", "a_rather_long_block_name_for_its_caption", "积分器二号模块",
                               "Ünïcødé"};
  for (int i = 0; i < 120; ++i) {
    auto& block = AddBlock(model, frontend, kTypeSum, names[i % 4] + std::to_string(i),
                           {{"in_a"}, {"in_b"}}, {"y"});
    block.MoveBy(&model, (i % 12) * 230 - 900, (i / 12) * 170 - 400);
    if (i > 0) {
      Connect(model, model.components[static_cast<std::size_t>(i - 1)]->OutputReference(0),
              block.InputReference(0));
    }
  }
  EXPECT_TRUE(Covers(*DrawingBounds(model), DisplayListBounds(DrawModel(model))));
}

// Every gesture at 50, 100 and 250 % with the view scrolled: what a press, a drag and a release
// at view pixels do is what they do at the model point beneath, and the grips and line bands
// keep their size in view pixels.
class GestureTable : public ::testing::TestWithParam<double> {
 protected:
  GestureTable() {
    // A at (1000,800)-(1100,920) with input a at (1000, 860) and output y at (1100, 860); B the
    // same at (1400, 800), a line from A.y to B.a running up at x 1252.
    AddBlock(model, frontend, kTypeSum, "A", {{"a"}}, {"y"}).MoveBy(&model, 1000, 800);
    AddBlock(model, frontend, kTypeSum, "B", {{"a"}}, {"y"}).MoveBy(&model, 1400, 800);
    // Far away, so that the plane is larger than the view at 50 % too.
    AddBlock(model, frontend, kTypeSum, "C", {}, {}).MoveBy(&model, 3000, 2500);
    Connect(model, "A.y", "B.a");
    model.connections[0].break1x = 1252;
    model.connections[0].end_point.y = 830;  // hand-made, so that the middle segment stands
    view.SetSize(800, 600);
    view.SetContent(DrawingBounds(model));
    view.ZoomAt(zoom(), {0, 0});
    // Scrolled so that (900, 700) is at the top left corner.
    view.ScrollTo(std::llround(900 * zoom()), std::llround(700 * zoom()));
    editor.scale = zoom();
  }
  double zoom() const { return GetParam(); }
  // The view pixel of model point (x, y), plus `dx`, `dy` pixels.
  PointF Pixel(double x, double y, double dx = 0, double dy = 0) const {
    return {x * zoom() - 900 * zoom() + dx, y * zoom() - 700 * zoom() + dy};
  }
  Point At(PointF pixel) const { return view.ToModel(pixel); }

  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
  PanelEditor editor{model, history, frontend};
  PanelView view;
};

TEST_P(GestureTable, PressesHitInModelUnitsWithToleranceInPixels) {
  ASSERT_EQ(view.scroll_x(), std::llround(900 * zoom()));
  struct Case {
    const char* what;
    PointF pixel;
    PanelMode mode;
    int selected_block;  // -1: none
    bool line_selected;
  };
  const Case cases[] = {
      {"body of A", Pixel(1050, 850), PanelMode::Select, 0, false},
      {"output grip, 4 px right", Pixel(1100, 860, 4, 0), PanelMode::Connect, -1, false},
      {"output grip, 4 px up", Pixel(1100, 860, 0.5, -4), PanelMode::Connect, -1, false},
      {"beside the grip, 7 px up", Pixel(1100, 860, 0.5, -7), PanelMode::Box, -1, false},
      {"line, 2 px beside", Pixel(1252, 845, 2, 0), PanelMode::MoveSegment, -1, true},
      {"line, 2 px before", Pixel(1252, 845, -2, 0), PanelMode::MoveSegment, -1, true},
      {"beside the line, 5 px", Pixel(1252, 845, 5, 0), PanelMode::Box, -1, false},
      {"empty space", Pixel(1200, 1000), PanelMode::Box, -1, false},
  };
  for (const Case& c : cases) {
    editor.LeftButtonDown(At(c.pixel), false, false);
    EXPECT_EQ(editor.mode, c.mode) << c.what;
    EXPECT_EQ(model.components[0]->selected, c.selected_block == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(model.connections[0].selected, c.line_selected ? 1 : 0) << c.what;
    editor.LeftButtonUp();
    for (auto& block : model.components) block->selected = 0;
    model.connections[0].selected = 0;
  }
}

TEST_P(GestureTable, DragsAndDropsLandInModelUnits) {
  // A drag of A by 60 x 30 pixels moves it by that much over the zoom.
  editor.LeftButtonDown(At(Pixel(1050, 850)), false, false);
  editor.MouseMove(At(Pixel(1050, 850, 60, 30)), true);
  editor.LeftButtonUp();
  const Rect moved = model.components[0]->rect();
  EXPECT_NEAR(moved.left, 1000 + 60 / zoom(), 1);
  EXPECT_NEAR(moved.top, 800 + 30 / zoom(), 1);
  EXPECT_EQ(history.undo_count(), 1u);
  history.Undo();

  // A drag of the line's middle segment puts it at the model x under the pointer.
  editor.LeftButtonDown(At(Pixel(1252, 845, 1, 0)), false, false);
  editor.MouseMove(At(Pixel(1300, 845)), true);
  editor.LeftButtonUp();
  EXPECT_EQ(model.connections[0].break1x, 1300);
  history.Undo();

  // A new line from A's grip dropped 3 px left of B's input; the band follows the pointer.
  model.TakeLines({0});
  editor.LeftButtonDown(At(Pixel(1100, 860, 2, 0)), false, false);
  ASSERT_EQ(editor.mode, PanelMode::Connect);
  editor.MouseMove(At(Pixel(1400, 860, -3, 0)), true);
  EXPECT_EQ(editor.RubberBand()->back(), At(Pixel(1400, 860, -3, 0)));
  editor.LeftButtonUp();
  ASSERT_EQ(model.connections.size(), 1u);
  EXPECT_EQ(model.connections[0].inport, "B.a");
  // Not 7 px away.
  model.TakeLines({0});
  editor.LeftButtonDown(At(Pixel(1100, 860, 2, 0)), false, false);
  editor.MouseMove(At(Pixel(1400, 860, -7, 0)), true);
  editor.LeftButtonUp();
  EXPECT_TRUE(model.connections.empty());

  // A rectangle dragged from empty space round A only.
  editor.LeftButtonDown(At(Pixel(980, 780)), false, false);
  editor.MouseMove(At(Pixel(1110, 930)), false);
  EXPECT_EQ(*editor.SelectionBox(), (Rect{980, 780, 1111, 931}));
  editor.LeftButtonUp();
  EXPECT_EQ(model.components[0]->selected, 1);
  EXPECT_EQ(model.components[1]->selected, 0);

  // A palette entry dropped at a pixel: its block's corner is the model point beneath.
  const LibraryEntry entry{"Wave", kTypeSine, "", "", "", "y:1001"};
  ASSERT_TRUE(editor.DropBlock(CreateBlockFromEntry(entry, At(Pixel(1600, 1100)), frontend)));
  EXPECT_EQ(model.components.back()->rect().left, 1600);
  EXPECT_EQ(model.components.back()->rect().top, 1100);
}

INSTANTIATE_TEST_SUITE_P(Zooms, GestureTable, ::testing::Values(0.5, 1.0, 2.5));

// The editor's line hit test at 3 units is ConnLine::HitTest's, band for band.
TEST(LineHitTest, AtThreeUnitsIsTheLinesOwn) {
  std::vector<ConnLine> lines(3);
  lines[0].start_point = {10, 10};
  lines[0].end_point = {120, 60};
  lines[0].ResetRoute();  // three segments
  lines[1].start_point = {100, 50};
  lines[1].end_point = {40, 10};
  lines[1].ResetRoute();  // five, running back left
  lines[2] = lines[1];
  lines[2].break2y = 80;
  for (ConnLine& line : lines) {
    for (std::int32_t y = -10; y < 100; ++y) {
      for (std::int32_t x = -10; x < 140; ++x) {
        ConnLine own = line;
        own.hit_segment = 0;
        line.hit_segment = 0;
        ASSERT_EQ(line.HitTest(x, y, 3), own.HitTest(x, y)) << x << "," << y;
        ASSERT_EQ(line.hit_segment, own.hit_segment) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace tarn::testing
