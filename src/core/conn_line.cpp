#include "conn_line.h"

#include <algorithm>

namespace tarn {

void ConnLine::ResetRoute() {
  // In 64 bits, as a sum or difference of two coordinates may need 33. Integer division
  // truncates toward zero, also for negative sums.
  const std::int64_t sx = start_point.x, sy = start_point.y;
  const std::int64_t ex = end_point.x, ey = end_point.y;
  // From x 100 to 150 one vertical at 125 is enough. From 100 to 140 the 20-pixel stubs at both
  // ends would already meet at 120, so such gaps, and ends further left, cross over at mid-height
  // instead.
  if (ex - sx > 40) {
    break1x = static_cast<std::int32_t>((sx + ex) / 2);
    break2y = -1;
  } else {
    break1x = ClampCoordinate(sx + 20);
    break2y = static_cast<std::int32_t>((sy + ey) / 2);
    break3x = ClampCoordinate(ex - 20);
  }
}

Point ConnLine::StartAtOutput(Point output) {
  return {ClampCoordinate(std::int64_t{output.x} + 5), output.y};
}

std::vector<Point> ConnLine::RoutePoints() const {
  const Point s = start_point, e = end_point;
  if (IsThreeSegment()) return {s, {break1x, s.y}, {break1x, e.y}, e};
  return {s, {break1x, s.y}, {break1x, break2y}, {break3x, break2y}, {break3x, e.y}, e};
}

std::vector<Point> ConnLine::DefaultRoute(Point start, Point end) {
  ConnLine line;
  line.start_point = start;
  line.end_point = end;
  line.ResetRoute();
  return line.RoutePoints();
}

namespace {

// A segment's band, in 64 bits so that it may reach past the coordinates of its ends.
struct Band {
  std::int64_t left, top, right, bottom;
  bool Contains(std::int64_t x, std::int64_t y) const {
    return left <= x && x < right && top <= y && y < bottom;
  }
};

// Band of a horizontal segment from x1 (its left edge, whichever side it is on) to x2 at y.
Band HorizontalBand(std::int64_t x1, std::int64_t x2, std::int64_t y) {
  return {x1, y - 3, x2, y + 3};
}

Band VerticalBand(std::int64_t x, std::int64_t y1, std::int64_t y2) {
  return {x - 3, std::min(y1, y2), x + 3, std::max(y1, y2)};
}

}  // namespace

int ConnLine::HitTest(std::int32_t x, std::int32_t y) {
  const Point s = start_point, e = end_point;
  std::vector<Band> bands;
  if (IsThreeSegment()) {
    bands = {HorizontalBand(s.x, break1x, s.y), VerticalBand(break1x, s.y, e.y),
             HorizontalBand(break1x, e.x, e.y)};
  } else {
    bands = {HorizontalBand(s.x, break1x, s.y), VerticalBand(break1x, s.y, break2y),
             HorizontalBand(break3x, break1x, break2y), VerticalBand(break3x, break2y, e.y),
             HorizontalBand(break3x, e.x, e.y)};
  }
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (bands[i].Contains(x, y)) {
      hit_segment = static_cast<std::int32_t>(i + 1);
      return 1;
    }
  }
  return 0;
}

// The first and last segments are fixed to the end points' y, so only those between can move.
bool ConnLine::CanDragHitSegment() const {
  if (IsThreeSegment()) return hit_segment == 2;
  return hit_segment >= 2 && hit_segment <= 4;
}

bool ConnLine::DragHitSegment(std::int32_t x, std::int32_t y) {
  if (!CanDragHitSegment()) return false;
  x = ClampCoordinate(x);
  y = ClampCoordinate(y);
  if (hit_segment == 2) {
    break1x = x;
  } else if (hit_segment == 3) {
    // -1 would turn the route into three segments.
    break2y = y == -1 ? -2 : y;
  } else {
    break3x = x;
  }
  return true;
}

}  // namespace tarn
