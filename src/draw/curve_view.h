#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/geometry.h"

namespace tarn {

// The plot's frame is inset this far from the curve window's edges, left and right, top and bottom.
inline constexpr int kCurveMarginX = 60;
inline constexpr int kCurveMarginY = 50;

// What part of a record a picture shows, and how. The whole run is the default.
struct CurveView {
  std::size_t first = 0;  // first step shown
  std::size_t count = 0;  // steps shown from `first`; 0 shows every step of the run
  bool colour = false;    // one colour per curve and a legend naming each input's source
  friend bool operator==(const CurveView&, const CurveView&) = default;
};

// The steps [first, last) a view shows of a record of `size` steps, held inside the record: at
// least one step of a record that has any.
std::pair<std::size_t, std::size_t> VisibleSteps(const CurveView& view, std::size_t size);

// Whether a view shows every step of a record of `size` steps.
bool IsWholeRun(const CurveView& view, std::size_t size);

// The whole run, keeping the view's colour choice.
CurveView ResetView(const CurveView& view);

// The plot's frame in a client area of `width` by `height`; its width or height is not positive
// when the area is smaller than the margins.
Rect CurvePlotFrame(int width, int height);

// x of `step` when the steps [first, last) are spread over a plot `plot_width` pixels wide:
// step k lies (k - first) * plot_width / (last - first) pixels right of the frame's left edge,
// the division an integer division. `step` lies in [first, last).
std::int32_t CurveStepX(std::size_t step, std::size_t first, std::size_t last, int plot_width);

// The first of the steps [first, last) drawn at least `offset` pixels right of the frame's left
// edge by CurveStepX; `last` when there is none.
std::size_t CurveFirstStepFrom(std::uint64_t offset, std::size_t first, std::size_t last,
                               int plot_width);

// The mapping operations of the curve window, for a record of `size` steps shown in a client
// area `width` pixels wide. Each returns the new view, keeping `colour`; a view of the whole run
// comes back as the default view (first 0, count 0). A view never shows fewer than one step nor
// more than the run; x positions outside the plot are taken at its nearest edge. With no steps
// or no plot, the view is returned unchanged.

// Scales the number of visible steps by `factor` (below 1 zooms in, above 1 out) about the
// pointer: the run's position under `pointer_x` stays there. A factor that rounds to the same
// count still moves by one step, so that every wheel notch does something.
CurveView ZoomAbout(const CurveView& view, std::size_t size, int width, int pointer_x,
                    double factor);

// The steps drawn from x0 to x1 (either order, both included) in the current view; when none is
// drawn there, the first one after them (the last step when none follows).
CurveView ZoomToX(const CurveView& view, std::size_t size, int width, int x0, int x1);

// Moves the visible range as if the picture were dragged `dx` pixels to the right (earlier steps
// come into view). Give the view at the start of a drag and the whole distance dragged, so that
// moves shorter than one step add up.
CurveView PanByPixels(const CurveView& view, std::size_t size, int width, int dx);

// The value axis of a view of part of the run whose finite values span [low, high]: the first
// multiples of the leading power of ten of the span that lie strictly beyond the extremes, and 0
// for an extreme that is 0 (a constant uses the leading power of ten of its value); the
// extremes themselves for a span too fine for such multiples. Both bounds 0 when there is
// nothing to scale (every value 0, a span too wide to hold, values that are not finite).
struct ValueBounds {
  double bottom = 0.0;
  double top = 0.0;
  friend bool operator==(const ValueBounds&, const ValueBounds&) = default;
};
ValueBounds ZoomedValueBounds(double low, double high);

}  // namespace tarn
