#include "editor/block_handles.h"

#include <gtest/gtest.h>

namespace tarn::testing {
namespace {

constexpr std::int32_t kMax = kMaxCoordinate;

TEST(BlockHandles, SitInsideTheCornersAndEdgeMiddlesAndShrinkWithTheBlock) {
  const std::array<Rect, 8> handles = HandleRects({0, 0, 100, 120}, 6);
  EXPECT_EQ(handles, (std::array<Rect, 8>{Rect{0, 0, 6, 6},
                                          {47, 0, 53, 6},
                                          {94, 0, 100, 6},
                                          {94, 57, 100, 63},
                                          {94, 114, 100, 120},
                                          {47, 114, 53, 120},
                                          {0, 114, 6, 120},
                                          {0, 57, 6, 63}}));
  // On a small block (or at a small zoom) a third of the block at most, so that its middle
  // stays free; a rectangle a file holds back to front has its handles where they belong.
  EXPECT_EQ(HandleRects({0, 0, 20, 20}, 30)[4], (Rect{14, 14, 20, 20}));
  EXPECT_EQ(HandleRects({100, 120, 0, 0}, 6), handles);

  EXPECT_EQ(HandleAt({0, 0, 100, 120}, 6, {99, 119}), Handle::BottomRight);
  EXPECT_EQ(HandleAt({0, 0, 100, 120}, 6, {0, 60}), Handle::Left);
  for (const Point p : {Point{50, 60}, Point{100, 60}, Point{-1, 0}, Point{20, 3}}) {
    EXPECT_FALSE(HandleAt({0, 0, 100, 120}, 6, p)) << p.x << "," << p.y;
  }
}

TEST(BlockHandles, ADragMovesTheHeldEdgesDownToTheLeastSizeAndWithinTheRange) {
  const struct {
    Rect start;
    Handle handle;
    std::int64_t dx, dy;
    Rect expected;
  } cases[] = {
      {{100, 100, 200, 220}, Handle::BottomRight, 50, 30, {100, 100, 250, 250}},
      {{100, 100, 200, 220}, Handle::TopLeft, -10, -20, {90, 80, 200, 220}},
      // An edge handle ignores the other direction.
      {{100, 100, 200, 220}, Handle::Bottom, 50, 10, {100, 100, 200, 230}},
      {{100, 100, 200, 220}, Handle::Left, 30, 99, {130, 100, 200, 220}},
      // Past the opposite edge: the least size, the opposite edge staying.
      {{100, 100, 200, 220}, Handle::Top, 0, 1000, {100, 190, 200, 220}},
      {{100, 100, 200, 220}, Handle::Right, -1000, 0, {100, 100, 120, 220}},
      {{100, 100, 200, 220}, Handle::BottomLeft, 1000, -1000, {180, 100, 200, 130}},
      // A block smaller than that grows to it at the first move; one back to front is turned.
      {{0, 0, 10, 10}, Handle::BottomRight, 0, 0, {0, 0, 20, 30}},
      {{200, 220, 100, 100}, Handle::TopRight, 5, 0, {100, 100, 205, 220}},
      // The coordinate range holds the edges, even where that leaves less than the least size.
      {{100, 100, 200, 220}, Handle::BottomRight, 3LL * kMax, 3LL * kMax, {100, 100, kMax, kMax}},
      {{100, 100, 200, 220}, Handle::TopLeft, -3LL * kMax, -3LL * kMax, {-kMax, -kMax, 200, 220}},
      {{kMax - 10, 0, kMax, 100}, Handle::Right, 50, 0, {kMax - 10, 0, kMax, 100}},
      {{kMax - 10, 0, kMax, 100}, Handle::Left, 50, 0, {kMax - 20, 0, kMax, 100}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResizedRect(c.start, c.handle, c.dx, c.dy, 20, 30), c.expected)
        << "handle " << static_cast<int>(c.handle) << " by " << c.dx << "," << c.dy;
  }
}

}  // namespace
}  // namespace tarn::testing
