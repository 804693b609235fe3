#include "curve_view.h"

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 WideProduct;
#else
typedef std::uint64_t WideProduct;
#endif

// floor(a * b / c) without the product wrapping.
std::uint64_t MulDiv(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  return static_cast<std::uint64_t>(static_cast<WideProduct>(a) * b / c);
}

// The plot's width in a client area `width` pixels wide whose left margin is `left`.
int PlotWidth(int width, int left) {
  return width - left - kCurveMarginX;
}

CurveView Normalized(const CurveView& view, std::size_t first, std::size_t count,
                     std::size_t size) {
  CurveView normal = view;
  normal.first = first == 0 && count >= size ? 0 : first;
  normal.count = first == 0 && count >= size ? 0 : count;
  return normal;
}

// The multiple of `unit` nearest beyond `value` (above it, or below it when `below`); nothing
// when the unit is too small to step past the value or the multiple overflows. A value on a
// multiple, up to the rounding of the division, is not beyond it: 100.1 has 100.2 above it in
// tenths, not the double next to 100.1.
std::optional<double> MultipleBeyond(double value, double unit, bool below) {
  const double q = value / unit;
  const double slack = 1e-9 + std::fabs(q) * 1e-12;
  const double k = below ? std::ceil(q - slack) - 1 : std::floor(q + slack) + 1;
  const double bound = k * unit;
  if (!std::isfinite(bound) || !(below ? bound < value : bound > value)) return std::nullopt;
  return bound;
}

// The power of ten at or just below `magnitude`; a span of a tenth computed as 0.0999... counts
// as a tenth.
std::optional<double> LeadingPowerOfTen(double magnitude) {
  if (!std::isfinite(magnitude) || !(magnitude > 0)) return std::nullopt;
  const double c = std::pow(10.0, std::floor(std::log10(magnitude) + 1e-12));
  if (!(c > 0) || !std::isfinite(c)) return std::nullopt;
  return c;
}

}  // namespace

std::pair<std::size_t, std::size_t> VisibleSteps(const CurveView& view, std::size_t size) {
  if (view.count == 0 || size == 0) return {0, size};
  // A view left from a longer run still shows the last step.
  const std::size_t first = std::min(view.first, size - 1);
  return {first, first + std::min(view.count, size - first)};
}

bool IsWholeRun(const CurveView& view, std::size_t size) {
  const auto [first, last] = VisibleSteps(view, size);
  return first == 0 && last == size;
}

CurveView ResetView(const CurveView& view) {
  CurveView whole = view;
  whole.first = 0;
  whole.count = 0;
  whole.values.reset();
  return whole;
}

Rect CurvePlotFrame(int width, int height, int left, int top) {
  return {left, top, width - kCurveMarginX, height - kCurveMarginY};
}

std::int32_t CurveStepX(std::size_t step, std::size_t first, std::size_t last, int plot_width,
                        int left) {
  return left + static_cast<std::int32_t>(
                    MulDiv(step - first, static_cast<std::uint64_t>(plot_width), last - first));
}

std::size_t CurveFirstStepFrom(std::uint64_t offset, std::size_t first, std::size_t last,
                               int plot_width) {
  // Step first + j lies at floor(j * p / n): at `offset` or beyond from j = ceil(offset * n / p).
  const std::uint64_t n = last - first;
  const auto p = static_cast<std::uint64_t>(plot_width);
  const WideProduct j = (static_cast<WideProduct>(offset) * n + (p - 1)) / p;
  return j >= n ? last : first + static_cast<std::size_t>(j);
}

namespace {

// A view's first step for a start computed in doubles, held within [0, most].
std::size_t FirstStepAt(double start, std::size_t most) {
  if (start <= 0) return 0;
  if (start >= static_cast<double>(most)) return most;
  return static_cast<std::size_t>(start);
}

}  // namespace

CurveView ZoomAbout(const CurveView& view, std::size_t size, int width, int pointer_x,
                    double factor, int left) {
  const int plot_width = PlotWidth(width, left);
  if (size == 0 || plot_width <= 0 || !(factor > 0) || !std::isfinite(factor)) return view;
  const auto [first, last] = VisibleSteps(view, size);
  const std::size_t count = last - first;
  if (count == 0) return view;
  const double at = std::clamp(static_cast<double>(pointer_x - left) / plot_width, 0.0, 1.0);
  const double anchor = static_cast<double>(first) + at * static_cast<double>(count);

  const double wanted = std::round(static_cast<double>(count) * factor);
  std::size_t new_count = wanted >= static_cast<double>(size) ? size
                          : wanted <= 1                       ? 1
                                                              : static_cast<std::size_t>(wanted);
  if (new_count == count) {
    if (factor < 1 && count > 1) --new_count;
    if (factor > 1 && count < size) ++new_count;
  }
  const double start = std::round(anchor - at * static_cast<double>(new_count));
  return Normalized(view, FirstStepAt(start, size - new_count), new_count, size);
}

CurveView ZoomToX(const CurveView& view, std::size_t size, int width, int x0, int x1, int left) {
  const int plot_width = PlotWidth(width, left);
  if (size == 0 || plot_width <= 0) return view;
  const auto [first, last] = VisibleSteps(view, size);
  const std::size_t count = last - first;
  if (count == 0) return view;
  // Offsets from the frame's left edge, inside the plot: pixels 0 .. plot_width - 1.
  const auto offset = [&](int x) {
    return static_cast<std::uint64_t>(std::clamp(x - left, 0, plot_width - 1));
  };
  const std::uint64_t low = offset(std::min(x0, x1));
  const std::uint64_t high = offset(std::max(x0, x1));
  const std::size_t begin = std::min(CurveFirstStepFrom(low, first, last, plot_width), last - 1);
  std::size_t end = CurveFirstStepFrom(high + 1, first, last, plot_width);
  if (end <= begin) end = begin + 1;
  return Normalized(view, begin, end - begin, size);
}

CurveView PanByPixels(const CurveView& view, std::size_t size, int width, int dx, int left) {
  const int plot_width = PlotWidth(width, left);
  if (size == 0 || plot_width <= 0) return view;
  const auto [first, last] = VisibleSteps(view, size);
  const std::size_t count = last - first;
  if (count == 0) return view;
  const double shift =
      std::round(static_cast<double>(dx) * static_cast<double>(count) / plot_width);
  const double start = static_cast<double>(first) - shift;
  return Normalized(view, FirstStepAt(start, size - count), count, size);
}

ValueBounds ZoomedValueBounds(double low, double high) {
  if (!std::isfinite(low) || !std::isfinite(high) || low > high) return {};
  const double span = high - low;
  if (const auto unit =
          LeadingPowerOfTen(span > 0 ? span : std::max(std::fabs(low), std::fabs(high)))) {
    const auto bottom = low == 0 ? std::optional<double>(0.0) : MultipleBeyond(low, *unit, true);
    const auto top = high == 0 ? std::optional<double>(0.0) : MultipleBeyond(high, *unit, false);
    if (bottom && top && std::isfinite(*top - *bottom)) return {*bottom, *top};
  }
  // Too fine a span for decimal bounds: the extremes themselves.
  if (span > 0 && std::isfinite(span)) return {low, high};
  return {};
}

ValueBounds FlatValueBounds(double value) {
  if (value == 0 || !std::isfinite(value)) return {-1.0, 1.0};
  const double d = 0.1 * std::fabs(value);
  return {value - d, value + d};
}

std::optional<ValueBounds> UsableRange(double a, double b) {
  const double low = std::min(a, b);
  const double high = std::max(a, b);
  const double span = high - low;
  if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(span) || !(span > 0)) {
    return std::nullopt;
  }
  // Ends closer than rounding at their magnitude would map several pixels to one value.
  if (span <= 1e-12 * std::max(std::fabs(low), std::fabs(high))) return std::nullopt;
  return ValueBounds{low, high};
}

std::optional<ValueBounds> ScaleRange(const ValueBounds& range, double anchor, double factor) {
  if (!(factor > 0) || !std::isfinite(factor)) return std::nullopt;
  return UsableRange(anchor - (anchor - range.bottom) * factor,
                     anchor + (range.top - anchor) * factor);
}

Ticks RoundTicks(double low, double high, int most) {
  Ticks ticks;
  const double span = high - low;
  if (most < 1 || !(span > 0) || !std::isfinite(span)) return ticks;
  const double rough = span / most;
  double power = std::pow(10.0, std::floor(std::log10(rough)));
  if (!(power > 0) || !std::isfinite(power)) return ticks;
  double step = power;
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * power;
    // A little slack: a span of exactly `most` steps takes that step.
    if (step >= rough * (1 - 1e-9)) break;
  }
  // The ticks as multiples of the step: k * step, not sums, so that 0.3 reads as 0.3.
  const double slack = 1e-9;
  const double first = std::ceil(low / step - slack);
  const double last = std::floor(high / step + slack);
  if (!std::isfinite(first) || !std::isfinite(last) || last - first > 1000) return ticks;
  ticks.step = step;
  for (double k = first; k <= last; ++k) {
    const double v = k * step;
    // -0 reads as "-0.000".
    ticks.values.push_back(v == 0 ? 0.0 : v);
  }
  return ticks;
}

}  // namespace tarn
