/*
 * Checks the picture drawn from a monitor's record, the readouts under the pointer and at the
 * cursors, and the operations that zoom and pan the view. Drawing yields a list of items rather
 * than pixels, so tests compare texts, pens and points directly. Most tests build a MonitorData,
 * pass its monitor with a window size and perhaps a CurveView to DrawMonitorCurves or
 * ReadMonitorAt, and filter the result with Curves and Texts. The view functions return a new
 * view, which the next drawing or readout call takes. The last tests cover earlier runs kept
 * beneath the current one.
 */
#include "draw/curve_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "kinds/tarn_output_monitor.h"
#include "kinds/tarn_sources.h"
#include "model/component_type.h"
#include "support/monitor_samples.h"
#include "support/plot_items.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

// With margins of 60 pixels left and right and 50 above and below, the default window leaves a
// plot of 288 by 193, on which the pixel numbers in these tests rest.
constexpr int kW = kCurveWindowWidth;
constexpr int kH = kCurveWindowHeight;

// A monitor fed with one list of values per input, a step per entry of `times`.
std::vector<std::string> InputNames(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back("in" + std::to_string(i));
  return names;
}
// Names the inputs in0, in1 and so on from the number of value lists. An input without a source
// reads as "M.in0" in readouts and legends, which later tests rely on.
struct MonitorData : SteppedMonitor<Tarn_output_monitor> {
  MonitorData(std::vector<double> times, std::vector<std::vector<double>> values)
      : SteppedMonitor(InputNames(values.size()), times, values) {}
};

// Step k of n lies at x = 60 + 288 k / n, rounded down. The divisor is n, not n - 1, so four steps
// lie at 60, 132, 204 and 276 and the last stays short of the right edge at 348. For y, the value
// 1 on a scale of 0 to 4 gives 193 - 48.25 + 50 = 194.75, drawn at 194. The box of the zero label
// reaches 5 pixels above and below its line.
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
      {"all zero: the axis spans -1..1 and the curve runs along the zero line",
       {0, 1, 2},
       {{0, 0, 0}},
       Concat(
           Axes("0.000s", "2.000s", "-1.000", "1.000"),
           {Line({{60, 146}, {348, 146}}, kBlack), Label("0.000", {0, 141, 58, 151}, kScaleFlags),
            Line({{60, 146}, {156, 146}, {252, 146}}, kRed)})},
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
  // Even a window of 5 by 5, smaller than the text's own offset of 10, gets the text: without data
  // there is no check of what fits.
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

// A label and the plot are dropped independently. The plot needs at least one pixel after the
// margins, so 120 wide or 100 high has none while 121 by 101 has a plot of one pixel. Labels need
// only their own box to fit the window, so 100 by 80 still shows four of them. The zero label goes
// with the plot.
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
    // The loop's range binds to a member of the returned list, which keeps the whole temporary
    // alive until the loop ends.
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
  // There are fewer steps than the 99,880 plot pixels, so the points are not thinned out and each
  // step keeps its own.
  ASSERT_EQ(curve.points.size(), times.size());
  // 49,999 * 99,880 / 50,000 is 99,878.002, rounded down.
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
    // Each case adds blocks with the same names, so the model is emptied first. References to the
    // previous case's blocks must not be used after this.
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
      // Stores addresses inside the list above, which therefore has to outlive both vectors.
      // Without a grid or colours the polylines are either red curves or the black zero line, so
      // two groups are enough.
      if (item.kind == DrawItem::Kind::Polyline) (item.pen == kRed ? red : black).push_back(&item);
    }
    // Labels come in drawing order: start time, end time, bottom, top, and then the zero label if
    // there is a zero line.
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

// The switch between two steps lies halfway: between 60 and 132 that is 96, where the later step
// wins. The frame includes its left and top edges but not x 348 or y 243. Right of the last step,
// up to 347, the last step is still read.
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
  // A connected input goes by its source's name, an unconnected one by monitor and input name.
  // Numbers carry no trailing zeros, unlike the axis labels.
  EXPECT_EQ(readout->Lines(), (std::vector<std::string>{"时间 = 1s", "Sine.y = 3", "M.in1 = -3"}));

  // The first window has no plot left after the margins, and the second monitor has no data: both
  // give an empty result rather than a step.
  EXPECT_FALSE(ReadMonitorAt(data.monitor, 100, 80, {70, 60}));
  EXPECT_FALSE(ReadMonitorAt(Tarn_output_monitor{}, kW, kH, {200, 100}));
}

// Steps 4, 5 and 6 all draw at x 61, and the first of them is read. At x 347 the first is 997,
// since 288 * 997 / 1000 = 287.1 while 996 still gives 286.8.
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

// The sign of a NaN is dropped but that of an infinity is kept. The second step holds finite
// values, so the record is not made of such values alone.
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

// Returns pointers into the list, in drawing order, so the list must be a named object that
// outlives the result. Legend strokes are polylines too and are included when their pen matches.
std::vector<const DrawItem*> Curves(const DisplayList& list, Color pen = kRed) {
  std::vector<const DrawItem*> curves;
  for (const DrawItem& item : list.items) {
    if (item.kind == DrawItem::Kind::Polyline && item.pen == pen) curves.push_back(&item);
  }
  return curves;
}

// Copies the strings, so unlike with Curves a temporary list may be passed.
std::vector<std::string> Texts(const DisplayList& list) {
  std::vector<std::string> texts;
  for (const DrawItem& item : list.items) {
    if (item.kind == DrawItem::Kind::Text) texts.push_back(item.text);
  }
  return texts;
}

// About 347 steps share each pixel column, so the curve has to be thinned: the limit of 6 points
// per column allows 1,728 points for 100,000 steps. Thinning must still keep the first and last
// sample of each stretch. Step 29,999 draws at 60 + 86 and step 60,000 at 60 + 172, and the gap
// between them splits the curve in two.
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

// A view holds the first step and the number of steps, where a count of 0 stands for the whole
// run. The operations keep a view inside the run and at least one step wide. Growing to the full
// run gives the count 0 again, not 1000, which is why the expected result there is the default
// view.
TEST(CurveView, MappingOperations) {
  constexpr std::size_t kSize = 1000;  // over a plot 288 pixels wide
  const CurveView whole;
  const CurveView coloured{0, 0, true};
  struct Case {
    const char* name;
    CurveView got;
    CurveView expected;
  };
  // Traces of the less obvious rows. Zooming {900, 100} out by 4 wants 400 steps from 900, which
  // is held to start at 600. A drag from 204 to 132 takes steps 250 to 503, as 503 still draws at
  // 204: 254 steps. With 500 steps over 288 pixels, one pixel of panning is 1.74 steps, rounded to
  // 2, so 250 becomes 248. Ten pixels at 28.8 per step round to no move.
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
  // Compares just the three fields these operations change or carry over here; the value axis,
  // grid and cursors have tests of their own.
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.first, c.expected.first) << c.name;
    EXPECT_EQ(c.got.count, c.expected.count) << c.name;
    EXPECT_EQ(c.got.colour, c.expected.colour) << c.name;
  }
  // An explicit count of all steps and the count 0 both mean the whole run. A view starting at
  // step 1 is not whole, even if its count would reach past the end.
  EXPECT_TRUE(IsWholeRun({0, kSize}, kSize));
  EXPECT_TRUE(IsWholeRun({}, kSize));
  EXPECT_FALSE(IsWholeRun({1, kSize}, kSize));
  // The result is a half-open range: 990 plus 50 is cut off at 1000.
  EXPECT_EQ(VisibleSteps({990, 50}, kSize), (std::pair<std::size_t, std::size_t>{990, 1000}));
  // A view left from a longer run.
  EXPECT_EQ(VisibleSteps({2000, 5}, kSize), (std::pair<std::size_t, std::size_t>{999, 1000}));
}

// The rounding goes by the power of ten of the span, not of the values. For 99.9 to 100.1 the span
// is 0.2, so bounds are multiples of 0.1 strictly beyond the extremes: 99.8 and 100.2. For 1 to 3
// they are 0 and 4. Equal extremes have no span, so 3.7 uses its own power and gives 3 to 4.
// Bounds of 0 and 0 stand for no usable scale.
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
  // Both bounds must lie strictly outside the values although the span is the smallest step a
  // double can make at 1.
  EXPECT_TRUE(fine.bottom < 1 && fine.top > next && fine.top - fine.bottom < 1e-9);
  // The monitor's rule for its own scale.
  EXPECT_EQ(BoundAbove(37), 40);
  EXPECT_EQ(BoundAbove(1), 2);
  // No value comes back where there is no leading power of ten to round by, as for 0 or infinity.
  EXPECT_FALSE(BoundAbove(0));
  EXPECT_FALSE(BoundAbove(inf));
}

TEST(CurveDrawing, ZoomedViewScalesToWhatItShows) {
  // 100 plus a wiggle of a tenth: flat over the whole run's scale of 0 to 200.
  MonitorData data =
      Steps(200, [](std::size_t k) { return 100 + 0.1 * std::sin(static_cast<double>(k) / 10); });
  const auto y_span = [](const DisplayList& list) {
    // Start values far outside the window's pixels, so the first point replaces both. Their
    // difference still fits 32 bits.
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
  // A swing of 0.2 on a scale of 200 covers 0.2 of the 193 pixels, so rounding can put points on
  // at most two neighbouring rows.
  EXPECT_LE(y_span(whole), 1);

  // Steps 50 to 149: a tenth either way of 100 fills the plot; no zero line.
  const DisplayList zoomed = DrawMonitorCurves(data.monitor, kW, kH, {50, 100});
  EXPECT_EQ(Texts(zoomed), (std::vector<std::string>{"50.000s", "149.000s", "99.900", "100.100"}));
  EXPECT_GE(y_span(zoomed), 150);
  EXPECT_TRUE(Curves(zoomed, kBlack).empty());
  // The visible steps spread over the plot as the whole run does: step k at 60 + (k - 50) * 2.88.
  const auto curves = Curves(zoomed);
  ASSERT_EQ(curves.size(), 1u);
  // With 100 steps over 288 pixels nothing is thinned. Step 51 lies at 62.88, drawn at 62, and the
  // last of the view at 60 + 285.
  ASSERT_EQ(curves[0]->points.size(), 100u);
  EXPECT_EQ(curves[0]->points[0].x, 60);
  EXPECT_EQ(curves[0]->points[1].x, 62);
  EXPECT_EQ(curves[0]->points[99].x, 60 + 99 * 288 / 100);

  // A view left from a longer run shows the last step; the view of every step is the whole
  // run's picture.
  EXPECT_EQ(Texts(DrawMonitorCurves(data.monitor, kW, kH, {5000, 10}))[0], "199.000s");
  // Naming all 200 steps must select the scale of the whole run, 0 to 200. Treated as a zoomed
  // view, the same steps would be scaled 99.9 to 100.1 and look quite different.
  EXPECT_EQ(DrawMonitorCurves(data.monitor, kW, kH, {0, 200}).items, whole.items);
}

// The decision depends on the visible steps: the run as a whole goes below 0, but the second view
// holds values from 1 to 3. Its lower bound is 0, so a zero line would coincide with the frame and
// is left out.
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

// A single step has the same start and end time, so both time labels read alike. The value 5 sits
// in the middle of 4.5 to 5.5, at y 146.
TEST(CurveDrawing, ZoomToASingleStepAndToGaps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  MonitorData data({0, 1, 2, 3}, {{5, nan, nan, 2}});
  // One step: a constant of 5 scaled 4.5 .. 5.5, at the frame's left.
  const DisplayList one = DrawMonitorCurves(data.monitor, kW, kH, {0, 1});
  EXPECT_EQ(Texts(one), (std::vector<std::string>{"0.000s", "0.000s", "4.500", "5.500"}));
  ASSERT_EQ(Curves(one).size(), 1u);
  EXPECT_EQ(Curves(one)[0]->points, (std::vector<Point>{{60, 146}}));
  // Only gaps in view: no curve and nothing to scale.
  const DisplayList gaps = DrawMonitorCurves(data.monitor, kW, kH, {1, 2});
  EXPECT_EQ(Texts(gaps), (std::vector<std::string>{"1.000s", "2.000s", "0.000", "0.000"}));
  EXPECT_TRUE(Curves(gaps).empty());
  // Reading still works where there is no scale: the view's two steps lie at 60 and 204, so x 300
  // reads the second, step 2 of the record.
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
  // The pointer values sit around the switching points: 74 is halfway between 60 and 88 and goes
  // to the later step, and 103 is just past the middle of 88 and 117. The step returned counts
  // from the start of the record, not of the view.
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
  // The two curves are the last items of the plain picture, in input order, so replacing their
  // pens gives the coloured picture up to its legend.
  expected[expected.size() - 2].pen = CurveColour(0);
  expected[expected.size() - 1].pen = CurveColour(1);
  // Stops the test if there is no legend; the range taken below needs at least this many items.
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
      // The strokes have to stay in the top margin, above the frame at y 50, and between its left
      // and right edges.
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

// The limit counts intervals, not ticks: 0 to 1 with 5 gives six values. The span divided by the
// limit is rounded up to a round step, so -8 to 20 with 6 gives 4.67 and then 5, and the ticks
// start at -5, the first multiple inside the range. An empty range or a limit of 0 yields step 0
// and no ticks.
TEST(CurveAxes, RoundTicks) {
  struct Case {
    double low, high;
    int most;
    double step;
    std::vector<double> values;
  };
  const Case cases[] = {
      {0, 1, 5, 0.2, {0, 0.2, 0.4, 0.6000000000000001, 0.8, 1}},
      {0, 5, 4, 2, {0, 2, 4}},
      {-8, 20, 6, 5, {-5, 0, 5, 10, 15, 20}},
      {0.99994, 1.00000, 4, 2e-5, {0.99994, 0.99996, 0.99998, 1.0}},
      {100000, 100010, 3, 5, {100000, 100005, 100010}},
      {1, 1, 5, 0, {}},
      {0, 1, 0, 0, {}},
  };
  for (const Case& c : cases) {
    const Ticks ticks = RoundTicks(c.low, c.high, c.most);
    EXPECT_DOUBLE_EQ(ticks.step, c.step) << c.low << " " << c.high;
    ASSERT_EQ(ticks.values.size(), c.values.size()) << c.low << " " << c.high;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      // The tolerance grows with the value above 1 and stays at 1e-12 below, since a double near
      // 100,000 is spaced more coarsely than one near 1.
      EXPECT_NEAR(ticks.values[i], c.values[i], 1e-12 * std::max(1.0, std::fabs(c.values[i])));
    }
  }
}

// The suffix counts towards the ten characters: 10000.000s just fits, while 100000.000s has
// eleven. Three decimals become two in the exponent form. More decimals keep their resolution:
// 100002.5 with four takes nine places, five for the exponent and four for the decimals, so close
// ticks stay distinct.
TEST(CurveAxes, LabelsOfMoreThanTenCharactersTakeAnExponent) {
  struct Case {
    double value;
    int decimals;
    const char* suffix;
    const char* text;
  };
  const Case cases[] = {
      {10000, 3, "s", "10000.000s"},        {100000, 3, "s", "1.00e+05s"},
      {-1000, 3, "", "-1000.000"},          {-10000, 3, "", "-10000.000"},
      {-100000, 3, "", "-1.00e+05"},        {1234567, 3, "", "1.23e+06"},
      {1e300, 3, "", "1.00e+300"},          {0.99996, 5, "", "0.99996"},
      {100002.5, 4, "", "1.000025000e+05"}, {0, 3, "s", "0.000s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatAxisNumber(c.value, c.decimals, c.suffix), c.text);
}

// Every label's box holds the label as the label font draws it (LabelTextWidth), inside the
// window, whatever the magnitudes; the value axis's margin grows for them.
TEST(CurveAxes, NoLabelIsCutAndTheMarginGrowsToTheWidest) {
  struct Case {
    const char* what;
    double end_time;
    double value;
    int left;  // the frame's left edge
  };
  const Case cases[] = {
      {"small values keep the 60 pixels", 10, 1.5, 60},
      {"a long run's time in an exponent", 100000, 1.5, 60},
      {"-50000 widens the margin", 1, -50000, 2 + LabelTextWidth("-60000.000")},
      {"a diverging run", 1, 1e300, 2 + LabelTextWidth("2.00e+300")},
  };
  for (const bool grid : {false, true}) {
    for (const Case& c : cases) {
      MonitorData data({0, c.end_time / 2, c.end_time}, {{0, c.value / 2, c.value}});
      CurveView view;
      view.grid = grid;
      const CurvePlot plot(data.monitor, kW, kH, view);
      // With the grid on, tick labels may be the widest, so the edge is compared just for the
      // plain axis.
      if (!grid) {
        EXPECT_EQ(plot.left(), c.left) << c.what;
      }
      const DisplayList list = DrawMonitorCurves(data.monitor, kW, kH, view);
      ASSERT_FALSE(Texts(list).empty());
      for (const DrawItem& item : list.items) {
        if (item.kind != DrawItem::Kind::Text) continue;
        EXPECT_LE(item.text.size(), 10u) << c.what << ": " << item.text;
        // Checked for each text drawn, tick labels included, as a box narrower than its text would
        // cut it.
        EXPECT_GE(item.rect.Width(), LabelTextWidth(item.text)) << c.what << ": " << item.text;
        EXPECT_GE(item.rect.left, 0) << c.what << ": " << item.text;
        EXPECT_LE(item.rect.right, plot.Frame().right + kCurveMarginX) << c.what;
      }
      if (c.end_time == 100000) {
        EXPECT_EQ(Texts(list)[1], "1.00e+05s") << c.what;
      }
    }
  }
}

// A flat signal takes 10 percent of its value on either side, so 5 gives 4.5 to 5.5. For 0 that
// would be nothing, hence -1 to 1. Flatness is judged over the visible steps: the values 0, 1, 1,
// 1 are flat from step 1 on but not as a whole, where the usual rule gives 0 to 2.
TEST(CurveAxes, AFlatSignalSpansItsValuePlusMinusTenPercent) {
  struct Case {
    const char* what;
    std::vector<double> values;
    CurveView view;
    ValueBounds axis;
  };
  const Case cases[] = {
      {"a constant of 5, whole run", {5, 5, 5, 5}, {}, {4.5, 5.5}},
      {"a constant of -2", {-2, -2, -2, -2}, {}, {-2.2, -1.8}},
      {"zero", {0, 0, 0, 0}, {}, {-1, 1}},
      {"the flat end of a step, zoomed", {0, 1, 1, 1}, {1, 3}, {0.9, 1.1}},
      {"a step is no flat signal", {0, 1, 1, 1}, {}, {0, 2}},
  };
  for (const Case& c : cases) {
    MonitorData data({0, 1, 2, 3}, {c.values});
    const CurvePlot plot(data.monitor, kW, kH, c.view);
    EXPECT_NEAR(plot.bottom(), c.axis.bottom, 1e-12) << c.what;
    EXPECT_NEAR(plot.top(), c.axis.top, 1e-12) << c.what;
    const auto texts = Texts(DrawMonitorCurves(data.monitor, kW, kH, c.view));
    // The two ends never read alike.
    EXPECT_NE(texts[2], texts[3]) << c.what;
  }
  // A signal that moves by less than the labels' three decimals reads with more of them.
  MonitorData lag({0, 1, 2, 3}, {{0.99990, 0.99994, 0.99996, 0.99997}});
  const auto texts = Texts(DrawMonitorCurves(lag.monitor, kW, kH, {1, 3}));
  EXPECT_EQ(texts[2], "0.99993");
  EXPECT_EQ(texts[3], "0.99998");
}

// 193 pixels at 30 or more apart allow 6 intervals; 2 / 6 = 0.33 rounds up to 0.5. The time axis's
// last tick is 4 s because 6 s would lie beyond the run.
TEST(CurveAxes, TheGridLiesOnRoundValuesOfBothAxes) {
  MonitorData data({0, 1, 2, 3, 4, 5}, {{0, 0.3, 0.9, 1.2, 1.0, 1.0}});
  CurveView view;
  view.grid = true;
  const CurvePlot plot(data.monitor, kW, kH, view);
  const PlotFrame axes = plot.Axes(data.monitor, true);
  // 0 .. 2 over 193 pixels, 30 apart at the least: steps of 0.5; 0 .. 5 s: steps of 2 s.
  std::vector<std::string> y, x;
  for (const AxisTick& t : axes.y_ticks) y.push_back(t.label);
  for (const AxisTick& t : axes.x_ticks) x.push_back(t.label);
  EXPECT_EQ(y, (std::vector<std::string>{"0.000", "0.500", "1.000", "1.500", "2.000"}));
  EXPECT_EQ(x, (std::vector<std::string>{"0.000s", "2.000s", "4.000s"}));
  // Ticks must use the same mapping as the curves, or a grid line would not pass through the
  // points of its value.
  EXPECT_EQ(axes.y_ticks[2].at, *plot.Y(1.0));
  EXPECT_EQ(axes.x_ticks[1].at, plot.TimeX(2.0));
  const DisplayList list = DrawMonitorCurves(data.monitor, kW, kH, view);
  // Grid lines in grey inside the frame; the labels at the ends are not repeated.
  EXPECT_EQ(Curves(list, {215, 215, 215}).size(), 3u + 2u);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"2.000s", "4.000s", "0.500", "1.000", "1.500",
                                                   "0.000s", "5.000s", "0.000", "2.000"}));
  // Without the grid the picture is the plain one.
  EXPECT_EQ(DrawMonitorCurves(data.monitor, kW, kH, {}).items.size(), list.items.size() - 10);
}

// The difference is the second cursor minus the first, whichever comes earlier in time: with
// cursors at steps 3 and 1 the time reads 0.5 - 1.5 = -1 s and the first input 1 - 9 = -8. A
// single cursor gets no difference column, and a NaN on either side makes the difference NaN.
TEST(CurveCursors, ReadOutsAndTheirTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  MonitorData data({0, 0.5, 1, 1.5}, {{0, 1, 4, 9}, {2, 2, nan, -1}});
  struct Case {
    const char* what;
    std::array<std::optional<std::size_t>, 2> cursors;
    std::vector<std::vector<std::string>> table;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"the first",
       {1, std::nullopt},
       {{"", "光标1"}, {"t", "0.5s"}, {"M.in0", "1"}, {"M.in1", "2"}}},
      {"only the second",
       {std::nullopt, 3},
       {{"", "光标2"}, {"t", "1.5s"}, {"M.in0", "9"}, {"M.in1", "-1"}}},
      {"both, with the differences",
       {3, 1},
       {{"", "光标1", "光标2", "Δ"},
        {"t", "1.5s", "0.5s", "-1s"},
        {"M.in0", "9", "1", "-8"},
        {"M.in1", "-1", "2", "3"}}},
      {"a gap reads nan",
       {0, 2},
       {{"", "光标1", "光标2", "Δ"},
        {"t", "0s", "1s", "1s"},
        {"M.in0", "0", "4", "4"},
        {"M.in1", "2", "nan", "nan"}}},
      {"a step beyond the record is no cursor", {7, std::nullopt}, {}},
  };
  for (const Case& c : cases) {
    CurveView view;
    view.cursors = c.cursors;
    const auto readout = ReadCursors(data.monitor, view);
    // An empty readout is compared as an empty table, so the cases without a valid cursor need no
    // branch of their own.
    EXPECT_EQ(readout ? readout->Table() : std::vector<std::vector<std::string>>{}, c.table)
        << c.what;
    // Drawn: a dashed line per cursor, and the table's cells.
    const DisplayList list = DrawMonitorCurves(data.monitor, kW, kH, view);
    std::size_t dashed = 0;
    // In these pictures the cursor lines are the dashed items, so counting those counts the
    // cursors drawn.
    for (const DrawItem& item : list.items) dashed += item.dashed ? 1 : 0;
    EXPECT_EQ(dashed, readout ? readout->cursors.size() : 0u) << c.what;
    const auto texts = Texts(list);
    for (const auto& row : c.table) {
      for (const auto& cell : row) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), cell), texts.end()) << c.what << cell;
      }
    }
  }
}

TEST(CurveValueAxis, ZoomsAndPansApartFromTime) {
  MonitorData data({0, 1, 2, 3}, {{0, 1, 1.5, 1.9}});
  const CurvePlot whole(data.monitor, kW, kH);
  ASSERT_EQ(whole.bottom(), 0);
  ASSERT_EQ(whole.top(), 2);
  // About the value under the pointer: 1.0 stays at its y.
  const int y1 = *whole.Y(1.0);
  const CurveView in = ZoomValuesAbout(data.monitor, kW, kH, {}, y1, 0.5);
  ASSERT_TRUE(in.values);
  // The pointer's value v stays in place while the distance to the bottom halves: from 0 this
  // gives v / 2, the same as this expression.
  EXPECT_NEAR(in.values->bottom, 0.5 + (whole.ValueAt(y1) - 1.0) * 0.5, 0.01);
  EXPECT_NEAR(in.values->top - in.values->bottom, 1.0, 1e-9);
  // Zooming the values leaves the time range at the whole run.
  EXPECT_EQ(in.count, 0u);
  // A time zoom keeps the user's value axis; the whole run again drops it.
  const CurveView both = ZoomAbout(in, 4, kW, 200, 0.5);
  EXPECT_EQ(both.values, in.values);
  EXPECT_FALSE(ResetView(both).values);
  // To the values dragged across, either way.
  const CurveView to = ZoomValuesTo(data.monitor, kW, kH, {}, *whole.Y(1.5), *whole.Y(0.5));
  ASSERT_TRUE(to.values);
  EXPECT_NEAR(to.values->bottom, 0.5, 0.011);
  EXPECT_NEAR(to.values->top, 1.5, 0.011);
  const CurvePlot zoomed(data.monitor, kW, kH, to);
  EXPECT_EQ(zoomed.bottom(), to.values->bottom);
  // A drag down by the plot's height moves the range up by its span.
  const CurveView moved = PanValues(data.monitor, kW, kH, to, zoomed.plot_height());
  EXPECT_NEAR(moved.values->bottom, to.values->top, 1e-9);
  // Too fine a range is refused.
  EXPECT_EQ(ZoomValuesAbout(data.monitor, kW, kH, {}, y1, 1e-300), CurveView{});
}

TEST(KeptRuns, FadedUnderTheNextRunNamedByTheirTimeAtMostFiveAndCleared) {
  RecordingFrontend frontend;
  Tarn_output_monitor monitor;
  monitor.DefineName("M");
  monitor.AddInput(nullptr, frontend, "u", 1001, 0);
  // A run of `steps` steps of the value `level`.
  const auto run = [&](double level, std::size_t steps = 50) {
    EXPECT_EQ(monitor.Init(RunContext{frontend, ""}), 1);
    for (std::size_t k = 0; k < steps; ++k) {
      double v = level * static_cast<double>(k) / static_cast<double>(steps);
      monitor.Step(0.1 * static_cast<double>(k), 0.1, &v, nullptr);
    }
    monitor.EndRun();
  };
  EXPECT_FALSE(monitor.KeepCurrentRun());  // nothing recorded
  run(1);
  ASSERT_TRUE(monitor.KeepCurrentRun());
  // The run is already marked, so a second request reports false.
  EXPECT_FALSE(monitor.KeepCurrentRun());
  // Kept only when the next run starts.
  EXPECT_TRUE(monitor.kept_runs().empty());
  // Copied now because the next run ends at a time of its own, while the kept run has to carry the
  // time at which it ended itself.
  const std::string ended = monitor.run_ended();
  ASSERT_EQ(ended.size(), 8u);
  EXPECT_EQ(ended[2], ':');
  run(4);
  ASSERT_EQ(monitor.kept_runs().size(), 1u);
  const auto& kept = monitor.kept_runs()[0];
  EXPECT_EQ(kept.label, ended);
  EXPECT_EQ(kept.record->size(), 50u);
  EXPECT_DOUBLE_EQ(kept.record->Value(0, 49), 0.98);
  EXPECT_DOUBLE_EQ(monitor.record.Value(0, 49), 3.92);

  // Faded red under the red curve, named in the legend; the axis holds both runs.
  const DisplayList list = DrawMonitorCurves(monitor, kW, kH);
  const auto faded = Curves(list, FadedColour(kRed));
  ASSERT_EQ(faded.size(), 2u);  // the curve and its line in the legend
  const auto red = Curves(list, kRed);
  // Just the curve: with colours off, the current run has no stroke in the legend.
  ASSERT_EQ(red.size(), 1u);
  // Both pointers lie in the same item vector, so these differences are positions in drawing
  // order. The kept run comes first and the current one is painted over it.
  EXPECT_LT(&*faded[0] - &list.items[0], &*red[0] - &list.items[0]);
  // Both runs have 50 steps, so their last points share one x; their heights differ on the common
  // axis.
  EXPECT_EQ(faded[0]->points.back().x, red[0]->points.back().x);
  const CurvePlot plot(monitor, kW, kH);
  EXPECT_EQ(faded[0]->points.back().y, *plot.Y(0.98));
  const auto texts = Texts(list);
  EXPECT_NE(std::find(texts.begin(), texts.end(), ended), texts.end());
  // A kept run that reached further widens the axis.
  monitor.KeepCurrentRun();
  run(0.5);
  // The current run peaks at 0.49; the top of 4 comes from the kept run that reached 3.92.
  EXPECT_EQ(CurvePlot(monitor, kW, kH).top(), 4.0);

  // Five at most: the oldest goes.
  for (int i = 0; i < 6; ++i) {
    monitor.KeepCurrentRun();
    run(10 + i, 20 + i);
  }
  ASSERT_EQ(monitor.kept_runs().size(), Tarn_output_monitor::kMaxKeptRuns);
  EXPECT_EQ(monitor.kept_runs().front().record->size(), 20u);
  EXPECT_EQ(monitor.kept_runs().back().record->size(), 24u);
  // Five legend entries need a larger top margin: the frame moves down for them.
  EXPECT_EQ(CurvePlot(monitor, kW, kH).legend_rows(), 3);

  const auto generation = monitor.kept_generation();
  // Marks the current run before clearing, to show that clearing also withdraws a pending mark:
  // the run that follows must not bring it back. The generation has to change as well, so that its
  // reader can tell the set is different.
  monitor.KeepCurrentRun();
  monitor.ClearKeptRuns();
  EXPECT_TRUE(monitor.kept_runs().empty());
  EXPECT_FALSE(monitor.keeps_current_run());
  EXPECT_NE(monitor.kept_generation(), generation);
  run(1);
  EXPECT_TRUE(monitor.kept_runs().empty());
}

TEST(KeptRuns, AKeptRunStaysInItsTemporaryFile) {
  RecordingFrontend frontend;
  Tarn_output_monitor monitor;
  monitor.AddInput(nullptr, frontend, "u", 1001, 0);
  MonitorRecord::Storage storage;
  // No memory budget and three full chunks force the record out to a file. The storage is set
  // before the first run so that it applies to the samples from the start.
  storage.memory_budget = 0;
  storage.spill_dir = ::testing::TempDir();
  monitor.record.set_storage(storage);
  const std::size_t steps = 3 * MonitorRecord::kChunkSteps;
  const auto run = [&](double scale) {
    monitor.Init(RunContext{frontend, ""});
    for (std::size_t k = 0; k < steps; ++k) {
      double v = scale * static_cast<double>(k);
      monitor.Step(static_cast<double>(k), 1, &v, nullptr);
    }
  };
  run(1);
  ASSERT_TRUE(monitor.record.spilled());
  // Taken after the first run has spilled and compared after the second: keeping a run must not
  // add to the process's total.
  const std::size_t in_memory = MonitorRecord::ProcessMemoryInUse();
  monitor.KeepCurrentRun();
  run(2);
  const MonitorRecord& kept = *monitor.kept_runs()[0].record;
  // The kept samples were not copied: they are read back from the first run's file.
  EXPECT_TRUE(kept.spilled());
  EXPECT_TRUE(monitor.record.spilled());
  EXPECT_EQ(MonitorRecord::ProcessMemoryInUse(), in_memory);
  // The settings have to carry over to the record of the next run, or it would not spill to the
  // same folder.
  EXPECT_EQ(monitor.record.storage().spill_dir, storage.spill_dir);
  // Start, middle and end of both runs. The second run holds doubled values, so samples mixed up
  // between the two records would show at the later steps.
  for (const std::size_t k : {std::size_t{0}, steps / 2, steps - 1}) {
    EXPECT_EQ(kept.Value(0, k), static_cast<double>(k));
    EXPECT_EQ(monitor.record.Value(0, k), 2.0 * static_cast<double>(k));
  }
}

}  // namespace
}  // namespace tarn::testing
