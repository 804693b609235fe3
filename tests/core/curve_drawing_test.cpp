/*
 * Feeds short, hand-made records to a monitor and compares what is drawn from them with pixel
 * positions worked out by hand. MonitorData calls Init once and then Step once per time, after
 * which DrawMonitorCurves or ReadMonitorAt works on the filled monitor. The helpers above the
 * tests put together the expected items in drawing order: frame, time labels, scale labels, zero
 * line, curves. The readout tests go the other way, from a pointer position back to a step.
 * CurveRun gets its record from a simulated model instead.
 */
#include "core/curve_drawing.h"

#include <cmath>
#include <limits>

#include "core/component_type.h"
#include "core/tarn_output_monitor.h"
#include "core/tarn_sources.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

constexpr std::uint32_t kTimeFlags = 9;
constexpr std::uint32_t kScaleFlags = 6;
constexpr int kW = kCurveWindowWidth;
constexpr int kH = kCurveWindowHeight;

// A monitor fed with one list of values per input, a step per entry of `times`, through Step so
// that the bounds come out as in a run.
class MonitorData {
 public:
  // Each list in `values` needs an entry for every time, and there may be at most 100 lists, the
  // size of the buffers given to Step. The inputs get the names in0, in1 and so on, which the
  // readout tests expect to see again.
  MonitorData(std::vector<double> times, std::vector<std::vector<double>> values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      monitor.AddInput(frontend, "in" + std::to_string(i), 1001, 0);
    }
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and so does
    // not compile in a constructor.
    EXPECT_EQ(monitor.Init(RunContext{frontend, ""}), 1);
    double inputs[100] = {};
    double outputs[100] = {};
    for (std::size_t k = 0; k < times.size(); ++k) {
      for (std::size_t i = 0; i < values.size(); ++i) inputs[i] = values[i][k];
      monitor.Step(times[k], 1, inputs, outputs);
    }
  }

  RecordingFrontend frontend;
  Tarn_output_monitor monitor;
};

DrawItem Label(std::string text, Rect box, std::uint32_t flags) {
  DrawItem item;
  item.kind = DrawItem::Kind::Text;
  item.text = std::move(text);
  item.rect = box;
  item.flags = flags;
  item.font = FontRole::Label;
  return item;
}

// One unbroken stretch of a curve. A curve with a gap becomes several such items, and a stretch
// may consist of a single point.
DrawItem Line(std::vector<Point> points, Color pen) {
  DrawItem item;
  item.kind = DrawItem::Kind::Polyline;
  item.points = std::move(points);
  item.pen = pen;
  return item;
}

// The frame and the four labels of the default window size.
std::vector<DrawItem> Axes(const char* first, const char* last, const char* bottom,
                           const char* top) {
  DrawItem frame;
  frame.kind = DrawItem::Kind::Rectangle;
  // The margins are 60 pixels left and right and 50 above and below, so the frame moves with the
  // window size; these numbers hold for kW by kH alone.
  frame.rect = {60, 50, 348, 243};
  frame.pen = kBlack;
  frame.filled = true;
  frame.fill = kWhite;
  return {frame, Label(first, {30, 247, 90, 261}, kTimeFlags),
          Label(last, {318, 247, 378, 261}, kTimeFlags),
          Label(bottom, {0, 238, 58, 248}, kScaleFlags), Label(top, {0, 45, 58, 55}, kScaleFlags)};
}

// Takes `a` by value so that the temporary from Axes can be extended and handed back; the items of
// `b` follow those of `a`, as they do in the drawing.
std::vector<DrawItem> Concat(std::vector<DrawItem> a, const std::vector<DrawItem>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CurveDrawing, DefaultWindowGeometry) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Step k of n lies at x = 60 + 288 k / n, so four steps are 72 pixels apart and the last one
  // stops short of the right edge. Fractions are cut off, not rounded: on the scale 0..4 the value
  // 1 gives 193 - 48.25 + 50 = 194.75, drawn at 194. The scale ends beyond the data, 3.5 giving 4
  // and 12 giving 20, and only finite values count towards it.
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
      {"a value that is not a number leaves a gap; infinities sit on the frame",
       {0, 1, 2, 3},
       {{1, nan, inf, -inf}},
       Concat(Axes("0.000s", "3.000s", "0.000", "2.000"),
              {Line({{60, 146}}, kRed), Line({{204, 50}, {276, 243}}, kRed)})},
  };
  for (const auto& c : cases) {
    MonitorData data(c.times, c.values);
    EXPECT_EQ(DrawMonitorCurves(data.monitor, kW, kH).items, c.expected) << c.name;
  }
}

TEST(CurveDrawing, BeforeAnyRunOnlyTheNoDataText) {
  Tarn_output_monitor monitor;
  // The second size is smaller than the text's own position at 10, 10: unlike the labels of a
  // plot, this text is drawn even where it does not fit.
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
  // The values have both signs, so a window with room for the plot also gets a zero line and its
  // label, the fifth text of the last case.
  MonitorData data({0, 1}, {{-1, 5}});
  struct Case {
    int width, height;
    std::vector<std::string> texts;  // the labels drawn
    bool plot;                       // frame, zero line and curves
  };
  // The plot is what remains after taking 120 from the width and 100 from the height. It needs at
  // least one pixel each way, which 121 by 101 just gives, while labels are still drawn without a
  // plot as long as they lie inside the window.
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
      // Text items have no points, so this checks the zero line and the curves. The right and
      // bottom edges count as inside, since the zero line ends on the right edge.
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
  // The times serve as the values too, so the curve rises steadily and its points must never step
  // back in x.
  MonitorData data(times, {times});
  const auto items = DrawMonitorCurves(data.monitor, 100000, kH).items;
  const auto& curve = items.back();
  ASSERT_EQ(curve.points.size(), times.size());
  // 49,999 x 99,880 / 50,000 is 99,878.002, cut to 99,878.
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
    // Clearing destroys the blocks of the previous round, so the references to them are taken anew
    // in each round.
    model.Clear();
    auto& sine = AddBlock<Tarn_source_sin>(model, frontend, kTypeSine, "Sine", {}, {"y"});
    sine.B = c.frequency;
    auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"a"}, {"b"}}, {});
    Connect(model, "Sine.y", "M.a");
    ASSERT_EQ(RunModel(), RunOutcome::Complete);
    const auto items = DrawMonitorCurves(m, kW, kH).items;
    std::vector<std::string> texts;
    std::vector<const DrawItem*> red, black;
    // The pointers collected here point into `items`, which therefore has to be a named variable
    // that outlives them. The frame is a Rectangle and so is not counted among the black lines.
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
      // 0 to 3 s in steps of 0.01 s, both ends included.
      ASSERT_EQ(curve->points.size(), 301u);
      EXPECT_EQ(curve->points.front().x, 60);
      // The last point lies 300/301 of the way: short of the right edge.
      EXPECT_EQ(curve->points.back().x, 60 + 300 * 288 / 301);
    }
    // The unconnected input reads 0: on the zero line, or on the frame's bottom edge.
    const int zero_y = c.zero_line ? black[0]->points[0].y : 243;
    // On the scale -1..1 zero lies halfway: 193 - 96.5 + 50 = 146.5, cut to 146.
    EXPECT_EQ(zero_y, c.zero_line ? 146 : 243);
    for (const Point& p : red[1]->points) EXPECT_EQ(p.y, zero_y);
  }
}

TEST(CurveReadout, PicksTheStepNearestThePointer) {
  MonitorData data({0, 0.5, 1, 1.5}, {{1, 2, 3, 4}, {-1, -2, -3, -4}});
  data.monitor.inputs[0].source = "Sine.y";  // the second input is unconnected
  // Steps lie at x 60, 132, 204 and 276; the frame spans 60..347 by 50..242.
  struct Case {
    Point pointer;
    std::optional<std::size_t> step;
  };
  // The border between two steps is the middle of their positions, and the middle itself belongs
  // to the later one: 96 is halfway from 60 to 132 and reads step 1. Right of the last step the
  // pointer still reads that step, up to 347. The frame's left and top edges count as inside, its
  // right and bottom edges as outside.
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
  // A connected input is listed under its source, an unconnected one under its own name.
  EXPECT_EQ(readout->Lines(), (std::vector<std::string>{"时间 = 1s", "Sine.y = 3", "in1 = -3"}));

  // This window has no plot area, so no pointer position yields a readout.
  EXPECT_FALSE(ReadMonitorAt(data.monitor, 100, 80, {70, 60}));
  // The pointer is inside the frame here, but the monitor has no steps to read.
  EXPECT_FALSE(ReadMonitorAt(Tarn_output_monitor{}, kW, kH, {200, 100}));
}

TEST(CurveReadout, ManyStepsPerPixelReadTheFirstStepDrawnThere) {
  std::vector<double> times(1000);
  for (std::size_t k = 0; k < times.size(); ++k) times[k] = 0.001 * static_cast<double>(k);
  MonitorData data(times, {times});
  // x(k) = 60 + 288 k / 1000: k = 3 still draws at 60, k = 4 is the first at 61.
  EXPECT_EQ(ReadMonitorAt(data.monitor, kW, kH, {61, 100})->step, 4u);
  // Step 996 falls at 286.8 and is drawn at 346; 997 falls at 287.1 and is the first at 347, which
  // it shares with 998 and 999.
  EXPECT_EQ(ReadMonitorAt(data.monitor, kW, kH, {347, 100})->step, 997u);
  const auto lines = ReadMonitorAt(data.monitor, kW, kH, {61, 100})->Lines();
  EXPECT_EQ(lines, (std::vector<std::string>{"时间 = 0.004s", "in0 = 0.004"}));
}

}  // namespace
}  // namespace tarn::testing
