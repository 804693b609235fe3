#include "draw/curve_drawing.h"

#include <cmath>
#include <limits>

#include "kinds/tarn_output_monitor.h"
#include "kinds/tarn_sources.h"
#include "model/component_type.h"
#include "support/monitor_samples.h"
#include "support/plot_items.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

constexpr int kW = kCurveWindowWidth;
constexpr int kH = kCurveWindowHeight;

// A monitor fed with one list of values per input, a step per entry of `times`.
std::vector<std::string> InputNames(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back("in" + std::to_string(i));
  return names;
}
struct MonitorData : SteppedMonitor<Tarn_output_monitor> {
  MonitorData(std::vector<double> times, std::vector<std::vector<double>> values)
      : SteppedMonitor(InputNames(values.size()), times, values) {}
};

TEST(CurveDrawing, DefaultWindowGeometry) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> times;
    std::vector<std::vector<double>> values;
    std::vector<DrawItem> expected;
  };
  // Plot height 193 and width 288; y(v) = 193 - 193 (v - bottom) / (top - bottom) + 50.
  const Case cases[] = {
      {"positive only: scale 0..4, no zero line",
       {0, 1, 2, 3},
       {{0, 1, 2, 3.5}},
       Concat(Axes("0.000s", "3.000s", "0.000", "4.000"),
              {Line({{60, 243}, {132, 194}, {204, 146}, {276, 74}}, kRed)})},
      {"both signs: scale -8..20 with the zero line",
       {0, 0.5, 1},
       {{3, -7, 12}},
       Concat(
           Axes("0.000s", "1.000s", "-8.000", "20.000"),
           {Line({{60, 187}, {348, 187}}, kBlack), Label("0.000", {0, 182, 58, 192}, kScaleFlags),
            Line({{60, 167}, {156, 236}, {252, 105}}, kRed)})},
      {"all zero: the curve runs along the middle",
       {0, 1, 2},
       {{0, 0, 0}},
       Concat(Axes("0.000s", "2.000s", "0.000", "0.000"),
              {Line({{60, 146}, {156, 146}, {252, 146}}, kRed)})},
      {"two curves over one scale, in input order",
       {0, 1},
       {{1, 2}, {-1, 0}},
       Concat(
           Axes("0.000s", "1.000s", "-2.000", "3.000"),
           {Line({{60, 165}, {348, 165}}, kBlack), Label("0.000", {0, 160, 58, 170}, kScaleFlags),
            Line({{60, 127}, {204, 88}}, kRed), Line({{60, 204}, {204, 165}}, kRed)})},
      {"values that are not finite leave gaps",
       {0, 1, 2, 3, 4, 5},
       {{1, nan, 0, inf, -inf, 1}},
       Concat(Axes("0.000s", "5.000s", "0.000", "2.000"),
              {Line({{60, 146}}, kRed), Line({{156, 243}}, kRed), Line({{300, 146}}, kRed)})},
  };
  for (const auto& c : cases) {
    MonitorData data(c.times, c.values);
    EXPECT_EQ(DrawMonitorCurves(data.monitor, kW, kH).items, c.expected) << c.name;
  }
}

TEST(CurveDrawing, BeforeAnyRunOnlyTheNoDataText) {
  Tarn_output_monitor monitor;
  for (const auto& [w, h] : {std::pair{kW, kH}, std::pair{5, 5}}) {
    const auto items = DrawMonitorCurves(monitor, w, h).items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, DrawItem::Kind::Text);
    EXPECT_EQ(items[0].text, "没有仿真数据");
    EXPECT_EQ(items[0].font, FontRole::Default);
    EXPECT_EQ(items[0].rect.left, 10);
    EXPECT_EQ(items[0].rect.top, 10);
  }
}

TEST(CurveDrawing, WindowsSmallerThanTheMarginsDrawOnlyWhatFits) {
  MonitorData data({0, 1}, {{-1, 5}});
  struct Case {
    int width, height;
    std::vector<std::string> texts;  // the labels drawn
    bool plot;                       // frame, zero line and curves
  };
  const Case cases[] = {
      {120, 300, {"0.000s", "1.000s", "-2.000", "6.000"}, false},  // plot width 0
      {300, 100, {"0.000s", "1.000s", "-2.000", "6.000"}, false},  // plot height 0
      {100, 80, {"0.000s", "1.000s", "-2.000", "6.000"}, false},
      {50, 40, {}, false},
      {0, 0, {}, false},
      {-20, -20, {}, false},
      {121, 101, {"0.000s", "1.000s", "-2.000", "6.000", "0.000"}, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts;
    bool plot = false;
    for (const DrawItem& item : DrawMonitorCurves(data.monitor, c.width, c.height).items) {
      if (item.kind == DrawItem::Kind::Text) {
        texts.push_back(item.text);
        EXPECT_GE(item.rect.left, 0);
        EXPECT_GE(item.rect.top, 0);
        EXPECT_LE(item.rect.right, c.width);
        EXPECT_LE(item.rect.bottom, c.height);
      } else {
        plot = true;
      }
      for (const Point& p : item.points) {
        EXPECT_TRUE(p.x >= 60 && p.x <= c.width - 60 && p.y >= 50 && p.y <= c.height - 50)
            << c.width << "x" << c.height;
      }
    }
    EXPECT_EQ(texts, c.texts) << c.width << "x" << c.height;
    EXPECT_EQ(plot, c.plot) << c.width << "x" << c.height;
  }
}

TEST(CurveDrawing, XDivisionDoesNotWrapForManyStepsInAWideWindow) {
  // 49,999 x 99,880 exceeds 32 bits: a 32-bit product would wrap and send points backwards.
  std::vector<double> times(50000);
  for (std::size_t k = 0; k < times.size(); ++k) times[k] = static_cast<double>(k);
  MonitorData data(times, {times});
  const auto items = DrawMonitorCurves(data.monitor, 100000, kH).items;
  const auto& curve = items.back();
  ASSERT_EQ(curve.points.size(), times.size());
  EXPECT_EQ(curve.points.back().x, 60 + 99878);
  for (std::size_t k = 1; k < curve.points.size(); ++k) {
    ASSERT_LE(curve.points[k - 1].x, curve.points[k].x) << k;
  }
}

class CurveRun : public SimFixture {};

TEST_F(CurveRun, SineScalesOverTheDefaultTimeSettings) {
  struct Case {
    double frequency;
    const char* top;
    const char* bottom;
    bool zero_line;
  };
  // B = 2 swings to almost -1 and 1; B = 1 stays non-negative over 0 to 3 s.
  for (const Case& c : {Case{2, "1.000", "-1.000", true}, Case{1, "1.000", "0.000", false}}) {
    model.Clear();
    auto& sine = AddBlock<Tarn_source_sin>(model, frontend, kTypeSine, "Sine", {}, {"y"});
    sine.B = c.frequency;
    auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"a"}, {"b"}}, {});
    Connect(model, "Sine.y", "M.a");
    ASSERT_EQ(RunModel(), RunOutcome::Complete);
    const auto items = DrawMonitorCurves(m, kW, kH).items;
    std::vector<std::string> texts;
    std::vector<const DrawItem*> red, black;
    for (const DrawItem& item : items) {
      if (item.kind == DrawItem::Kind::Text) texts.push_back(item.text);
      if (item.kind == DrawItem::Kind::Polyline) (item.pen == kRed ? red : black).push_back(&item);
    }
    std::vector<std::string> expected = {"0.000s", "3.000s", c.bottom, c.top};
    if (c.zero_line) expected.push_back("0.000");
    EXPECT_EQ(texts, expected) << c.frequency;
    ASSERT_EQ(black.size(), c.zero_line ? 1u : 0u);
    ASSERT_EQ(red.size(), 2u);
    for (const DrawItem* curve : red) {
      ASSERT_EQ(curve->points.size(), 301u);
      EXPECT_EQ(curve->points.front().x, 60);
      // The last point lies 300/301 of the way: short of the right edge.
      EXPECT_EQ(curve->points.back().x, 60 + 300 * 288 / 301);
    }
    // The unconnected input reads 0: on the zero line, or on the frame's bottom edge.
    const int zero_y = c.zero_line ? black[0]->points[0].y : 243;
    EXPECT_EQ(zero_y, c.zero_line ? 146 : 243);
    for (const Point& p : red[1]->points) EXPECT_EQ(p.y, zero_y);
  }
}

TEST(CurveReadout, PicksTheStepNearestThePointer) {
  MonitorData data({0, 0.5, 1, 1.5}, {{1, 2, 3, 4}, {-1, -2, -3, -4}});
  data.monitor.SetInputSource(0, "Sine.y");  // the second input is unconnected
  // Steps lie at x 60, 132, 204 and 276; the frame spans 60..347 by 50..242.
  struct Case {
    Point pointer;
    std::optional<std::size_t> step;
  };
  const Case cases[] = {
      {{60, 100}, 0},  {{95, 100}, 0},   {{96, 100}, 1},  {{200, 50}, 2},   {{347, 242}, 3},
      {{59, 100}, {}}, {{348, 100}, {}}, {{200, 49}, {}}, {{200, 243}, {}},
  };
  for (const auto& c : cases) {
    const auto readout = ReadMonitorAt(data.monitor, kW, kH, c.pointer);
    ASSERT_EQ(readout.has_value(), c.step.has_value()) << c.pointer.x << "," << c.pointer.y;
    if (!readout) continue;
    EXPECT_EQ(readout->step, *c.step) << c.pointer.x;
    EXPECT_EQ(readout->time, data.monitor.record.Time(*c.step));
  }
  const auto readout = ReadMonitorAt(data.monitor, kW, kH, {204, 100});
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->Lines(), (std::vector<std::string>{"时间 = 1s", "Sine.y = 3", "M.in1 = -3"}));

  EXPECT_FALSE(ReadMonitorAt(data.monitor, 100, 80, {70, 60}));
  EXPECT_FALSE(ReadMonitorAt(Tarn_output_monitor{}, kW, kH, {200, 100}));
}

TEST(CurveReadout, ManyStepsPerPixelReadTheFirstStepDrawnThere) {
  std::vector<double> times(1000);
  for (std::size_t k = 0; k < times.size(); ++k) times[k] = 0.001 * static_cast<double>(k);
  MonitorData data(times, {times});
  // x(k) = 60 + 288 k / 1000: k = 3 still draws at 60, k = 4 is the first at 61.
  EXPECT_EQ(ReadMonitorAt(data.monitor, kW, kH, {61, 100})->step, 4u);
  EXPECT_EQ(ReadMonitorAt(data.monitor, kW, kH, {347, 100})->step, 997u);
  const auto lines = ReadMonitorAt(data.monitor, kW, kH, {61, 100})->Lines();
  EXPECT_EQ(lines, (std::vector<std::string>{"时间 = 0.004s", "M.in0 = 0.004"}));
}

TEST(CurveReadout, ValuesThatAreNotFiniteReadAsSuch) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  MonitorData data({0, 1}, {{nan, 1}, {-nan, 1}, {inf, 1}, {-inf, 1}});
  const auto readout = ReadMonitorAt(data.monitor, kW, kH, {60, 100});
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->Lines(), (std::vector<std::string>{"时间 = 0s", "M.in0 = nan", "M.in1 = nan",
                                                        "M.in2 = inf", "M.in3 = -inf"}));
}

// A record of `n` steps, one per second, with the values `f(k)`.
MonitorData Steps(std::size_t n, double (*f)(std::size_t)) {
  std::vector<double> times(n), values(n);
  for (std::size_t k = 0; k < n; ++k) {
    times[k] = static_cast<double>(k);
    values[k] = f(k);
  }
  return MonitorData(times, {values});
}

std::vector<const DrawItem*> Curves(const DisplayList& list, Color pen = kRed) {
  std::vector<const DrawItem*> curves;
  for (const DrawItem& item : list.items) {
    if (item.kind == DrawItem::Kind::Polyline && item.pen == pen) curves.push_back(&item);
  }
  return curves;
}

std::vector<std::string> Texts(const DisplayList& list) {
  std::vector<std::string> texts;
  for (const DrawItem& item : list.items) {
    if (item.kind == DrawItem::Kind::Text) texts.push_back(item.text);
  }
  return texts;
}

TEST(CurveDrawing, ManyStepsDrawAFewPointsPerColumnAndBreakAtGaps) {
  // Noise over 10^5 steps, not a number from step 30,000 to 60,000.
  MonitorData data = Steps(100000, [](std::size_t k) {
    if (k >= 30000 && k < 60000) return std::numeric_limits<double>::quiet_NaN();
    return std::sin(static_cast<double>(k) * 0.37) * std::cos(static_cast<double>(k) * 0.011);
  });
  const DisplayList list = DrawMonitorCurves(data.monitor, kW, kH);
  const auto curves = Curves(list);
  ASSERT_EQ(curves.size(), 2u);
  std::size_t points = 0;
  for (const DrawItem* curve : curves) points += curve->points.size();
  EXPECT_LE(points, 6u * 288u);
  // The gap's edges stay where the samples put them: steps 29,999 and 60,000.
  EXPECT_EQ(curves[0]->points.back().x, 60 + 29999 * 288 / 100000);
  EXPECT_EQ(curves[1]->points.front().x, 60 + 60000 * 288 / 100000);
  EXPECT_EQ(curves[1]->points.back().x, 60 + 99999 * 288 / 100000);
}

TEST(CurveView, MappingOperations) {
  constexpr std::size_t kSize = 1000;  // over a plot 288 pixels wide
  const CurveView whole;
  const CurveView coloured{0, 0, true};
  struct Case {
    const char* name;
    CurveView got;
    CurveView expected;
  };
  const Case cases[] = {
      // The wheel: the step under the pointer stays under it.
      {"zoom in at the left edge", ZoomAbout(whole, kSize, kW, 60, 0.5), {0, 500}},
      {"zoom in at the right edge", ZoomAbout(whole, kSize, kW, 348, 0.5), {500, 500}},
      {"zoom in at the middle", ZoomAbout(whole, kSize, kW, 204, 0.5), {250, 500}},
      {"a pointer left of the plot counts as its edge",
       ZoomAbout(whole, kSize, kW, 3, 0.5),
       {0, 500}},
      {"zoom in keeps the colour", ZoomAbout(coloured, kSize, kW, 204, 0.5), {250, 500, true}},
      {"zoom out to the whole run", ZoomAbout({250, 500}, kSize, kW, 204, 2), whole},
      {"zoom out held inside the run", ZoomAbout({900, 100}, kSize, kW, 60, 4), {600, 400}},
      {"zoom out beyond the run", ZoomAbout({900, 100}, kSize, kW, 60, 50), whole},
      {"a factor too small for a step still moves by one",
       ZoomAbout(whole, kSize, kW, 60, 0.9999),
       {0, 999}},
      {"zoom in to a single step", ZoomAbout({100, 10}, kSize, kW, 204, 0.01), {105, 1}},
      {"no zoom below a single step", ZoomAbout({105, 1}, kSize, kW, 204, 0.5), {105, 1}},
      {"a factor that is no factor", ZoomAbout({100, 10}, kSize, kW, 204, 0), {100, 10}},
      // A left drag: 1000 steps over 288 pixels put steps 0 to 3 at x 60.
      {"drag over one pixel", ZoomToX(whole, kSize, kW, 60, 60), {0, 4}},
      {"drag leftwards", ZoomToX(whole, kSize, kW, 204, 132), {250, 254}},
      {"drag beyond both edges", ZoomToX({100, 10}, kSize, kW, -50, 900), {100, 10}},
      {"drag over the whole plot", ZoomToX(whole, kSize, kW, 0, 500), whole},
      // 10 steps over 288 pixels lie 28.8 pixels apart: 61..80 holds none of them.
      {"drag between two steps", ZoomToX({100, 10}, kSize, kW, 61, 80), {101, 1}},
      {"drag right of the last step", ZoomToX({100, 10}, kSize, kW, 330, 340), {109, 1}},
      {"drag keeps the colour", ZoomToX({100, 10, true}, kSize, kW, 60, 60), {100, 1, true}},
      // A middle drag: the picture follows the pointer.
      {"pan the whole run", PanByPixels(whole, kSize, kW, 100), whole},
      {"pan right to the start", PanByPixels({250, 500}, kSize, kW, 144), {0, 500}},
      {"pan right held at the start", PanByPixels({250, 500}, kSize, kW, 1000), {0, 500}},
      {"pan left held at the end", PanByPixels({250, 500}, kSize, kW, -288), {500, 500}},
      {"pan by one pixel", PanByPixels({250, 500}, kSize, kW, 1), {248, 500}},
      {"pan by less than a step", PanByPixels({100, 10, true}, kSize, kW, 10), {100, 10, true}},
      {"reset", ResetView({5, 7, true}), coloured},
      // Nothing to map.
      {"no steps", ZoomAbout({3, 4}, 0, kW, 204, 0.5), {3, 4}},
      {"no plot", PanByPixels({3, 4}, kSize, 120, 5), {3, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.first, c.expected.first) << c.name;
    EXPECT_EQ(c.got.count, c.expected.count) << c.name;
    EXPECT_EQ(c.got.colour, c.expected.colour) << c.name;
  }
  EXPECT_TRUE(IsWholeRun({0, kSize}, kSize));
  EXPECT_TRUE(IsWholeRun({}, kSize));
  EXPECT_FALSE(IsWholeRun({1, kSize}, kSize));
  EXPECT_EQ(VisibleSteps({990, 50}, kSize), (std::pair<std::size_t, std::size_t>{990, 1000}));
  // A view left from a longer run.
  EXPECT_EQ(VisibleSteps({2000, 5}, kSize), (std::pair<std::size_t, std::size_t>{999, 1000}));
}

TEST(CurveView, ZoomedValueBounds) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double low, high;
    ValueBounds expected;
  };
  const Case cases[] = {
      {99.9, 100.1, {99.8, 100.2}},    // a detail near 100, in tenths
      {99.95, 100.05, {99.9, 100.1}},  //
      {1, 3, {0, 4}},                  //
      {-1, 3, {-2, 4}},                //
      {0, 0.99, {0, 1}},               // an extreme at 0 stays the bound
      {-5, 0, {-6, 0}},                //
      {3.7, 3.7, {3, 4}},              // a constant, by its own power of ten
      {-3.7, -3.7, {-4, -3}},          //
      {100, 100, {0, 200}},            //
      {0, 0, {0, 0}},                  // nothing to scale
      {-1e308, 1e308, {0, 0}},         // a span too wide
      {1, inf, {0, 0}},                //
      {nan, 1, {0, 0}},                //
  };
  for (const Case& c : cases) {
    const ValueBounds got = ZoomedValueBounds(c.low, c.high);
    EXPECT_NEAR(got.bottom, c.expected.bottom, 1e-9) << c.low << ".." << c.high;
    EXPECT_NEAR(got.top, c.expected.top, 1e-9) << c.low << ".." << c.high;
  }
  // A span of one unit in the last place still gets bounds just beyond it.
  const double next = std::nextafter(1.0, 2.0);
  const ValueBounds fine = ZoomedValueBounds(1, next);
  EXPECT_TRUE(fine.bottom < 1 && fine.top > next && fine.top - fine.bottom < 1e-9);
  // The monitor's rule for its own scale.
  EXPECT_EQ(BoundAbove(37), 40);
  EXPECT_EQ(BoundAbove(1), 2);
  EXPECT_FALSE(BoundAbove(0));
  EXPECT_FALSE(BoundAbove(inf));
}

TEST(CurveDrawing, ZoomedViewScalesToWhatItShows) {
  // 100 plus a wiggle of a tenth: flat over the whole run's scale of 0 to 200.
  MonitorData data =
      Steps(200, [](std::size_t k) { return 100 + 0.1 * std::sin(static_cast<double>(k) / 10); });
  const auto y_span = [](const DisplayList& list) {
    std::int32_t low = 1 << 30, high = -(1 << 30);
    for (const DrawItem* curve : Curves(list)) {
      for (const Point& p : curve->points) {
        low = std::min(low, p.y);
        high = std::max(high, p.y);
      }
    }
    return high - low;
  };
  const DisplayList whole = DrawMonitorCurves(data.monitor, kW, kH);
  EXPECT_EQ(Texts(whole), (std::vector<std::string>{"0.000s", "199.000s", "0.000", "200.000"}));
  EXPECT_LE(y_span(whole), 1);

  // Steps 50 to 149: a tenth either way of 100 fills the plot; no zero line.
  const DisplayList zoomed = DrawMonitorCurves(data.monitor, kW, kH, {50, 100});
  EXPECT_EQ(Texts(zoomed), (std::vector<std::string>{"50.000s", "149.000s", "99.900", "100.100"}));
  EXPECT_GE(y_span(zoomed), 150);
  EXPECT_TRUE(Curves(zoomed, kBlack).empty());
  // The visible steps spread over the plot as the whole run does: step k at 60 + (k - 50) * 2.88.
  const auto curves = Curves(zoomed);
  ASSERT_EQ(curves.size(), 1u);
  ASSERT_EQ(curves[0]->points.size(), 100u);
  EXPECT_EQ(curves[0]->points[0].x, 60);
  EXPECT_EQ(curves[0]->points[1].x, 62);
  EXPECT_EQ(curves[0]->points[99].x, 60 + 99 * 288 / 100);

  // A view left from a longer run shows the last step; the view of every step is the whole
  // run's picture.
  EXPECT_EQ(Texts(DrawMonitorCurves(data.monitor, kW, kH, {5000, 10}))[0], "199.000s");
  EXPECT_EQ(DrawMonitorCurves(data.monitor, kW, kH, {0, 200}).items, whole.items);
}

TEST(CurveDrawing, ZoomedZeroLineOnlyWhereZeroIsInRange) {
  // -1 .. 3, then 1 .. 3.
  MonitorData data = Steps(20, [](std::size_t k) {
    return k < 10 ? static_cast<double>(k % 5) - 1 : 1 + static_cast<double>(k % 3);
  });
  struct Case {
    CurveView view;
    std::vector<std::string> texts;
    std::optional<std::int32_t> zero_y;
  };
  // Bounds -2 .. 4 put 0 at 193 - 193 * 2 / 6 + 50; bounds 0 .. 4 put it on the frame's edge.
  const Case cases[] = {
      {{0, 10}, {"0.000s", "9.000s", "-2.000", "4.000", "0.000"}, 178},
      {{10, 10}, {"10.000s", "19.000s", "0.000", "4.000"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const DisplayList list = DrawMonitorCurves(data.monitor, kW, kH, c.view);
    EXPECT_EQ(Texts(list), c.texts) << c.view.first;
    const auto black = Curves(list, kBlack);
    ASSERT_EQ(black.size(), c.zero_y ? 1u : 0u) << c.view.first;
    if (c.zero_y) {
      EXPECT_EQ(black[0]->points, (std::vector<Point>{{60, *c.zero_y}, {348, *c.zero_y}}));
    }
  }
}

TEST(CurveDrawing, ZoomToASingleStepAndToGaps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  MonitorData data({0, 1, 2, 3}, {{5, nan, nan, 2}});
  // One step: a constant of 5 scaled 4 .. 6 (by its own power of ten), at the frame's left.
  const DisplayList one = DrawMonitorCurves(data.monitor, kW, kH, {0, 1});
  EXPECT_EQ(Texts(one), (std::vector<std::string>{"0.000s", "0.000s", "4.000", "6.000"}));
  ASSERT_EQ(Curves(one).size(), 1u);
  EXPECT_EQ(Curves(one)[0]->points, (std::vector<Point>{{60, 146}}));
  // Only gaps in view: no curve and nothing to scale.
  const DisplayList gaps = DrawMonitorCurves(data.monitor, kW, kH, {1, 2});
  EXPECT_EQ(Texts(gaps), (std::vector<std::string>{"1.000s", "2.000s", "0.000", "0.000"}));
  EXPECT_TRUE(Curves(gaps).empty());
  const auto readout = ReadMonitorAt(data.monitor, kW, kH, {300, 100}, {1, 2});
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->step, 2u);
  EXPECT_EQ(readout->Lines()[1], "M.in0 = nan");
}

TEST(CurveReadout, FollowsTheView) {
  std::vector<double> times(1000);
  for (std::size_t k = 0; k < times.size(); ++k) times[k] = 0.01 * static_cast<double>(k);
  MonitorData data(times, {times});
  // Steps 500 to 509 lie 28.8 pixels apart from x 60: 60, 88, 117, ...
  struct Case {
    int x;
    std::size_t step;
  };
  for (const Case& c : {Case{60, 500}, Case{73, 500}, Case{74, 501}, Case{100, 501}, Case{103, 502},
                        Case{347, 509}}) {
    const auto readout = ReadMonitorAt(data.monitor, kW, kH, {c.x, 100}, {500, 10});
    ASSERT_TRUE(readout) << c.x;
    EXPECT_EQ(readout->step, c.step) << c.x;
    EXPECT_EQ(readout->time, data.monitor.record.Time(c.step)) << c.x;
  }
  EXPECT_FALSE(ReadMonitorAt(data.monitor, kW, kH, {59, 100}, {500, 10}));
}

TEST(CurveDrawing, ColourOption) {
  MonitorData data({0, 1, 2}, {{1, 2, 3}, {-1, 0, 1}});
  data.monitor.SetInputSource(0, "Sine.y");  // the second input is unconnected: its name shows
  const DisplayList plain = DrawMonitorCurves(data.monitor, kW, kH);
  const DisplayList coloured = DrawMonitorCurves(data.monitor, kW, kH, {0, 0, true});
  // The same picture with one colour per curve, and a legend above the frame.
  const auto red = Curves(plain);
  ASSERT_EQ(red.size(), 2u);
  std::vector<DrawItem> expected = plain.items;
  expected[expected.size() - 2].pen = CurveColour(0);
  expected[expected.size() - 1].pen = CurveColour(1);
  ASSERT_GT(coloured.items.size(), expected.size());
  EXPECT_EQ(std::vector<DrawItem>(coloured.items.begin(),
                                  coloured.items.begin() + static_cast<long>(expected.size())),
            expected);
  std::vector<std::string> legend;
  std::vector<Color> legend_pens;
  for (std::size_t i = expected.size(); i < coloured.items.size(); ++i) {
    const DrawItem& item = coloured.items[i];
    if (item.kind == DrawItem::Kind::Text) {
      legend.push_back(item.text);
      EXPECT_EQ(item.font, FontRole::Label);
      EXPECT_LE(item.rect.bottom, 50);
      EXPECT_GE(item.rect.left, 60);
      EXPECT_LE(item.rect.right, kW - 60);
    } else {
      ASSERT_EQ(item.kind, DrawItem::Kind::Polyline);
      legend_pens.push_back(item.pen);
      for (const Point& p : item.points) EXPECT_TRUE(p.y < 50 && p.x >= 60 && p.x < kW - 60);
    }
  }
  EXPECT_EQ(legend, (std::vector<std::string>{"Sine.y", "M.in1"}));
  EXPECT_EQ(legend_pens, (std::vector<Color>{CurveColour(0), CurveColour(1)}));
  // Five colours, all different and none the white of the plot; the first is the plain red.
  EXPECT_EQ(CurveColour(0), kRed);
  for (std::size_t i = 0; i < kCurveColourCount; ++i) {
    EXPECT_NE(CurveColour(i), kWhite);
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(CurveColour(i), CurveColour(j)) << i << j;
  }
  // In a small window the legend leaves out what does not fit.
  for (const DrawItem& item : DrawMonitorCurves(data.monitor, 150, 110, {0, 0, true}).items) {
    EXPECT_TRUE(item.kind != DrawItem::Kind::Text || item.rect.right <= 150);
    for (const Point& p : item.points) EXPECT_TRUE(p.x >= 60 && p.x <= 90) << p.x;
  }
}

}  // namespace
}  // namespace tarn::testing
