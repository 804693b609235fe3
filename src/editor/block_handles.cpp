/*
 * Places the eight resize handles of a rectangle, finds the one under a point and applies a drag
 * to the edges it holds. GripOf is the common link: its pair of signs picks both a handle's
 * position and the edges that move. Handle values must run from 0 to 7, as they also index the
 * array of rectangles.
 */
#include "editor/block_handles.h"

#include <algorithm>

namespace tarn {

namespace {

// Which edges a handle holds: -1 the low one (left or top), 1 the high one, 0 neither.
struct Grip {
  int x;
  int y;
};

Grip GripOf(Handle handle) {
  switch (handle) {
    case Handle::TopLeft:
      return {-1, -1};
    case Handle::Top:
      return {0, -1};
    case Handle::TopRight:
      return {1, -1};
    case Handle::Right:
      return {1, 0};
    case Handle::BottomRight:
      return {1, 1};
    case Handle::Bottom:
      return {0, 1};
    case Handle::BottomLeft:
      return {-1, 1};
    case Handle::Left:
      return {-1, 0};
  }
  return {0, 0};
}

// One side of the rectangle, [low, high], with the edge `grip` names moved by `by`.
void ResizeSpan(std::int32_t& low, std::int32_t& high, int grip, std::int64_t by,
                std::int32_t least) {
  if (grip > 0) {
    // The opposite edge stays put and stops the drag: for 10 to 50 with a least size of 20, moving
    // the high edge by -35 gives max(15, 30) = 30.
    const std::int64_t wanted = std::max(std::int64_t{high} + by, std::int64_t{low} + least);
    high = ClampCoordinate(wanted);
  } else if (grip < 0) {
    const std::int64_t wanted = std::min(std::int64_t{low} + by, std::int64_t{high} - least);
    low = ClampCoordinate(wanted);
  }
}

}  // namespace

Rect Normalised(const Rect& rect) {
  return {std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
          std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
}

std::array<Rect, 8> HandleRects(const Rect& rect, std::int32_t size) {
  const Rect r = Normalised(rect);
  const std::int64_t width = std::int64_t{r.right} - r.left;
  const std::int64_t height = std::int64_t{r.bottom} - r.top;
  // A third of each side at most keeps three handles in a row from overlapping: 30 by 12 with size
  // 6 gives min(6, 10, 4) = 4. The floor of 1 keeps them from vanishing on a tiny rectangle.
  const auto s = static_cast<std::int32_t>(
      std::max<std::int64_t>(1, std::min({std::int64_t{size}, width / 3, height / 3})));
  const auto middle = [s](std::int32_t low, std::int32_t high) {
    return static_cast<std::int32_t>(low + (std::int64_t{high} - low - s) / 2);
  };
  const std::int32_t xs[3] = {r.left, middle(r.left, r.right), r.right - s};
  const std::int32_t ys[3] = {r.top, middle(r.top, r.bottom), r.bottom - s};
  std::array<Rect, 8> handles{};
  for (int h = 0; h < 8; ++h) {
    const Grip grip = GripOf(static_cast<Handle>(h));
    // Adding 1 turns a grip of -1, 0 or 1 into the index of the low, middle or high position.
    const std::int32_t x = xs[grip.x + 1], y = ys[grip.y + 1];
    handles[static_cast<std::size_t>(h)] = {x, y, x + s, y + s};
  }
  return handles;
}

std::optional<Handle> HandleAt(const Rect& rect, std::int32_t size, Point p) {
  const std::array<Rect, 8> handles = HandleRects(rect, size);
  for (std::size_t h = 0; h < handles.size(); ++h) {
    // On a rectangle too small to keep them apart, the handle with the lowest value wins.
    if (handles[h].Contains(p)) return static_cast<Handle>(h);
  }
  return std::nullopt;
}

Rect ResizedRect(const Rect& start, Handle handle, std::int64_t dx, std::int64_t dy,
                 std::int32_t min_width, std::int32_t min_height) {
  // The handle refers to the edges after normalising, and the distance is applied to `start`, so a
  // drag passes its whole distance each time.
  Rect r = Normalised(start);
  const Grip grip = GripOf(handle);
  ResizeSpan(r.left, r.right, grip.x, dx, min_width);
  ResizeSpan(r.top, r.bottom, grip.y, dy, min_height);
  return r;
}

}  // namespace tarn
