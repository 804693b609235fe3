#include "draw/xy_drawing.h"

#include <limits>

#include "kinds/tarn_output_xyplot.h"
#include "model/component_type.h"
#include "support/monitor_samples.h"
#include "support/plot_items.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

constexpr int kW = kCurveWindowWidth;
constexpr int kH = kCurveWindowHeight;

// An XY plot fed with (x[k], y[k]) at times 0, 1, 2, ... as a run feeds it.
struct XYData : SteppedMonitor<Tarn_output_xyplot> {
  XYData(const std::vector<double>& x, const std::vector<double>& y)
      : SteppedMonitor({"x", "y"}, Times(x.size()), {x, y}), plot(monitor) {}
  static std::vector<double> Times(std::size_t count) {
    std::vector<double> times(count);
    for (std::size_t k = 0; k < count; ++k) times[k] = static_cast<double>(k);
    return times;
  }
  Tarn_output_xyplot& plot;
};

// The frame, the ranges' labels and the axes' names at the default window size.
std::vector<DrawItem> XYAxes(const char* left, const char* right, const char* bottom,
                             const char* top) {
  return Concat(Axes(left, right, bottom, top),
                {Label("M.x", {60, 263, 348, 277}, kUnderCornerFlags | kTextSingleLine),
                 Label("M.y", {60, 32, 348, 46}, kTextLeft | kTextVCenter | kTextSingleLine)});
}

TEST(XYDrawing, DefaultWindowGeometry) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> x, y;
    XYView view;
    std::vector<DrawItem> expected;
  };
  // Plot width 288 and height 193: px = 60 + 288 (x - left) / span, py = 243 - 193 (y - bottom)
  // / span, truncated.
  const Case cases[] = {
      {"both signs: x in -2..2, y in -3..2, both zero lines",
       {-1, 0, 1.5},
       {0.5, -2, 1},
       {},
       Concat(
           XYAxes("-2.000", "2.000", "-3.000", "2.000"),
           {Line({{60, 127}, {348, 127}}, kBlack), Label("0.000", {0, 122, 58, 132}, kScaleFlags),
            Line({{204, 50}, {204, 243}}, kBlack),
            Label("0.000", {174, 247, 234, 261}, kUnderCornerFlags),
            Line({{132, 107}, {204, 204}, {312, 88}}, kRed)})},
      {"a value that is not finite breaks the curve; a lone point stays a pixel",
       {0, nan, 1, 2},
       {0, 0, 1, 2},
       {},
       Concat(XYAxes("0.000", "3.000", "0.000", "3.000"),
              {Line({{60, 243}, {60, 243}}, kRed), Line({{156, 178}, {252, 114}}, kRed)})},
      {"a zoomed view clips the curve at the frame",
       {-1, 2, 0.5, 0.5},
       {0.5, 0.5, 2, 0.25},
       {false, {0, 1}, {0, 1}},
       Concat(XYAxes("0.000", "1.000", "0.000", "1.000"),
              {Line({{60, 146}, {348, 146}}, kRed), Line({{204, 50}, {204, 194}}, kRed)})},
  };
  for (const Case& c : cases) {
    XYData data(c.x, c.y);
    EXPECT_EQ(DrawXYPlot(data.plot, kW, kH, c.view).items, c.expected) << c.name;
  }
  XYData empty({}, {});
  ASSERT_EQ(DrawXYPlot(empty.plot, kW, kH).items.size(), 1u);
  EXPECT_EQ(DrawXYPlot(empty.plot, kW, kH).items[0].text, "没有仿真数据");
}

TEST(XYDrawing, TheGridAndWideLabelsApplyToBothAxes) {
  XYData data({-1, 0, 1.5}, {0.5, -20000, 1});
  XYView view;
  view.grid = true;
  const XYPlotArea area(data.monitor, kCurveWindowWidth, kCurveWindowHeight, view);
  // y spans -30000 .. 2000: "-30000.000" needs more than the usual 58 pixels.
  EXPECT_EQ(area.Frame().left, 2 + LabelTextWidth("-30000.000"));
  const DisplayList list = DrawXYPlot(data.monitor, kCurveWindowWidth, kCurveWindowHeight, view);
  std::size_t grid = 0;
  for (const DrawItem& item : list.items) {
    if (item.kind == DrawItem::Kind::Polyline && item.pen == Color{215, 215, 215}) ++grid;
    if (item.kind == DrawItem::Kind::Text) {
      EXPECT_GE(item.rect.Width(), LabelTextWidth(item.text)) << item.text;
      EXPECT_GE(item.rect.left, 0) << item.text;
    }
  }
  // x at -2, 0 and 2, y every 10000: the lines inside the frame.
  EXPECT_EQ(grid, 4u);
  // The zero lines' labels are the grid's: no label is written twice.
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const DrawItem& a = list.items[i];
      const DrawItem& b = list.items[j];
      EXPECT_FALSE(a.kind == DrawItem::Kind::Text && a == b) << a.text;
    }
  }
  // The grid does not move what the pointer reads.
  EXPECT_EQ(XYPlotArea(data.monitor, kCurveWindowWidth, kCurveWindowHeight, XYView{}).x(),
            area.x());
}

TEST(XYDrawing, ReadOutNamesTheNearestPointWithItsTime) {
  XYData data({-1, 0, 1.5}, {0.5, -2, 1});
  data.plot.SetInputSource(0, "X.y");
  const auto readout = ReadXYPlotAt(data.plot, kW, kH, {200, 200});
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->step, 1u);
  EXPECT_EQ(readout->Lines(), (std::vector<std::string>{"时间 = 1s", "X.y = 0", "M.y = -2"}));
  EXPECT_FALSE(ReadXYPlotAt(data.plot, kW, kH, {10, 10}));
}

TEST(XYDrawing, ZoomPanAndExportRangeFollowThePointer) {
  XYData data({-1, 0, 1.5, 0.5}, {0.5, -2, 1, 0.25});
  const XYPlotArea whole(data.plot, kW, kH);
  ASSERT_EQ(whole.x(), (ValueBounds{-2, 2}));
  ASSERT_EQ(whole.y(), (ValueBounds{-3, 2}));

  // The wheel keeps the point under the pointer where it is.
  const Point pointer{132, 88};
  const XYView zoomed = ZoomXYAbout(data.plot, kW, kH, {}, pointer, 0.5);
  const XYPlotArea area(data.plot, kW, kH, zoomed);
  EXPECT_NEAR(area.x().top - area.x().bottom, 2.0, 1e-12);
  EXPECT_NEAR(area.y().top - area.y().bottom, 2.5, 1e-12);
  EXPECT_NEAR(area.XAt(pointer.x), whole.XAt(pointer.x), 1e-12);
  EXPECT_NEAR(area.YAt(pointer.y), whole.YAt(pointer.y), 1e-12);

  // A rectangle dragged over becomes the view; an axis hardly dragged across keeps its range.
  const XYView boxed = ZoomXYTo(data.plot, kW, kH, {}, {312, 204}, {132, 88}, 3);
  EXPECT_EQ(boxed.x, (ValueBounds{-1, 1.5}));
  EXPECT_EQ(boxed.y, (ValueBounds{whole.YAt(204), whole.YAt(88)}));
  const XYView wide = ZoomXYTo(data.plot, kW, kH, {}, {132, 100}, {312, 101}, 3);
  EXPECT_EQ(wide.x, (ValueBounds{-1, 1.5}));
  EXPECT_EQ(wide.y, whole.y());
  EXPECT_EQ(ZoomXYTo(data.plot, kW, kH, boxed, {100, 100}, {101, 102}, 3), boxed);

  // A drag 72 pixels right and 0 down moves x by one unit.
  const XYView panned = PanXY(data.plot, kW, kH, {}, 72, 0);
  EXPECT_EQ(panned.x, (ValueBounds{-3, 1}));
  EXPECT_EQ(panned.y, whole.y());

  // Nothing changes where a range would be too fine to tell pixels apart.
  EXPECT_EQ(ZoomXYAbout(data.plot, kW, kH, zoomed, pointer, 1e-20), zoomed);

  // A zoomed view exports the steps whose point it shows.
  const XYView corner{false, {0, 1}, {0, 1}};
  std::vector<std::size_t> shown;
  for (std::size_t k = 0; k < data.plot.record.size(); ++k) {
    if (XYViewShowsStep(data.plot, corner, k)) shown.push_back(k);
  }
  EXPECT_EQ(shown, (std::vector<std::size_t>{3}));
  EXPECT_TRUE(XYViewShowsStep(data.plot, {}, 1));
}

}  // namespace
}  // namespace tarn::testing
