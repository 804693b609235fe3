#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/geometry.h"
#include "model/sim_model.h"

namespace tarn {

// A position between the model's integer coordinates, or in a view's pixels.
struct PointF {
  double x = 0;
  double y = 0;
};

// What the panel draws of the model — blocks with their arrowheads and captions (the width of
// a caption estimated), and the lines — or nothing for an empty model. This is read from the
// model itself, without making the display list, since the plane follows it at every pointer
// move of a drag; it holds what DisplayListBounds measures of DrawModel(model), by which
// pictures and prints are sized (PictureArea), so the panel never shows less than they do.
std::optional<Rect> DrawingBounds(const SimModel& model);

// Which part of the model's plane the model panel shows, and how large. A view pixel is
// (model × zoom − scroll), so the scroll is in pixels of the zoomed plane. This is view state
// only: it is never saved and never a command.
//
// The plane is the drawing's bounds with a margin (which never reaches past the origin from
// content on its far side, so a model near the origin shows as it always did), joined with what
// the view shows now: it grows as blocks move out, and shrinks only as the view leaves the
// emptied part.
class PanelView {
 public:
  // In per cent. The smallest steps fit a model of 10,000 blocks (a grid 80,000 units wide)
  // into a window of a few hundred pixels.
  static constexpr std::array<double, 15> kZoomSteps = {0.5, 1,   2,   5,   10,  25,  50, 67,
                                                        80,  100, 125, 150, 200, 300, 400};
  static constexpr double kMinZoom = 0.005;
  static constexpr double kMaxZoom = 4.0;
  // Room around the model, in model units, to drop a block beyond the last one.
  static constexpr std::int32_t kMargin = 40;

  double zoom() const { return zoom_; }
  std::int64_t scroll_x() const { return scroll_x_; }
  std::int64_t scroll_y() const { return scroll_y_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The view's size in pixels; what it shows keeps its top left corner.
  void SetSize(int width, int height);
  // The drawing's bounds (DrawingBounds), after every change of the model.
  void SetContent(std::optional<Rect> bounds) { content_ = bounds; }
  const std::optional<Rect>& content() const { return content_; }

  PointF ToModelF(PointF view) const;
  // The model point whose unit square holds the view position, within the coordinate range.
  Point ToModel(PointF view) const;
  PointF ToView(PointF model) const;
  // The model units the view shows, partly shown ones included.
  Rect Visible() const;

  // The scroll bars' ranges: where the top left corner may go. They always hold where it is.
  struct Range {
    std::int64_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };
  Range ScrollRange() const;

  // Both clamped to ScrollRange.
  void ScrollTo(std::int64_t x, std::int64_t y);
  void ScrollBy(std::int64_t dx, std::int64_t dy) { ScrollTo(scroll_x_ + dx, scroll_y_ + dy); }

  // Zooms to `zoom`, clamped to [kMinZoom, kMaxZoom], keeping the model point under `anchor`
  // (view pixels) where it is, as far as the plane allows.
  void ZoomAt(double zoom, PointF anchor);
  // To the next step of kZoomSteps above (below) the zoom, about `anchor`; false at the end.
  bool ZoomIn(PointF anchor);
  bool ZoomOut(PointF anchor);
  // Whether ZoomIn (ZoomOut) would change the zoom, and whether it is 100 %.
  bool CanZoomIn() const;
  bool CanZoomOut() const;
  bool AtActualSize() const;
  PointF Centre() const { return {width_ / 2.0, height_ / 2.0}; }
  // The steps next to `zoom`; itself at the end of the steps.
  static double StepAbove(double zoom);
  static double StepBelow(double zoom);

  // The whole drawing, centred, as large as fits and at most `max_zoom`; an empty model at 100 %
  // from the origin. A drawing too large even at kMinZoom shows from its top left.
  void Fit(double max_zoom = kMaxZoom);
  // For a model just opened: at 100 % from the origin as always when that shows all of it,
  // otherwise fitted, at most 100 %.
  void ShowWhole();
  // 100 % from the origin.
  void Reset();

 private:
  // The plane without what the view shows; an empty model's is a margin from the origin.
  Rect ContentPlane() const;
  // Where the top left corner may go to show as much of `low`..`high` (model units) as
  // possible: the view inside the span, or the span inside the view.
  static std::pair<std::int64_t, std::int64_t> Allowed(double low, double high, double zoom,
                                                       int size);
  // Clamps the scroll to what shows the most of the content plane joined with `also`.
  void Clamp(std::optional<Rect> also);

  double zoom_ = 1.0;
  std::int64_t scroll_x_ = 0;
  std::int64_t scroll_y_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::optional<Rect> content_;
};

}  // namespace tarn
