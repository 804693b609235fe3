#include "curve_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tarn_output_monitor.h"
#include "text_format.h"

namespace tarn {

namespace {

constexpr int kMarginX = 60;
constexpr int kMarginY = 50;
// Magnitude both bounds must exceed before the zero line is drawn.
constexpr double kZeroLineThreshold = 0.0001;
constexpr std::uint32_t kTimeLabelFlags = kTextCenter | kTextBottom;
constexpr std::uint32_t kScaleLabelFlags = kTextRight | kTextVCenter;

// Truncation toward zero. The bound keeps the conversion defined for any double; coordinates
// that reach it lie far outside every window anyway.
std::int32_t Pixel(double v) {
  constexpr double kLimit = 1e9;
  if (!(v > -kLimit)) return static_cast<std::int32_t>(-kLimit);
  if (!(v < kLimit)) return static_cast<std::int32_t>(kLimit);
  return static_cast<std::int32_t>(v);
}

// Client area, plot size and scale of one picture.
class CurvePlot {
 public:
  CurvePlot(const Tarn_output_monitor& monitor, int width, int height)
      : width_(width),
        height_(height),
        plot_width_(width - 2 * kMarginX),
        plot_height_(height - 2 * kMarginY),
        top_(monitor.axis_top),
        bottom_(monitor.axis_bottom),
        // Equal bounds (no value ever left 0) would divide by zero.
        scaled_(top_ > bottom_ && std::isfinite(top_ - bottom_)) {}

  // The frame, the zero line and the curves need a plot of positive size.
  bool HasRoom() const { return plot_width_ > 0 && plot_height_ > 0; }
  Rect Frame() const { return {kMarginX, kMarginY, width_ - kMarginX, height_ - kMarginY}; }
  bool Fits(const Rect& box) const {
    return box.left >= 0 && box.top >= 0 && box.right <= width_ && box.bottom <= height_;
  }

  // x of point k of a curve of n points; the division is an unsigned integer division.
  std::int32_t X(std::size_t k, std::size_t n) const {
    const auto offset = static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(plot_width_) /
                        static_cast<std::uint64_t>(n);
    return kMarginX + static_cast<std::int32_t>(offset);
  }

  // y of a value; nothing for a value that is not a number. Values beyond the scale (those
  // that could not move its bounds, such as infinities) are held at the frame's edge.
  std::optional<std::int32_t> Y(double v) const {
    if (std::isnan(v)) return std::nullopt;
    if (!scaled_) return kMarginY + plot_height_ / 2;
    const double h = plot_height_;
    v = std::clamp(v, bottom_, top_);
    return Pixel(h - h * (v - bottom_) / (top_ - bottom_) + kMarginY);
  }

  std::optional<std::int32_t> ZeroY() const {
    if (!scaled_ || !(std::fabs(top_) > kZeroLineThreshold) ||
        !(std::fabs(bottom_) > kZeroLineThreshold)) {
      return std::nullopt;
    }
    const double h = plot_height_;
    return Pixel(h + h * bottom_ / (top_ - bottom_) + kMarginY);
  }

  int width() const { return width_; }
  int height() const { return height_; }
  int plot_width() const { return plot_width_; }

 private:
  int width_;
  int height_;
  int plot_width_;
  int plot_height_;
  double top_;
  double bottom_;
  bool scaled_;
};

std::string FormatTime(double time) {
  return FormatFixed(time, 3) + "s";
}

// A curve as polylines: a value that is not a number leaves a gap.
void AddCurve(DisplayList& list, const CurvePlot& plot, const MonitorRecord& record,
              std::size_t curve) {
  std::vector<Point> run;
  auto flush = [&] {
    if (!run.empty()) list.Polyline(std::move(run), kRed);
    run.clear();
  };
  const std::size_t n = record.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (const auto y = plot.Y(record.Value(curve, k))) {
      run.push_back({plot.X(k, n), *y});
    } else {
      flush();
    }
  }
  flush();
}

}  // namespace

std::pair<std::size_t, std::size_t> VisibleSteps(const CurveView& view, std::size_t size) {
  if (view.count == 0) return {0, size};
  const std::size_t first = std::min(view.first, size);
  return {first, first + std::min(view.count, size - first)};
}

DisplayList DrawMonitorCurves(const Tarn_output_monitor& monitor, int width, int height,
                              const CurveView& /*view*/) {
  DisplayList list;
  const MonitorRecord& record = monitor.record;
  if (record.empty()) {
    list.Text("没有仿真数据", Rect{10, 10, 10, 10}, kTextNoClip, FontRole::Default);
    return list;
  }
  const CurvePlot plot(monitor, width, height);
  if (plot.HasRoom()) list.Rectangle(plot.Frame(), kBlack, kWhite);
  auto label = [&](std::string text, Rect box, std::uint32_t flags) {
    if (plot.Fits(box)) list.Text(std::move(text), box, flags, FontRole::Label);
  };
  const int w = width;
  const int h = height;
  label(FormatTime(record.Time(0)), {30, h - 46, 90, h - 32}, kTimeLabelFlags);
  label(FormatTime(record.Time(record.size() - 1)), {w - 90, h - 46, w - 30, h - 32},
        kTimeLabelFlags);
  label(FormatFixed(monitor.axis_bottom, 3), {0, h - 55, 58, h - 45}, kScaleLabelFlags);
  label(FormatFixed(monitor.axis_top, 3), {0, 45, 58, 55}, kScaleLabelFlags);
  if (!plot.HasRoom()) return list;
  if (const auto y0 = plot.ZeroY()) {
    list.Polyline({{kMarginX, *y0}, {w - kMarginX, *y0}}, kBlack);
    label(FormatFixed(0.0, 3), {0, *y0 - 5, 58, *y0 + 5}, kScaleLabelFlags);
  }
  for (std::size_t i = 0; i < record.curve_count(); ++i) AddCurve(list, plot, record, i);
  return list;
}

std::vector<std::string> MonitorReadout::Lines() const {
  std::vector<std::string> lines;
  lines.push_back("时间 = " + FormatGeneral(time, 6) + "s");
  for (const auto& v : values) lines.push_back(v.label + " = " + FormatGeneral(v.value, 6));
  return lines;
}

std::optional<MonitorReadout> ReadMonitorAt(const Tarn_output_monitor& monitor, int width,
                                            int height, Point pointer, const CurveView& /*view*/) {
  const CurvePlot plot(monitor, width, height);
  const MonitorRecord& record = monitor.record;
  const std::size_t n = record.size();
  if (n == 0 || !plot.HasRoom() || !plot.Frame().Contains(pointer)) return std::nullopt;

  // x grows with k, and many steps share one x when there are more steps than pixels: take the
  // nearest x, then the first step drawn there.
  // The first step whose x is not left of `x` (a binary search over the steps).
  auto first_at = [&](std::int32_t x) {
    std::size_t low = 0, high = n;
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (plot.X(mid, n) < x) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  };
  const std::size_t after = first_at(pointer.x);
  std::int32_t x = plot.X(std::min(after, n - 1), n);
  if (after > 0 && (after == n || pointer.x - plot.X(after - 1, n) < x - pointer.x)) {
    x = plot.X(after - 1, n);
  }

  MonitorReadout readout;
  readout.step = first_at(x);
  readout.time = record.Time(readout.step);
  for (std::size_t i = 0; i < record.curve_count(); ++i) {
    std::string name = std::to_string(i + 1);
    if (i < monitor.inputs.size()) {
      const ComVariable& input = monitor.inputs[i];
      name = input.source.empty() ? input.name : input.source;
    }
    readout.values.push_back({std::move(name), record.Value(i, readout.step)});
  }
  return readout;
}

}  // namespace tarn
