#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tarn {

// Largest magnitude of a coordinate in a model.
inline constexpr std::int32_t kMaxCoordinate = 10'000'000;

// Model files refuse coordinates beyond kMaxCoordinate, so editing keeps every stored point
// within it; then a saved model always loads again.
constexpr std::int32_t ClampCoordinate(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, -kMaxCoordinate, kMaxCoordinate));
}

// The part of `shift` that keeps the span [low, high] inside the coordinate range. A span
// already beyond the range is not pushed further out, nor pulled in unasked.
constexpr std::int32_t LimitShift(std::int64_t shift, std::int32_t low, std::int32_t high) {
  constexpr std::int64_t kLeast = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  const std::int64_t least =
      std::clamp<std::int64_t>(-kMaxCoordinate - std::int64_t{low}, kLeast, 0);
  const std::int64_t most = std::clamp<std::int64_t>(kMaxCoordinate - std::int64_t{high}, 0, kMost);
  return static_cast<std::int32_t>(std::clamp(shift, least, most));
}

// Model-panel client pixels: x to the right, y downwards.
struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Left and top edges are inside, right and bottom edges outside.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;

  bool Contains(Point p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
};

// The smallest rectangle holding both.
constexpr Rect Union(Rect a, Rect b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

}  // namespace tarn
