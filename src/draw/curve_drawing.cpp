#include "curve_drawing.h"

#include <algorithm>
#include <charconv>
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
      const auto next_offset = static_cast<std::uint64_t>(x - plot_.left()) + 1;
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

// A kept run's curves over the current run's columns: per column the extent of the kept samples
// whose times fall into it. A faded overlay needs no more than that.
void DrawKeptRun(DisplayList& list, const CurvePlot& plot, const MonitorRecord& current,
                 const MonitorRecord& kept, bool colour) {
  const std::size_t first = plot.first();
  const std::size_t last = plot.last();
  // Each column's x and the kept steps [from, to) that fall into it.
  struct Column {
    std::int32_t x;
    std::size_t from, to;
  };
  std::vector<Column> columns;
  std::size_t ka = kept.StepFrom(0, current.Time(first), false);
  for (std::size_t a = first; a < last && ka < kept.size();) {
    const std::int32_t x = plot.X(a);
    const std::size_t b = CurveFirstStepFrom(static_cast<std::uint64_t>(x - plot.left()) + 1, first,
                                             last, plot.plot_width());
    // The last column takes what lies up to the last time shown, inclusive.
    const std::size_t kb = b < last ? kept.StepFrom(ka, current.Time(b), false)
                                    : kept.StepFrom(ka, current.Time(last - 1), true);
    if (kb > ka) columns.push_back({x, ka, kb});
    ka = kb;
    a = b;
  }
  for (std::size_t curve = 0; curve < kept.curve_count(); ++curve) {
    const Color pen = FadedColour(colour ? CurveColour(curve) : kRed);
    std::vector<Point> points;
    const auto flush = [&] {
      if (points.size() == 1) points.push_back(points.front());
      if (!points.empty()) list.Polyline(std::move(points), pen);
      points = {};
    };
    const auto add = [&points](Point p) {
      if (points.empty() || points.back() != p) points.push_back(p);
    };
    for (const Column& column : columns) {
      // Wide columns take whole buckets, which the record's summary answers without reading a
      // sample: a bucket more or less is no pixel of a faded overlay.
      std::size_t from = column.from, to = column.to;
      if (to - from > 8 * MonitorRecord::kBucketSteps) {
        from -= from % MonitorRecord::kBucketSteps;
        to = std::min(kept.size(),
                      to + (MonitorRecord::kBucketSteps - to % MonitorRecord::kBucketSteps) %
                               MonitorRecord::kBucketSteps);
      }
      const MonitorRecord::Extent extent = kept.CurveExtent(curve, from, to);
      if (!extent.any_finite) {
        flush();
        continue;
      }
      const bool rising = !(kept.Value(curve, column.from) > kept.Value(curve, column.to - 1));
      add({column.x, *plot.Y(rising ? extent.min : extent.max)});
      add({column.x, *plot.Y(rising ? extent.max : extent.min)});
    }
    flush();
  }
}

struct LegendEntry {
  Color colour;
  std::string label;
};

// A short line in the curve's colour and its name, two entries a row above the frame; entries
// that do not fit are left out.
void AddLegend(DisplayList& list, const CurvePlot& plot, const std::vector<LegendEntry>& entries,
               int width, int height) {
  const std::size_t count = entries.size();
  if (count == 0) return;
  const int columns = count == 1 ? 1 : 2;
  const int rows = static_cast<int>((count + columns - 1) / columns);
  const Rect frame = plot.Frame();
  const int top = frame.top - 2 - rows * kLegendRowHeight;
  const int slot = plot.plot_width() / columns;
  for (std::size_t i = 0; i < count; ++i) {
    const int left = frame.left + static_cast<int>(i % columns) * slot;
    const int row_top = top + static_cast<int>(i / columns) * kLegendRowHeight;
    const Rect text{left + kLegendLineLength + 6, row_top, left + slot - 2,
                    row_top + kLegendRowHeight};
    if (row_top < 0 || text.Width() <= 0 || text.right > width || text.bottom > height) continue;
    const int y = row_top + kLegendRowHeight / 2;
    list.Polyline({{left + 2, y}, {left + 2 + kLegendLineLength, y}}, entries[i].colour);
    list.Text(entries[i].label, text, kLegendFlags, FontRole::Label);
  }
}

std::size_t LegendCount(const Tarn_output_monitor& monitor, bool colour) {
  return (colour ? monitor.record.curve_count() : 0) + monitor.kept_runs().size();
}

constexpr Color kCursorColour{0, 0, 160};
constexpr Color kGridColour{215, 215, 215};
constexpr Color kReadoutFill{255, 255, 225};
constexpr int kCellPadding = 4;
// Ticks of the value axis are at least this many pixels apart, those of the time axis as far
// as their widest label and a gap.
constexpr int kValueTickSpacing = 30;
constexpr int kTimeTickGap = 10;

// The cursors' lines, numbered at the top, and their read-out in a box at the frame's upper
// right corner.
void DrawCursors(DisplayList& list, const Tarn_output_monitor& monitor, const CurvePlot& plot,
                 const CurveView& view, int width, int height) {
  const Rect frame = plot.Frame();
  for (int c = 0; c < 2; ++c) {
    const auto& step = view.cursors[static_cast<std::size_t>(c)];
    if (!step || *step < plot.first() || *step >= plot.last()) continue;
    const std::int32_t x = plot.X(*step);
    list.Polyline({{x, frame.top}, {x, frame.bottom - 1}}, kCursorColour, true);
    // Numbered at the foot, clear of the read-out at the top.
    AddPlotLabel(list, width, height, std::to_string(c + 1),
                 {x + 2, frame.bottom - 15, x + 14, frame.bottom - 1},
                 kTextLeft | kTextVCenter | kTextSingleLine);
  }
  const auto readout = ReadCursors(monitor, view);
  if (!readout) return;
  const auto table = readout->Table();
  std::vector<int> widths(table.front().size(), 0);
  for (const auto& row : table) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      widths[i] = std::max(widths[i], LabelTextWidth(row[i]) + 2 * kCellPadding);
    }
  }
  int box_width = 2;
  for (const int w : widths) box_width += w;
  const int box_height = static_cast<int>(table.size()) * kLegendRowHeight + 4;
  const int right = frame.right - 4;
  const Rect box{std::max(0, right - box_width), frame.top + 4,
                 std::max(0, right - box_width) + box_width, frame.top + 4 + box_height};
  if (box.right > width || box.bottom > height) return;
  list.Rectangle(box, kBlack, kReadoutFill);
  int y = box.top + 2;
  for (const auto& row : table) {
    int x = box.left + 1;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::uint32_t align = i == 0 ? kTextLeft : kTextRight;
      list.Text(row[i], {x + kCellPadding, y, x + widths[i] - kCellPadding, y + kLegendRowHeight},
                align | kTextVCenter | kTextSingleLine, FontRole::Label);
      x += widths[i];
    }
    y += kLegendRowHeight;
  }
}

// The value extent of the finite values of every curve of `record` over steps [a, b).
void Widen(const MonitorRecord& record, std::size_t a, std::size_t b, bool& any, double& low,
           double& high) {
  for (std::size_t i = 0; i < record.curve_count(); ++i) {
    const MonitorRecord::Extent extent = record.CurveExtent(i, a, b);
    if (!extent.any_finite) continue;
    low = any ? std::min(low, extent.min) : extent.min;
    high = any ? std::max(high, extent.max) : extent.max;
    any = true;
  }
}

// The steps of a kept run whose times lie in [t0, t1].
std::pair<std::size_t, std::size_t> StepsBetween(const MonitorRecord& record, double t0,
                                                 double t1) {
  return {record.StepFrom(0, t0, false), record.StepFrom(0, t1, true)};
}

}  // namespace

int LabelTextWidth(std::string_view text) {
  int width = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // One wide character per UTF-8 sequence: count its lead byte only.
      if ((c & 0xC0) != 0x80) width += 12;
    } else if (c == '.' || c == ',' || c == ':' || c == ';' || c == '\'' || c == '|' || c == 'i' ||
               c == 'l' || c == '!') {
      width += 3;
    } else if (c == 'm' || c == 'w' || c == 'M' || c == 'W' || c == '@') {
      width += 11;
    } else {
      width += 7;
    }
  }
  return width;
}

std::string FormatAxisNumber(double value, int decimals, std::string_view suffix) {
  constexpr std::size_t kMostFixed = 10;
  std::string fixed = FormatFixed(value, decimals);
  fixed += suffix;
  if (fixed.size() <= kMostFixed || !std::isfinite(value)) return fixed;
  // Three significant digits; decimals beyond the usual three (ticks closer than that) ask for
  // the digits down to the last of them.
  int digits = 3;
  if (decimals > 3 && value != 0) {
    digits =
        std::max(digits, static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1 + decimals);
  }
  digits = std::min(digits, 17);
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::scientific, digits - 1);
  return std::string(buffer, result.ptr) + std::string(suffix);
}

AxisText MakeAxisText(double low, double high, int pixels, int spacing, std::string suffix) {
  AxisText axis;
  axis.suffix = std::move(suffix);
  axis.ticks = RoundTicks(low, high, spacing > 0 ? pixels / spacing : 0);
  if (axis.ticks.step > 0) {
    axis.decimals =
        std::clamp(static_cast<int>(-std::floor(std::log10(axis.ticks.step) + 1e-9)), 3, 17);
  }
  return axis;
}

int ValueLabelMargin(const std::vector<std::string>& labels) {
  int widest = 0;
  for (const std::string& label : labels) widest = std::max(widest, LabelTextWidth(label));
  // Today's labels end 2 pixels left of the frame.
  return std::max(kMarginX, widest + 2);
}

void AddPlotLabel(DisplayList& list, int width, int height, std::string text, Rect box,
                  std::uint32_t flags) {
  if (box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height) {
    list.Text(std::move(text), box, flags, FontRole::Label);
  }
}

namespace {

// Labels under the frame are centred on their x in a box at least 60 pixels wide, those left of
// it end 2 pixels short of the frame in a box 10 pixels high.
Rect UnderBox(std::int32_t x, int height, const std::string& text) {
  const int half = std::max(30, (LabelTextWidth(text) + 3) / 2);
  return {x - half, height - 46, x + half, height - 32};
}
Rect LeftBox(std::int32_t y, const Rect& frame) {
  return {0, y - 5, frame.left - 2, y + 5};
}
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

void DrawPlotFrame(DisplayList& list, int width, int height, const PlotFrame& plot) {
  const Rect& frame = plot.frame;
  const bool room = frame.Width() > 0 && frame.Height() > 0;
  if (room) list.Rectangle(frame, kBlack, kWhite);
  const int w = width;
  const int h = height;
  std::vector<Rect> under{UnderBox(frame.left, h, plot.left), UnderBox(frame.right, h, plot.right)};
  std::vector<Rect> beside{LeftBox(frame.bottom, frame), LeftBox(frame.top, frame)};
  if (plot.grid && room) {
    for (const AxisTick& tick : plot.x_ticks) {
      if (tick.at > frame.left && tick.at < frame.right - 1) {
        list.Polyline({{tick.at, frame.top + 1}, {tick.at, frame.bottom - 2}}, kGridColour);
      }
    }
    for (const AxisTick& tick : plot.y_ticks) {
      if (tick.at > frame.top && tick.at < frame.bottom - 1) {
        list.Polyline({{frame.left + 1, tick.at}, {frame.right - 2, tick.at}}, kGridColour);
      }
    }
    for (const AxisTick& tick : plot.x_ticks) {
      const Rect box = UnderBox(tick.at, h, tick.label);
      if (std::any_of(under.begin(), under.end(), [&](const Rect& r) { return Overlap(r, box); })) {
        continue;
      }
      under.push_back(box);
      AddPlotLabel(list, w, h, tick.label, box, kTimeLabelFlags);
    }
    for (const AxisTick& tick : plot.y_ticks) {
      const Rect box = LeftBox(tick.at, frame);
      if (std::any_of(beside.begin(), beside.end(),
                      [&](const Rect& r) { return Overlap(r, box); })) {
        continue;
      }
      beside.push_back(box);
      AddPlotLabel(list, w, h, tick.label, box, kScaleLabelFlags);
    }
  }
  AddPlotLabel(list, w, h, plot.left, under[0], kTimeLabelFlags);
  AddPlotLabel(list, w, h, plot.right, under[1], kTimeLabelFlags);
  AddPlotLabel(list, w, h, plot.bottom, beside[0], kScaleLabelFlags);
  AddPlotLabel(list, w, h, plot.top, beside[1], kScaleLabelFlags);
}

void DrawZeroLine(DisplayList& list, int width, int height, const Rect& frame, std::int32_t y,
                  bool label) {
  list.Polyline({{frame.left, y}, {frame.right, y}}, kBlack);
  if (label)
    AddPlotLabel(list, width, height, FormatFixed(0.0, 3), LeftBox(y, frame), kScaleLabelFlags);
}

Color CurveColour(std::size_t curve) {
  return kCurveColours[curve % kCurveColourCount];
}

Color FadedColour(Color colour) {
  // Two thirds of the way to white.
  const auto fade = [](std::uint8_t c) { return static_cast<std::uint8_t>(c + (255 - c) * 2 / 3); };
  return {fade(colour.r), fade(colour.g), fade(colour.b)};
}

std::string CurveLabel(const Tarn_output_monitor& monitor, std::size_t curve) {
  if (curve >= monitor.inputs().size()) return std::to_string(curve + 1);
  return monitor.ColumnName(curve);
}

CurvePlot::CurvePlot(const Tarn_output_monitor& monitor, int width, int height,
                     const CurveView& view)
    : width_(width), height_(height) {
  const MonitorRecord& record = monitor.record;
  std::tie(first_, last_) = VisibleSteps(view, record.size());
  whole_run_ = first_ == 0 && last_ == record.size();
  if (first_ < last_) {
    first_time_ = record.Time(first_);
    last_time_ = record.Time(last_ - 1);
  }
  // The legend's rows need room above the frame.
  const std::size_t entries = LegendCount(monitor, view.colour);
  legend_rows_ = static_cast<int>(entries <= 1 ? entries : (entries + 1) / 2);
  top_margin_ = std::max(kMarginY, legend_rows_ * kLegendRowHeight + 4);
  plot_height_ = height - top_margin_ - kMarginY;

  bool any = false;
  double low = 0.0;
  double high = 0.0;
  if (first_ < last_) {
    Widen(record, first_, last_, any, low, high);
    for (const auto& kept : monitor.kept_runs()) {
      const auto [a, b] = StepsBetween(*kept.record, first_time_, last_time_);
      if (a < b) Widen(*kept.record, a, b, any, low, high);
    }
  }
  if (view.values) {
    bottom_ = view.values->bottom;
    top_ = view.values->top;
  } else if (any && !(high - low > 1e-9 * std::max(std::fabs(low), std::fabs(high)))) {
    // One value, up to rounding: a span of zero would say nothing.
    const ValueBounds flat = FlatValueBounds(low + (high - low) / 2);
    bottom_ = flat.bottom;
    top_ = flat.top;
  } else if (whole_run_) {
    bottom_ = monitor.axis_bottom;
    top_ = monitor.axis_top;
    for (const auto& kept : monitor.kept_runs()) {
      bottom_ = std::min(bottom_, kept.axis_bottom);
      top_ = std::max(top_, kept.axis_top);
    }
  } else if (any) {
    const ValueBounds bounds = ZoomedValueBounds(low, high);
    bottom_ = bounds.bottom;
    top_ = bounds.top;
  }
  // Equal bounds (no value ever left 0) would divide by zero.
  scaled_ = top_ > bottom_ && std::isfinite(top_ - bottom_);

  value_axis_ = scaled_ ? MakeAxisText(bottom_, top_, plot_height_, kValueTickSpacing) : AxisText{};
  std::vector<std::string> labels{value_axis_.Label(bottom_), value_axis_.Label(top_)};
  if (view.grid) {
    for (const double v : value_axis_.ticks.values) labels.push_back(value_axis_.Label(v));
  }
  left_ = ValueLabelMargin(labels);
  plot_width_ = width - left_ - kMarginX;

  // Time ticks as far apart as the boxes of the widest of their labels would be.
  const AxisText widest_time = MakeAxisText(first_time_, last_time_, plot_width_, 80, "s");
  int spacing = 0;
  for (const double t : {first_time_, last_time_}) {
    spacing = std::max(spacing, UnderBox(0, 0, widest_time.Label(t)).Width() + kTimeTickGap);
  }
  time_axis_ = MakeAxisText(first_time_, last_time_, plot_width_, spacing, "s");
}

std::int32_t CurvePlot::TimeX(double time) const {
  if (!(last_time_ > first_time_) || last_ - first_ < 2) return left_;
  const double span = X(last_ - 1) - left_;
  return Pixel(left_ + span * (time - first_time_) / (last_time_ - first_time_));
}

std::optional<std::int32_t> CurvePlot::Y(double v) const {
  if (!std::isfinite(v)) return std::nullopt;
  if (!scaled_) return top_margin_ + plot_height_ / 2;
  const double h = plot_height_;
  v = std::clamp(v, bottom_, top_);
  return Pixel(h - h * (v - bottom_) / (top_ - bottom_) + top_margin_);
}

double CurvePlot::ValueAt(int y) const {
  if (!scaled_ || plot_height_ <= 0) return bottom_;
  return bottom_ + (top_margin_ + plot_height_ - y) * (top_ - bottom_) / plot_height_;
}

std::optional<std::int32_t> CurvePlot::ZeroY() const {
  if (!scaled_) return std::nullopt;
  if (whole_run_
          ? !(std::fabs(top_) > kZeroLineThreshold) || !(std::fabs(bottom_) > kZeroLineThreshold)
          : !(bottom_ < 0 && top_ > 0)) {
    return std::nullopt;
  }
  // Off the frame when the user moved the value axis past it.
  if (!(bottom_ < 0 && top_ > 0)) return std::nullopt;
  const double h = plot_height_;
  return Pixel(h + h * bottom_ / (top_ - bottom_) + top_margin_);
}

std::optional<std::size_t> CurvePlot::StepAt(int x) const {
  if (first_ == last_) return std::nullopt;
  // x grows with the step, and many steps share one x when there are more steps than pixels:
  // take the nearest x, then the first step drawn there.
  // The first visible step whose x is not left of `x` (a binary search over the steps).
  auto first_at = [&](std::int32_t at) {
    std::size_t low = first_, high = last_;
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (X(mid) < at) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  };
  const std::size_t after = first_at(x);
  std::int32_t nearest = X(std::min(after, last_ - 1));
  if (after > first_ && (after == last_ || x - X(after - 1) < nearest - x)) {
    nearest = X(after - 1);
  }
  return first_at(nearest);
}

PlotFrame CurvePlot::Axes(const Tarn_output_monitor& monitor, bool grid) const {
  PlotFrame axes;
  axes.frame = Frame();
  const MonitorRecord& record = monitor.record;
  const int decimals = time_axis_.decimals;
  axes.left = FormatAxisNumber(record.Time(first_), decimals, "s");
  axes.right = FormatAxisNumber(record.Time(last_ - 1), decimals, "s");
  axes.bottom = value_axis_.Label(bottom_);
  axes.top = value_axis_.Label(top_);
  axes.grid = grid;
  if (!grid) return axes;
  for (const double t : time_axis_.ticks.values) {
    axes.x_ticks.push_back({TimeX(t), time_axis_.Label(t)});
  }
  for (const double v : value_axis_.ticks.values) {
    axes.y_ticks.push_back({*Y(v), value_axis_.Label(v)});
  }
  return axes;
}

CurveLayerKey LayerKey(const Tarn_output_monitor& monitor, const CurvePlot& plot,
                       const CurveView& view) {
  CurveLayerKey key;
  key.frame = plot.Frame();
  key.first = plot.first();
  key.last = plot.last();
  key.first_time = plot.first() < plot.last() ? monitor.record.Time(plot.first()) : 0.0;
  key.last_time = plot.first() < plot.last() ? monitor.record.Time(plot.last() - 1) : 0.0;
  key.bottom = plot.bottom();
  key.top = plot.top();
  key.view = view;
  // Cursors are drawn over the curves.
  key.view.cursors = {};
  key.kept_generation = monitor.kept_generation();
  key.record_size = monitor.record.size();
  return key;
}

void DrawMonitorUnder(DisplayList& list, const Tarn_output_monitor& monitor, const CurvePlot& plot,
                      const CurveView& view) {
  DrawPlotFrame(list, plot.width(), plot.height(), plot.Axes(monitor, view.grid));
  if (!plot.HasRoom()) return;
  for (const auto& kept : monitor.kept_runs()) {
    DrawKeptRun(list, plot, monitor.record, *kept.record, view.colour);
  }
}

void DrawMonitorOver(DisplayList& list, const Tarn_output_monitor& monitor, const CurvePlot& plot,
                     const CurveView& view) {
  if (!plot.HasRoom()) return;
  const int width = plot.width();
  const int height = plot.height();
  const MonitorRecord& record = monitor.record;
  // With the grid, 0 is one of its ticks and labelled with them.
  if (const auto y0 = plot.ZeroY()) {
    DrawZeroLine(list, width, height, plot.Frame(), *y0, !view.grid);
  }
  for (std::size_t i = 0; i < record.curve_count(); ++i) {
    CurveBuilder(list, plot, record, i, view.colour ? CurveColour(i) : kRed).Draw();
  }
  std::vector<LegendEntry> legend;
  if (view.colour) {
    for (std::size_t i = 0; i < record.curve_count(); ++i) {
      legend.push_back({CurveColour(i), CurveLabel(monitor, i)});
    }
  }
  for (const auto& kept : monitor.kept_runs()) legend.push_back({FadedColour(kRed), kept.label});
  AddLegend(list, plot, legend, width, height);
  DrawCursors(list, monitor, plot, view, width, height);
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
  DrawMonitorUnder(list, monitor, plot, view);
  DrawMonitorOver(list, monitor, plot, view);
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
  if (!plot.HasRoom() || !plot.Frame().Contains(pointer)) return std::nullopt;
  const auto step = plot.StepAt(pointer.x);
  if (!step) return std::nullopt;
  MonitorReadout readout;
  readout.step = *step;
  readout.time = record.Time(readout.step);
  for (std::size_t i = 0; i < record.curve_count(); ++i) {
    readout.values.push_back({CurveLabel(monitor, i), record.Value(i, readout.step)});
  }
  return readout;
}

std::vector<std::vector<std::string>> CursorReadout::Table() const {
  std::vector<std::vector<std::string>> rows(labels.size() + 2);
  rows[0].push_back("");
  rows[1].push_back("t");
  for (std::size_t i = 0; i < labels.size(); ++i) rows[i + 2].push_back(labels[i]);
  for (const At& at : cursors) {
    rows[0].push_back("光标" + std::to_string(at.cursor + 1));
    rows[1].push_back(FormatValue(at.time) + "s");
    for (std::size_t i = 0; i < labels.size(); ++i)
      rows[i + 2].push_back(FormatValue(at.values[i]));
  }
  if (cursors.size() == 2) {
    const At& a = cursors[0];
    const At& b = cursors[1];
    rows[0].push_back("Δ");
    rows[1].push_back(FormatValue(b.time - a.time) + "s");
    for (std::size_t i = 0; i < labels.size(); ++i) {
      rows[i + 2].push_back(FormatValue(b.values[i] - a.values[i]));
    }
  }
  return rows;
}

std::optional<CursorReadout> ReadCursors(const Tarn_output_monitor& monitor,
                                         const CurveView& view) {
  const MonitorRecord& record = monitor.record;
  CursorReadout readout;
  for (std::size_t i = 0; i < record.curve_count(); ++i) {
    readout.labels.push_back(CurveLabel(monitor, i));
  }
  for (int c = 0; c < 2; ++c) {
    const auto& step = view.cursors[static_cast<std::size_t>(c)];
    if (!step || *step >= record.size()) continue;
    CursorReadout::At at{c, *step, record.Time(*step), {}};
    for (std::size_t i = 0; i < record.curve_count(); ++i) {
      at.values.push_back(record.Value(i, *step));
    }
    readout.cursors.push_back(std::move(at));
  }
  if (readout.cursors.empty()) return std::nullopt;
  return readout;
}

namespace {

CurveView WithValues(const CurveView& view, std::optional<ValueBounds> values) {
  if (!values) return view;
  CurveView zoomed = view;
  zoomed.values = values;
  return zoomed;
}

}  // namespace

CurveView ZoomValuesAbout(const Tarn_output_monitor& monitor, int width, int height,
                          const CurveView& view, int y, double factor) {
  const CurvePlot plot(monitor, width, height, view);
  if (monitor.record.empty() || !plot.HasRoom()) return view;
  const Rect frame = plot.Frame();
  const double anchor = plot.ValueAt(std::clamp(y, frame.top, frame.bottom));
  return WithValues(view, ScaleRange({plot.bottom(), plot.top()}, anchor, factor));
}

CurveView ZoomValuesTo(const Tarn_output_monitor& monitor, int width, int height,
                       const CurveView& view, int y0, int y1) {
  const CurvePlot plot(monitor, width, height, view);
  if (monitor.record.empty() || !plot.HasRoom()) return view;
  const Rect frame = plot.Frame();
  const auto value = [&](int y) { return plot.ValueAt(std::clamp(y, frame.top, frame.bottom)); };
  return WithValues(view, UsableRange(value(y0), value(y1)));
}

CurveView PanValues(const Tarn_output_monitor& monitor, int width, int height,
                    const CurveView& view, int dy) {
  const CurvePlot plot(monitor, width, height, view);
  if (monitor.record.empty() || !plot.HasRoom()) return view;
  const double shift = dy * (plot.top() - plot.bottom()) / plot.plot_height();
  return WithValues(view, UsableRange(plot.bottom() + shift, plot.top() + shift));
}

}  // namespace tarn
