#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/geometry.h"

namespace tarn {

// The handles a single selected block shows for resizing, clockwise from its top left corner.
enum class Handle : std::uint8_t {
  TopLeft,
  Top,
  TopRight,
  Right,
  BottomRight,
  Bottom,
  BottomLeft,
  Left
};

// A handle's side in view pixels, at any zoom.
inline constexpr std::int32_t kHandleSize = 6;

// The rectangle with its edges in order (a file may hold one with left beyond right).
Rect Normalised(const Rect& rect);
// Squares of `size` inside the block's corners and at the middles of its edges, in Handle's
// order. Inside, they never cover an arrowhead; no larger than a third of the block, they
// stay apart and leave its middle to grab.
std::array<Rect, 8> HandleRects(const Rect& rect, std::int32_t size);
// The handle of the block's rectangle at p.
std::optional<Handle> HandleAt(const Rect& rect, std::int32_t size, Point p);
// What a drag of `handle` by (dx, dy) makes of `start`: the edges the handle holds move, the
// others stay. The result is at least min_width by min_height where the coordinate range
// leaves room for that, and within the range.
Rect ResizedRect(const Rect& start, Handle handle, std::int64_t dx, std::int64_t dy,
                 std::int32_t min_width, std::int32_t min_height);

}  // namespace tarn
