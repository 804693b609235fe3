#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/geometry.h"

namespace tarn {

// The plot's frame is inset at least this far from the curve window's edges, left and right,
// top and bottom; the left margin grows to the widest value label, the top one to the legend.
inline constexpr int kCurveMarginX = 60;
inline constexpr int kCurveMarginY = 50;

// A range of the value axis.
struct ValueBounds {
  double bottom = 0.0;
  double top = 0.0;
  friend bool operator==(const ValueBounds&, const ValueBounds&) = default;
};

// What part of a record a picture shows, and how. The whole run is the default.
struct CurveView {
  CurveView() = default;
  CurveView(std::size_t first_step, std::size_t step_count, bool in_colour = false)
      : first(first_step), count(step_count), colour(in_colour) {}

  std::size_t first = 0;  // first step shown
  std::size_t count = 0;  // steps shown from `first`; 0 shows every step of the run
  bool colour = false;    // one colour per curve and a legend naming each input's source
  bool grid = false;      // grid lines and labels at round values of both axes
  // The value axis the user zoomed to; nothing scales it to what the view shows.
  std::optional<ValueBounds> values;
  // The measurement cursors, as steps of the record.
  std::array<std::optional<std::size_t>, 2> cursors;
  friend bool operator==(const CurveView&, const CurveView&) = default;
};

// The steps [first, last) a view shows of a record of `size` steps, held inside the record: at
// least one step of a record that has any.
std::pair<std::size_t, std::size_t> VisibleSteps(const CurveView& view, std::size_t size);

// Whether a view shows every step of a record of `size` steps.
bool IsWholeRun(const CurveView& view, std::size_t size);

// The whole run on the value axis the data ask for, keeping the view's options and cursors.
CurveView ResetView(const CurveView& view);

// The plot's frame in a client area of `width` by `height` whose left and top margins are
// `left` and `top`; its width or height is not positive when the area is smaller than the
// margins.
Rect CurvePlotFrame(int width, int height, int left = kCurveMarginX, int top = kCurveMarginY);

// x of `step` when the steps [first, last) are spread over a plot `plot_width` pixels wide whose
// left edge is at `left`: step k lies (k - first) * plot_width / (last - first) pixels right of
// it, the division an integer division. `step` lies in [first, last).
std::int32_t CurveStepX(std::size_t step, std::size_t first, std::size_t last, int plot_width,
                        int left = kCurveMarginX);

// The first of the steps [first, last) drawn at least `offset` pixels right of the frame's left
// edge by CurveStepX; `last` when there is none.
std::size_t CurveFirstStepFrom(std::uint64_t offset, std::size_t first, std::size_t last,
                               int plot_width);

// The mapping operations of the curve window, for a record of `size` steps shown in a client
// area `width` pixels wide whose plot's left edge is at `left`. Each returns the new view,
// keeping its options, value axis and cursors; a view of the whole run comes back with first 0
// and count 0. A view never shows fewer than one step nor
// more than the run; x positions outside the plot are taken at its nearest edge. With no steps
// or no plot, the view is returned unchanged.

// Scales the number of visible steps by `factor` (below 1 zooms in, above 1 out) about the
// pointer: the run's position under `pointer_x` stays there. A factor that rounds to the same
// count still moves by one step, so that every wheel notch does something.
CurveView ZoomAbout(const CurveView& view, std::size_t size, int width, int pointer_x,
                    double factor, int left = kCurveMarginX);

// The steps drawn from x0 to x1 (either order, both included) in the current view; when none is
// drawn there, the first one after them (the last step when none follows).
CurveView ZoomToX(const CurveView& view, std::size_t size, int width, int x0, int x1,
                  int left = kCurveMarginX);

// Moves the visible range as if the picture were dragged `dx` pixels to the right (earlier steps
// come into view). Give the view at the start of a drag and the whole distance dragged, so that
// moves shorter than one step add up.
CurveView PanByPixels(const CurveView& view, std::size_t size, int width, int dx,
                      int left = kCurveMarginX);

// The value axis of a view of part of the run whose finite values span [low, high]: the first
// multiples of the leading power of ten of the span that lie strictly beyond the extremes, and 0
// for an extreme that is 0 (a constant uses the leading power of ten of its value); the
// extremes themselves for a span too fine for such multiples. Both bounds 0 when there is
// nothing to scale (every value 0, a span too wide to hold, values that are not finite).
ValueBounds ZoomedValueBounds(double low, double high);

// The value axis of a flat stretch of values around `value`: the value ± 10 % of its magnitude,
// ± 1 when it is 0.
ValueBounds FlatValueBounds(double value);

// A range scaled by `factor` (below 1 zooms in) about `anchor`, which stays where it is; nothing
// when the result would be too fine or too wide to hold.
std::optional<ValueBounds> ScaleRange(const ValueBounds& range, double anchor, double factor);
// A range from two ends in either order, under the same condition.
std::optional<ValueBounds> UsableRange(double a, double b);

// Round values for ticks on an axis from `low` to `high`: the multiples within it of the
// smallest step of 1, 2 or 5 times a power of ten that gives at most `most` steps over the
// range. Empty for a range without span or when `most` is below 1.
struct Ticks {
  double step = 0.0;
  std::vector<double> values;
};
Ticks RoundTicks(double low, double high, int most);

}  // namespace tarn
