#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// What the curve window's picture and the XY plot's share around their curves: the plot's frame
// (when it has room), `left` and `right` under its lower corners, and the value axis's `bottom`
// and `top` left of its corners. A label whose box leaves the client area is left out.
struct PlotFrameLabels {
  std::string left;
  std::string right;
  double bottom = 0.0;
  double top = 0.0;
};
void DrawPlotFrame(DisplayList& list, int width, int height, const PlotFrameLabels& labels);
// A label in the plots' font, left out when `box` leaves the client area.
void AddPlotLabel(DisplayList& list, int width, int height, std::string text, Rect box,
                  std::uint32_t flags);
// The line of value 0 across the frame at `y`, labelled left of it.
void DrawZeroLine(DisplayList& list, int width, int height, std::int32_t y);

// The geometry of one picture: the plot inside the margins, the visible steps and the value
// axis. The whole run keeps the monitor's scale; a view of part of the run scales the axis to
// the finite values it shows (ZoomedValueBounds).
class CurvePlot {
 public:
  CurvePlot(const Tarn_output_monitor& monitor, int width, int height, const CurveView& view = {});

  // The frame, the zero line and the curves need a plot of positive size.
  bool HasRoom() const { return plot_width_ > 0 && plot_height_ > 0; }
  Rect Frame() const { return CurvePlotFrame(width_, height_); }
  int plot_width() const { return plot_width_; }

  // The visible steps [first, last).
  std::size_t first() const { return first_; }
  std::size_t last() const { return last_; }
  double bottom() const { return bottom_; }
  double top() const { return top_; }

  // x of a visible step.
  std::int32_t X(std::size_t step) const { return CurveStepX(step, first_, last_, plot_width_); }
  // y of a value: nothing for a value that is not finite, which leaves a gap in its curve. Values
  // beyond the scale (too large for a bound) are held at the frame's edge. Never increases as
  // the value grows.
  std::optional<std::int32_t> Y(double v) const;
  // y of the zero line, when the picture has one.
  std::optional<std::int32_t> ZeroY() const;

 private:
  int width_;
  int height_;
  int plot_width_;
  int plot_height_;
  std::size_t first_;
  std::size_t last_;
  bool whole_run_;
  double bottom_ = 0.0;
  double top_ = 0.0;
  bool scaled_ = false;
};

// The curve window's picture for a client area of `width` by `height` pixels: a frame inset by
// 60 pixels left and right and 50 top and bottom, time labels under its lower corners, the
// scale's labels left of it, the zero line when the scale spans both signs, and every curve in
// red; a value that is not finite leaves a gap. Parts that would need a negative plot size are
// left out. A view of part of the run maps its steps over the plot's width the same way, labels
// its first and last time and scales the value axis to what it shows; with `colour`, each curve
// has its own colour and a legend above the frame names the inputs. Each curve is drawn from a
// few samples per pixel column, the same pixels as a line through every sample, at a cost that
// follows the width and not the number of steps: a few extents of the record per column.
DisplayList DrawMonitorCurves(const Tarn_output_monitor& monitor, int width, int height,
                              const CurveView& view = {});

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
