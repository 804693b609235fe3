#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry.h"

namespace tarn {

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
  // 1 when (x, y) lies in the band of a segment, which `hit_segment` then names; 0 otherwise.
  int HitTest(std::int32_t x, std::int32_t y);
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
