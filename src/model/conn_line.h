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

// The bands of a route's segments, `tolerance` wide on each side, from start to end (each spans
// its segment whichever way it runs); returns
// their number (3, or 5 when break2y is not -1).
int RouteBands(Point start, Point end, std::int32_t break1x, std::int32_t break2y,
               std::int32_t break3x, std::int32_t tolerance, SegmentBand (&bands)[5]);

// Where a line runs, read in place: its ends, its breaks, and the bends of a route that has
// them (which then stand for the breaks).
struct RouteView {
  Point start, end;
  std::int32_t break1x, break2y, break3x;
  const Point* waypoints = nullptr;
  std::size_t waypoint_count = 0;
};

// Calls visit(a, b) for each segment of the route, from the start.
template <class Visit>
void VisitSegments(const RouteView& route, Visit&& visit) {
  const Point s = route.start, e = route.end;
  if (route.waypoint_count != 0) {
    Point a = s;
    for (std::size_t i = 0; i < route.waypoint_count; ++i) {
      visit(a, route.waypoints[i]);
      a = route.waypoints[i];
    }
    visit(a, e);
    return;
  }
  if (route.break2y == -1) {
    visit(s, Point{route.break1x, s.y});
    visit(Point{route.break1x, s.y}, Point{route.break1x, e.y});
    visit(Point{route.break1x, e.y}, e);
    return;
  }
  visit(s, Point{route.break1x, s.y});
  visit(Point{route.break1x, s.y}, Point{route.break1x, route.break2y});
  visit(Point{route.break1x, route.break2y}, Point{route.break3x, route.break2y});
  visit(Point{route.break3x, route.break2y}, Point{route.break3x, e.y});
  visit(Point{route.break3x, e.y}, e);
}

// The number (from 1) of the first segment whose band, `tolerance` wide, holds (x, y); 0 for
// none. A route of three or five segments has the bands of RouteBands; the segments of a route
// with bends are hit whichever way they run.
int SegmentAt(const RouteView& route, std::int64_t x, std::int64_t y, std::int32_t tolerance);

// One connection line from an output to an input, routed orthogonally. A break2y of -1 means
// three segments (break3x unused); anything else five. A route a user shaped into more
// segments keeps its bends in `waypoints` instead: its segments run from the start through
// them to the end, horizontal first and then in turn, and the breaks hold the default route
// (what a reader that knows no bends draws).
struct ConnLine {
  std::string outport;
  std::string inport;
  Point start_point;
  Point end_point;
  std::int32_t break1x = 0;
  std::int32_t break2y = -1;
  std::int32_t break3x = 0;
  std::int32_t selected = 0;
  std::int32_t hit_segment = 0;  // from 1 after a successful hit test
  std::vector<Point> waypoints;

  bool IsThreeSegment() const { return break2y == -1; }
  // Default route from the two end points (a shaped route's bends go). Bends that would lie beyond
  // the coordinate range stay on its edge.
  void ResetRoute();
  static constexpr std::int32_t kHitTolerance = 3;
  // 1 when (x, y) lies in the band of a segment, which `hit_segment` then names; 0 otherwise.
  int HitTest(std::int32_t x, std::int32_t y, std::int32_t tolerance = kHitTolerance);
  // The points of the route, from start to end.
  std::vector<Point> RoutePoints() const;
  RouteView View() const {
    return {start_point,     end_point, break1x,
            break2y,         break3x,   waypoints.empty() ? nullptr : waypoints.data(),
            waypoints.size()};
  }
  // Takes the route from its points, start and end included: as breaks when it has one of the
  // shapes they describe, otherwise as bends.
  void SetRoute(const std::vector<Point>& points);
  // Takes these bends for the route when they make one with the ends (an even number of them,
  // the segments horizontal and vertical in turn); false otherwise, and nothing changes.
  bool SetWaypoints(std::vector<Point> points);
  // Moves the segment last hit to x or y (see MoveSegment); false when nothing changed.
  bool DragHitSegment(std::int32_t x, std::int32_t y);
  // Whether the route differs from the default route of its ends: someone shaped it.
  bool IsShaped() const;
  // Puts the ends at new places, the breaks as they are; the bends next to the ends follow
  // them up or down.
  void SetEnds(Point start, Point end);
  // Puts the ends at new places. A route nobody shaped takes the default route; a shaped one
  // moves whole when both ends moved alike, and otherwise keeps its bends but for the segments
  // next to a moved end. When that would make the line leave an end backwards it takes the
  // default route.
  void FollowEnds(Point start, Point end);

  // The route with its segment `segment` (from 1) moved to y when it is horizontal, to x when
  // it is vertical; its neighbours stretch. An end segment is fixed at its port, so moving it
  // takes two more bends: it leaves the port for a stub of `stub` (half the segment when that
  // is shorter), then runs at the new height. Coordinates stay inside the coordinate range.
  static std::vector<Point> MoveSegment(std::vector<Point> route, int segment, Point to,
                                        std::int32_t stub = kStub);
  static constexpr std::int32_t kStub = 20;

  // The default route between two points, as a line would take it.
  static std::vector<Point> DefaultRoute(Point start, Point end);
  // Where a line from an output at `output` starts: the tip of its arrowhead, 5 pixels to the
  // right, but never beyond the coordinate range.
  static Point StartAtOutput(Point output);

 private:
  // A route with bends holds the default route in its breaks.
  void BreaksForOlderReaders();
};

}  // namespace tarn
