/*
 * Builds, hit-tests and reshapes the right-angled route of a connection line. A route lives in the
 * break fields while it has one of the two shapes they can describe, and in `waypoints` otherwise;
 * non-empty waypoints take precedence wherever the route is read. Reshaping mostly expands either
 * form with RoutePoints, edits the list and hands it to SetRoute, which picks the form again. A
 * drag needs an earlier successful HitTest, because that stores the segment number DragHitSegment
 * moves.
 */
#include "conn_line.h"

#include <algorithm>

namespace tarn {

// With start x 0 and end x 100 the gap exceeds 40, so break1x is 50 and the route has three
// segments. With end x 30 it has five: out to x 20, along the middle height, back to x 10 and in.
// IsShaped repeats this arithmetic, so the two must change together.
void ConnLine::ResetRoute() {
  // In 64 bits, as a sum or difference of two coordinates may need 33. Integer division
  // truncates toward zero, also for negative sums.
  const std::int64_t sx = start_point.x, sy = start_point.y;
  const std::int64_t ex = end_point.x, ey = end_point.y;
  waypoints.clear();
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

// The result has one point more than the route has segments: four or six from the breaks, or the
// bends plus both ends. MoveSegment and FollowEnds rely on that to find a segment's points.
std::vector<Point> ConnLine::RoutePoints() const {
  const Point s = start_point, e = end_point;
  if (!waypoints.empty()) {
    std::vector<Point> points;
    points.reserve(waypoints.size() + 2);
    points.push_back(s);
    points.insert(points.end(), waypoints.begin(), waypoints.end());
    points.push_back(e);
    return points;
  }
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

// Segments alternate, the first horizontal; one of no length has an empty band.
SegmentBand BandOf(Point a, Point b, bool horizontal, std::int64_t t) {
  // A band spans its segment whichever way it runs, so that every segment of a shaped route
  // can be grabbed.
  if (horizontal) return {std::min(a.x, b.x), a.y - t, std::max(a.x, b.x), a.y + t};
  // The far edge is exclusive: a vertical segment at x 50 with tolerance 3 is hit from x 47
  // through 52.
  return {a.x - t, std::min(a.y, b.y), a.x + t, std::max(a.y, b.y)};
}

}  // namespace

// The view built here carries no waypoints, so at most five segments are visited and `bands`
// cannot overflow.
int RouteBands(Point start, Point end, std::int32_t break1x, std::int32_t break2y,
               std::int32_t break3x, std::int32_t tolerance, SegmentBand (&bands)[5]) {
  int count = 0;
  VisitSegments(RouteView{start, end, break1x, break2y, break3x}, [&](Point a, Point b) {
    bands[count] = BandOf(a, b, count % 2 == 0, tolerance);
    ++count;
  });
  return count;
}

// VisitSegments cannot stop early, so the test on `found` keeps the first match where the bands of
// two segments overlap at a corner.
int SegmentAt(const RouteView& route, std::int64_t x, std::int64_t y, std::int32_t tolerance) {
  int number = 0, found = 0;
  VisitSegments(route, [&](Point a, Point b) {
    ++number;
    if (found == 0 && BandOf(a, b, number % 2 == 1, tolerance).Contains(x, y)) found = number;
  });
  return found;
}

int ConnLine::HitTest(std::int32_t x, std::int32_t y, std::int32_t tolerance) {
  const int segment = SegmentAt(View(), x, y, tolerance);
  // A miss leaves `hit_segment` at its previous value.
  if (segment == 0) return 0;
  hit_segment = segment;
  return 1;
}

void ConnLine::BreaksForOlderReaders() {
  // ResetRoute clears the waypoints, so the bends are moved out first and put back at the end.
  std::vector<Point> bends = std::move(waypoints);
  const std::int32_t keep = break3x;
  ResetRoute();
  // A middle height of -1, as between y 0 and y -2, makes ResetRoute write break3x although the
  // default then reads as three segments; the old value is restored for that case.
  if (break2y == -1) break3x = keep;
  waypoints = std::move(bends);
}

// Needs at least two points, and takes it on trust that the segments alternate between horizontal
// and vertical. Four points leave break3x untouched.
void ConnLine::SetRoute(const std::vector<Point>& points) {
  start_point = points.front();
  end_point = points.back();
  waypoints.clear();
  if (points.size() == 4) {
    break1x = points[1].x;
    break2y = -1;
    return;
  }
  // A middle segment at y -1 would read as three segments.
  if (points.size() == 6 && points[2].y != -1) {
    break1x = points[1].x;
    break2y = points[2].y;
    break3x = points[3].x;
    return;
  }
  waypoints.assign(points.begin() + 1, points.end() - 1);
  BreaksForOlderReaders();
}

bool ConnLine::SetWaypoints(std::vector<Point> points) {
  if (points.empty() || points.size() % 2 != 0) return false;
  Point a = start_point;
  // One round more than there are bends, to check the last segment into the end point too. An even
  // number of bends makes that segment horizontal.
  for (std::size_t i = 0; i <= points.size(); ++i) {
    const Point b = i < points.size() ? points[i] : end_point;
    if (i % 2 == 0 ? a.y != b.y : a.x != b.x) return false;
    a = b;
  }
  waypoints = std::move(points);
  return true;
}

bool ConnLine::DragHitSegment(std::int32_t x, std::int32_t y) {
  // A `hit_segment` of 0 is out of range for MoveSegment, which then returns the route unchanged,
  // so dragging without a hit reports false.
  std::vector<Point> before = RoutePoints();
  std::vector<Point> after = MoveSegment(before, hit_segment, {x, y});
  if (after == before) return false;
  SetRoute(after);
  return true;
}

bool ConnLine::IsShaped() const {
  if (!waypoints.empty()) return true;
  const std::int64_t sx = start_point.x, sy = start_point.y;
  const std::int64_t ex = end_point.x, ey = end_point.y;
  if (ex - sx > 40) return !(break2y == -1 && break1x == (sx + ex) / 2);
  const auto middle = static_cast<std::int32_t>((sy + ey) / 2);
  // A middle at -1 makes the default route three segments long, at start x + 20.
  if (middle == -1) return !(break2y == -1 && break1x == ClampCoordinate(sx + 20));
  return !(break1x == ClampCoordinate(sx + 20) && break2y == middle &&
           break3x == ClampCoordinate(ex - 20));
}

void ConnLine::SetEnds(Point start, Point end) {
  start_point = start;
  end_point = end;
  if (waypoints.empty()) return;
  waypoints.front().y = start.y;
  waypoints.back().y = end.y;
}

void ConnLine::FollowEnds(Point start, Point end) {
  if (start == start_point && end == end_point) return;
  const Point ds{start.x - start_point.x, start.y - start_point.y};
  const Point de{end.x - end_point.x, end.y - end_point.y};
  const auto reset = [&] {
    start_point = start;
    end_point = end;
    ResetRoute();
  };
  // This must be asked before the ends change, since it compares the breaks with the default route
  // of the old ends.
  if (!IsShaped()) return reset();
  const auto shift = [](std::int32_t c, std::int32_t by) {
    return ClampCoordinate(std::int64_t{c} + by);
  };
  // Moved whole, in place: a drag of many blocks moves many lines.
  if (ds == de && (IsThreeSegment() || shift(break2y, ds.y) != -1)) {
    start_point = start;
    end_point = end;
    break1x = shift(break1x, ds.x);
    if (!IsThreeSegment()) {
      break2y = shift(break2y, ds.y);
      break3x = shift(break3x, ds.x);
    }
    if (waypoints.empty()) return;
    for (Point& p : waypoints) p = {shift(p.x, ds.x), shift(p.y, ds.y)};
    // The ends are already in place here, as the default breaks are computed from them.
    return BreaksForOlderReaders();
  }
  std::vector<Point> points = RoutePoints();
  const std::size_t n = points.size() - 1;
  if (ds == de) {
    for (Point& p : points) {
      p = {ClampCoordinate(std::int64_t{p.x} + ds.x), ClampCoordinate(std::int64_t{p.y} + ds.y)};
    }
    points.front() = start;
    points.back() = end;
    return SetRoute(points);
  }
  // The first and last segments are horizontal and the ones after and before them vertical:
  // those stretch to the ends' new heights.
  points.front() = start;
  points[1].y = start.y;
  points.back() = end;
  points[n - 1].y = end.y;
  const bool start_moved = !(ds == Point{0, 0}), end_moved = !(de == Point{0, 0});
  // Only an end that moved is tested, so a backward first or last segment at a resting end
  // survives. A start moved to x 60 with its first bend at x 50 falls back to the default route.
  if ((start_moved && points[1].x <= start.x) || (end_moved && points[n - 1].x >= end.x)) {
    return reset();
  }
  SetRoute(points);
}

std::vector<Point> ConnLine::MoveSegment(std::vector<Point> route, int segment, Point to,
                                         std::int32_t stub) {
  const auto n = static_cast<int>(route.size()) - 1;
  // An unknown segment number gives the route back unchanged.
  if (segment < 1 || segment > n) return route;
  to = {ClampCoordinate(to.x), ClampCoordinate(to.y)};
  const auto a = static_cast<std::size_t>(segment - 1), b = a + 1;
  // Segments alternate, the first horizontal.
  const bool horizontal = segment % 2 == 1;
  // An inner segment moves by shifting both its points along one axis; its perpendicular
  // neighbours stretch without new bends.
  if (segment > 1 && segment < n) {
    if (horizontal) {
      route[a].y = route[b].y = to.y;
    } else {
      route[a].x = route[b].x = to.x;
    }
    return route;
  }
  // Moving an end segment to the height it already has would only add bends of no length.
  if (!horizontal || route[a].y == to.y) return route;
  // The signed half keeps the stub pointing toward the other point: from port x 0 it ends at 20
  // for a neighbour at 100, at 15 for 30 and at -5 for -10. `stub` must not be negative, as
  // std::clamp needs ordered bounds.
  const auto stub_x = [stub](Point port, Point other) {
    const std::int64_t half = (std::int64_t{other.x} - port.x) / 2;
    return ClampCoordinate(port.x + std::clamp<std::int64_t>(half, -stub, stub));
  };
  if (segment == 1) {
    // From (0,0) to (50,0), moved to y 30, the route becomes (0,0), (20,0), (20,30), (50,30).
    const Point port = route[0];
    const std::int32_t x = stub_x(port, route[1]);
    route[1].y = to.y;
    route.insert(route.begin() + 1, {{x, port.y}, {x, to.y}});
  } else {
    // The mirror case: the new points go in just before the end port, so the port itself stays
    // last and unmoved.
    const Point port = route[b];
    const std::int32_t x = stub_x(port, route[a]);
    route[a].y = to.y;
    route.insert(route.begin() + static_cast<std::ptrdiff_t>(b), {{x, to.y}, {x, port.y}});
  }
  return route;
}

}  // namespace tarn
