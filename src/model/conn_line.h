#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"

namespace tarn {

// The band around one segment of a route in which a click hits it, in 64 bits so that it may
// reach past the coordinates of the segment's ends.
struct SegmentBand {
  std::int64_t left, top, right, bottom;  // right and bottom exclusive
  bool Contains(std::int64_t x, std::int64_t y) const {
    return left <= x && x < right && top <= y && y < bottom;
  }
};

// The bands of a route's segments, `tolerance` wide on each side, from start to end; returns
// their number (3, or 5 when break2y is not -1).
int RouteBands(Point start, Point end, std::int32_t break1x, std::int32_t break2y,
               std::int32_t break3x, std::int32_t tolerance, SegmentBand (&bands)[5]);

// One connection line from an output to an input, routed orthogonally. A break2y of -1 means
// three segments (break3x unused); anything else five.
struct ConnLine {
  std::string outport;
  std::string inport;
  Point start_point;
  Point end_point;
  std::int32_t break1x = 0;
  std::int32_t break2y = -1;
  std::int32_t break3x = 0;
  std::int32_t selected = 0;
  std::int32_t hit_segment = 0;  // 1..5 after a successful hit test

  bool IsThreeSegment() const { return break2y == -1; }
  // Default route from the two end points. Bends that would lie beyond the coordinate range
  // stay on its edge.
  void ResetRoute();
  static constexpr std::int32_t kHitTolerance = 3;
  // 1 when (x, y) lies in the band of a segment, which `hit_segment` then names; 0 otherwise.
  int HitTest(std::int32_t x, std::int32_t y, std::int32_t tolerance = kHitTolerance);
  // The points of the route, from start to end.
  std::vector<Point> RoutePoints() const;
  // Whether DragSegment can move the segment last hit.
  bool CanDragHitSegment() const;
  // Moves the segment last hit to x or y, kept inside the coordinate range; false when that
  // segment cannot be moved.
  bool DragHitSegment(std::int32_t x, std::int32_t y);

  // The default route between two points, as a line would take it.
  static std::vector<Point> DefaultRoute(Point start, Point end);
  // Where a line from an output at `output` starts: the tip of its arrowhead, 5 pixels to the
  // right, but never beyond the coordinate range.
  static Point StartAtOutput(Point output);
};

}  // namespace tarn
