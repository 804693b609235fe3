#include "conn_line.h"

#include <algorithm>

namespace tarn {

void ConnLine::ResetRoute() {
  // In 64 bits, as a sum or difference of two coordinates may need 33. Integer division
  // truncates toward zero, also for negative sums.
  const std::int64_t sx = start_point.x, sy = start_point.y;
  const std::int64_t ex = end_point.x, ey = end_point.y;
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

int RouteBands(Point start, Point end, std::int32_t break1x, std::int32_t break2y,
               std::int32_t break3x, std::int32_t tolerance, SegmentBand (&bands)[5]) {
  const std::int64_t t = tolerance;
  // A horizontal band runs from its first x to its second, whichever side that is on.
  const auto horizontal = [t](std::int64_t x1, std::int64_t x2, std::int64_t y) {
    return SegmentBand{x1, y - t, x2, y + t};
  };
  const auto vertical = [t](std::int64_t x, std::int64_t y1, std::int64_t y2) {
    return SegmentBand{x - t, std::min(y1, y2), x + t, std::max(y1, y2)};
  };
  bands[0] = horizontal(start.x, break1x, start.y);
  if (break2y == -1) {
    bands[1] = vertical(break1x, start.y, end.y);
    bands[2] = horizontal(break1x, end.x, end.y);
    return 3;
  }
  bands[1] = vertical(break1x, start.y, break2y);
  bands[2] = horizontal(break3x, break1x, break2y);
  bands[3] = vertical(break3x, break2y, end.y);
  bands[4] = horizontal(break3x, end.x, end.y);
  return 5;
}

int ConnLine::HitTest(std::int32_t x, std::int32_t y, std::int32_t tolerance) {
  SegmentBand bands[5];
  const int count = RouteBands(start_point, end_point, break1x, break2y, break3x, tolerance, bands);
  for (int i = 0; i < count; ++i) {
    if (bands[i].Contains(x, y)) {
      hit_segment = i + 1;
      return 1;
    }
  }
  return 0;
}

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
