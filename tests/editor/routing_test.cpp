#include <gtest/gtest.h>

#include <limits>

#include "model/conn_line.h"

namespace tarn::testing {
namespace {

// ResetRoute derives the bends from both ends, so it must run after they are set.
ConnLine Line(Point start, Point end) {
  ConnLine line;
  line.start_point = start;
  line.end_point = end;
  line.ResetRoute();
  return line;
}

TEST(ConnLineHitTest, BandsWithTheirEdgeRule) {
  struct Case {
    Point p;
    int segment;  // 0: no hit
  };
  // Three segments: (0,10) → (50,10) → (50,50) → (100,50).
  ConnLine three = Line({0, 10}, {100, 50});
  ASSERT_EQ(three.break1x, 50);
  const Case three_cases[] = {
      {{0, 7}, 1},   {{0, 13}, 0},  {{49, 10}, 1}, {{50, 10}, 2},  {{47, 30}, 2},
      {{53, 30}, 0}, {{50, 50}, 3}, {{99, 52}, 3}, {{100, 50}, 0}, {{-1, 10}, 0},
  };
  for (const auto& c : three_cases) {
    three.hit_segment = 9;
    EXPECT_EQ(three.HitTest(c.p.x, c.p.y), c.segment ? 1 : 0) << c.p.x << "," << c.p.y;
    EXPECT_EQ(three.hit_segment, c.segment ? c.segment : 9) << c.p.x << "," << c.p.y;
  }
  // Five segments: (0,0) → (20,0) → (20,50) → (10,50) → (10,100) → (30,100).
  ConnLine five = Line({0, 0}, {30, 100});
  ASSERT_EQ(std::tie(five.break1x, five.break2y, five.break3x), std::make_tuple(20, 50, 10));
  const Case five_cases[] = {
      {{19, 1}, 1},   {{20, 0}, 2}, {{15, 50}, 3}, {{10, 70}, 4},
      {{25, 100}, 5}, {{9, 50}, 4}, {{9, 49}, 0},  {{30, 100}, 0},
  };
  for (const auto& c : five_cases) {
    EXPECT_EQ(five.HitTest(c.p.x, c.p.y), c.segment ? 1 : 0) << c.p.x << "," << c.p.y;
    if (c.segment) {
      EXPECT_EQ(five.hit_segment, c.segment) << c.p.x << "," << c.p.y;
    }
  }
  // At exactly 40 pixels the middle segment has no length and cannot be hit.
  ConnLine forty = Line({0, 0}, {40, 20});
  EXPECT_EQ(forty.break1x, forty.break3x);
  EXPECT_EQ(forty.HitTest(20, 10), 1);
  EXPECT_NE(forty.hit_segment, 3);
  // The middle segment dragged to the left of the start: the first segment runs leftwards and
  // is still hit, from its bend to the start (exclusive).
  ConnLine dragged = Line({100, 10}, {200, 50});
  dragged.break1x = 50;
  EXPECT_EQ(dragged.HitTest(75, 10), 1);
  EXPECT_EQ(dragged.hit_segment, 1);
  EXPECT_EQ(dragged.HitTest(100, 10), 0);
  EXPECT_EQ(dragged.HitTest(50, 30), 1);
  EXPECT_EQ(dragged.hit_segment, 2);
}

TEST(ConnLineRoute, PointsAndSegmentDragging) {
  ConnLine three = Line({0, 10}, {100, 50});
  EXPECT_EQ(three.RoutePoints(), (std::vector<Point>{{0, 10}, {50, 10}, {50, 50}, {100, 50}}));
  // Every segment moves across its direction to (77, 88); an end segment gets a stub of 20
  // (or half its length) at its port. Routes of three or five segments stay in the breaks.
  using Points = std::vector<Point>;
  struct Case {
    bool five;
    int segment;
    Points route;
    bool bends;
  };
  const Case cases[] = {
      {false, 1, {{0, 10}, {20, 10}, {20, 88}, {50, 88}, {50, 50}, {100, 50}}, false},
      {false, 2, {{0, 10}, {77, 10}, {77, 50}, {100, 50}}, false},
      {false, 3, {{0, 10}, {50, 10}, {50, 88}, {80, 88}, {80, 50}, {100, 50}}, false},
      {true,
       1,
       {{0, 0}, {10, 0}, {10, 88}, {20, 88}, {20, 50}, {10, 50}, {10, 100}, {30, 100}},
       true},
      {true, 2, {{0, 0}, {77, 0}, {77, 50}, {10, 50}, {10, 100}, {30, 100}}, false},
      {true, 3, {{0, 0}, {20, 0}, {20, 88}, {10, 88}, {10, 100}, {30, 100}}, false},
      {true, 4, {{0, 0}, {20, 0}, {20, 50}, {77, 50}, {77, 100}, {30, 100}}, false},
      {true,
       5,
       {{0, 0}, {20, 0}, {20, 50}, {10, 50}, {10, 88}, {20, 88}, {20, 100}, {30, 100}},
       true},
  };
  for (const auto& c : cases) {
    ConnLine line = c.five ? Line({0, 0}, {30, 100}) : Line({0, 10}, {100, 50});
    line.hit_segment = c.segment;
    EXPECT_TRUE(line.DragHitSegment(77, 88));
    EXPECT_EQ(line.RoutePoints(), c.route) << c.five << c.segment;
    EXPECT_EQ(line.waypoints.empty(), !c.bends) << c.five << c.segment;
    // Each dragged segment is hit where it went.
    const Point a = c.route[static_cast<std::size_t>(c.segment - 1) + (c.segment == 1 ? 2 : 0)];
    const Point b = c.route[static_cast<std::size_t>(c.segment) + (c.segment == 1 ? 2 : 0)];
    EXPECT_EQ(line.HitTest((a.x + b.x) / 2, (a.y + b.y) / 2), 1) << c.five << c.segment;
  }
  // The middle segment dragged to y -1 stays a five-segment route, at -1.
  ConnLine five = Line({0, 0}, {30, 100});
  five.hit_segment = 3;
  five.DragHitSegment(0, -1);
  EXPECT_EQ(five.RoutePoints(),
            (Points{{0, 0}, {20, 0}, {20, -1}, {10, -1}, {10, 100}, {30, 100}}));
  EXPECT_EQ(ConnLine::DefaultRoute({-50, 0}, {-7, 10}),
            (std::vector<Point>{{-50, 0}, {-28, 0}, {-28, 10}, {-7, 10}}));
}

TEST(ConnLineRoute, AShapedRouteKeepsItsShapeWhenAnEndMoves) {
  using Points = std::vector<Point>;
  // (0,10) → (30,10) → (30,50) → (100,50), its upright dragged from 50 to 30.
  ConnLine shaped = Line({0, 10}, {100, 50});
  shaped.break1x = 30;
  // Seven segments.
  ConnLine bent = Line({0, 0}, {100, 0});
  ASSERT_TRUE(bent.SetWaypoints({{10, 0}, {10, 30}, {50, 30}, {50, -20}, {80, -20}, {80, 0}}));
  struct Case {
    const char* what;
    const ConnLine& line;
    Point start, end;
    Points route;
  };
  const Case cases[] = {
      {"end moved: the segment before it follows",
       shaped,
       {0, 10},
       {110, 70},
       {{0, 10}, {30, 10}, {30, 70}, {110, 70}}},
      {"start moved", shaped, {5, 5}, {100, 50}, {{5, 5}, {30, 5}, {30, 50}, {100, 50}}},
      {"both alike: moved whole",
       shaped,
       {7, 13},
       {107, 53},
       {{7, 13}, {37, 13}, {37, 53}, {107, 53}}},
      {"start past its bend: the default route",
       shaped,
       {40, 10},
       {100, 50},
       {{40, 10}, {70, 10}, {70, 50}, {100, 50}}},
      {"the other end may stay as it was",
       bent,
       {0, 0},
       {100, 15},
       {{0, 0}, {10, 0}, {10, 30}, {50, 30}, {50, -20}, {80, -20}, {80, 15}, {100, 15}}},
      {"bends moved whole",
       bent,
       {1, 1},
       {101, 1},
       {{1, 1}, {11, 1}, {11, 31}, {51, 31}, {51, -19}, {81, -19}, {81, 1}, {101, 1}}},
      {"a route nobody shaped takes the default",
       Line({0, 10}, {100, 50}),
       {0, 10},
       {200, 90},
       {{0, 10}, {100, 10}, {100, 90}, {200, 90}}},
  };
  for (const Case& c : cases) {
    ConnLine line = c.line;
    line.FollowEnds(c.start, c.end);
    EXPECT_EQ(line.RoutePoints(), c.route) << c.what;
  }
  EXPECT_TRUE(shaped.IsShaped());
  EXPECT_TRUE(bent.IsShaped());
  EXPECT_FALSE(Line({0, 10}, {100, 50}).IsShaped());
  EXPECT_FALSE(Line({0, 0}, {30, 100}).IsShaped());
  // A default route of five segments whose middle would lie at -1 has three.
  EXPECT_FALSE(Line({0, -1}, {30, -2}).IsShaped());
}

TEST(ConnLineRoute, BendsAndDragsStayInsideTheCoordinateRange) {
  constexpr std::int32_t kMax = kMaxCoordinate;
  constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
  struct Case {
    Point start, end;
    std::int32_t break1x, break2y, break3x;
  };
  // Bends are clamped in x: kMax + 20 becomes kMax. The halfway y is not, so two ends at kHigh
  // give kHigh.
  const Case cases[] = {
      {{kMax, 0}, {kMax, 4}, kMax, 2, kMax - 20},
      {{-kMax, 5}, {-kMax, 7}, -kMax + 20, 6, -kMax},
      {{-kMax, -kMax}, {kMax, kMax}, 0, -1, 0},
      {{kMax, kMax}, {-kMax, -kMax}, kMax, 0, -kMax},
      // Ends beyond the range, as no file or edit makes them: no overflow.
      {{kLow, kLow}, {kHigh, kHigh}, 0, -1, 0},
      {{kHigh, kHigh}, {kHigh, kHigh}, kMax, kHigh, kMax},
      {{kHigh, kLow}, {kLow, kLow}, kMax, kLow, -kMax},
  };
  for (const auto& c : cases) {
    const ConnLine line = Line(c.start, c.end);
    EXPECT_EQ(std::tie(line.break1x, line.break2y, line.break3x),
              std::tie(c.break1x, c.break2y, c.break3x))
        << c.start.x << "," << c.start.y << " -> " << c.end.x << "," << c.end.y;
  }
  // A line across all of int32 is hit where its bands lie; their edges do not overflow.
  ConnLine wide = Line({kLow, kLow}, {kHigh, kHigh});
  EXPECT_EQ(wide.HitTest(0, 0), 1);
  EXPECT_EQ(wide.hit_segment, 2);
  EXPECT_EQ(wide.HitTest(kHigh - 1, kHigh - 1), 1);
  EXPECT_EQ(wide.hit_segment, 3);
  EXPECT_EQ(wide.HitTest(kLow, kLow), 1);
  EXPECT_EQ(wide.hit_segment, 1);

  // Dragged segments stop at the edge.
  ConnLine five = Line({0, 0}, {30, 100});
  // Unlike the default route, a drag clamps y as well, so kLow ends as -kMax.
  for (int segment : {2, 3, 4}) {
    five.hit_segment = segment;
    five.DragHitSegment(kHigh, kLow);
  }
  EXPECT_EQ(std::tie(five.break1x, five.break2y, five.break3x), std::make_tuple(kMax, -kMax, kMax));
  // A line starts at the tip of its output's arrowhead, but never beyond the range.
  EXPECT_EQ(ConnLine::StartAtOutput({100, 60}), (Point{105, 60}));
  // The tip lies 5 to the right of the output, and kMax - 2 + 5 is cut to kMax.
  EXPECT_EQ(ConnLine::StartAtOutput({kMax - 2, -kMax}), (Point{kMax, -kMax}));
}

}  // namespace
}  // namespace tarn::testing
