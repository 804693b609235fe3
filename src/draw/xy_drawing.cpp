/*
 * Turns a recorded run of two curves into the display list of its XY picture, and answers the
 * pointer's questions about that picture. Drawing, reading and the view operations each build an
 * XYPlotArea from the plot, the client size and the view, so a pointer is read correctly only with
 * the size and view the picture was drawn with. The area maps values to pixels with At and back
 * with XAt and YAt, and callers check HasRoom before using the frame. Nothing is kept between
 * calls: zooming and panning return a view for the caller to store.
 */
#include "xy_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/text_format.h"
#include "kinds/tarn_output_xyplot.h"

namespace tarn {

namespace {

constexpr std::uint32_t kUnderFlags = kTextCenter | kTextBottom;
constexpr std::uint32_t kAxisNameFlags = kTextLeft | kTextVCenter | kTextSingleLine;
// The corner labels under the frame are this wide, centred on the corners.
constexpr int kUnderLabelHalf = 30;
// Ticks of the grid at least this many pixels apart.
constexpr int kYTickSpacing = 30;
constexpr int kXTickSpacing = 80;

// Truncation toward zero, held far outside any window so that the conversion stays defined.
std::int32_t Pixel(double v) {
  // The limit fits a 32-bit integer, which ends near 2.1e9. Both tests are negated so that NaN,
  // for which either comparison is false, becomes -1e9 instead of reaching the cast.
  constexpr double kLimit = 1e9;
  if (!(v > -kLimit)) return static_cast<std::int32_t>(-kLimit);
  if (!(v < kLimit)) return static_cast<std::int32_t>(kLimit);
  return static_cast<std::int32_t>(v);
}

bool HasSpan(const ValueBounds& range) {
  // The difference must be finite too: -1e308 to 1e308 has finite ends in order, yet its width
  // overflows to infinity.
  return range.top > range.bottom && std::isfinite(range.top - range.bottom);
}

ValueBounds WholeRange(const MonitorRecord& record, std::size_t curve) {
  const MonitorRecord::Extent extent = record.CurveExtent(curve, 0, record.size());
  if (!extent.any_finite) return {};
  return ZoomedValueBounds(extent.min, extent.max);
}

XYView ViewOf(const XYView& fallback, std::optional<ValueBounds> x, std::optional<ValueBounds> y) {
  // One refused axis rejects the whole change, so the two ranges are replaced together or not at
  // all.
  if (!x || !y) return fallback;
  return XYView{false, *x, *y, fallback.grid};
}

// The part of the segment from a to b inside the box, as the parameters [t0, t1] along it;
// nothing when it misses the box (Liang and Barsky's clipping).
std::optional<std::pair<double, double>> ClipSegment(std::pair<double, double> a,
                                                     std::pair<double, double> b, double left,
                                                     double top, double right, double bottom) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = b.first - a.first, dy = b.second - a.second;
  // Each side of the box demands p * t <= q. From (0, 5) to (20, 5), in a box with x from 10 to 15
  // and y from 0 to 10, the left side gives t = -10 / -20 = 0.5 and the right one 15 / 20 = 0.75,
  // so the part is [0.5, 0.75].
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.first - left, right - a.first, a.second - top, bottom - a.second};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this side: it lies wholly within it or wholly beyond it, and
    // there is no crossing to divide for.
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    // With a negative p the segment heads inward across this side, which can only raise the start;
    // otherwise it heads outward and can only lower the end.
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return std::nullopt;
  }
  return std::pair{t0, t1};
}

// Polylines through the trace's points, broken where the curve leaves the frame or a value is
// not finite, with repeated pixels left out.
class XYCurveBuilder {
 public:
  XYCurveBuilder(DisplayList& list, const XYPlotArea& area) : list_(list), area_(area) {
    const Rect& f = area.Frame();
    left_ = f.left;
    top_ = f.top;
    right_ = f.right;
    bottom_ = f.bottom;
  }

  void Add(double x, double y) {
    const auto at = area_.At(x, y);
    if (!at) {
      Break();
      // The next finite point then starts afresh, and no line bridges the gap.
      has_previous_ = false;
      return;
    }
    if (!has_previous_) {
      // A first point outside the frame is only remembered, since the segment to the next one may
      // still cross the frame.
      if (Inside(*at)) Push(*at);
    } else if (const auto part = ClipSegment(previous_, *at, left_, top_, right_, bottom_)) {
      const auto [t0, t1] = *part;
      if (t0 > 0) Break();  // the curve comes back into the frame
      // For a segment that starts inside, this is the pixel pushed last time, and Push drops the
      // repeat.
      Push(Along(previous_, *at, t0));
      Push(Along(previous_, *at, t1));
      if (t1 < 1) Break();  // and leaves it
    } else {
      Break();
    }
    // The unclipped position is kept, so that the next segment has its true direction.
    previous_ = *at;
    has_previous_ = true;
  }

  void Break() {
    if (points_.empty()) return;
    // A curve that stays on one pixel still shows as that pixel.
    if (points_.size() == 1) points_.push_back(points_.front());
    list_.Polyline(std::move(points_), kRed);
    // A moved-from vector has unspecified contents, so it is emptied before the next polyline.
    points_ = {};
  }

 private:
  bool Inside(std::pair<double, double> p) const {
    return p.first >= left_ && p.first <= right_ && p.second >= top_ && p.second <= bottom_;
  }
  static std::pair<double, double> Along(std::pair<double, double> a, std::pair<double, double> b,
                                         double t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    return {a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)};
  }
  void Push(std::pair<double, double> p) {
    const Point pixel{Pixel(p.first), Pixel(p.second)};
    if (points_.empty() || points_.back() != pixel) points_.push_back(pixel);
  }

  DisplayList& list_;
  const XYPlotArea& area_;
  double left_, top_, right_, bottom_;
  std::vector<Point> points_;
  std::pair<double, double> previous_;
  bool has_previous_ = false;
};

}  // namespace

XYPlotArea::XYPlotArea(const Tarn_output_xyplot& plot, int width, int height, const XYView& view) {
  const bool grid = view.grid;
  if (view.whole) {
    x_ = WholeRange(plot.record, 0);
    y_ = WholeRange(plot.record, 1);
  } else {
    x_ = view.x;
    y_ = view.y;
  }
  // The order matters: the frame's height sets the y ticks, their labels set the left margin, and
  // only the frame with that margin has the width over which the x ticks are spaced.
  frame_ = CurvePlotFrame(width, height);
  y_text_ = MakeAxisText(y_.bottom, y_.top, frame_.Height(), kYTickSpacing);
  std::vector<std::string> labels{y_text_.Label(y_.bottom), y_text_.Label(y_.top)};
  if (grid) {
    for (const double v : y_text_.ticks.values) labels.push_back(y_text_.Label(v));
  }
  frame_ = CurvePlotFrame(width, height, ValueLabelMargin(labels));
  x_text_ = MakeAxisText(x_.bottom, x_.top, frame_.Width(), kXTickSpacing);
}

std::optional<std::pair<double, double>> XYPlotArea::At(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  const double w = frame_.Width();
  const double h = frame_.Height();
  // With x from 0 to 10 over a frame 200 wide starting at 50, 2.5 lands at 50 + 50 = 100. Pixels
  // grow downward, so y counts back from the height: 2.5 of 0 to 10, over 100 pixels starting at
  // 20, lands at 20 + 75 = 95.
  const double px = HasSpan(x_) ? w * (x - x_.bottom) / (x_.top - x_.bottom) : w / 2;
  const double py = HasSpan(y_) ? h - h * (y - y_.bottom) / (y_.top - y_.bottom) : h / 2;
  return std::pair{frame_.left + px, frame_.top + py};
}

double XYPlotArea::XAt(double px) const {
  // Without a span there is nothing to invert, and any pixel gives the range's bottom. The
  // division below needs a frame with width, so HasRoom must hold.
  if (!HasSpan(x_)) return x_.bottom;
  return x_.bottom + (px - frame_.left) / frame_.Width() * (x_.top - x_.bottom);
}

double XYPlotArea::YAt(double py) const {
  if (!HasSpan(y_)) return y_.bottom;
  return y_.bottom + (frame_.bottom - py) / frame_.Height() * (y_.top - y_.bottom);
}

DisplayList DrawXYPlot(const Tarn_output_xyplot& plot, int width, int height, const XYView& view) {
  const bool grid = view.grid;
  DisplayList list;
  if (plot.record.empty() || plot.record.curve_count() != 2) {
    list.Text("没有仿真数据", Rect{10, 10, 10, 10}, kTextNoClip, FontRole::Default);
    return list;
  }
  const XYPlotArea area(plot, width, height, view);
  const int w = width;
  const int h = height;
  const Rect& frame = area.Frame();
  PlotFrame axes;
  axes.frame = frame;
  axes.left = area.x_text().Label(area.x().bottom);
  axes.right = area.x_text().Label(area.x().top);
  axes.bottom = area.y_text().Label(area.y().bottom);
  axes.top = area.y_text().Label(area.y().top);
  axes.grid = grid;
  if (grid && area.HasRoom()) {
    for (const double v : area.x_text().ticks.values) {
      // The 0 for y is a finite filler, as At yields nothing when either value is not finite; the
      // x pixel does not depend on it.
      axes.x_ticks.push_back({Pixel(area.At(v, 0)->first), area.x_text().Label(v)});
    }
    for (const double v : area.y_text().ticks.values) {
      axes.y_ticks.push_back({Pixel(area.At(0, v)->second), area.y_text().Label(v)});
    }
  }
  DrawPlotFrame(list, w, h, axes);
  AddPlotLabel(list, w, h, CurveLabel(plot, 0), {frame.left, h - 30, w - kCurveMarginX, h - 16},
               kUnderFlags | kTextSingleLine);
  AddPlotLabel(list, w, h, CurveLabel(plot, 1),
               {frame.left, kCurveMarginY - 18, w - kCurveMarginX, kCurveMarginY - 4},
               kAxisNameFlags);
  // The frame and the axis names are added at any size, but what follows maps values through the
  // frame and needs room.
  if (!area.HasRoom()) return list;
  if (area.y().bottom < 0 && area.y().top > 0) {
    DrawZeroLine(list, w, h, frame, Pixel(area.At(0, 0)->second), !grid);
  }
  if (area.x().bottom < 0 && area.x().top > 0) {
    const std::int32_t x0 = Pixel(area.At(0, 0)->first);
    list.Polyline({{x0, frame.top}, {x0, frame.bottom}}, kBlack);
    // Only where it stays clear of the corners' labels, and not again among the grid's.
    if (!grid && x0 - kUnderLabelHalf >= frame.left + kUnderLabelHalf &&
        x0 + kUnderLabelHalf <= frame.right - kUnderLabelHalf) {
      // In a frame from 60 to 400 the corner labels reach 90 and start again at 370, so this one
      // is drawn for x0 from 120 to 340.
      AddPlotLabel(list, w, h, area.x_text().Label(0.0),
                   {x0 - kUnderLabelHalf, h - 46, x0 + kUnderLabelHalf, h - 32}, kUnderFlags);
    }
  }
  XYCurveBuilder curve(list, area);
  for (const XYTrace::Point& p : plot.trace.points()) curve.Add(p.x, p.y);
  // The builder holds its last polyline until a break; without this call the end of the curve
  // would be missing.
  curve.Break();
  return list;
}

std::optional<MonitorReadout> ReadXYPlotAt(const Tarn_output_xyplot& plot, int width, int height,
                                           Point pointer, const XYView& view) {
  const XYPlotArea area(plot, width, height, view);
  if (plot.record.curve_count() != 2 || !area.HasRoom() || !area.Frame().Contains(pointer)) {
    return std::nullopt;
  }
  const Rect& f = area.Frame();
  const auto& points = plot.trace.points();
  std::optional<std::size_t> nearest;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto at = area.At(points[i].x, points[i].y);
    if (!at || at->first < f.left || at->first > f.right || at->second < f.top ||
        at->second > f.bottom) {
      continue;
    }
    const double dx = at->first - pointer.x, dy = at->second - pointer.y;
    // Squared distances order like distances. The strict comparison keeps the earliest of equally
    // near points.
    if (const double d = dx * dx + dy * dy; d < best) {
      best = d;
      nearest = i;
    }
  }
  if (!nearest) return std::nullopt;
  MonitorReadout readout;
  // Point i of the trace stands for step i * stride: with a stride of 4, point 25 is step 100.
  readout.step = *nearest * plot.trace.stride();
  readout.time = plot.record.Time(readout.step);
  readout.values = {{CurveLabel(plot, 0), points[*nearest].x},
                    {CurveLabel(plot, 1), points[*nearest].y}};
  return readout;
}

bool XYViewShowsStep(const Tarn_output_xyplot& plot, const XYView& view, std::size_t step) {
  if (view.whole) return true;
  const double x = plot.record.Value(0, step);
  const double y = plot.record.Value(1, step);
  // The edges count as inside. A NaN fails the comparisons, so its step is not shown here, while
  // the whole view accepts a step without looking at its values.
  return x >= view.x.bottom && x <= view.x.top && y >= view.y.bottom && y <= view.y.top;
}

XYView ZoomXYAbout(const Tarn_output_xyplot& plot, int width, int height, const XYView& view,
                   Point pointer, double factor) {
  const XYPlotArea area(plot, width, height, view);
  if (plot.record.empty() || !area.HasRoom() || !(factor > 0) || !std::isfinite(factor)) {
    return view;
  }
  const Rect& f = area.Frame();
  // A pointer outside the frame zooms about the nearest edge.
  const double ax = area.XAt(std::clamp(pointer.x, f.left, f.right));
  const double ay = area.YAt(std::clamp(pointer.y, f.top, f.bottom));
  return ViewOf(view, ScaleRange(area.x(), ax, factor), ScaleRange(area.y(), ay, factor));
}

XYView ZoomXYTo(const Tarn_output_xyplot& plot, int width, int height, const XYView& view, Point a,
                Point b, int min_drag) {
  const XYPlotArea area(plot, width, height, view);
  if (plot.record.empty() || !area.HasRoom()) return view;
  // With a min_drag of 5, a drag from (100, 100) to (200, 102) changes x and keeps y.
  const bool across_x = std::abs(a.x - b.x) >= min_drag;
  const bool across_y = std::abs(a.y - b.y) >= min_drag;
  if (!across_x && !across_y) return view;
  const Rect& f = area.Frame();
  const auto x_of = [&](int px) { return area.XAt(std::clamp(px, f.left, f.right)); };
  const auto y_of = [&](int py) { return area.YAt(std::clamp(py, f.top, f.bottom)); };
  const auto x = across_x ? UsableRange(x_of(std::min(a.x, b.x)), x_of(std::max(a.x, b.x)))
                          : UsableRange(area.x().bottom, area.x().top);
  // Pixels grow downward, so the larger one gives the lower end of the range.
  const auto y = across_y ? UsableRange(y_of(std::max(a.y, b.y)), y_of(std::min(a.y, b.y)))
                          : UsableRange(area.y().bottom, area.y().top);
  return ViewOf(view, x, y);
}

XYView PanXY(const Tarn_output_xyplot& plot, int width, int height, const XYView& view, int dx,
             int dy) {
  const XYPlotArea area(plot, width, height, view);
  if (plot.record.empty() || !area.HasRoom()) return view;
  // Dragging right lowers the x range: 40 pixels over a width of 200 showing 0 to 10 is 2, which
  // gives -2 to 8. For y the sign turns: 20 pixels down over a height of 100 makes 0 to 10 into 2
  // to 12.
  const double sx = dx * (area.x().top - area.x().bottom) / area.Frame().Width();
  const double sy = dy * (area.y().top - area.y().bottom) / area.Frame().Height();
  return ViewOf(view, UsableRange(area.x().bottom - sx, area.x().top - sx),
                UsableRange(area.y().bottom + sy, area.y().top + sy));
}

}  // namespace tarn
