#include "editor/panel_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarn {

namespace {

// A caption's glyphs are laid out by the painter; this is a generous width per byte of its
// text in the panel's default font.
constexpr std::int64_t kCaptionPixelsPerByte = 7;
// The default font is taller than a caption's or a label's box; texts overflow it downwards.
constexpr std::int64_t kTextHeight = 16;

constexpr double kZoomEpsilon = 1e-9;

// The plane's edges in whole pixels, rounded inwards: a plane that just fits the view then
// gives no scroll range for the fraction of a pixel its margin straddles. The slack forgives
// the rounding of a product that should be whole.
std::int64_t LowPixel(double v) {
  return static_cast<std::int64_t>(std::ceil(v - 1e-6));
}
std::int64_t HighPixel(double v) {
  return static_cast<std::int64_t>(std::floor(v + 1e-6));
}

struct Bounds {
  std::int64_t left = std::numeric_limits<std::int64_t>::max();
  std::int64_t top = std::numeric_limits<std::int64_t>::max();
  std::int64_t right = std::numeric_limits<std::int64_t>::min();
  std::int64_t bottom = std::numeric_limits<std::int64_t>::min();

  bool empty() const { return left > right; }
  void Add(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
    left = std::min(left, l);
    top = std::min(top, t);
    right = std::max(right, r);
    bottom = std::max(bottom, b);
  }
};

std::int32_t ToCoordinate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t ToCoordinate(double v) {
  return ToCoordinate(static_cast<std::int64_t>(std::clamp(v, -4e18, 4e18)));
}

// The margin on one side of the content, but not across the origin from content beyond it.
std::int32_t LowEdge(std::int32_t low) {
  const std::int64_t edge = std::int64_t{low} - PanelView::kMargin;
  return ToCoordinate(low >= 0 ? std::max<std::int64_t>(edge, 0) : edge);
}
std::int32_t HighEdge(std::int32_t high) {
  const std::int64_t edge = std::int64_t{high} + PanelView::kMargin;
  return ToCoordinate(high <= 0 ? std::min<std::int64_t>(edge, 0) : edge);
}

}  // namespace

std::optional<Rect> DrawingBounds(const SimModel& model) {
  Bounds b;
  for (const auto& block : model.components) {
    const Rect e = block->Extent();
    const Rect& r = block->rect();
    // Arrowheads reach 5 to either side of a variable, labels a little above and below it.
    b.Add(std::int64_t{e.left} - 5, std::int64_t{e.top} - 7, std::int64_t{e.right} + 6,
          std::int64_t{e.bottom} + 8);
    // The caption is centred below the block in a box 20 wider on either side, and its text
    // may be wider still.
    const std::int64_t centre = (std::int64_t{r.left} + r.right) / 2;
    const std::int64_t text =
        (static_cast<std::int64_t>(block->name().size()) + 6) * kCaptionPixelsPerByte;
    const std::int64_t half = std::max((std::int64_t{r.right} - r.left) / 2 + 20, text / 2 + 1);
    b.Add(centre - half, r.bottom, centre + half, std::int64_t{r.bottom} + 1 + kTextHeight);
  }
  // A route's corners, without making its points: this runs at every move of a drag.
  for (const auto& line : model.connections) {
    const Point s = line.start_point, e = line.end_point;
    std::int64_t left = std::min({s.x, e.x, line.break1x}),
                 right = std::max({s.x, e.x, line.break1x});
    std::int64_t top = std::min(s.y, e.y), bottom = std::max(s.y, e.y);
    if (!line.IsThreeSegment()) {
      left = std::min<std::int64_t>(left, line.break3x);
      right = std::max<std::int64_t>(right, line.break3x);
      top = std::min<std::int64_t>(top, line.break2y);
      bottom = std::max<std::int64_t>(bottom, line.break2y);
    }
    b.Add(left, top, right + 1, bottom + 1);
  }
  if (b.empty()) return std::nullopt;
  return Rect{ToCoordinate(b.left), ToCoordinate(b.top), ToCoordinate(b.right),
              ToCoordinate(b.bottom)};
}

void PanelView::SetSize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
}

PointF PanelView::ToModelF(PointF view) const {
  return {(view.x + static_cast<double>(scroll_x_)) / zoom_,
          (view.y + static_cast<double>(scroll_y_)) / zoom_};
}

Point PanelView::ToModel(PointF view) const {
  const PointF m = ToModelF(view);
  return {ClampCoordinate(ToCoordinate(std::floor(m.x))),
          ClampCoordinate(ToCoordinate(std::floor(m.y)))};
}

PointF PanelView::ToView(PointF model) const {
  return {model.x * zoom_ - static_cast<double>(scroll_x_),
          model.y * zoom_ - static_cast<double>(scroll_y_)};
}

Rect PanelView::Visible() const {
  const double x = static_cast<double>(scroll_x_), y = static_cast<double>(scroll_y_);
  return {ToCoordinate(std::floor(x / zoom_)), ToCoordinate(std::floor(y / zoom_)),
          ToCoordinate(std::ceil((x + width_) / zoom_)),
          ToCoordinate(std::ceil((y + height_) / zoom_))};
}

Rect PanelView::ContentPlane() const {
  const Rect c = content_.value_or(Rect{});
  return {LowEdge(c.left), LowEdge(c.top), HighEdge(c.right), HighEdge(c.bottom)};
}

PanelView::Range PanelView::ScrollRange() const {
  // Joining what is shown is keeping the scroll where it is within the range.
  const Rect plane = ContentPlane();
  Range range;
  range.min_x = std::min(LowPixel(plane.left * zoom_), scroll_x_);
  range.min_y = std::min(LowPixel(plane.top * zoom_), scroll_y_);
  range.max_x = std::max(HighPixel(plane.right * zoom_) - width_, scroll_x_);
  range.max_y = std::max(HighPixel(plane.bottom * zoom_) - height_, scroll_y_);
  return range;
}

void PanelView::ScrollTo(std::int64_t x, std::int64_t y) {
  const Range range = ScrollRange();
  scroll_x_ = std::clamp(x, range.min_x, range.max_x);
  scroll_y_ = std::clamp(y, range.min_y, range.max_y);
}

std::pair<std::int64_t, std::int64_t> PanelView::Allowed(double low, double high, double zoom,
                                                         int size) {
  const std::int64_t l = LowPixel(low * zoom);
  const std::int64_t h = HighPixel(high * zoom);
  // Either the view lies inside the span or the span inside the view.
  return {std::min(l, h - size), std::max(l, h - size)};
}

void PanelView::Clamp(std::optional<Rect> also) {
  Rect plane = ContentPlane();
  if (also) plane = Union(plane, *also);
  const auto [min_x, max_x] = Allowed(plane.left, plane.right, zoom_, width_);
  const auto [min_y, max_y] = Allowed(plane.top, plane.bottom, zoom_, height_);
  scroll_x_ = std::clamp(scroll_x_, min_x, max_x);
  scroll_y_ = std::clamp(scroll_y_, min_y, max_y);
}

void PanelView::ZoomAt(double zoom, PointF anchor) {
  if (!(zoom == zoom)) return;  // not a number
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  const PointF at = ToModelF(anchor);
  const Rect shown = Visible();
  zoom_ = zoom;
  scroll_x_ = std::llround(at.x * zoom - anchor.x);
  scroll_y_ = std::llround(at.y * zoom - anchor.y);
  Clamp(shown);
}

double PanelView::StepAbove(double zoom) {
  for (const double step : kZoomSteps) {
    if (step / 100.0 > zoom + kZoomEpsilon) return step / 100.0;
  }
  return std::min(zoom, kMaxZoom);
}

double PanelView::StepBelow(double zoom) {
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it) {
    if (*it / 100.0 < zoom - kZoomEpsilon) return *it / 100.0;
  }
  return std::max(zoom, kMinZoom);
}

bool PanelView::CanZoomIn() const {
  return StepAbove(zoom_) > zoom_ + kZoomEpsilon;
}

bool PanelView::CanZoomOut() const {
  return StepBelow(zoom_) < zoom_ - kZoomEpsilon;
}

bool PanelView::AtActualSize() const {
  return std::abs(zoom_ - 1.0) <= kZoomEpsilon;
}

bool PanelView::ZoomIn(PointF anchor) {
  if (!CanZoomIn()) return false;
  ZoomAt(StepAbove(zoom_), anchor);
  return true;
}

bool PanelView::ZoomOut(PointF anchor) {
  if (!CanZoomOut()) return false;
  ZoomAt(StepBelow(zoom_), anchor);
  return true;
}

void PanelView::Fit(double max_zoom) {
  if (!content_) {
    Reset();
    return;
  }
  const Rect plane = ContentPlane();
  const double fit = std::min(width_ / static_cast<double>(std::max(plane.Width(), 1)),
                              height_ / static_cast<double>(std::max(plane.Height(), 1)));
  zoom_ = std::clamp(fit, kMinZoom, std::clamp(max_zoom, kMinZoom, kMaxZoom));
  // Centred where it fits; from its top left edge where even the smallest zoom is too large.
  const auto place = [this](std::int32_t low, std::int32_t high, int size) {
    const double extent = (static_cast<double>(high) - low) * zoom_;
    if (extent > size) return LowPixel(low * zoom_);
    return static_cast<std::int64_t>(
        std::llround((static_cast<double>(low) + high) / 2 * zoom_ - size / 2.0));
  };
  scroll_x_ = place(plane.left, plane.right, width_);
  scroll_y_ = place(plane.top, plane.bottom, height_);
  Clamp(std::nullopt);
}

void PanelView::ShowWhole() {
  const Rect plane = ContentPlane();
  if (!content_ ||
      (plane.left >= 0 && plane.top >= 0 && plane.right <= width_ && plane.bottom <= height_)) {
    Reset();
  } else {
    Fit(1.0);
  }
}

void PanelView::Reset() {
  zoom_ = 1.0;
  scroll_x_ = 0;
  scroll_y_ = 0;
}

}  // namespace tarn
