/*
 * Checks PanelIndex against plain scans of the model's lists. RandomModel fills a model from a
 * seed, Scan walks the lists for the expected answer, and ExpectSameAnswers puts the same points
 * and rectangles to both and compares the results, order included. The later tests reuse these
 * parts: one edits the model under a standing index, one drives PanelEditor with presses, drops
 * and selection rectangles, and one drags a selection beside a twin model moved block by block.
 * Models and points come from one seeded generator, so adding or reordering a draw changes what
 * follows it.
 */
#include "editor/panel_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "editor/panel_drawing.h"
#include "editor/panel_editor.h"
#include "kinds/block_factory.h"
#include "model/command_history.h"
#include "model/model_commands.h"
#include "support/model_builder.h"

namespace tarn::testing {
namespace {

// Random models: blocks of random sizes (a few inverted or empty) that overlap, some far out or
// huge; lines with three and five segments, some running leftwards, some long.
class RandomModel {
 public:
  // Two objects with the same seed, asked the same things in the same order, give the same
  // numbers. The drag test builds its twin and its fresh model on this.
  explicit RandomModel(unsigned seed) : random_(seed) {}

  // Both ends are included, and low must not exceed high. Picking from a list with Int(0, size -
  // 1) therefore needs a list that is not empty.
  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool OneIn(int n) { return Int(1, n) == 1; }

  // `far`: also blocks far out in the coordinate range and lines of tens of thousands.
  void Fill(SimModel& model, int blocks, int lines, bool far) {
    for (int i = 0; i < blocks; ++i) {
      auto block = CreateBlock(0);
      block->DefineName(
          std::string(static_cast<std::size_t>(Int(1, 30)), static_cast<char>('a' + i % 26)));
      // The empty check comes first: without a block to copy, the pick below would ask for Int(0,
      // -1).
      if (!model.components.empty() && OneIn(6)) {
        // On top of another one: grips and rectangles in the same places; or a narrow twin
        // whose outputs lie where the other's do (of a huge block too).
        const TarnComponent& other = *model.components[static_cast<std::size_t>(
            Int(0, static_cast<int>(model.components.size()) - 1))];
        Rect rect = other.rect();
        // The right edge stays and the left one is set 30 before it: 100..200 becomes 170..200,
        // while a block narrower than 30 grows, 100..120 becoming 90..120.
        if (OneIn(2)) rect.left = other.rect().right - 30;
        block->DefineRect(rect);
        // The same variables in the same order, so that the grips of both blocks coincide and a
        // query has to report or rank several at one point.
        for (std::size_t k = 0; k < other.inputs().size(); ++k) {
          block->AddInput(nullptr, frontend, other.inputs()[k].name, 1001, 0);
        }
        for (std::size_t k = 0; k < other.outputs().size(); ++k) {
          block->AddOutput(nullptr, frontend, other.outputs()[k].name, 1001);
        }
        model.AddComponent(std::move(block));
        continue;
      }
      // With `far` false nothing is drawn here, so one seed gives different models for the two
      // values of `far`.
      const bool out = far && OneIn(40);
      // Stopping 1000 short of the limit keeps a far block of ordinary size, at most 200, inside
      // the coordinate range.
      const int x = out ? Int(-kMaxCoordinate, kMaxCoordinate - 1000) : Int(-300, 2500);
      const int y = out ? Int(-kMaxCoordinate, kMaxCoordinate - 1000) : Int(-300, 2000);
      // One width in 30 is -40 to 0, which gives an inverted or empty block; of the rest one in 30
      // is 2000 to 40000; the others are 20 to 200. Heights have no huge case.
      const int w = OneIn(30) ? Int(-40, 0) : OneIn(30) ? Int(2000, 40000) : Int(20, 200);
      const int h = OneIn(30) ? Int(-40, 0) : Int(20, 200);
      block->DefineRect({x, y, x + w, y + h});
      // The count is drawn once and then runs down, so three inputs are added as u3, u2, u1. Zero
      // is possible: some blocks have no inputs or no outputs.
      for (int k = Int(0, 4); k > 0; --k)
        block->AddInput(nullptr, frontend, "u" + std::to_string(k), 1001, 0);
      for (int k = Int(0, 3); k > 0; --k)
        block->AddOutput(nullptr, frontend, "y" + std::to_string(k), 1001);
      model.AddComponent(std::move(block));
    }
    for (int i = 0; i < lines; ++i) {
      // About one line in eight repeats an earlier one exactly. Both copies lie under the same
      // points, so a query has to list each by its own position.
      if (!model.connections.empty() && OneIn(8)) {
        model.AddConnection(model.connections[static_cast<std::size_t>(
            Int(0, static_cast<int>(model.connections.size()) - 1))]);
        continue;
      }
      ConnLine line;
      line.outport = "b" + std::to_string(i) + ".y";
      line.inport = "b" + std::to_string(i) + ".u";
      const int reach = far && OneIn(20) ? 30000 : 400;
      line.start_point = {Int(-300, 2500), Int(-300, 2000)};
      line.end_point = {line.start_point.x + Int(-reach, reach),
                        line.start_point.y + Int(-reach, reach)};
      // Needs both end points, and has to come before the breaks below, which replace part of the
      // route it sets.
      line.ResetRoute();
      if (OneIn(3)) {
        line.break1x = line.start_point.x + Int(-reach, reach);
        // Of the lines given breaks of their own, about half get a drawn break2y, a quarter keep
        // -1 and a quarter end with -2, so that both special values are tried.
        line.break2y = OneIn(2) ? -1 : line.start_point.y + Int(-reach, reach);
        line.break3x = line.end_point.x + Int(-reach, reach);
        if (line.break2y == -1 && OneIn(2)) line.break2y = -2;
      }
      model.AddConnection(line);
    }
  }

  // Points near what is there (grips, drop areas, corners, segments) and anywhere.
  Point NearSomething(const SimModel& model) {
    // More than the default grip size of 5, so the points fall on both sides of a grip area's
    // edges.
    const int jitter = 8;
    const auto near = [&](Point p) {
      return Point{p.x + Int(-jitter, jitter), p.y + Int(-jitter, jitter)};
    };
    // Blocks and lines get a quarter of the points each, and the remaining half (2 and 3) fall
    // anywhere. The model must hold at least one block and one line, or the picks below have an
    // empty range.
    switch (Int(0, 3)) {
      case 0: {
        const auto& block = *model.components[static_cast<std::size_t>(
            Int(0, static_cast<int>(model.components.size()) - 1))];
        const auto& variables = OneIn(2) ? block.inputs() : block.outputs();
        // A block may lack the kind of variable drawn; its lower left corner then stands in.
        if (!variables.empty()) {
          return near(
              variables[static_cast<std::size_t>(Int(0, static_cast<int>(variables.size()) - 1))]
                  .position);
        }
        return near({block.rect().left, block.rect().bottom});
      }
      case 1: {
        const auto& line = model.connections[static_cast<std::size_t>(
            Int(0, static_cast<int>(model.connections.size()) - 1))];
        const std::vector<Point> route = line.RoutePoints();
        // The last point of the route is left out (size - 2), so this is the start of some
        // segment. The route needs at least two points.
        const Point a = route[static_cast<std::size_t>(Int(0, static_cast<int>(route.size()) - 2))];
        return near(a);
      }
      default:
        return {Int(-400, 2600), Int(-400, 2100)};
    }
  }

  // One rectangle in 20 is empty and about as many span the whole coordinate range. The others
  // have a width of 0 to 900 and a height of 0 to 700, so they can be empty too.
  Rect AnyRect() {
    const int x = Int(-500, 2600), y = Int(-500, 2100);
    if (OneIn(20)) return {x, y, x, y};  // empty
    if (OneIn(20)) return {-kMaxCoordinate, -kMaxCoordinate, kMaxCoordinate, kMaxCoordinate};
    return {x, y, x + Int(0, 900), y + Int(0, 700)};
  }

  // Public because the tests pass it on to their own edits and editors once Fill has used it.
  RecordingFrontend frontend;

 private:
  std::mt19937 random_;
};

// The scans the panel makes without an index.
struct Scan {
  // A reference, not a copy: a Scan kept through edits and undos answers for the model as it
  // stands at each call.
  const SimModel& model;

  // The first match in list order wins: the lowest block, then its lowest variable. An output's
  // area lies to the right of its position: at (100, 50) with size 5 it spans 100 to 105 across
  // and 45 to 55 down.
  std::optional<PanelIndex::Grip> OutputGripAt(Point p, int size = 5) const {
    for (std::size_t i = 0; i < model.components.size(); ++i) {
      const auto& outputs = model.components[i]->outputs();
      for (std::size_t j = 0; j < outputs.size(); ++j) {
        const Point v = outputs[j].position;
        if (Rect{v.x, v.y - size, v.x + size, v.y + size}.Contains(p)) {
          return PanelIndex::Grip{i, j};
        }
      }
    }
    return std::nullopt;
  }
  // The mirror of the output's area, to the left of the position: at (100, 50) with size 5 it
  // spans 95 to 100 across. Every match is returned, by block and then by variable, and the drop
  // check in the editor test depends on that order.
  std::vector<std::pair<std::size_t, std::size_t>> InputsAt(Point p, int size = 5) const {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t i = 0; i < model.components.size(); ++i) {
      const auto& inputs = model.components[i]->inputs();
      for (std::size_t j = 0; j < inputs.size(); ++j) {
        const Point v = inputs[j].position;
        if (Rect{v.x - size, v.y - size, v.x, v.y + size}.Contains(p)) found.emplace_back(i, j);
      }
    }
    return found;
  }
  // In list order, so the last entry is the block on top; callers take back() for it.
  std::vector<std::size_t> BlocksAt(Point p) const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < model.components.size(); ++i) {
      if (model.components[i]->rect().Contains(p)) found.push_back(i);
    }
    return found;
  }
  // ConnLine::HitTest itself, on copies: it records the segment hit.
  std::vector<std::pair<std::size_t, int>> LinesAt(Point p) const {
    std::vector<std::pair<std::size_t, int>> found;
    for (std::size_t i = 0; i < model.connections.size(); ++i) {
      ConnLine line = model.connections[i];
      if (line.HitTest(p.x, p.y)) found.emplace_back(i, line.hit_segment);
    }
    return found;
  }
  // The same bands at another tolerance.
  std::vector<std::pair<std::size_t, int>> LinesAt(Point p, std::int32_t tolerance) const {
    std::vector<std::pair<std::size_t, int>> found;
    for (std::size_t i = 0; i < model.connections.size(); ++i) {
      // Room for the five segments a route can have. LineBands tells how many it filled, and no
      // band beyond that may be read.
      Box bands[5];
      const int n = LineBands(model.connections[i], tolerance, bands);
      for (int k = 0; k < n; ++k) {
        if (bands[k].Contains(p)) {
          // Segments are numbered from 1. Near a bend the point can lie in two neighbouring bands,
          // and the first one counts: in bands[1] and bands[2] it is segment 2.
          found.emplace_back(i, k + 1);
          break;
        }
      }
    }
    return found;
  }
  // Edges may touch those of `a`. The sides are sorted first because a block can be inverted: left
  // 120 and right 80 is judged as 80 to 120.
  std::vector<std::size_t> BlocksInside(Rect a) const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < model.components.size(); ++i) {
      const Rect& r = model.components[i]->rect();
      if (std::min(r.left, r.right) >= a.left && std::max(r.left, r.right) <= a.right &&
          std::min(r.top, r.bottom) >= a.top && std::max(r.top, r.bottom) <= a.bottom) {
        found.push_back(i);
      }
    }
    return found;
  }
  // BlockMeets is taken as the definition of meeting; what gets compared is whether the index
  // finds the same blocks by it.
  std::vector<std::size_t> BlocksMeeting(Rect a) const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < model.components.size(); ++i) {
      if (BlockMeets(*model.components[i], a)) found.push_back(i);
    }
    return found;
  }
  // From the route's points: a segment's pixels run from one point to the next, both included.
  std::vector<std::size_t> LinesMeeting(Rect a) const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < model.connections.size(); ++i) {
      const std::vector<Point> route = model.connections[i].RoutePoints();
      for (std::size_t k = 0; k + 1 < route.size(); ++k) {
        const Point p = route[k], q = route[k + 1];
        // The segment includes both its ends while the rectangle leaves out right and bottom,
        // hence the - 1. A segment from x 10 to 50 meets a rectangle from 50 to 60, as 50 <= 50,
        // but not one from 51. An empty rectangle, 30 to 30, gives at least 30 on the left and at
        // most 29 on the right, so it meets nothing.
        if (std::max(std::min(p.x, q.x), a.left) <= std::min(std::max(p.x, q.x), a.right - 1) &&
            std::max(std::min(p.y, q.y), a.top) <= std::min(std::max(p.y, q.y), a.bottom - 1)) {
          found.push_back(i);
          // One segment is enough; going on would list the line twice.
          break;
        }
      }
    }
    return found;
  }
};

// Pairs compare with == and print in a failure message. The order is kept, so a wrong order fails
// as well.
std::vector<std::pair<std::size_t, std::size_t>> Pairs(const std::vector<PanelIndex::Grip>& g) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const auto& grip : g) pairs.emplace_back(grip.block, grip.variable);
  return pairs;
}

std::vector<std::pair<std::size_t, int>> Pairs(const std::vector<PanelIndex::LineHit>& h) {
  std::vector<std::pair<std::size_t, int>> pairs;
  for (const auto& hit : h) pairs.emplace_back(hit.line, hit.segment);
  return pairs;
}

// The points on and just beside the edges of every rectangle, grip, drop area and band, where
// an index that files something in too few cells would miss it.
std::vector<Point> EdgePoints(const SimModel& model) {
  std::vector<Point> points;
  for (const auto& block : model.components) {
    const Rect& r = block->rect();
    // The last position inside and the first outside on each side: a block from 100 to 200 gives
    // 99, 100, 199 and 200. With the same for y this makes 16 points a block.
    for (const int x : {r.left - 1, r.left, r.right - 1, r.right}) {
      for (const int y : {r.top - 1, r.top, r.bottom - 1, r.bottom}) points.push_back({x, y});
    }
    for (const auto* variables : {&block->inputs(), &block->outputs()}) {
      for (const auto& v : *variables) {
        // These offsets follow from the default grip size of 5. For a variable at x 100 an input's
        // area is tried at 94, 95, 99 and 100, an output's at 99, 100, 104 and 105. Another
        // default size needs other offsets here, or the edges go untested.
        for (const int dx : {-6, -5, -1, 0, 4, 5}) {
          for (const int dy : {-6, -5, 4, 5})
            points.push_back({v.position.x + dx, v.position.y + dy});
        }
      }
    }
  }
  for (const auto& line : model.connections) {
    for (const Point& q : line.RoutePoints()) {
      // The same for the lines' bands, which reach 3 to each side of the route by default: just
      // outside, just inside, and again on the far side.
      for (const int d : {-4, -3, 2, 3}) {
        points.push_back({q.x + d, q.y});
        points.push_back({q.x, q.y + d});
      }
    }
  }
  return points;
}

// Every answer of the index against the scan, at `points` points and `rects` rectangles, and
// at the edge points.
void ExpectSameAnswers(const SimModel& model, const PanelIndex& index, RandomModel& random,
                       int points, int rects) {
  // Needs a model with at least one block, and a line as well when `points` is above zero. A
  // failed ASSERT leaves this function but not the test that called it, so a caller carries on
  // with its next step.
  const Scan scan{model};
  const std::vector<Point> edges = EdgePoints(model);
  for (const Point& p : edges) {
    SCOPED_TRACE(::testing::Message() << "at the edge point " << p.x << "," << p.y);
    const auto grip = index.OutputGripAt(p);
    const auto expected_grip = scan.OutputGripAt(p);
    ASSERT_EQ(grip.has_value(), expected_grip.has_value());
    // Whether there is a grip has been settled above, so a hit here means that both optionals hold
    // a value.
    if (grip) {
      ASSERT_EQ(grip->block, expected_grip->block);
    }
    ASSERT_EQ(Pairs(index.InputsAt(p)), scan.InputsAt(p));
    ASSERT_EQ(index.BlocksAt(p), scan.BlocksAt(p));
    ASSERT_EQ(Pairs(index.LinesAt(p)), scan.LinesAt(p));
  }
  for (int n = 0; n < points; ++n) {
    const Point p = random.NearSomething(model);
    SCOPED_TRACE(::testing::Message() << "at " << p.x << "," << p.y);
    const auto grip = index.OutputGripAt(p);
    const auto expected_grip = scan.OutputGripAt(p);
    ASSERT_EQ(grip.has_value(), expected_grip.has_value());
    if (grip) {
      ASSERT_EQ(grip->block, expected_grip->block);
      ASSERT_EQ(grip->variable, expected_grip->variable);
    }
    ASSERT_EQ(Pairs(index.InputsAt(p)), scan.InputsAt(p));
    const std::vector<std::size_t> blocks = scan.BlocksAt(p);
    ASSERT_EQ(index.BlocksAt(p), blocks);
    // The block on top is the last one in the list, or none where no block holds the point.
    ASSERT_EQ(index.TopmostBlockAt(p),
              blocks.empty() ? std::nullopt : std::optional<std::size_t>(blocks.back()));
    const auto lines = scan.LinesAt(p);
    ASSERT_EQ(Pairs(index.LinesAt(p)), lines);
    // Ties the two line scans together: at the default tolerance the bands must give what
    // ConnLine::HitTest gives. The loop over other tolerances below, where HitTest has no say,
    // rests on this.
    ASSERT_EQ(scan.LinesAt(p, kLineHitTolerance), lines);
    // LineAt has to agree with the end of the full list, as the last line lies on top.
    const auto last = index.LineAt(p);
    ASSERT_EQ(last.has_value(), !lines.empty());
    if (last) {
      ASSERT_EQ(last->line, lines.back().first);
      ASSERT_EQ(last->segment, lines.back().second);
    }
    // As a zoom scales the grips and the tolerance.
    for (const int size : {0, 1, 17, 60}) {
      // Size 0 leaves a grip no width, while 17 and 60 reach well past the default 5, so the index
      // has to find grips whose positions are far from the point.
      const auto sized = index.OutputGripAt(p, size);
      const auto expected_sized = scan.OutputGripAt(p, size);
      ASSERT_EQ(sized.has_value(), expected_sized.has_value()) << "size " << size;
      if (sized) {
        ASSERT_EQ(sized->block, expected_sized->block);
        ASSERT_EQ(sized->variable, expected_sized->variable);
      }
      ASSERT_EQ(Pairs(index.InputsAt(p, size)), scan.InputsAt(p, size)) << "size " << size;
    }
    // Like the sizes above, from no width at all to twenty times the default reach, where one
    // point can lie in the bands of many lines.
    for (const std::int32_t tolerance : {0, 1, 12, 60}) {
      const auto wide = scan.LinesAt(p, tolerance);
      ASSERT_EQ(Pairs(index.LinesAt(p, tolerance)), wide) << "tolerance " << tolerance;
      const auto top = index.LineAt(p, tolerance);
      ASSERT_EQ(top.has_value(), !wide.empty());
      if (top) {
        ASSERT_EQ(top->line, wide.back().first);
      }
    }
  }
  // Around everything, or short of it on one side.
  Box all = DrawnBounds(*model.components[0]);
  // Joins the drawn bounds of all blocks, starting from those of the first, which is why the model
  // may not be empty.
  for (const auto& block : model.components) {
    const Box b = DrawnBounds(*block);
    all = {std::min(all.left, b.left), std::min(all.top, b.top), std::max(all.right, b.right),
           std::max(all.bottom, b.bottom)};
  }
  // Lines can run outside all blocks. The + 1 turns a point's own pixel into a bound that is left
  // out: a point at x 50 needs a right edge of 51.
  for (const auto& line : model.connections) {
    for (const Point& p : line.RoutePoints()) {
      all = {std::min<std::int64_t>(all.left, p.x), std::min<std::int64_t>(all.top, p.y),
             std::max<std::int64_t>(all.right, p.x + 1),
             std::max<std::int64_t>(all.bottom, p.y + 1)};
    }
  }
  // The bounds are worked out in 64 bits and may leave the 32-bit range of a Rect. Clamping keeps
  // 3000000000 at 2147483647, where a bare cast would turn it negative.
  const auto narrow = [](std::int64_t c) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(c, INT32_MIN, INT32_MAX));
  };
  const Rect around{narrow(all.left), narrow(all.top), narrow(all.right), narrow(all.bottom)};
  std::vector<Rect> areas = {around};
  for (const int by : {1, 150}) {
    for (int side = 0; side < 4; ++side) {
      // One side of the full rectangle moves inwards by 1 or 150, so what touches that side is cut
      // off. The nested conditional yields the field itself, which the += then changes; left and
      // top grow, right and bottom shrink. With the full rectangle this makes nine areas before
      // the random ones.
      Rect a = around;
      (side == 0   ? a.left
       : side == 1 ? a.top
       : side == 2 ? a.right
                   : a.bottom) += side < 2 ? by : -by;
      areas.push_back(a);
    }
  }
  for (int n = 0; n < rects; ++n) areas.push_back(random.AnyRect());
  for (const Rect& a : areas) {
    SCOPED_TRACE(::testing::Message()
                 << "in " << a.left << "," << a.top << "," << a.right << "," << a.bottom);
    ASSERT_EQ(index.BlocksInside(a), scan.BlocksInside(a));
    ASSERT_EQ(index.BlocksMeeting(a), scan.BlocksMeeting(a));
    ASSERT_EQ(index.LinesMeeting(a), scan.LinesMeeting(a));
  }
}

// The parameters are the seed and whether the model also has far blocks and long lines.
class PanelIndexTest : public ::testing::TestWithParam<std::tuple<unsigned, bool>> {};

TEST_P(PanelIndexTest, AnswersAsTheScansOfTheListsDo) {
  const auto [seed, far] = GetParam();
  RandomModel random(seed);
  SimModel model;
  random.Fill(model, 150, 150, far);
  const PanelIndex index(model);
  ExpectSameAnswers(model, index, random, 2000, 300);
}

// Three seeds, each with and without the far parts: six runs.
INSTANTIATE_TEST_SUITE_P(Seeds, PanelIndexTest,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u), ::testing::Bool()));

// Everything the panel draws for a block lies inside its drawn bounds, so culling by them loses
// no pixel (texts are checked by their boxes; the painter may widen a caption).
TEST(PanelIndex, DrawnBoundsHoldWhatIsDrawnForABlock) {
  RandomModel random(9);
  SimModel model;
  // No lines, so that the display list holds items of blocks and nothing else; the counting below
  // relies on it.
  random.Fill(model, 200, 0, true);
  const DisplayList list = DrawModel(model);
  std::size_t block = 0;
  for (std::size_t k = 0; k < list.items.size(); ++k) {
    const DrawItem& item = list.items[k];
    // A rectangle opens the items of the next block, and the first item belongs to block 0. Kinds
    // in the order rectangle, text, rectangle, polyline thus give blocks 0, 0, 1, 1. This holds as
    // long as each block draws exactly one rectangle, before its other items.
    if (item.kind == DrawItem::Kind::Rectangle && k > 0) ++block;
    const Box bounds = DrawnBounds(*model.components[block]);
    const auto inside = [&](std::int64_t x, std::int64_t y) {
      return bounds.left <= x && x < bounds.right && bounds.top <= y && y < bounds.bottom;
    };
    SCOPED_TRACE(::testing::Message() << "item " << k << " of block " << block);
    if (item.kind == DrawItem::Kind::Polyline) {
      for (const Point& p : item.points) ASSERT_TRUE(inside(p.x, p.y));
    } else {
      const Rect& r = item.rect;
      // A clipped text in a box of no width is not drawn.
      if (item.kind == DrawItem::Kind::Text && !(item.flags & kTextNoClip) && r.Width() <= 0) {
        continue;
      }
      // Sorted, since the rectangle of an inverted block has its right edge before its left one.
      const std::int64_t left = std::min(r.left, r.right), top = std::min(r.top, r.bottom);
      const std::int64_t right = std::max(r.left, r.right), bottom = std::max(r.top, r.bottom);
      ASSERT_TRUE(inside(left, top));
      // The last pixel inside. For a rectangle of no width, left and right both 40, this asks for
      // 39, so the bounds need a margin there.
      ASSERT_TRUE(inside(right - 1, bottom - 1));
      // A text starts at the top of its box and may be taller than it.
      if (item.kind == DrawItem::Kind::Text) {
        ASSERT_TRUE(inside(left, top + 24));
      }
    }
  }
}

// The index is a cache: whatever edits the geometry moves the model's revision on, and the next
// query sees the edit.
TEST(PanelIndex, FollowsEveryEditOfTheModel) {
  RandomModel random(5);
  SimModel model;
  CommandHistory history;
  random.Fill(model, 60, 60, false);
  // A block without lines, so that no line's update tells of its edits.
  auto& lonely = AddBlock(model, random.frontend, 0, "lonely", {{"u"}}, {"y"});
  // Made once and kept through all the edits below. The test never rebuilds it, so whatever
  // renewal is needed has to happen within the queries.
  const PanelIndex index(model);
  ExpectSameAnswers(model, index, random, 200, 20);
  // Looked up at each call, as the edits before it reorder the list and a stored number could
  // point at another block.
  const auto lonely_at = [&] { return model.IndexOf(lonely); };
  // The entries run in this order on one model, each starting from what the last one left.
  // `lonely` is still used after its removal is undone, so the undo has to bring back the same
  // object.
  const struct {
    const char* what;
    std::function<void()> edit;
  } edits[] = {
      {"moved", [&] { lonely.MoveBy(&model, 300, 200); }},
      {"an input added", [&] { lonely.AddInput(&model, random.frontend, "v", 1001, 0); }},
      {"renamed to a long name",
       [&] { lonely.Rename(&model, random.frontend, std::string(200, 'n')); }},
      {"a drag recorded and undone",
       [&] {
         // Made before the move and recorded after it, so that the command covers the change
         // between the two.
         GeometryEdit drag(model, {&lonely}, {});
         lonely.MoveBy(&model, -500, 40);
         drag.Record(history);
         // Queried between the move and its undo, so that the index takes in the moved state.
         // Without this the geometry would end where it began, and an index that missed both
         // changes would pass.
         ExpectSameAnswers(model, index, random, 200, 20);
         history.Undo();
       }},
      {"a rename undone",
       [&] {
         EditBlock(model, history, lonely, [&] { lonely.Rename(&model, random.frontend, "x"); });
         ExpectSameAnswers(model, index, random, 200, 20);
         history.Undo();
       }},
      {"brought to the front", [&] { BringToFront(model, history, *model.components[0]); }},
      {"removed with others and back",
       [&] {
         Removal removal(model);
         removal.RemoveBlocks({0, 5, lonely_at()});
         removal.Record(history);
         ExpectSameAnswers(model, index, random, 200, 20);
         history.Undo();
       }},
      {"a segment set",
       [&] {
         // A copy is changed and handed back through SetLine, which lets the model notice; writing
         // to the field in the list would tell it nothing.
         ConnLine line = model.connections[3];
         line.break1x += 250;
         model.SetLine(3, line);
       }},
      {"a segment dragged in the panel",
       [&] {
         PanelEditor editor(model, history, random.frontend);
         // Left over selections would make the drag act on other lines too.
         for (auto& l : model.connections) l.selected = 0;
         for (auto& line : model.connections) {
           // DragSegment gets just a position, so the line and its segment have to be marked
           // beforehand, as a press on it would do.
           if (!line.IsThreeSegment()) continue;
           line.selected = 1;
           line.hit_segment = 2;  // the middle, upright segment
           ASSERT_TRUE(editor.DragSegment(line.break1x + 77, line.start_point.y));
           line.selected = 0;
           return;
         }
         FAIL() << "no line of three segments";
       }},
      {"a rectangle set in place",
       [&] {
         // The rectangle reaches 400 further left while the grips stay where they are, so the two
         // have to be indexed from their own places.
         Rect moved = lonely.rect();
         moved.left -= 400;
         std::vector<Point> inputs, outputs;
         for (const auto& v : lonely.inputs()) inputs.push_back(v.position);
         for (const auto& v : lonely.outputs()) outputs.push_back(v.position);
         lonely.RestorePlaces(moved, inputs, outputs);
         // RestorePlaces is not given the model and cannot move its revision on; without Touch the
         // index would keep the old rectangle.
         model.Touch();
       }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    const std::uint64_t before = model.revision();
    e.edit();
    // An undo needs a new number too, although it restores an earlier geometry: going back to the
    // old revision would hide what was queried in between. EXPECT lets the comparison below run
    // even when this fails.
    EXPECT_NE(model.revision(), before);
    ExpectSameAnswers(model, index, random, 300, 30);
  }
  // Selecting is no edit of the geometry: nothing to rebuild.
  const std::uint64_t now = model.revision();
  for (auto& block : model.components) block->selected = 1;
  EXPECT_EQ(model.revision(), now);
}

// A random model whose lines also join real variables, so that the lines between selected
// blocks mean something.
void FillJoined(SimModel& model, RandomModel& random, bool far) {
  // The 80 tries add at most 80 lines, since a pick without an output or an input is skipped. Both
  // picks may be the same block. The model has to be filled first, as blocks are drawn from it.
  random.Fill(model, 150, 120, far);
  for (int n = 0; n < 80; ++n) {
    const auto pick = [&] {
      return model
          .components[static_cast<std::size_t>(
              random.Int(0, static_cast<int>(model.components.size()) - 1))]
          .get();
    };
    const TarnComponent* from = pick();
    const TarnComponent* to = pick();
    if (from->outputs().empty() || to->inputs().empty()) continue;
    Connect(model, from->OutputReference(0),
            to->InputReference(static_cast<std::size_t>(
                random.Int(0, static_cast<int>(to->inputs().size()) - 1))));
  }
}

// One digit for each block, a space, then one for each line, so line i is found at
// components.size() + 1 + i. Three blocks and two lines with the second block and the first line
// selected give "010 10".
std::string Selection(const SimModel& model) {
  std::string s;
  for (const auto& block : model.components) s += block->selected == 1 ? '1' : '0';
  s += ' ';
  for (const auto& line : model.connections) s += line.selected == 1 ? '1' : '0';
  return s;
}

// Leaves hit_segment as it is, so after this a line may still carry the segment of an earlier
// press.
void ClearSelection(SimModel& model) {
  for (auto& block : model.components) block->selected = 0;
  for (auto& line : model.connections) line.selected = 0;
}

// What a selection rectangle selects by a scan: the blocks wholly inside (besides those selected
// before), and once it took in one, the lines between selected blocks.
std::string BoxSelection(const SimModel& model, const std::string& before, Rect box) {
  const Scan scan{model};
  std::string s = before;
  bool added = false;
  for (const std::size_t i : scan.BlocksInside(box)) {
    // Blocks that were selected already do not count: if the rectangle holds none but those,
    // `before` comes back unchanged and no line is added.
    added = added || s[i] == '0';
    s[i] = '1';
  }
  if (!added) return s;
  std::set<std::string> inputs, outputs;
  for (std::size_t i = 0; i < model.components.size(); ++i) {
    // Goes by the expected string and not by the model's flags, so blocks selected before the
    // rectangle count as well.
    if (s[i] != '1') continue;
    const TarnComponent& block = *model.components[i];
    for (std::size_t v = 0; v < block.inputs().size(); ++v) inputs.insert(block.InputReference(v));
    for (std::size_t v = 0; v < block.outputs().size(); ++v) {
      outputs.insert(block.OutputReference(v));
    }
  }
  for (std::size_t i = 0; i < model.connections.size(); ++i) {
    const ConnLine& line = model.connections[i];
    // Both ends must belong to selected blocks; a line leading out of the selection stays as it
    // was.
    if (inputs.count(line.inport) != 0 && outputs.count(line.outport) != 0) {
      s[model.components.size() + 1 + i] = '1';
    }
  }
  return s;
}

class PanelEditorHits : public ::testing::TestWithParam<std::tuple<unsigned, double>> {};

// The editor's presses, clicks, drops and rectangles at a zoom find what scans of the lists find,
// with the grips and bands their size in pixels.
TEST_P(PanelEditorHits, AnswerAsTheScansOfTheListsDo) {
  // Ordinary variables, because `scaled` captures the zoom and lambdas may not capture structured
  // bindings before C++20.
  const unsigned seed = std::get<0>(GetParam());
  const double zoom = std::get<1>(GetParam());
  RandomModel random(seed);
  SimModel model;
  FillJoined(model, random, seed % 2 == 0);
  CommandHistory history;
  PanelEditor editor(model, history, random.frontend);
  editor.scale = zoom;
  const Scan scan{model};
  // From pixels to model units, rounded and at least 1: a grip of 5 is 50 at zoom 0.1 and 2 at
  // 2.5, and a band of 3 at zoom 4 gives 0.75, so 1. The scans use the same reach as the editor.
  const auto scaled = [&](int size) {
    return static_cast<int>(std::max(1L, std::lround(size / zoom)));
  };
  const int grip = scaled(5), band = scaled(3);
  // Each round clears the selection and undoes the lines it added, so all rounds run on the same
  // lists.
  for (int n = 0; n < 600; ++n) {
    const Point p = random.NearSomething(model);
    SCOPED_TRACE(::testing::Message() << "at " << p.x << "," << p.y << " zoom " << zoom);
    const bool ctrl = random.OneIn(4);
    ClearSelection(model);
    std::string expected = Selection(model);
    const auto grip_hit = scan.OutputGripAt(p, grip);
    const std::vector<std::size_t> blocks = scan.BlocksAt(p);
    const auto lines = scan.LinesAt(p, band);
    const std::size_t lines_at = model.components.size() + 1;
    PanelMode mode = PanelMode::Box;
    // -1 marks lines this press should not hit; their hit_segment is not checked, as it may come
    // from an earlier round.
    std::vector<int> segments(model.connections.size(), -1);
    // The order of the cases is the precedence under test: a grip before everything, even with
    // ctrl, then blocks, then lines. Over a grip no selection is expected.
    if (grip_hit) {
      mode = PanelMode::Connect;
    } else if (ctrl) {
      // With ctrl the press takes all blocks and lines at the point, not just the top one.
      for (const std::size_t i : blocks) expected[i] = '1';
      for (const auto& [i, segment] : lines) {
        expected[lines_at + i] = '1';
        segments[i] = segment;
      }
      if (!blocks.empty() || !lines.empty()) mode = PanelMode::Select;
    } else if (!blocks.empty()) {
      expected[blocks.back()] = '1';
      mode = PanelMode::Select;
    } else if (!lines.empty()) {
      // The line on top, with the lines of its output that run through p.
      const std::string& outport = model.connections[lines.back().first].outport;
      for (const auto& [i, segment] : lines) {
        if (model.connections[i].outport != outport) continue;
        expected[lines_at + i] = '1';
        segments[i] = segment;
      }
      mode = PanelMode::MoveSegment;
    }
    editor.LeftButtonDown(p, false, ctrl);
    ASSERT_EQ(editor.mode, mode);
    if (grip_hit) {
      ASSERT_EQ(editor.drag_source,
                model.components[grip_hit->block]->OutputReference(grip_hit->variable));
    }
    ASSERT_EQ(Selection(model), expected);
    for (std::size_t i = 0; i < segments.size(); ++i) {
      if (segments[i] >= 0) {
        ASSERT_EQ(model.connections[i].hit_segment, segments[i]);
      }
    }
    // A drop there joins the inputs whose areas hold it, until one that has a line.
    const std::size_t count = model.connections.size();
    // Released where it was pressed, so the drop is at p itself. Without a grip under p it must
    // add no line.
    editor.LeftButtonUp();
    if (grip_hit) {
      std::vector<std::string> joined;
      for (const auto& [i, v] : scan.InputsAt(p, grip)) {
        const std::string inport = model.components[i]->InputReference(v);
        // Searches the lines from before the drop, since those just added would make their own
        // inputs look taken. If the inputs A, B and C are hit and B has a line, A is joined and C
        // is not reached.
        if (std::any_of(model.connections.begin(),
                        model.connections.begin() + static_cast<std::ptrdiff_t>(count),
                        [&](const ConnLine& line) { return line.inport == inport; })) {
          break;
        }
        joined.push_back(inport);
      }
      std::vector<std::string> added;
      for (std::size_t k = count; k < model.connections.size(); ++k) {
        added.push_back(model.connections[k].inport);
      }
      ASSERT_EQ(added, joined);
      // A single undo has to take back all the lines of the drop. With none added there is no
      // command of this round, and an undo would reach for something else.
      if (!added.empty()) history.Undo();
    }
    ASSERT_EQ(model.connections.size(), count);
    TarnComponent* const top = blocks.empty() ? nullptr : model.components[blocks.back()].get();
    ASSERT_EQ(editor.RightButtonDown(p), top);
  }
  // Rectangles from empty space, plain and adding to a selection.
  for (int n = 0; n < 200; ++n) {
    const Rect r = random.AnyRect();
    const Point from{r.left, r.top}, to{r.right, r.bottom};
    // A press on a grip, block or line would start something other than a rectangle.
    if (scan.OutputGripAt(from, grip) || !scan.BlocksAt(from).empty() ||
        !scan.LinesAt(from, band).empty()) {
      continue;
    }
    SCOPED_TRACE(::testing::Message()
                 << "rectangle " << r.left << "," << r.top << "," << r.right << "," << r.bottom);
    const bool ctrl = random.OneIn(2);
    ClearSelection(model);
    if (ctrl) {
      for (auto& block : model.components) block->selected = random.OneIn(5) ? 1 : 0;
      for (auto& line : model.connections) line.selected = random.OneIn(5) ? 1 : 0;
    }
    // Taken before the press: with ctrl it is the selection to be kept, otherwise all zeros.
    const std::string before = Selection(model);
    editor.LeftButtonDown(from, false, ctrl);
    ASSERT_EQ(editor.mode, PanelMode::Box);
    // Through a point on the way, so that what it no longer holds goes back.
    editor.MouseMove({(from.x + to.x) / 2, to.y}, true);
    editor.MouseMove(to, true);
    // Read while the button is still down, as the release ends the rectangle.
    const Rect box = *editor.SelectionBox();
    editor.LeftButtonUp();
    ASSERT_EQ(Selection(model), BoxSelection(model, before, box));
  }
}

INSTANTIATE_TEST_SUITE_P(Zooms, PanelEditorHits,
                         ::testing::Combine(::testing::Values(1u, 2u),
                                            ::testing::Values(0.1, 0.5, 1.0, 2.5, 4.0)));

// A drag of a selection moves its blocks and the ends of their lines as each block's MoveBy does
// after the selection's shift is limited to the range, step by step.
TEST(PanelEditorDrag, MovesAsTheBlocksOwnMovesDo) {
  for (const unsigned seed : {3u, 4u}) {
    // The same seed twice gives two equal models. From here on `random` alone draws, and its
    // choice of selection is copied to the twin.
    RandomModel random(seed), twin_random(seed);
    SimModel model, twin;
    FillJoined(model, random, true);
    FillJoined(twin, twin_random, true);
    for (std::size_t i = 0; i < model.components.size(); ++i) {
      const int selected = random.OneIn(3) ? 1 : 0;
      model.components[i]->selected = selected;
      twin.components[i]->selected = selected;
    }
    // A selected block that holds no grip and no line at its middle, to press on.
    CommandHistory history;
    PanelEditor editor(model, history, random.frontend);
    std::optional<Point> press;
    for (const auto& block : model.components) {
      if (block->selected != 1) continue;
      const Point c{(block->rect().left + block->rect().right) / 2,
                    (block->rect().top + block->rect().bottom) / 2};
      editor.LeftButtonDown(c, false, false);
      if (editor.mode == PanelMode::Select &&
          editor.index().TopmostBlockAt(c) == model.IndexOf(*block)) {
        press = c;
        break;
      }
      editor.LeftButtonUp();
      // A press that landed on something else may have changed the selection; the twin still has
      // the original one.
      for (std::size_t i = 0; i < model.components.size(); ++i) {
        model.components[i]->selected = twin.components[i]->selected;
      }
    }
    ASSERT_TRUE(press) << "seed " << seed;
    for (auto& line : twin.connections) line.selected = 0;  // the press cleared them
    Point at = *press;
    for (const Point by : {Point{7, -3}, Point{-250, 40}, Point{kMaxCoordinate, 0},
                           Point{0, -kMaxCoordinate}, Point{-kMaxCoordinate, kMaxCoordinate}}) {
      // Added in 64 bits, so the sum cannot overflow before it is clamped. The steps build on each
      // other, and the last three push far enough to run into the range's limits.
      at = {ClampCoordinate(std::int64_t{at.x} + by.x), ClampCoordinate(std::int64_t{at.y} + by.y)};
      // Read before the move, which updates it; the shift is the way from here to the new
      // position.
      const Point last = editor.last_point;
      editor.MouseMove(at, true);
      std::optional<Rect> extent;
      // The box around all selected blocks, worked out before any of them moves. It has a value
      // afterwards, as the block pressed on is selected.
      for (const auto& block : twin.components) {
        if (block->selected != 1) continue;
        const Rect e = block->Extent();
        extent = !extent
                     ? e
                     : Rect{std::min(extent->left, e.left), std::min(extent->top, e.top),
                            std::max(extent->right, e.right), std::max(extent->bottom, e.bottom)};
      }
      // One limited shift for the whole selection, so that the blocks keep their distances when
      // one of them reaches the limit.
      const std::int32_t dx = LimitShift(std::int64_t{at.x} - last.x, extent->left, extent->right);
      const std::int32_t dy = LimitShift(std::int64_t{at.y} - last.y, extent->top, extent->bottom);
      const std::vector<ConnLine> lines_before = twin.connections;
      for (auto& block : twin.components) {
        if (block->selected == 1 && (dx != 0 || dy != 0)) block->MoveBy(&twin, dx, dy);
      }
      // A line between two moved blocks follows both its ends at once.
      for (std::size_t i = 0; i < lines_before.size(); ++i) {
        // MoveBy shifts the two ends one after the other, and the route would be adapted twice. It
        // is therefore taken again from the old line with both new ends: (0, 0) to (100, 50) moved
        // by (7, -3) goes straight to (7, -3) and (107, 47). Lines with an end that stayed keep
        // what MoveBy gave them.
        ConnLine& now = twin.connections[i];
        if (now.start_point == lines_before[i].start_point ||
            now.end_point == lines_before[i].end_point) {
          continue;
        }
        ConnLine both = lines_before[i];
        both.FollowEnds(now.start_point, now.end_point);
        now = both;
      }
      for (std::size_t i = 0; i < model.components.size(); ++i) {
        ASSERT_TRUE(
            SameState(CaptureBlock(*model.components[i]), CaptureBlock(*twin.components[i])))
            << "block " << i;
      }
      for (std::size_t i = 0; i < model.connections.size(); ++i) {
        const ConnLine &a = model.connections[i], &b = twin.connections[i];
        ASSERT_TRUE(SameLine(a, b)) << "line " << i;
        ASSERT_EQ(a.break3x, b.break3x) << "line " << i;
      }
    }
    // One command, which takes all of it back.
    editor.LeftButtonUp();
    // All five moves lie between one press and one release.
    ASSERT_EQ(history.undo_count(), 1u);
    history.Undo();
    // The twin has moved along, so the starting state is built anew from the seed to compare the
    // undone model with.
    SimModel fresh;
    RandomModel fresh_random(seed);
    FillJoined(fresh, fresh_random, true);
    for (std::size_t i = 0; i < model.components.size(); ++i) {
      ASSERT_TRUE(
          SameState(CaptureBlock(*model.components[i]), CaptureBlock(*fresh.components[i])));
    }
    for (std::size_t i = 0; i < model.connections.size(); ++i) {
      ASSERT_TRUE(SameLine(model.connections[i], fresh.connections[i]));
    }
  }
}

}  // namespace
}  // namespace tarn::testing
