#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "curve_drawing.h"
#include "curve_view.h"
#include "display_list.h"

namespace tarn {

class Tarn_output_xyplot;

// What part of the plane an XY plot shows. The whole run is the default: each axis then spans
// its input's finite values, widened to the bounds ZoomedValueBounds gives them.
struct XYView {
  bool whole = true;
  ValueBounds x;  // the ranges shown when not whole
  ValueBounds y;
  bool grid = false;
  friend bool operator==(const XYView&, const XYView&) = default;
};

// The geometry of one XY picture: the frame of the curve window's picture and the ranges it
// shows of each axis.
class XYPlotArea {
 public:
  // With the view's grid, the left margin holds the grid's labels too.
  XYPlotArea(const Tarn_output_xyplot& plot, int width, int height, const XYView& view = {});

  bool HasRoom() const { return frame_.Width() > 0 && frame_.Height() > 0; }
  const Rect& Frame() const { return frame_; }
  const ValueBounds& x() const { return x_; }
  const ValueBounds& y() const { return y_; }
  const AxisText& x_text() const { return x_text_; }
  const AxisText& y_text() const { return y_text_; }

  // Where a point of the plane lies, in pixels, unrounded and unclipped; nothing for a value
  // that is not finite. An axis without a span puts its values in the middle of the frame.
  std::optional<std::pair<double, double>> At(double x, double y) const;
  // The point of the plane at a pixel.
  double XAt(double px) const;
  double YAt(double py) const;

 private:
  Rect frame_;
  ValueBounds x_;
  ValueBounds y_;
  AxisText x_text_;
  AxisText y_text_;
};

// The XY plot's picture for a client area of `width` by `height`: the curve window's frame and
// labels (the x range under the lower corners, the y range left of them), the zero lines where
// a range spans both signs, the inputs' sources naming the axes (x under the frame, y above
// it), and the curve in red through the trace's points in order, clipped to the frame. A point
// that is not finite breaks the curve. With the view's grid, lines and labels at round values of
// both axes.
DisplayList DrawXYPlot(const Tarn_output_xyplot& plot, int width, int height,
                       const XYView& view = {});

// What the pointer points at: the drawn point nearest to it within the frame, with its step,
// time and both values, labelled with the inputs' sources; nothing outside the frame or when no
// point shows.
std::optional<MonitorReadout> ReadXYPlotAt(const Tarn_output_xyplot& plot, int width, int height,
                                           Point pointer, const XYView& view = {});

// Whether step `step` of the record lies inside what the view shows (every step for the whole
// run).
bool XYViewShowsStep(const Tarn_output_xyplot& plot, const XYView& view, std::size_t step);

// The window's operations on a view, for a client area of `width` by `height`. Each returns the
// view unchanged when there is no plot, nothing recorded, or a range would become too fine (or
// too wide) to hold.

// Scales both ranges by `factor` (below 1 zooms in) about the pointer, which stays over the same
// point of the plane.
XYView ZoomXYAbout(const Tarn_output_xyplot& plot, int width, int height, const XYView& view,
                   Point pointer, double factor);
// The rectangle dragged from `a` to `b`; an axis dragged across by fewer than `min_drag` pixels
// keeps its range.
XYView ZoomXYTo(const Tarn_output_xyplot& plot, int width, int height, const XYView& view, Point a,
                Point b, int min_drag);
// Moves the view as if the picture were dragged by (dx, dy) pixels; give the view at the start
// of the drag and the whole distance.
XYView PanXY(const Tarn_output_xyplot& plot, int width, int height, const XYView& view, int dx,
             int dy);

}  // namespace tarn
