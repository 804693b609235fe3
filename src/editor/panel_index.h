#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/sim_model.h"

namespace tarn {

// Half the width of a line's band for hit tests, as ConnLine::HitTest has it, in model units.
inline constexpr std::int32_t kLineHitTolerance = 3;
// The width and half the height of an output's grip (its arrowhead) and of an input's drop
// area, in model units at 100 %.
inline constexpr std::int32_t kGripSize = 5;

// A rectangle in 64 bits: bounds and bands may reach past the coordinate range.
struct Box {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;   // exclusive
  std::int64_t bottom = 0;  // exclusive
  friend bool operator==(const Box&, const Box&) = default;

  bool Contains(Point p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
  // Whether the two share a point; an empty box shares none.
  bool Meets(const Box& o) const {
    return std::max(left, o.left) < std::min(right, o.right) &&
           std::max(top, o.top) < std::min(bottom, o.bottom);
  }
};

// Everything the panel draws for a block (outline, arrowheads, caption, labels), with texts
// estimated generously, since their size is known only to the painter.
Box DrawnBounds(const TarnComponent& block);
// Whether the panel draws anything of the block inside `area`.
bool BlockMeets(const TarnComponent& block, Rect area);
// Whether a segment of the line's route, one pixel wide, has a pixel inside `area`.
bool LineMeets(const ConnLine& line, Rect area);
// The bands of the segments of a line without bends, as ConnLine::HitTest uses them with
// `tolerance` instead of 3. Returns their number, 3 or 5.
int LineBands(const ConnLine& line, std::int32_t tolerance, Box (&bands)[5]);

// A uniform grid over a model's blocks (by their drawn bounds) and line segments, which answers
// the panel's hit tests and culling at the cost of what lies near the point or inside the
// rectangle asked about. Every answer is what a scan of the lists would give: the winners and
// orders are those of the lists.
//
// The index is a cache of the model's geometry. It is rebuilt, in one linear pass, by the first
// query after the model's revision() moved on; edits between two queries cost nothing here.
// Queries are for one thread (they stamp what they visited).
class PanelIndex {
 public:
  explicit PanelIndex(const SimModel& model) : model_(model) {}

  const SimModel& model() const { return model_; }

  // A block's output or input, by their places.
  struct Grip {
    std::size_t block;
    std::size_t variable;
  };
  // The output whose grip holds p, in the first block of the list that has one. A zoom scales
  // `size` (and the tolerances below) so that they keep their size on the screen.
  std::optional<Grip> OutputGripAt(Point p, std::int32_t size = kGripSize) const;
  // The inputs whose drop areas hold p, in block order, then in each block's order.
  std::vector<Grip> InputsAt(Point p, std::int32_t size = kGripSize) const;
  // The last block of the list (the topmost) whose rectangle holds p.
  std::optional<std::size_t> TopmostBlockAt(Point p) const;
  // Every block whose rectangle holds p, ascending.
  std::vector<std::size_t> BlocksAt(Point p) const;

  struct LineHit {
    std::size_t line;
    int segment;  // from 1, as ConnLine::hit_segment
  };
  // The last line of the list with a band holding p, and its first such segment.
  std::optional<LineHit> LineAt(Point p, std::int32_t tolerance = kLineHitTolerance) const;
  // Every line with a band holding p, ascending.
  std::vector<LineHit> LinesAt(Point p, std::int32_t tolerance = kLineHitTolerance) const;

  // Blocks whose rectangle lies wholly inside `area`, ascending.
  std::vector<std::size_t> BlocksInside(Rect area) const;
  // Blocks (BlockMeets) and lines (LineMeets) that meet `area`, ascending: what to draw of it.
  std::vector<std::size_t> BlocksMeeting(Rect area) const;
  std::vector<std::size_t> LinesMeeting(Rect area) const;

  // Brings the grid up to date with the model if it changed; queries do it themselves.
  void Refresh() const;

 private:
  struct Cells {
    std::vector<std::uint32_t> starts;     // per cell, into items; one more than cells
    std::vector<std::uint32_t> items;      // ascending and each once within a cell
    std::vector<std::uint32_t> oversized;  // spanning too many cells: looked at by every query
    std::vector<std::uint32_t> stamps;     // per item: the query that last visited it
  };
  // Where a line runs, as the hit tests read it.
  struct Route {
    Point start, end;
    std::int32_t break1x, break2y, break3x;
    std::uint32_t first_waypoint, waypoint_count;  // into Grid::waypoints
  };
  // What the grid holds, computed from the model as a whole. Hit tests read the copies of the
  // blocks' rectangles and variables here, close together, rather than the blocks themselves.
  struct Grid {
    bool built = false;
    std::uint64_t revision = 0;
    std::size_t block_count = 0;
    std::size_t line_count = 0;
    // Cells of 2^shift units from the origin, cols by rows.
    std::int64_t origin_x = 0;
    std::int64_t origin_y = 0;
    int shift = 0;
    std::int64_t cols = 0;
    std::int64_t rows = 0;
    Box bounds;                     // of everything indexed
    Box core;                       // what the cells cover: where all but a few items far out lie
    std::vector<Box> drawn_bounds;  // per block: what is drawn of it
    std::vector<Rect> rects;
    std::vector<std::uint32_t> first_input;  // per block and one more, into inputs
    std::vector<Point> inputs;
    std::vector<std::uint32_t> first_output;
    std::vector<Point> outputs;
    std::vector<Route> routes;
    std::vector<Point> waypoints;
    Cells drawn;  // blocks by what is drawn of them
    Cells hits;   // blocks by their rectangles and arrowheads
    Cells lines;  // lines by their segments
    std::uint32_t stamp = 0;
  };
  struct CellRange {
    std::int64_t x0, y0, x1, y1;  // inclusive; empty when x0 > x1
  };

  Grid& Current() const;
  RouteView ViewOf(std::size_t line) const;
  void Build() const;
  CellRange RangeOf(const Box& box) const;
  // Whether the box covers a good part of the cells.
  bool CoversMuch(const Box& box) const;
  // Calls visit(item) for every item listed in the cells that `box` meets or oversized, once
  // each, in no particular order.
  template <class Visit>
  void ForEachNear(Cells& cells, const Box& box, Visit&& visit) const;
  // The same, where an item may come more than once (for a winner among them).
  template <class Visit>
  void ForEachListed(const Cells& cells, const Box& box, Visit&& visit) const;

  const SimModel& model_;
  mutable Grid grid_;
};

}  // namespace tarn
