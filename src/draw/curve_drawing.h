#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "curve_view.h"
#include "display_list.h"

namespace tarn {

class Tarn_output_monitor;

// Client size of a curve window when it first opens, and of the pictures tarn-run writes.
inline constexpr int kCurveWindowWidth = 408;
inline constexpr int kCurveWindowHeight = 293;

// Colour of curve `curve` when a view draws one colour per input (the first is the red of the
// plain picture); the colours repeat after kCurveColourCount.
inline constexpr std::size_t kCurveColourCount = 5;
Color CurveColour(std::size_t curve);

// What names curve `curve` in the read-out and the legend: the input's ColumnName.
std::string CurveLabel(const Tarn_output_monitor& monitor, std::size_t curve);

// The widest the label font draws `text`, in pixels: digits and most letters 7, wide letters
// 11, a character beyond ASCII 12. Margins and boxes are sized by it, so that no label is cut.
int LabelTextWidth(std::string_view text);

// A number as an axis labels it: with `decimals` decimals and `suffix`, or, where that would
// take more than 10 characters, with three significant digits (more when `decimals` asks for
// them) and an exponent: 100000 seconds read "1.00e+05s".
std::string FormatAxisNumber(double value, int decimals, std::string_view suffix = {});

// The text of one axis from `low` to `high` over `pixels` pixels: round ticks at least
// `spacing` pixels apart, and the decimals that tell them apart (3 at the least).
struct AxisText {
  Ticks ticks;
  int decimals = 3;
  std::string suffix;
  std::string Label(double value) const { return FormatAxisNumber(value, decimals, suffix); }
};
AxisText MakeAxisText(double low, double high, int pixels, int spacing, std::string suffix = {});

// A tick of the grid: where its line lies, in pixels, and its label.
struct AxisTick {
  std::int32_t at = 0;
  std::string label;
};

// What the curve window's picture and the XY plot's share around their curves: the frame, the
// labels `left` and `right` under its lower corners and `bottom` and `top` left of its upper and
// lower ones, and with the grid its lines and tick labels (a tick label that would touch
// another label is left out). A label whose box leaves the client area is left out.
struct PlotFrame {
  Rect frame;
  std::string left;
  std::string right;
  std::string bottom;
  std::string top;
  bool grid = false;
  std::vector<AxisTick> x_ticks;
  std::vector<AxisTick> y_ticks;
};
void DrawPlotFrame(DisplayList& list, int width, int height, const PlotFrame& plot);
// The left margin that holds the widest of the value axis's labels.
int ValueLabelMargin(const std::vector<std::string>& labels);
// A label in the plots' font, left out when `box` leaves the client area.
void AddPlotLabel(DisplayList& list, int width, int height, std::string text, Rect box,
                  std::uint32_t flags);
// The line of value 0 across the frame at `y`, with `label` labelled left of it.
void DrawZeroLine(DisplayList& list, int width, int height, const Rect& frame, std::int32_t y,
                  bool label = true);

// The geometry of one picture: the plot inside the margins, the visible steps and the value
// axis. The whole run keeps the monitor's scale (widened to the kept runs'); a view of part of
// the run scales the axis to the finite values it shows (ZoomedValueBounds), and a view with a
// value axis of its own shows that. Values that are all one value are shown on
// FlatValueBounds.
class CurvePlot {
 public:
  CurvePlot(const Tarn_output_monitor& monitor, int width, int height, const CurveView& view = {});

  // The frame, the zero line and the curves need a plot of positive size.
  bool HasRoom() const { return plot_width_ > 0 && plot_height_ > 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  Rect Frame() const { return CurvePlotFrame(width_, height_, left_, top_margin_); }
  int plot_width() const { return plot_width_; }
  int plot_height() const { return plot_height_; }
  // The frame's left edge: the margin that holds the value labels.
  int left() const { return left_; }
  // The legend's rows above the frame.
  int legend_rows() const { return legend_rows_; }

  // The visible steps [first, last).
  std::size_t first() const { return first_; }
  std::size_t last() const { return last_; }
  double bottom() const { return bottom_; }
  double top() const { return top_; }
  const AxisText& value_axis() const { return value_axis_; }
  const AxisText& time_axis() const { return time_axis_; }

  // x of a visible step.
  std::int32_t X(std::size_t step) const {
    return CurveStepX(step, first_, last_, plot_width_, left_);
  }
  // x of a time within the visible steps' times, as the steps are spread.
  std::int32_t TimeX(double time) const;
  // y of a value: nothing for a value that is not finite, which leaves a gap in its curve. Values
  // beyond the scale (too large for a bound) are held at the frame's edge. Never increases as
  // the value grows.
  std::optional<std::int32_t> Y(double v) const;
  // The value at a y, for zooming the value axis.
  double ValueAt(int y) const;
  // y of the zero line, when the picture has one.
  std::optional<std::int32_t> ZeroY() const;
  // The visible step drawn nearest to `x`; nothing with no visible step.
  std::optional<std::size_t> StepAt(int x) const;

  // The frame, its labels and the grid, as DrawPlotFrame takes them.
  PlotFrame Axes(const Tarn_output_monitor& monitor, bool grid) const;

 private:
  int width_;
  int height_;
  int left_ = kCurveMarginX;
  int top_margin_ = kCurveMarginY;
  int legend_rows_ = 0;
  int plot_width_;
  int plot_height_;
  std::size_t first_;
  std::size_t last_;
  double first_time_ = 0.0;
  double last_time_ = 0.0;
  bool whole_run_;
  double bottom_ = 0.0;
  double top_ = 0.0;
  bool scaled_ = false;
  AxisText value_axis_;
  AxisText time_axis_;
};

// The part of the picture that changes only with the kept runs, the size, the view and the
// scale: what a window may keep while a run goes on. Equal keys draw equal layers.
struct CurveLayerKey {
  Rect frame;
  std::size_t first = 0;
  std::size_t last = 0;
  double first_time = 0.0;
  double last_time = 0.0;
  double bottom = 0.0;
  double top = 0.0;
  CurveView view;
  std::uint64_t kept_generation = 0;
  std::size_t record_size = 0;
  friend bool operator==(const CurveLayerKey&, const CurveLayerKey&) = default;
};
CurveLayerKey LayerKey(const Tarn_output_monitor& monitor, const CurvePlot& plot,
                       const CurveView& view);

// The colour of a kept run's curve: the curve's own, faded towards white.
Color FadedColour(Color colour);

// The curve window's picture for a client area of `width` by `height` pixels: a frame inset by
// 60 pixels left and right and 50 top and bottom, time labels under its lower corners, the
// scale's labels left of it, the zero line when the scale spans both signs, and every curve in
// red; a value that is not finite leaves a gap. Parts that would need a negative plot size are
// left out. A view of part of the run maps its steps over the plot's width the same way, labels
// its first and last time and scales the value axis to what it shows; with `colour`, each curve
// has its own colour and a legend above the frame names the inputs. Each curve is drawn from a
// few samples per pixel column, the same pixels as a line through every sample, at a cost that
// follows the width and not the number of steps: a few extents of the record per column.
//
// Kept runs are drawn under the curves, faded, over the current run's times (what lies beyond
// them is not shown), each named in the legend by the time it ended. With the view's grid, the
// frame has lines and labels at round values of both axes; the view's cursors are dashed lines
// with their read-out (ReadCursors) in a box at the frame's upper right corner.
DisplayList DrawMonitorCurves(const Tarn_output_monitor& monitor, int width, int height,
                              const CurveView& view = {});
// The same picture in two layers, painted one over the other: the frame, its labels, the grid
// and the kept runs (which LayerKey names), then the rest.
void DrawMonitorUnder(DisplayList& list, const Tarn_output_monitor& monitor, const CurvePlot& plot,
                      const CurveView& view);
void DrawMonitorOver(DisplayList& list, const Tarn_output_monitor& monitor, const CurvePlot& plot,
                     const CurveView& view);

// What the cursors read: for each placed cursor (in order) its step, time and every curve's
// value; with both, the differences (second minus first).
struct CursorReadout {
  struct At {
    int cursor = 0;  // 0 or 1
    std::size_t step = 0;
    double time = 0.0;
    std::vector<double> values;
  };
  std::vector<std::string> labels;  // of the curves
  std::vector<At> cursors;

  // The read-out as a table: a header row ("", "光标1", "光标2", "Δ"), the row "t" of the times
  // (and Δt), then a row per curve; numbers as the pointer's read-out writes them.
  std::vector<std::vector<std::string>> Table() const;
};
// Nothing when no cursor lies on a step of the record.
std::optional<CursorReadout> ReadCursors(const Tarn_output_monitor& monitor, const CurveView& view);

// The value axis zoomed by the user: scaled by `factor` about the value at `y`, or to the values
// from y0 to y1, or moved as if dragged by `dy` pixels (give the view at the drag's start). The
// view comes back unchanged when the range would become too fine or too wide.
CurveView ZoomValuesAbout(const Tarn_output_monitor& monitor, int width, int height,
                          const CurveView& view, int y, double factor);
CurveView ZoomValuesTo(const Tarn_output_monitor& monitor, int width, int height,
                       const CurveView& view, int y0, int y1);
CurveView PanValues(const Tarn_output_monitor& monitor, int width, int height,
                    const CurveView& view, int dy);

// What the pointer points at: the visible step whose x lies nearest to it, its time, and each
// curve's value there, labelled with the input's source.
struct MonitorReadout {
  struct Value {
    std::string label;
    double value = 0.0;
  };
  std::size_t step = 0;
  double time = 0.0;
  std::vector<Value> values;

  // One line for the time, then one per curve; values that are not finite read "nan", "inf" or
  // "-inf".
  std::vector<std::string> Lines() const;
};

// The read-out for a pointer at `pointer` in a client area of `width` by `height` showing
// `view`; nothing while the pointer is outside the plot's frame or there is nothing to read.
// A binary search over the visible steps.
std::optional<MonitorReadout> ReadMonitorAt(const Tarn_output_monitor& monitor, int width,
                                            int height, Point pointer, const CurveView& view = {});

}  // namespace tarn
