#include "curve_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "base/text_format.h"
#include "kinds/tarn_output_monitor.h"

namespace tarn {

namespace {

constexpr int kMarginX = kCurveMarginX;
constexpr int kMarginY = kCurveMarginY;
// Magnitude both bounds must exceed before the whole run's picture draws the zero line.
constexpr double kZeroLineThreshold = 0.0001;
constexpr std::uint32_t kTimeLabelFlags = kTextCenter | kTextBottom;
constexpr std::uint32_t kScaleLabelFlags = kTextRight | kTextVCenter;
constexpr std::uint32_t kLegendFlags = kTextLeft | kTextVCenter | kTextSingleLine;

// Dark enough to read on white and far enough apart to tell from one another.
constexpr Color kCurveColours[kCurveColourCount] = {
    kRed, {0, 70, 220}, {0, 140, 0}, {230, 120, 0}, {150, 0, 170}};

// Legend rows above the frame: two entries a row, the last row just above the frame.
constexpr int kLegendRowHeight = 14;
constexpr int kLegendLineLength = 16;

// Columns with this many steps or fewer are drawn from every sample: no more points than the
// four of a summary, and the display list stays that of a line through every sample.
constexpr std::size_t kRawColumnSteps = 4;

// Truncation toward zero. The bound keeps the conversion defined for any double; coordinates
// that reach it lie far outside every window anyway.
std::int32_t Pixel(double v) {
  constexpr double kLimit = 1e9;
  if (!(v > -kLimit)) return static_cast<std::int32_t>(-kLimit);
  if (!(v < kLimit)) return static_cast<std::int32_t>(kLimit);
  return static_cast<std::int32_t>(v);
}

std::string FormatTime(double time) {
  return FormatFixed(time, 3) + "s";
}

std::string FormatValue(double value) {
  // "%g" would print the sign of a NaN.
  if (std::isnan(value)) return "nan";
  return FormatGeneral(value, 6);
}

// One curve as polylines, per pixel column from a handful of samples: the column's first and
// last, its highest and lowest, and, where the picture depends on them, the samples next to the
// first and the last. Within a column every point shares one x, so the samples between draw the
// vertical span from the highest to the lowest pixel, and the columns join last to first as the
// samples do: the pixels are those of a line through every sample (see Stretch for the rest).
class CurveBuilder {
 public:
  CurveBuilder(DisplayList& list, const CurvePlot& plot, const MonitorRecord& record,
               std::size_t curve, Color pen)
      : list_(list), plot_(plot), record_(record), curve_(curve), pen_(pen) {}

  void Draw() {
    const std::size_t first = plot_.first();
    const std::size_t last = plot_.last();
    for (std::size_t a = first; a < last;) {
      const std::int32_t x = plot_.X(a);
      const auto next_offset = static_cast<std::uint64_t>(x - kMarginX) + 1;
      const std::size_t b = CurveFirstStepFrom(next_offset, first, last, plot_.plot_width());
      Column(a, b, x);
      a = b;
    }
    Break();
  }

 private:
  double Value(std::size_t step) const { return record_.Value(curve_, step); }
  MonitorRecord::Extent Extent(std::size_t a, std::size_t b) const {
    return record_.CurveExtent(curve_, a, b);
  }
  // y of a finite value.
  std::int32_t Y(double v) const { return *plot_.Y(v); }
  Point At(std::size_t step) const { return {plot_.X(step), Y(Value(step))}; }

  // Steps [a, b), all drawn at x.
  void Column(std::size_t a, std::size_t b, std::int32_t x) {
    if (b - a <= kRawColumnSteps) {
      for (std::size_t k = a; k < b; ++k) Raw(k, x);
      return;
    }
    const MonitorRecord::Extent extent = Extent(a, b);
    if (!extent.any_finite) {
      Break();
      return;
    }
    if (!extent.any_gap) {
      Stretch(a, b, x, extent);
      return;
    }
    // Gaps break the curve here: each stretch of finite values on its own.
    for (std::size_t k = a; k < b;) {
      const bool finite = std::isfinite(Value(k));
      const std::size_t end =
          k + record_.StretchLength(
                  curve_, k, b - k, false,
                  [finite](double v) { return bool(std::isfinite(v)) == finite; },
                  [finite](const MonitorRecord::Extent& e) {
                    return finite ? !e.any_gap : !e.any_finite;
                  });
      if (!finite) {
        Break();
      } else if (end - k <= kRawColumnSteps) {
        for (std::size_t j = k; j < end; ++j) Raw(j, x);
      } else {
        Stretch(k, end, x, Extent(k, end));
      }
      k = end;
    }
  }

  // Whether a line through the samples before `step` ends there.
  bool EndsLine(std::size_t step) const {
    return step == plot_.last() || !std::isfinite(Value(step));
  }

  void Raw(std::size_t step, std::int32_t x) {
    const auto y = plot_.Y(Value(step));
    if (!y) {
      Break();
      return;
    }
    if (points_.empty()) first_step_ = step;
    points_.push_back({x, *y});
    last_step_ = step;
  }

  // How many samples from `from` on (backwards from before `from` when `backwards`), at most
  // `most`, lie on the pixel of the first of them.
  std::size_t SamePixel(std::size_t from, std::size_t most, bool backwards) const {
    const std::int32_t y = Y(Value(backwards ? from - 1 : from));
    return record_.StretchLength(
        curve_, from, most, backwards, [&](double v) { return plot_.Y(v) == y; },
        [&](const MonitorRecord::Extent& e) {
          return e.any_finite && !e.any_gap && Y(e.max) == y && Y(e.min) == y;
        });
  }

  // Steps [a, b), all finite, drawn at x; `extent` is theirs.
  //
  // A one-pixel line through every sample covers the column from its highest to its lowest
  // pixel, but for what the points reproduce here:
  // - A stretch drawn upwards leaves out its first pixel. When the column starts on its lowest
  //   pixel and the segment into it leaves that pixel open (a line's first segment, or a level
  //   one from just above), it is drawn only if the samples come back to it; the points visit
  //   it again only then.
  // - A level segment to the next column, or the line's last one, draws its far end or not
  //   depending on whether the last move in the column went up or down; the points then reach
  //   the last sample from the last sample on another pixel.
  // - Where the line ends, its end pixel depends on its last moves: EndStretch keeps them.
  void Stretch(std::size_t a, std::size_t b, std::int32_t x, const MonitorRecord::Extent& extent) {
    if (EndsLine(b)) {
      EndStretch(a, b, x);
      return;
    }
    const bool starts_line = points_.empty();
    if (starts_line) first_step_ = a;
    last_step_ = b - 1;
    const std::int32_t first = Y(Value(a));
    const std::int32_t last = Y(Value(b - 1));
    const std::int32_t top = Y(extent.max);
    const std::int32_t bottom = Y(extent.min);
    // Only a line's first segment, or a level one from just above, can leave the first pixel
    // to the samples after it.
    const bool first_left_open = starts_line || points_.back().y == first - 1;
    Add({x, first});
    if (top == bottom) return;
    bool keep_bottom = true;
    if (first == bottom && first_left_open) {
      const std::size_t leave = a + SamePixel(a, b - a, false);
      keep_bottom = Y(Extent(leave, b).min) == bottom;
    }
    Add({x, top});
    if (keep_bottom) Add({x, bottom});
    const std::int32_t next = Y(Value(b));
    const bool level_or_last =
        std::abs(next - last) <= 1 || b + 1 == plot_.last() || !std::isfinite(Value(b + 1));
    if (last != top && last != bottom && level_or_last) {
      Add({x, Y(Value(b - SamePixel(b, b - a, true) - 1))});
    }
    Add({x, last});
  }

  // Steps [a, b), all finite, drawn at x, where the line ends at b - 1.
  void EndStretch(std::size_t a, std::size_t b, std::int32_t x) {
    if (points_.empty()) first_step_ = a;
    last_step_ = b - 1;
    const auto add = [&](std::size_t step) { Add({x, Y(Value(step))}); };
    add(a);
    // The first sample off the first one's pixel, and the start of the last samples on the
    // last one's pixel.
    const std::size_t leave = a + SamePixel(a, b - a, false);
    if (leave == b) return;
    const std::size_t arrive = b - SamePixel(b, b - a, true);
    if (arrive > leave) {
      // The samples kept at the end: the last one off the last pixel and the last one before
      // it on another pixel.
      std::size_t tail = arrive - 1;
      const std::size_t before = arrive - SamePixel(arrive, arrive - leave, true);
      if (before > leave) tail = before - 1;
      add(leave);
      if (tail > leave + 1) {
        if (tail - leave - 1 <= kRawColumnSteps) {
          for (std::size_t k = leave + 1; k < tail; ++k) add(k);
        } else {
          const MonitorRecord::Extent between = Extent(leave + 1, tail);
          Add({x, Y(between.max)});
          Add({x, Y(between.min)});
        }
      }
      if (tail > leave) add(tail);
      if (arrive - 1 > tail) add(arrive - 1);
    }
    add(b - 1);
  }

  // Repeating a point draws nothing more inside a line.
  void Add(Point p) {
    if (points_.empty() || points_.back() != p) points_.push_back(p);
  }

  // Ends the current line. A line through every sample whose first (or last) two samples share
  // a pixel begins (or ends) with a segment of no length, and that leaves its end pixel to the
  // segment beside it: begin and end the same way.
  void Break() {
    if (points_.empty()) return;
    if (last_step_ > first_step_) {
      if (At(first_step_) == At(first_step_ + 1) &&
          (points_.size() < 2 || points_[0] != points_[1])) {
        points_.insert(points_.begin(), points_.front());
      }
      const std::size_t n = points_.size();
      if (At(last_step_ - 1) == At(last_step_) && points_[n - 1] != points_[n - 2]) {
        points_.push_back(points_.back());
      }
    }
    list_.Polyline(std::move(points_), pen_);
    points_ = {};
  }

  DisplayList& list_;
  const CurvePlot& plot_;
  const MonitorRecord& record_;
  std::size_t curve_;
  Color pen_;
  std::vector<Point> points_;
  std::size_t first_step_ = 0;  // of the current line
  std::size_t last_step_ = 0;
};

// A short line in the curve's colour and the name of its input, two entries a row above the
// frame; entries that do not fit are left out.
void AddLegend(DisplayList& list, const CurvePlot& plot, const Tarn_output_monitor& monitor,
               int width, int height) {
  const std::size_t count = monitor.record.curve_count();
  if (count == 0) return;
  const int columns = count == 1 ? 1 : 2;
  const int rows = static_cast<int>((count + columns - 1) / columns);
  const int top = kMarginY - 2 - rows * kLegendRowHeight;
  const int slot = plot.plot_width() / columns;
  for (std::size_t i = 0; i < count; ++i) {
    const int left = kMarginX + static_cast<int>(i % columns) * slot;
    const int row_top = top + static_cast<int>(i / columns) * kLegendRowHeight;
    const Rect text{left + kLegendLineLength + 6, row_top, left + slot - 2,
                    row_top + kLegendRowHeight};
    if (row_top < 0 || text.Width() <= 0 || text.right > width || text.bottom > height) continue;
    const int y = row_top + kLegendRowHeight / 2;
    list.Polyline({{left + 2, y}, {left + 2 + kLegendLineLength, y}}, CurveColour(i));
    list.Text(CurveLabel(monitor, i), text, kLegendFlags, FontRole::Label);
  }
}

}  // namespace

void AddPlotLabel(DisplayList& list, int width, int height, std::string text, Rect box,
                  std::uint32_t flags) {
  if (box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height) {
    list.Text(std::move(text), box, flags, FontRole::Label);
  }
}

void DrawPlotFrame(DisplayList& list, int width, int height, const PlotFrameLabels& labels) {
  const Rect frame = CurvePlotFrame(width, height);
  if (frame.Width() > 0 && frame.Height() > 0) list.Rectangle(frame, kBlack, kWhite);
  const int w = width;
  const int h = height;
  AddPlotLabel(list, w, h, labels.left, {30, h - 46, 90, h - 32}, kTimeLabelFlags);
  AddPlotLabel(list, w, h, labels.right, {w - 90, h - 46, w - 30, h - 32}, kTimeLabelFlags);
  AddPlotLabel(list, w, h, FormatFixed(labels.bottom, 3), {0, h - 55, 58, h - 45},
               kScaleLabelFlags);
  AddPlotLabel(list, w, h, FormatFixed(labels.top, 3), {0, 45, 58, 55}, kScaleLabelFlags);
}

void DrawZeroLine(DisplayList& list, int width, int height, std::int32_t y) {
  list.Polyline({{kMarginX, y}, {width - kMarginX, y}}, kBlack);
  AddPlotLabel(list, width, height, FormatFixed(0.0, 3), {0, y - 5, 58, y + 5}, kScaleLabelFlags);
}

Color CurveColour(std::size_t curve) {
  return kCurveColours[curve % kCurveColourCount];
}

std::string CurveLabel(const Tarn_output_monitor& monitor, std::size_t curve) {
  if (curve >= monitor.inputs().size()) return std::to_string(curve + 1);
  return monitor.ColumnName(curve);
}

CurvePlot::CurvePlot(const Tarn_output_monitor& monitor, int width, int height,
                     const CurveView& view)
    : width_(width),
      height_(height),
      plot_width_(width - 2 * kMarginX),
      plot_height_(height - 2 * kMarginY) {
  const MonitorRecord& record = monitor.record;
  std::tie(first_, last_) = VisibleSteps(view, record.size());
  whole_run_ = first_ == 0 && last_ == record.size();
  if (whole_run_) {
    bottom_ = monitor.axis_bottom;
    top_ = monitor.axis_top;
  } else {
    bool any = false;
    double low = 0.0;
    double high = 0.0;
    for (std::size_t i = 0; i < record.curve_count(); ++i) {
      const MonitorRecord::Extent extent = record.CurveExtent(i, first_, last_);
      if (!extent.any_finite) continue;
      low = any ? std::min(low, extent.min) : extent.min;
      high = any ? std::max(high, extent.max) : extent.max;
      any = true;
    }
    if (any) {
      const ValueBounds bounds = ZoomedValueBounds(low, high);
      bottom_ = bounds.bottom;
      top_ = bounds.top;
    }
  }
  // Equal bounds (no value ever left 0) would divide by zero.
  scaled_ = top_ > bottom_ && std::isfinite(top_ - bottom_);
}

std::optional<std::int32_t> CurvePlot::Y(double v) const {
  if (!std::isfinite(v)) return std::nullopt;
  if (!scaled_) return kMarginY + plot_height_ / 2;
  const double h = plot_height_;
  v = std::clamp(v, bottom_, top_);
  return Pixel(h - h * (v - bottom_) / (top_ - bottom_) + kMarginY);
}

std::optional<std::int32_t> CurvePlot::ZeroY() const {
  if (!scaled_) return std::nullopt;
  if (whole_run_
          ? !(std::fabs(top_) > kZeroLineThreshold) || !(std::fabs(bottom_) > kZeroLineThreshold)
          : !(bottom_ < 0 && top_ > 0)) {
    return std::nullopt;
  }
  const double h = plot_height_;
  return Pixel(h + h * bottom_ / (top_ - bottom_) + kMarginY);
}

DisplayList DrawMonitorCurves(const Tarn_output_monitor& monitor, int width, int height,
                              const CurveView& view) {
  DisplayList list;
  const MonitorRecord& record = monitor.record;
  if (record.empty()) {
    list.Text("没有仿真数据", Rect{10, 10, 10, 10}, kTextNoClip, FontRole::Default);
    return list;
  }
  const CurvePlot plot(monitor, width, height, view);
  DrawPlotFrame(list, width, height,
                {FormatTime(record.Time(plot.first())), FormatTime(record.Time(plot.last() - 1)),
                 plot.bottom(), plot.top()});
  if (!plot.HasRoom()) return list;
  if (const auto y0 = plot.ZeroY()) DrawZeroLine(list, width, height, *y0);
  for (std::size_t i = 0; i < record.curve_count(); ++i) {
    CurveBuilder(list, plot, record, i, view.colour ? CurveColour(i) : kRed).Draw();
  }
  if (view.colour) AddLegend(list, plot, monitor, width, height);
  return list;
}

std::vector<std::string> MonitorReadout::Lines() const {
  std::vector<std::string> lines;
  lines.push_back("时间 = " + FormatValue(time) + "s");
  for (const auto& v : values) lines.push_back(v.label + " = " + FormatValue(v.value));
  return lines;
}

std::optional<MonitorReadout> ReadMonitorAt(const Tarn_output_monitor& monitor, int width,
                                            int height, Point pointer, const CurveView& view) {
  const CurvePlot plot(monitor, width, height, view);
  const MonitorRecord& record = monitor.record;
  const std::size_t first = plot.first();
  const std::size_t last = plot.last();
  if (first == last || !plot.HasRoom() || !plot.Frame().Contains(pointer)) return std::nullopt;

  // x grows with the step, and many steps share one x when there are more steps than pixels:
  // take the nearest x, then the first step drawn there.
  // The first visible step whose x is not left of `x` (a binary search over the steps).
  auto first_at = [&](std::int32_t x) {
    std::size_t low = first, high = last;
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (plot.X(mid) < x) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  };
  const std::size_t after = first_at(pointer.x);
  std::int32_t x = plot.X(std::min(after, last - 1));
  if (after > first && (after == last || pointer.x - plot.X(after - 1) < x - pointer.x)) {
    x = plot.X(after - 1);
  }

  MonitorReadout readout;
  readout.step = first_at(x);
  readout.time = record.Time(readout.step);
  for (std::size_t i = 0; i < record.curve_count(); ++i) {
    readout.values.push_back({CurveLabel(monitor, i), record.Value(i, readout.step)});
  }
  return readout;
}

}  // namespace tarn
